#pragma once
// The six monitor windows, created hidden at start-up. The servo monitor TForm2 is in servo/, the thermal
// viewer TForm8 in thermal/.

#include "monitors/MonitorWindow.h"
#include "monitors/servo/ServoMonitor.h"
#include "monitors/thermal/ThermalViewer.h"

namespace korven::monitors {

// A monitor window that shows only its frame and Start/Stop button until its content is built.
class TPlainMonitorForm : public TMonitorForm {
    Q_OBJECT
public:
    TPlainMonitorForm(MonitorHost& host, const QString& caption, QSize minimum, QWidget* parent = nullptr)
        : TMonitorForm(host, caption, minimum, parent) {
        layoutWithRightPanel(nullptr, 78);
    }
};

// AX-S1 sensor monitor.
class TForm3 : public TPlainMonitorForm {
    Q_OBJECT
public:
    explicit TForm3(MonitorHost& host, QWidget* parent = nullptr)
        : TPlainMonitorForm(host, "AX-S1", {350, 340}, parent) {}
};
// SONAR3 ultrasonic monitor.
class TForm4 : public TPlainMonitorForm {
    Q_OBJECT
public:
    explicit TForm4(MonitorHost& host, QWidget* parent = nullptr)
        : TPlainMonitorForm(host, "SONAR3", {350, 340}, parent) {}
};
// IMU attitude viewer.
class TForm6 : public TPlainMonitorForm {
    Q_OBJECT
public:
    explicit TForm6(MonitorHost& host, QWidget* parent = nullptr)
        : TPlainMonitorForm(host, "KB-301 9dof", {350, 340}, parent) {}
};
// IO module monitor.
class TForm7 : public TPlainMonitorForm {
    Q_OBJECT
public:
    explicit TForm7(MonitorHost& host, QWidget* parent = nullptr)
        : TPlainMonitorForm(host, "IOBOX2", {250, 200}, parent) {}
};

}  // namespace korven::monitors
