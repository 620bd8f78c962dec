#pragma once
// Where a generation keeps a device's identity: generations 1 and 2 have the firmware version at 2, the
// ID at 3 and the baud-rate code at 4; generation 3 has 4 bytes of model information first and keeps
// them at 6, 7 and 8.

namespace korven::vbus {

struct DeviceLayout {
    int firmware;
    int id;
    int baud;
};

constexpr DeviceLayout LayoutFor(int generation) {
    return generation == 3 ? DeviceLayout{6, 7, 8} : DeviceLayout{2, 3, 4};
}

}  // namespace korven::vbus
