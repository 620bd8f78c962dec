#pragma once
// The indirect address mapping of a servo: "Indirect Data N" stands for the byte at the address that
// "Indirect Address N" holds. Reading a data byte shows the mapped byte (the device refreshes the data
// bytes after every change); writing it writes the mapped byte. A slot that points into an indirect data
// block is plain storage: its data byte keeps what was written to it.

#include "vbus/devices/DeviceMemory.h"

#include "catalogue/servo/ServoFacts.h"

#include <optional>
#include <vector>

namespace korven::vbus {

class IndirectMap {
public:
    explicit IndirectMap(const ServoModel& model);

    // The address a write to the data byte at `address` lands on; nothing when `address` is no indirect
    // data byte or its slot is plain storage. The mapping is read from `image` (the device's bytes).
    std::optional<int> target(std::span<const std::uint8_t> image, int address) const;
    // Copies every mapped byte into its data byte.
    void refresh(DeviceMemory& memory) const;

private:
    struct Slot {
        int address;  // of the two-byte "Indirect Address N"
        int data;     // of the one-byte "Indirect Data N"
    };
    bool isData(int address) const;

    std::vector<Slot> slots_;
    std::vector<int> slotOfData_;  // per address: index into slots_, or -1
};

}  // namespace korven::vbus
