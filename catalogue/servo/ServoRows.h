#pragma once
// The rows of a servo model's working table that depend on the device's current values: items bounded by other
// items take their limits from those items' values (Goal PWM within +-PWM Limit, Goal Position between the
// position limits in position mode and over the multi-turn range in the other modes), and items with a
// time-based alternative switch range and unit with Drive Mode.

#include "catalogue/DeviceImage.h"
#include "catalogue/MemMapInfo.h"
#include "catalogue/servo/ServoFacts.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korven {

// Operating Mode of position control (single turn), the mode in which Goal Position is held to the limits.
inline constexpr std::int64_t kServoPositionMode = 3;

// The limits of an item under the device's current values (`image` holds the device's bytes by address).
std::pair<std::int64_t, std::int64_t> ServoCurrentLimits(const ServoModel& model, const ServoItem& item,
                                                         std::span<const std::uint8_t> image);

// Applies the current limits, ranges and units to the rows of `model`'s working table; returns the addresses
// whose unit changed (their texts are shown again).
std::vector<int> AdjustServoRows(std::vector<TMemMapInfo>& rows, const ServoModel& model,
                                 std::span<const std::uint8_t> image);

// The Torque Enable item of a model (address 64 on the X and MX series, 512 on the P series), or nullptr.
const ServoItem* ServoTorqueItem(const ServoModel& model);
// An EEPROM item that the device refuses to write now: the item is in the EEPROM area and the image says torque
// is on. Nothing for a RAM item or with torque off.
bool ServoEepromLocked(const ServoModel& model, const ServoItem& item, std::span<const std::uint8_t> image);

// The bits of Hardware Error Status that are set, in words ("overheating, overload"); for a model without that
// item (the Y series) its Error Code in words; empty when no error stands or the model has neither item.
std::string ServoHardwareErrorWords(const ServoModel& model, std::span<const std::uint8_t> image);
// The Error Code in words ("overload (current above rating for too long); clearable"; a code the list does not
// name as "error code 6"); empty for code 0 or a model without the item.
std::string ServoErrorCodeWords(const ServoModel& model, std::span<const std::uint8_t> image);

// The blocks a whole-table read of the model takes: its items in address order, split where the hole between
// two items is longer than what one more transaction costs on the wire (`splitGap` bytes), so that an X
// series table (items to 251, then 578..661) goes in two reads of 336 bytes rather than one of 662.
struct ServoReadSpan {
    int start = 0;
    int length = 0;
};
inline constexpr int kServoSplitGap = 32;
std::vector<ServoReadSpan> ServoReadSpans(const ServoModel& model, int splitGap = kServoSplitGap);

}  // namespace korven
