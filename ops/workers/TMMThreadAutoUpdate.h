#pragma once
// The auto-update worker: reads the selected device's table again and again under the bus lock and hands
// each image to the window, until it is stopped or the device stops answering.

#include "AutoUpdateHost.h"
#include "HandOver.h"

#include "bus/binding/BusLibrary.h"
#include "catalogue/DeviceImage.h"
#include "ops/core/BusLock.h"

#include <atomic>
#include <cstdint>

namespace korven::ops {

struct TAutoUpdateContext {
    std::atomic<std::uint16_t> dxerr{0};
    std::atomic<std::int32_t> TotalByteNum{5};
    std::atomic<std::int32_t> AutoUpdateInterval{5};
    std::atomic<std::uint8_t> TargetID{1};
    std::atomic<VarnelHandle> devid{0};
    std::atomic<bool> comact{false};
    std::atomic<std::uint64_t> epoch{0};  // the window's device epoch when TargetID and devid were taken
    TDXAXRXMemoryMap mem;
    BusEntries bus;
};

class TMMThreadAutoUpdate : public WorkerThread {
public:
    // Starts at once; the host outlives the worker.
    explicit TMMThreadAutoUpdate(AutoUpdateHost& host);
    ~TMMThreadAutoUpdate() override;

    std::int32_t AutoUpdateErrCount() const { return errCount_.load(); }
    // Successful reads so far.
    std::int64_t cycles() const { return cycles_.load(); }
    // Consecutive failed reads after which the worker gives up.
    static constexpr int kMaxFailures = 20;

protected:
    void Execute() override;

private:
    void startStep();
    void refreshStep();

    AutoUpdateHost& host_;
    BusLock& lock_;
    const DeviceEpoch& epoch_;
    TAutoUpdateContext ctx_;
    std::atomic<std::int32_t> errCount_{0};
    std::atomic<std::int64_t> cycles_{0};
    std::uint64_t lastReadEpoch_ = 0;  // the epoch the bytes in ctx_.mem were read under
    int generation_ = 1;  // set by the start step, before the loop reads it
};

}  // namespace korven::ops
