#pragma once
// The six monitor windows, created hidden at start-up: the servo monitor TForm2 (servo/), the sensor
// monitors TForm3 and TForm4 (sensors/widgets/), the IMU attitude viewer TForm6 (imu/), the IO module
// monitor TForm7 (io/widgets/) and the thermal viewer TForm8 (thermal/).

#include "monitors/MonitorWindow.h"
#include "monitors/imu/ImuViewerWindow.h"
#include "monitors/io/widgets/IoMonitor.h"
#include "monitors/sensors/widgets/AxS1Monitor.h"
#include "monitors/sensors/widgets/SonarMonitor.h"
#include "monitors/servo/ServoMonitor.h"
#include "monitors/thermal/ThermalViewer.h"
