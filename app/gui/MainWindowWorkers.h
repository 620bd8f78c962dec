#pragma once
// The window's worker threads: the bus scan and the auto update. Their steps on the window thread are
// closures over one shared context record; values the window steps write for a worker are atomics.

#include "bus/binding/BusLibrary.h"
#include "catalogue/DeviceImage.h"
#include "ops/workers/HandOver.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace korven::gui {

class TForm1;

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

class TMMThreadScan : public ops::WorkerThread {
public:
    explicit TMMThreadScan(TForm1& window);
    ~TMMThreadScan() override;

protected:
    void Execute() override;

private:
    void plainPass();
    void advancedPass();
    void queueStatus(std::uint16_t status);
    void warnLater(const QString& text);
    void queueSending();
    void queueComactRefresh();

    TForm1& w_;
    TScanContext ctx_;
    std::atomic<std::uint16_t> pendingStatus_{0};
    std::atomic<bool> statusQueued_{false};
    std::atomic<bool> refreshQueued_{false};
};

struct TAutoUpdateContext {
    std::atomic<std::uint16_t> dxerr{0};
    std::atomic<std::int32_t> TotalByteNum{5};
    std::atomic<std::int32_t> AutoUpdateInterval{5};
    std::atomic<std::uint8_t> TargetID{1};
    std::atomic<VarnelHandle> devid{0};
    std::atomic<bool> comact{false};
    TDXAXRXMemoryMap mem;
    BusEntries bus;
};

class TMMThreadAutoUpdate : public ops::WorkerThread {
public:
    explicit TMMThreadAutoUpdate(TForm1& window);
    ~TMMThreadAutoUpdate() override;

    std::int32_t AutoUpdateErrCount() const { return errCount_.load(); }
    // Successful reads so far.
    std::int64_t cycles() const { return cycles_.load(); }
    // Consecutive failed reads after which the worker gives up.
    static constexpr int kMaxFailures = 20;

protected:
    void Execute() override;

private:
    void refreshStep();
    TForm1& w_;
    TAutoUpdateContext ctx_;
    std::atomic<std::int32_t> errCount_{0};
    std::atomic<std::int64_t> cycles_{0};
};

}  // namespace korven::gui
