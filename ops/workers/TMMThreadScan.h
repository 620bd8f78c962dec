#pragma once
// The bus scan worker: the rate sweep, the plain and advanced passes, and the device list they fill. What
// the window shows runs in steps handed over to the window thread; values those steps write for the
// worker are atomics.

#include "HandOver.h"
#include "ScanHost.h"

#include "bus/binding/BusLibrary.h"
#include "catalogue/DeviceImage.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace korven::ops {

struct TScanContext {
    std::atomic<int> detectedid{0};
    int i = 0;
    std::array<std::uint8_t, 256 * 3> alarm{};
    TDXAXRXMemoryMap mem;
    std::atomic<std::uint16_t> dxerr{0};
    std::atomic<bool> comact{false};
    std::atomic<bool> ChangeBaudOk{false};
    std::atomic<std::int32_t> PingBaud{0};
    bool AdvPing = false;
    int generation = 1;  // the bound generation, copied at start
    VarnelHandle devid = 0;
    BusEntries bus;
};

class TMMThreadScan : public WorkerThread {
public:
    // Starts at once; the host outlives the worker.
    explicit TMMThreadScan(ScanHost& host);
    ~TMMThreadScan() override;

protected:
    void Execute() override;

private:
    void startStep();
    void sweepStep();
    void plainPass();
    // The identity bytes past the 9 read, for a model that keeps them further (the Y series).
    void readIdentityRest(std::uint8_t id, std::uint16_t& status);
    void advancedPass();
    void queueStatus(std::uint16_t status);
    void queueSending();
    void queueComactRefresh();
    void warnRate(std::uint32_t rate);

    ScanHost& host_;
    TScanContext ctx_;
    std::atomic<std::uint16_t> pendingStatus_{0};
    std::atomic<bool> statusQueued_{false};
    std::atomic<bool> refreshQueued_{false};
};

}  // namespace korven::ops
