/*
 * Declares the MonitorHost implementation that stands between the monitors and TForm1, so that
 * code written against the interface does not need the window's own header.
 */
#pragma once
// The main window as the monitor windows see it.

#include "monitors/MonitorHost.h"

namespace korven::gui {

class TForm1;

class MonitorHostAdapter final : public monitors::MonitorHost {
public:
    explicit MonitorHostAdapter(TForm1& window) : w_(window) {}

    const TDXAXRXMemoryMap& DXMemoryMap() const override;
    const WorkingTable& MemMapInfo() const override;
    TFactoryDefault& FactoryDefault() override;
    int VARNEL_VER() const override;
    TDXCtrlMode DXCtrlMode() const override;
    bool comactive() override;
    bool DoEdit() const override;
    int TargetID() const override;
    void startAutoUpdate() override;
    bool AssignedMMThreadAutUpdate() const override;
    BusLock& busLock() override;
    const BusEntries& busEntries() const override;
    VarnelHandle devid() const override;
    QWidget* mainWidget() override;

private:
    // Borrowed, not owned: the window must outlive the adapter, which holds no other state.
    TForm1& w_;
};

}  // namespace korven::gui
