// Each pass pings the IDs of the scope one after the other (or sends one multi-device ping with --adv),
// identifies each device that answered with a 9-byte read from address 0, and lists it with its model name
// and the rate of the pass.
//
// Admission: a plain pass lists a device only when its baud register stands for the rate of the pass, so a
// device heard at a neighbouring rate is not listed twice. The multi-device pass applies the same check
// under generation 1 (whose multi-device ping is a ping of every ID, just like the plain pass); under
// generations 2 and 3 it lists every device that answered. A device whose identification read fails in
// the multi-device pass is listed with "???". Under generations 2 and 3 a device whose model belongs to the
// other of the two is told apart: it answers, but its layout is the other generation's.

#include "ScanPass.h"

#include "cli/CheckedOutput.h"
#include "cli/CliError.h"
#include "ops/rules/DeviceList.h"
#include "ops/rules/ScanRules.h"
#include "app/settings/KorvenSettings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace korven::cli {
namespace {

using namespace std::chrono_literals;

// Waited at the start of every pass, even when the rate did not have to change.
constexpr auto kSettleAfterRateChange = 50ms;
constexpr auto kPauseBeforePing = 2ms;
constexpr int kIdentificationLength = 9;
constexpr int kLastPingedId = 253;

// Empty parts are kept, so "1,,2" gives "1", "" and "2", and an empty text gives one empty part
// for the callers to judge. The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> splitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

// One object serves all passes of a scan and takes the rate from the connection, which must be set
// before run(). It holds only references to the scope and the callbacks, so these must outlive it.
// mem_ is shared by all devices: each identify() overwrites it, and modelName(), the admission
// check and tellOtherGeneration() read it, so they belong after an identify() of the same ID that
// returned true.
class ScanPass {
public:
    ScanPass(BusConnection& conn, const ScanScope& scope, const std::function<void(const ScanFound&)>& found,
             const ScanProgress& progress, const ScanDamaged& damaged, const ScanOtherGeneration& other)
        : conn_(conn), scope_(scope), found_(found), progress_(progress), damaged_(damaged), other_(other) {}

    void run() {
        std::this_thread::sleep_for(kSettleAfterRateChange);
        if (scope_.advanced)
            advanced();
        else
            plain();
    }

private:
    void plain() {
        const BusEntries& bus = conn_.bus();
        for (const int id : scope_.ids) {
            checkPort();
            if (progress_) progress_(conn_.rate(), id);
            std::this_thread::sleep_for(kPauseBeforePing);
            std::uint16_t status = 0;
            // Zero from the bus library means failure. Most IDs of a scan may simply be absent, so
            // the status decides in tellDamaged() whether anything is reported.
            if (bus.Ping(conn_.handle(), static_cast<std::uint8_t>(id), &status) == 0) {
                tellDamaged(id, status);
                continue;
            }
            if (!identify(id)) continue;
            if (AdmitDevice(conn_.generation(), mem_, conn_.rate())) list(id, modelName(), mem_.ModelNumber());
            // Told even when the device was not admitted: with the other generation's layout the
            // rate check may read the wrong bytes, and the user would otherwise hear nothing of
            // the device.
            tellOtherGeneration(id);
        }
    }

    void advanced() {
        const BusEntries& bus = conn_.bus();
        std::array<std::uint8_t, 256 * VARNEL_PING2_RECORD_SIZE> records{};
        std::int32_t count = conn_.generation() == 1 ? 254 : 253;
        std::uint16_t status = 0;
        if (progress_) progress_(conn_.rate(), -1);
        if (bus.Ping2(conn_.handle(), &count, records.data(), &status) == 0) return;
        // The count is passed by pointer and read back as the number of records. The clamp to 256,
        // the room in the array, keeps the index below within bounds whatever comes back.
        count = std::clamp(count, 0, 256);
        for (int i = 0; i < count; ++i) {
            checkPort();
            const int id = records[static_cast<std::size_t>(i) * VARNEL_PING2_RECORD_SIZE];
            // The ping itself is not limited by the scope; IDs outside it are dropped here. The
            // binary search needs scope_.ids ascending, which ScanScopeOption ensures.
            if (!std::binary_search(scope_.ids.begin(), scope_.ids.end(), id)) continue;
            if (!identify(id)) {
                // mem_ may still hold the previous device here, so neither the model name nor the
                // generation is taken from it.
                list(id, "???", 0);
                continue;
            }
            if (conn_.generation() == 1 && !AdmitDevice(1, mem_, conn_.rate())) continue;
            list(id, modelName(), mem_.ModelNumber());
            tellOtherGeneration(id);
        }
    }

    // Called once per ID, so that a port that closes midway ends the scan with an error instead of
    // letting the remaining IDs pass as silent.
    void checkPort() const {
        CheckOutput();  // a trace file that filled up ends the scan here
        if (!conn_.active()) throw BusFailure("The port " + conn_.path() + " closed during the scan.");
    }

    bool identify(int id) {
        std::uint16_t status = 0;
        if (conn_.bus().ReadBlockData(conn_.handle(), static_cast<std::uint8_t>(id), 0, mem_.bytes.data(),
                                      kIdentificationLength, &status) != 0) {
            // A model that keeps its rate code further (the Y series) has the rest of its identity read too.
            const IdentityRest rest = IdentityBeyond(conn_.generation(), mem_, kIdentificationLength);
            // rest.start is both the address in the device and the offset in mem_.bytes, so the
            // buffer keeps the device's own layout.
            if (rest.count > 0)
                conn_.bus().ReadBlockData(conn_.handle(), static_cast<std::uint8_t>(id),
                                          static_cast<std::uint16_t>(rest.start), mem_.bytes.data() + rest.start,
                                          rest.count, &status);
            return true;
        }
        tellDamaged(id, status);
        return false;
    }

    // The high byte of the status is its kind; the mask drops the low byte, so 0x1234 would be
    // compared as 0x1200. Kinds other than the three listed are not reported.
    void tellDamaged(int id, std::uint16_t status) const {
        const unsigned kind = status & 0xFF00U;
        if (damaged_ && (kind == VARNEL_STATUS_CHECKSUM || kind == VARNEL_STATUS_TRUNCATED ||
                         kind == VARNEL_STATUS_MALFORMED))
            damaged_(conn_.rate(), id, status);
    }

    void tellOtherGeneration(int id) const {
        if (!other_) return;
        if (const auto g = OtherGenerationOf(conn_.generation(), mem_))
            other_({id, modelName(), conn_.rate(), mem_.ModelNumber()}, *g);
    }

    std::string modelName() const { return ScanListRow(0, mem_, conn_.rate()).model; }

    void list(int id, const std::string& model, std::uint16_t number) { found_({id, model, conn_.rate(), number}); }

    BusConnection& conn_;
    const ScanScope& scope_;
    const std::function<void(const ScanFound&)>& found_;
    const ScanProgress& progress_;
    const ScanDamaged& damaged_;
    const ScanOtherGeneration& other_;
    TDXAXRXMemoryMap mem_;
};

std::uint32_t sysMaxBaudrate(bool over3m) { return over3m ? kMaxBaudrateOver3M : kMaxBaudrate; }

}  // namespace

// "5,0-2,1" is collected as 5,0,1,2,1 and becomes 0,1,2,5. The multi-device pass searches this
// list by halves and relies on the order.
std::vector<int> ParseIdList(std::string_view text) {
    std::vector<int> ids;
    const auto bad = [&] {
        return UsageError("--ids must list device IDs from 0 to 253, such as 0-30,100, not '" + std::string(text) + "'.");
    };
    for (const std::string_view part : splitCommas(text)) {
        const auto dash = part.find('-');
        const auto lo = ParseDecimal(part.substr(0, dash), 0, kLastPingedId);
        const auto hi = dash == std::string_view::npos ? lo : ParseDecimal(part.substr(dash + 1), 0, kLastPingedId);
        if (!lo || !hi || *hi < *lo) throw bad();
        for (long long id = *lo; id <= *hi; ++id) ids.push_back(static_cast<int>(id));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Duplicates are looked up one by one rather than sorted away, because the order given is the
// order of the passes: "57143,1000000,57143" gives 57143, then 1000000.
std::vector<std::uint32_t> ParseRateList(std::string_view text) {
    std::vector<std::uint32_t> rates;
    for (const std::string_view part : splitCommas(text)) {
        const auto rate = ParseDecimal(part, 200, 10500000);
        if (!rate)
            throw UsageError("--rates must list rates from 200 to 10500000 bit/s, such as 1000000,57143, not '" +
                             std::string(text) + "'.");
        if (std::find(rates.begin(), rates.end(), *rate) == rates.end()) rates.push_back(static_cast<std::uint32_t>(*rate));
    }
    return rates;
}

// With none of --baud and --rates the rates stay empty, which ScanFirstRate and ScanBus take as
// the sign to sweep.
ScanScope ScanScopeOption(const Invocation& inv) {
    ScanScope scope;
    if (const auto ids = inv.get("ids")) {
        scope.ids = ParseIdList(*ids);
    } else {
        for (int id = 0; id <= kLastPingedId; ++id) scope.ids.push_back(id);
    }
    const auto baud = BaudOption(inv, false);
    if (const auto rates = inv.get("rates")) {
        if (baud) throw UsageError("Give either --baud or --rates, not both.");
        scope.rates = ParseRateList(*rates);
    } else if (baud) {
        scope.rates = {*baud};
    }
    scope.advanced = inv.has("adv");
    scope.over3m = inv.has("over3m");
    return scope;
}

// Must choose as ScanBus does: the first listed rate, or the sweep's start from the same maximum.
// With a list, the first pass then finds the port already at its rate.
std::uint32_t ScanFirstRate(int generation, const ScanScope& scope) {
    if (!scope.rates.empty()) return scope.rates.front();
    const std::uint32_t max = sysMaxBaudrate(scope.over3m);
    return ScanStartPosition(generation, std::to_string(max), max).startRate;
}

void ScanProgressLine::show(std::uint32_t rate, int id) {
    std::string line = "scanning " + std::to_string(rate) + " bit/s" + (id >= 0 ? ", ID " + std::to_string(id) : "");
    const std::size_t width = line.size();
    // Spaces cover what a longer line left behind: after "scanning 57600 bit/s, ID 253" (28
    // characters), "scanning 9600 bit/s, ID 0" (25) gets three. width_ keeps the 25, as the rest
    // is blank by then.
    if (width < width_) line.append(width_ - width, ' ');
    width_ = width;
    err_ << '\r' << line << std::flush;
}

void ScanProgressLine::clear() {
    // A width of 0 means no line is on the terminal, so callers may clear at any time, even when
    // no progress was ever shown.
    if (width_ == 0) return;
    err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
}

void ScanBus(BusConnection& conn, const ScanScope& scope, const std::function<void(const ScanFound&)>& found,
             const ScanProgress& progress, const ScanDamaged& damaged, const ScanOtherGeneration& other) {
    ScanPass pass(conn, scope, found, progress, damaged, other);
    const auto moveTo = [&](std::uint32_t rate) {
        if (!conn.active()) throw BusFailure("The port " + conn.path() + " closed during the scan.");
        // Consecutive passes at one rate do not set it again; a failed change ends the whole scan
        // rather than skipping that rate.
        if (rate != conn.rate() && !conn.setRate(rate))
            throw BusFailure("Cannot change baudrate to " + std::to_string(rate) + "[bps].");
    };
    if (!scope.rates.empty()) {
        for (const std::uint32_t rate : scope.rates) {
            moveTo(rate);
            pass.run();
        }
        return;
    }
    const std::uint32_t max = sysMaxBaudrate(scope.over3m);
    const ScanStart start = ScanStartPosition(conn.generation(), std::to_string(max), max);
    // The sweep begins from start.pingBaud, while ScanFirstRate opens the port at startRate of the
    // same result. Each step sets its rate before the pass, because the pass compares devices with
    // the connection's rate.
    ScanSweep sweep(conn.generation(), start.pingBaud, scope.over3m);
    while (const auto step = sweep.next()) {
        if (!conn.active()) throw BusFailure("The port " + conn.path() + " closed during the scan.");
        if (!conn.setRate(step->rate))
            throw BusFailure("Cannot change baudrate to " + std::to_string(step->rate) + "[bps].");
        pass.run();
    }
}

}  // namespace korven::cli
