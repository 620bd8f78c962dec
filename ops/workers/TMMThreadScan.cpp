#include "TMMThreadScan.h"
#include "bus/trace/TraceOrigin.h"

#include "ops/rules/ScanRules.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace korven::ops {
namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TMMThreadScan::TMMThreadScan(ScanHost& host) : host_(host) {
    host_.showScanBusy(true);
    start();
}

TMMThreadScan::~TMMThreadScan() {
    stopAndWait();
    host_.showScanBusy(false);
}

void TMMThreadScan::warnRate(std::uint32_t rate) {
    host_.warnLater("Cannot change baudrate to " + std::to_string(rate) + "[bps].");
}

// A pass pings hundreds of IDs a second. Lamp and go-on refreshes that the window has not run yet are not
// queued a second time: the pending one shows the latest status and reads the latest state when it runs,
// so the window thread is not kept busy by steps that only repeat each other.
void TMMThreadScan::queueStatus(std::uint16_t status) {
    pendingStatus_ = status;
    if (statusQueued_.exchange(true)) return;
    handOver().post([this] {
        statusQueued_ = false;
        host_.showStatus(pendingStatus_);
    });
}

void TMMThreadScan::queueComactRefresh() {
    if (refreshQueued_.exchange(true)) return;
    handOver().post([this] {
        refreshQueued_ = false;
        ctx_.comact = host_.scanActive();
    });
}

void TMMThreadScan::queueSending() {
    handOver().post([this] {
        ctx_.comact = host_.scanActive();
        if (ctx_.comact) host_.showSending();
    });
}

void TMMThreadScan::startStep() {
    // Stopped before it began (the stop serves this step while it waits): nothing to set up.
    if (terminateRequested()) {
        ctx_.ChangeBaudOk = false;
        ctx_.comact = false;
        return;
    }
    host_.showScanStarted();
    ctx_.devid = host_.handle();
    ctx_.bus = host_.busEntries();
    ctx_.generation = host_.generation();
    ctx_.AdvPing = host_.advancedPing();
    const ScanStart s = ScanStartPosition(host_.generation(), host_.rateText(), host_.maxRate());
    ctx_.PingBaud = s.pingBaud;
    if (host_.changeRate(s.startRate)) {
        ctx_.ChangeBaudOk = true;
    } else {
        host_.releaseScanButton();
        warnRate(s.startRate);
        ctx_.ChangeBaudOk = false;
    }
    ctx_.comact = host_.scanActive();
}

void TMMThreadScan::sweepStep() {
    ctx_.comact = host_.scanActive();
    const SweepStep st = SweepRate(ctx_.generation, ctx_.PingBaud, host_.over3M());
    if (st.done) {
        ctx_.ChangeBaudOk = false;
        return;
    }
    ctx_.PingBaud = st.pingBaud;
    if (!host_.portActive()) {
        ctx_.ChangeBaudOk = false;
        return;
    }
    ctx_.ChangeBaudOk = host_.changeRate(st.rate);
    if (ctx_.ChangeBaudOk) {
        host_.showProgress(ScanProgress(ctx_.PingBaud));
        ctx_.PingBaud = ctx_.PingBaud + 1;
        if (ctx_.PingBaud > 255) ctx_.ChangeBaudOk = false;
    } else {
        warnRate(st.rate);
    }
}

void TMMThreadScan::Execute() {
    const trace::TraceOriginScope origin("scan");  // for the packet trace
    handOver().runSync([this] { startStep(); });
    try {
        do {
            if (ctx_.ChangeBaudOk) handOver().runSync([this] { sweepStep(); });
            if (!ctx_.comact || !ctx_.ChangeBaudOk) break;
            sleepMs(50);
            if (ctx_.AdvPing)
                advancedPass();
            else
                plainPass();
        } while (!terminateRequested() && ctx_.comact);
    } catch (...) {
    }
    // End step: the window stops the scan.
    handOver().post([this] { host_.scanEnded(); });
}

void TMMThreadScan::readIdentityRest(std::uint8_t id, std::uint16_t& status) {
    const IdentityRest rest = IdentityBeyond(host_.generation(), ctx_.mem, 9);
    if (rest.count > 0)
        ctx_.bus.ReadBlockData(ctx_.devid, id, static_cast<std::uint16_t>(rest.start),
                               ctx_.mem.bytes.data() + rest.start, rest.count, &status);
}

void TMMThreadScan::plainPass() {
    for (int id = 0; id <= 253; ++id) {
        queueComactRefresh();
        sleepMs(2);
        if (!ctx_.comact || terminateRequested()) return;
        std::uint16_t status = 0;
        const bool answered = ctx_.bus.Ping(ctx_.devid, static_cast<std::uint8_t>(id), &status) != 0;
        ctx_.dxerr = status;
        queueStatus(status);
        if (!answered) continue;
        ctx_.detectedid = id;
        if (!ctx_.comact) continue;
        queueSending();
        ctx_.mem.clear();
        std::uint16_t rs = 0;
        if (ctx_.bus.ReadBlockData(ctx_.devid, static_cast<std::uint8_t>(id), 0, ctx_.mem.bytes.data(), 9, &rs) != 0) {
            readIdentityRest(static_cast<std::uint8_t>(id), rs);
            ctx_.dxerr = rs;
            // List step.
            handOver().runSync([this] {
                host_.showStatus(ctx_.dxerr);
                const DeviceListRow row = ScanListRow(ctx_.detectedid, ctx_.mem, host_.userRate());
                if (AdmitDevice(host_.generation(), ctx_.mem, host_.userRate())) host_.addDevice(row);
                if (const auto other = OtherGenerationOf(host_.generation(), ctx_.mem))
                    host_.heardOtherGeneration(row, *other);
            });
        } else {
            ctx_.dxerr = rs;
            queueStatus(rs);
        }
    }
}

void TMMThreadScan::advancedPass() {
    std::int32_t count = ctx_.generation == 1 ? 254 : 253;
    std::uint16_t status = 0;
    ctx_.alarm.fill(0);
    const bool ok = ctx_.bus.Ping2(ctx_.devid, &count, ctx_.alarm.data(), &status) != 0;
    ctx_.dxerr = status;
    queueStatus(status);
    if (!ok) return;
    count = std::clamp(count, 0, 256);
    for (ctx_.i = 0; ctx_.i < count; ++ctx_.i) {
        if (!ctx_.comact || terminateRequested()) continue;
        queueSending();
        const std::uint8_t id = ctx_.alarm[static_cast<std::size_t>(ctx_.i) * 3];
        ctx_.mem.clear();
        std::uint16_t rs = 0;
        const bool read = ctx_.bus.ReadBlockData(ctx_.devid, id, 0, ctx_.mem.bytes.data(), 9, &rs) != 0;
        if (read) readIdentityRest(id, rs);
        ctx_.dxerr = rs;
        // List step.
        handOver().runSync([this, id, read] {
            host_.showStatus(ctx_.dxerr);
            if (!read) {
                host_.addDevice({std::to_string(id), "???", std::to_string(host_.userRate())});
                return;
            }
            // Under the first generation the advanced pass admits a device as the plain pass does: only at the
            // rate its baud register names, so a device answering at a neighbouring rate is not listed.
            if (host_.generation() == 1 && !AdmitDevice(1, ctx_.mem, host_.userRate())) return;
            const DeviceListRow row = ScanListRow(id, ctx_.mem, host_.userRate());
            host_.addDevice(row);
            if (const auto other = OtherGenerationOf(host_.generation(), ctx_.mem)) host_.heardOtherGeneration(row, *other);
        });
    }
}

}  // namespace korven::ops
