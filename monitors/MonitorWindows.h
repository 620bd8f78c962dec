#pragma once
// The six monitor windows, created hidden at start-up. The servo monitor TForm2 is in servo/, the sensor
// monitors TForm3 and TForm4 in sensors/widgets/, the IO module monitor TForm7 in io/widgets/.

#include "monitors/MonitorWindow.h"
#include "monitors/io/widgets/IoMonitor.h"
#include "monitors/sensors/widgets/AxS1Monitor.h"
#include "monitors/sensors/widgets/SonarMonitor.h"
#include "monitors/servo/ServoMonitor.h"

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

// IMU attitude viewer.
class TForm6 : public TPlainMonitorForm {
    Q_OBJECT
public:
    explicit TForm6(MonitorHost& host, QWidget* parent = nullptr)
        : TPlainMonitorForm(host, "KB-301 9dof", {350, 340}, parent) {}
};
// Thermal camera viewer (it shares the IO window's caption).
class TForm8 : public TPlainMonitorForm {
    Q_OBJECT
public:
    explicit TForm8(MonitorHost& host, QWidget* parent = nullptr)
        : TPlainMonitorForm(host, "IOBOX2", {250, 311}, parent) {}
};

}  // namespace korven::monitors
