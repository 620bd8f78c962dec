/*
 * Turns single read results into two events: a device fell silent, and it came back. failing_ and
 * firstFailure_ follow the current run of failures; silent_ and since_ hold the silence once it is
 * established. failed() and answered() return true only on the change itself, so a caller can
 * report each once.
 */
#include "ops/device/AnswerWatch.h"

#include <ctime>

namespace korven::ops {

bool AnswerWatch::failed(const Device& device, int failures, bool gaveUp, Clock::time_point now) {
    // A count of 1 opens a new run, and so does another device in mid-count. Failures at 08:31:05,
    // :06 and :07 are thus reported as silent since 08:31:05.
    if (failures <= 1 || failing_ != device) {
        failing_ = device;
        firstFailure_ = now;
    }
    if (silent_ == device) return false;
    if (failures < kFailuresBeforeSilent && !gaveUp) return false;
    silent_ = device;
    since_ = firstFailure_;
    return true;
}

bool AnswerWatch::answered(int id, std::uint32_t rate) {
    // Matched by ID and rate alone; the model name plays no part, unlike in failed().
    if (failing_ && failing_->id == id && failing_->rate == rate) failing_.reset();
    if (!silent_ || silent_->id != id || silent_->rate != rate) return false;
    silent_.reset();
    return true;
}

void AnswerWatch::reset() {
    silent_.reset();
    failing_.reset();
}

namespace {

std::string clockText(AnswerWatch::Clock::time_point at) {
    const std::time_t t = AnswerWatch::Clock::to_time_t(at);
    std::tm local{};
    // localtime_r fills the caller's own struct, where localtime would use one shared by all
    // threads.
    localtime_r(&t, &local);
    char clock[16] = {};
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return clock;
}

}  // namespace

std::string AnswerWatch::text() const {
    if (!silent_) return {};
    std::string s = "ID " + std::to_string(silent_->id);
    if (!silent_->model.empty()) s += " (" + silent_->model + ")";
    return s + " not answering since " + clockText(since_);
}

std::string AnswerWatch::longText() const {
    if (!silent_) return {};
    std::string s = "ID " + std::to_string(silent_->id);
    if (!silent_->model.empty()) s += " (" + silent_->model + ")";
    return s + " at " + std::to_string(silent_->rate) + " bit/s not answering since " + clockText(since_);
}

}  // namespace korven::ops
