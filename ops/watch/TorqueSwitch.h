#pragma once
// Torque on or off for several devices at once, in as few packets as the protocol allows: one Sync Write
// of Torque Enable for every device whose model keeps it at the same address, and under Protocol 2.0,
// when the models differ (the X series at 64, the P series at 512), one Bulk Write for all of them. A
// broadcast write has no reply: what the devices made of it shows in their next read.

#include "bus/binding/BusLibrary.h"

#include <cstdint>
#include <vector>

namespace korven::ops {

// Where one device keeps its Torque Enable.
struct TorqueTarget {
    int id = 0;
    int address = 0;
};

// One Sync Write: the devices whose Torque Enable lies at `address`, in the order given.
struct TorqueWrite {
    int address = 0;
    std::vector<int> ids;

    bool operator==(const TorqueWrite&) const = default;
};

// The devices grouped by the address of their Torque Enable, groups in the order their first device comes.
std::vector<TorqueWrite> PlanTorqueWrites(const std::vector<TorqueTarget>& targets);

struct TorqueSwitchResult {
    bool sent = false;             // every packet went out
    std::size_t packets = 0;       // packets sent
    std::uint16_t status = 0;      // the status word of the first packet that failed
};

// Sends torque `on` (1) or off (0) to every target: one Bulk Write under Protocol 2.0 when several
// addresses are involved and the library has it, else one Sync Write per address.
TorqueSwitchResult SwitchTorque(const BusEntries& bus, VarnelHandle handle, int generation,
                                const std::vector<TorqueTarget>& targets, bool on);

}  // namespace korven::ops
