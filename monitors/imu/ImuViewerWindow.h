#pragma once
// The IMU attitude viewer: a box in a small scene turned by the attitude the selected NAVCUBE or
// NAVCUBE2 reports. No Start button and no polling thread: a 50 ms timer on the window thread reads the
// memory image the main window's auto update keeps fresh, and runs exactly while the window is visible.

#include "monitors/MonitorWindow.h"
#include "monitors/imu/AttitudeView.h"
#include "monitors/imu/HiTimer.h"

namespace korven::monitors {

class TForm6 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm6(MonitorHost& host, QWidget* parent = nullptr);

    imu::THiTimer HiTimer1;
    imu::AttitudeView* view = nullptr;

    // One attitude update: image -> angles -> box turned -> repaint.
    void HiTimer1Timer();

protected:
    void showEvent(QShowEvent* e) override;
    void FormHide() override;
};

}  // namespace korven::monitors
