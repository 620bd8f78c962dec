// scan: the window's bus scan without the window. Each pass pings IDs 0..253 (or sends one multi-device
// ping with --adv), identifies each device that answered with a 9-byte read from address 0, and lists it
// with its model name and the rate of the pass. Without --baud the generation's candidate rates are swept
// from the generation's maximum, as the scan button does after "scan from the max baudrate?" is answered
// with yes; with --baud there is one pass at that rate.
//
// Admission: a plain pass lists a device only when its baud register stands for the rate of the pass, so a
// device heard at a neighbouring rate is not listed twice. The multi-device pass applies the same check
// under generation 1 (whose multi-device ping is a ping of every ID, just like the plain pass); under
// generations 2 and 3 it lists every device that answered. A device whose identification read fails in
// the multi-device pass is listed with "???".

#include "cli/CliError.h"
#include "Commands.h"
#include "DeviceCommand.h"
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

constexpr auto kSettleAfterRateChange = 50ms;
constexpr auto kPauseBeforePing = 2ms;
constexpr int kIdentificationLength = 9;
constexpr int kLastPingedId = 253;

class ScanPass {
public:
    ScanPass(BusConnection& conn, RecordOutput& output) : conn_(conn), output_(output) {}

    void plain() {
        const BusEntries& bus = conn_.bus();
        for (int id = 0; id <= kLastPingedId; ++id) {
            checkPort();
            std::this_thread::sleep_for(kPauseBeforePing);
            std::uint16_t status = 0;
            if (bus.Ping(conn_.handle(), static_cast<std::uint8_t>(id), &status) == 0) continue;
            if (!identify(id)) continue;
            if (AdmitDevice(conn_.generation(), mem_, conn_.rate())) list(id, modelName());
        }
    }

    void advanced() {
        const BusEntries& bus = conn_.bus();
        std::array<std::uint8_t, 256 * VARNEL_PING2_RECORD_SIZE> records{};
        std::int32_t count = conn_.generation() == 1 ? 254 : 253;
        std::uint16_t status = 0;
        if (bus.Ping2(conn_.handle(), &count, records.data(), &status) == 0) return;
        count = std::clamp(count, 0, 256);
        for (int i = 0; i < count; ++i) {
            checkPort();
            const int id = records[static_cast<std::size_t>(i) * VARNEL_PING2_RECORD_SIZE];
            if (!identify(id)) {
                list(id, "???");
                continue;
            }
            if (conn_.generation() == 1 && !AdmitDevice(1, mem_, conn_.rate())) continue;
            list(id, modelName());
        }
    }

private:
    void checkPort() const {
        if (!conn_.active()) throw BusFailure("The port " + conn_.path() + " closed during the scan.");
    }

    bool identify(int id) {
        std::uint16_t status = 0;
        return conn_.bus().ReadBlockData(conn_.handle(), static_cast<std::uint8_t>(id), 0, mem_.bytes.data(),
                                         kIdentificationLength, &status) != 0;
    }

    std::string modelName() const { return ScanListRow(0, mem_, conn_.rate()).model; }

    void list(int id, const std::string& model) {
        output_.write({{"id", std::int64_t{id}}, {"model", model}, {"rate", std::int64_t{conn_.rate()}}});
    }

    BusConnection& conn_;
    RecordOutput& output_;
    TDXAXRXMemoryMap mem_;
};

}  // namespace

int RunScan(const Invocation& inv, std::ostream& out, std::ostream& /*err*/) {
    const int generation = ProtocolOption(inv);
    const std::optional<std::uint32_t> baud = BaudOption(inv, false);
    OffsetOption(inv);
    inv.require("port");
    const bool advanced = inv.has("adv");
    const bool over3m = inv.has("over3m");

    const std::uint32_t sysMaxBaudrate = over3m ? kMaxBaudrateOver3M : kMaxBaudrate;
    const ScanStart start = ScanStartPosition(generation, std::to_string(sysMaxBaudrate), sysMaxBaudrate);

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, baud.value_or(start.startRate));
    RecordOutput output(out, inv.json);
    ScanPass pass(conn, output);
    auto run = [&] {
        std::this_thread::sleep_for(kSettleAfterRateChange);
        if (advanced)
            pass.advanced();
        else
            pass.plain();
    };

    if (baud) {
        run();
    } else {
        ScanSweep sweep(generation, start.pingBaud, over3m);
        while (const auto step = sweep.next()) {
            if (!conn.active()) throw BusFailure("The port " + conn.path() + " closed during the scan.");
            if (!conn.setRate(step->rate))
                throw BusFailure("Cannot change baudrate to " + std::to_string(step->rate) + "[bps].");
            run();
        }
    }
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
