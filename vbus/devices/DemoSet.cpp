#include "DemoSet.h"

namespace korven::vbus {

std::vector<DeviceEntry> DemoDevices() {
    return {
        // Generation 1 at 1000000 bit/s (code 1): two AX servos, the AX-S1, the IOBOX2 and the NAVCUBE.
        {12, 1, 1, 1, {}},     // AX-12
        {18, 2, 1, 1, {}},     // AX-18
        {13, 100, 1, 1, {}},   // AX-S1
        {16416, 200, 1, 1, {}},  // IOBOX2
        {20532, 101, 1, 1, {}},  // NAVCUBE
        // Generation 1 at other rates: an MX-28 and the SONAR3 at 57143 (34), an RX-28 at 500000 (3),
        // an MX-64 at 3000000 (252).
        {29, 3, 34, 1, {}},
        {16388, 0, 34, 1, {}},
        {28, 4, 3, 1, {}},
        {310, 5, 252, 1, {}},
        // Generation 2: an XL-320 at 1000000 (3).
        {350, 1, 3, 2, {}},
        // Generation 3 at 57600 (1): an H54-200-S500-R and the NAVCUBE2; the THERMCAM at 1000000 (3).
        {54024, 2, 1, 3, {}},
        {20533, 100, 1, 3, {}},
        {20531, 200, 3, 3, {}},
        // Protocol 2.0 servos of today at generation 3 (their own rate codes: 1 = 57600, 3 = 1000000):
        // an XL430-W250 and an XL330-M288 at 57600, an XM430-W350 at 1000000.
        {1060, 11, 1, 3, {}},
        {1200, 13, 1, 3, {}},
        {1020, 12, 3, 3, {}},
    };
}

}  // namespace korven::vbus
