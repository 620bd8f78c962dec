/*
 * Turns stop signals into a flag that a sampling loop polls, sleeps between samples so that such a
 * signal cuts the wait short, and expands a text list of device IDs. The handler and every
 * StopOnSignal object share one file-wide flag. Lifetimes must therefore not overlap: constructing
 * a second object clears a stop already marked for the first.
 */
#include "SamplingLoop.h"

#include "cli/CliError.h"
#include "cli/CommandLine.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace korven::cli {

namespace {

volatile std::sig_atomic_t gStopRequested = 0;

void requestStop(int) { gStopRequested = 1; }

}  // namespace

StopOnSignal::StopOnSignal() {
    gStopRequested = 0;
    struct sigaction sa {};
    sa.sa_handler = requestStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a pause between samples ends at once
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
    sigaction(SIGPIPE, &sa, &oldPipe_);
}

StopOnSignal::~StopOnSignal() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
}

bool StopOnSignal::requested() const { return gStopRequested != 0; }

void PauseUntil(std::chrono::steady_clock::time_point when, const StopOnSignal& stop) {
    while (!stop.requested()) {
        const auto left = when - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // A handled signal makes nanosleep return early with an error; the loop then tests the
        // flag again and works out the rest from the fixed deadline, so other signals do not
        // shorten the pause.
        if (nanosleep(&ts, nullptr) == 0) return;
    }
}

std::vector<int> DeviceIdList(std::string_view text, std::string_view option) {
    std::vector<int> ids;
    const auto bad = [&] {
        return UsageError(std::string(option) + " must list device IDs from 0 to 253, such as 1,2,5-7, not '" +
                          std::string(text) + "'.");
    };
    std::size_t pos = 0;
    // The <= gives the empty part after a trailing comma, or an empty text, its own round instead
    // of skipping it.
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        const std::string_view part = text.substr(pos, comma - pos);
        const auto dash = part.find('-');
        const auto lo = ParseDecimal(part.substr(0, dash), 0, 253);
        // Without a dash the part is a range of one: "7" gives 7 to 7.
        const auto hi = dash == std::string_view::npos ? lo : ParseDecimal(part.substr(dash + 1), 0, 253);
        if (!lo || !hi || *hi < *lo) throw bad();
        for (long long id = *lo; id <= *hi; ++id)
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(static_cast<int>(id));
        pos = comma + 1;
    }
    return ids;
}

}  // namespace korven::cli
