#pragma once
// The main window as its scan and auto-update workers see it.

#include "ops/workers/AutoUpdateHost.h"
#include "ops/workers/ScanHost.h"

namespace korven::gui {

// A forward declaration is enough for the reference member and keeps MainWindow.h out of this
// header.
class TForm1;

class WindowWorkerHost : public ops::ScanHost, public ops::AutoUpdateHost {
public:
    // The window is borrowed, not owned: it must outlive this object and any worker still using
    // it.
    explicit WindowWorkerHost(TForm1& window) : w_(window) {}

    // Both workers.
    VarnelHandle handle() const override;
    BusEntries busEntries() const override;
    int generation() const override;
    bool portActive() override;
    void showSending() override;
    void showStatus(std::uint16_t status) override;

    // Scan.
    void showScanBusy(bool busy) override;
    bool advancedPing() const override;
    std::string rateText() const override;
    std::uint32_t maxRate() const override;
    bool over3M() const override;
    std::uint32_t userRate() const override;
    bool scanActive() override;
    bool changeRate(std::uint32_t rate) override;
    void showScanStarted() override;
    void releaseScanButton() override;
    void showProgress(int percent) override;
    void addDevice(const DeviceListRow& row) override;
    void heardOtherGeneration(const DeviceListRow& row, int generation) override;
    void warnLater(const std::string& text) override;
    void scanEnded() override;

    // Auto update.
    BusLock& busLock() override;
    const ops::DeviceEpoch& deviceEpoch() override;
    std::uint8_t targetId() const override;
    int updateInterval() const override;
    int tableSize() const override;
    std::uint16_t deviceType() const override;
    TFactoryDefault factoryDefault() const override;
    const TDXAXRXMemoryMap& deviceImage() const override;
    void selectControlTable(std::uint16_t model) override;
    void showAutoUpdateRunning() override;
    void showAutoUpdateStopped() override;
    void showLiveData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status,
                      std::uint64_t epoch) override;
    void showReadFailed(std::uint8_t id, std::uint16_t status, int failures, bool gaveUp,
                        std::uint64_t epoch) override;
    void showFinalData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status,
                       std::uint64_t epoch) override;

private:
    TForm1& w_;
};

}  // namespace korven::gui
