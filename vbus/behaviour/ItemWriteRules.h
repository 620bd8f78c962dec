#pragma once
// Whether a servo described by its items takes a write from the bus. Every byte the write changes - the
// written bytes, and for an indirect data byte the byte it is mapped to - must belong to a writable item
// (else: no access); EEPROM items take writes only while torque is off (else: no access); and every item
// touched must then hold a value within its range (else: out of range). A partial write of an item counts
// with the item's other bytes as they are. The range in force:
//   - items bounded by one other item (Goal PWM by PWM Limit, ...): -limit..+limit, or 0..limit unsigned;
//   - items bounded by two (Goal Position by Min and Max Position Limit): between them in position mode,
//     the documented widest range in the other modes;
//   - the alternative range while its condition holds (time-based profile), else the documented one;
//   - a value list whose values all lie within the range names the only values allowed (Operating Mode,
//     Baud Rate); one with values outside the range adds them (Secondary ID 253..255).
// Bounds are taken from the image the write would leave, so a limit and a goal written together agree.

#include "Behaviour.h"
#include "IndirectMap.h"

#include "catalogue/servo/ServoFacts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace korven::vbus {

class ItemWriteRules {
public:
    ItemWriteRules(const ServoModel& model, const IndirectMap& indirect);

    WriteVerdict judge(const DeviceMemory& memory, int address, std::span<const std::uint8_t> data) const;

    // The range of `item` in force for the bytes of `image`; a side without a bound is nothing.
    std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> range(
        const ServoItem& item, std::span<const std::uint8_t> image) const;
    // Whether `value` is allowed for `item` given the bytes of `image`.
    bool allows(const ServoItem& item, std::int64_t value, std::span<const std::uint8_t> image) const;

private:
    std::optional<std::int64_t> valueOf(const ServoItem* item, std::span<const std::uint8_t> image) const;

    const ServoModel& model_;
    const IndirectMap& indirect_;
    const ServoItem* torque_;
    const ServoItem* mode_;
};

// Operating Mode 3: the single-turn position mode.
inline constexpr std::int64_t kPositionMode = 3;

}  // namespace korven::vbus
