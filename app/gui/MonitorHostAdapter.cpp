/*
 * Passes calls from the monitor windows on to the main window, so that code such as a plot window
 * gets the device image, the bus and its lock without using TForm1 itself. Answers are taken from
 * the window at the moment of the call, so two calls in a row may differ.
 */
#include "MonitorHostAdapter.h"

#include "MainWindow.h"

namespace korven::gui {

const TDXAXRXMemoryMap& MonitorHostAdapter::DXMemoryMap() const { return w_.DXMemoryMap(); }
const WorkingTable& MonitorHostAdapter::MemMapInfo() const { return w_.MemMapInfo(); }
TFactoryDefault& MonitorHostAdapter::FactoryDefault() { return w_.FactoryDefault(); }
int MonitorHostAdapter::VARNEL_VER() const { return w_.VARNEL_VER; }
TDXCtrlMode MonitorHostAdapter::DXCtrlMode() const { return w_.DXCtrlMode(); }
bool MonitorHostAdapter::comactive() { return w_.comactive(); }
bool MonitorHostAdapter::DoEdit() const { return w_.DoEdit; }
// The ID is the one standing in the window's box now, so it follows a new choice there at once.
int MonitorHostAdapter::TargetID() const { return w_.SetIDComboBox->value(); }
// Through the action, as any other command of the window is triggered.
void MonitorHostAdapter::startAutoUpdate() { w_.ActionAutoUpdateStart->trigger(); }
bool MonitorHostAdapter::AssignedMMThreadAutUpdate() const { return w_.AssignedMMThreadAutUpdate(); }
BusLock& MonitorHostAdapter::busLock() { return w_.busLock(); }
const BusEntries& MonitorHostAdapter::busEntries() const { return w_.busEntries(); }
VarnelHandle MonitorHostAdapter::devid() const { return w_.devid; }
QWidget* MonitorHostAdapter::mainWidget() { return &w_; }

}  // namespace korven::gui
