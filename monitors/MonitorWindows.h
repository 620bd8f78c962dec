#pragma once
// The six monitor windows, created hidden at start-up.

#include "MonitorWindow.h"

namespace korven::monitors {

// Servo monitor with jog wheel.
class TForm2 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr) : TMonitorForm("Dynamixel", {350, 340}, parent) {}
};
// AX-S1 sensor monitor.
class TForm3 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr) : TMonitorForm("AX-S1", {350, 340}, parent) {}
};
// SONAR3 ultrasonic monitor.
class TForm4 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr) : TMonitorForm("SONAR3", {350, 340}, parent) {}
};
// IMU attitude viewer.
class TForm6 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr) : TMonitorForm("KB-301 9dof", {350, 340}, parent) {}
};
// IO module monitor.
class TForm7 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr) : TMonitorForm("IOBOX2", {250, 200}, parent) {}
};
// Thermal camera viewer (it shares the IO window's caption).
class TForm8 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr) : TMonitorForm("IOBOX2", {250, 311}, parent) {}
};

}  // namespace korven::monitors
