#pragma once
// The Hybrid area of a servo (the Y series' gains and profiles): written at any time and in effect at once,
// kept over a restart only once saved. Writing 1 to "Hybrid Save" with torque off saves the area and the item
// then reads 2 ("saved"); with torque on the request is refused. A write to a Hybrid item makes it read 0
// ("unsaved changes") again. A restart brings back the saved values; a factory reset the factory ones.

#include "vbus/devices/DeviceMemory.h"

#include "catalogue/servo/ServoFacts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korven::vbus {

class HybridStore {
public:
    explicit HybridStore(const ServoModel& model);

    // The write is a save request the device refuses now (torque on).
    bool refuses(int address, std::span<const std::uint8_t> data, bool torqueOn) const;
    // After a write landed.
    void afterWrite(DeviceMemory& m, int address, int length);
    // At power-up: the saved values come back (the first power-up takes the factory values as saved).
    void powerUp(DeviceMemory& m);
    // The saved values are the factory ones again.
    void forget() { saved_.clear(); }

private:
    std::vector<const ServoItem*> items_;
    const ServoItem* save_ = nullptr;
    std::vector<std::uint8_t> saved_;  // the Hybrid items' bytes in address order
};

}  // namespace korven::vbus
