/*
 * Pairs a list of texts with its name and gives access to the shared lists by reference. Looking
 * up a raw value is a bounds-checked index, so a value without a text yields nothing instead of a
 * wrong text.
 */
#pragma once
// The shared edit lists: item i of a list names raw value i.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

struct TEditList {
    std::string_view name;
    std::vector<std::string> items;

    // The index is unsigned, so a negative raw value converted to it becomes huge and also gives
    // nothing. The returned view points into items and holds only as long as that string is left
    // unchanged.
    std::optional<std::string_view> item(std::uint64_t i) const {
        if (i >= items.size()) return std::nullopt;
        return items[static_cast<std::size_t>(i)];
    }
    std::size_t size() const { return items.size(); }
};

const TEditList& BaudListP1();
const TEditList& BaudListMX();
const TEditList& BaudListXL();
const TEditList& BaudListPRO();
const TEditList& OnOffList();
const TEditList& LockList();
const TEditList& StatusReturnList();
const TEditList& DriveModeList();
const TEditList& XLControlModeList();
const TEditList& OperatingModeList();
const TEditList& ExternalPortModeList();
const TEditList& SonarModeList();
const TEditList& PioConfigList();
const TEditList& BluetoothModeList();
const TEditList& MotorPowerList();
const TEditList& ConnectionList();
const TEditList& MotorDriveModeList();
const TEditList& GateList();
const TEditList& PwmClockListMDRV();
const TEditList& PinConfigList();
const TEditList& BaseClockListIOBOX2();
const TEditList& EnableControlList();
const TEditList& HeatingLevelList();
const TEditList& OutputModeList();
const TEditList& AccelRangeList();

// All 25 lists, in the order above.
std::vector<const TEditList*> AllEditLists();

}  // namespace korven
