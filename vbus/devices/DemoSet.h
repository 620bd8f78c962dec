#pragma once
// The representative bus that --demo starts: protocol-1 servos at different IDs and rates, the
// protocol-1 sensor, I/O and IMU modules, an XL-320, a PRO servo, a NAVCUBE2, a THERMCAM, and the
// Protocol 2.0 servos XL430-W250, XM430-W350 and XL330-M288.

#include "DeviceEntry.h"

#include <vector>

namespace korven::vbus {

std::vector<DeviceEntry> DemoDevices();

}  // namespace korven::vbus
