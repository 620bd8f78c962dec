#pragma once
// The control tables of the Protocol 2.0 servo models, built from their facts: one grid row per item in the
// style of the PRO tables (multi-byte items joined, byte suffixes on the captions), gaps hidden.

#include "catalogue/ControlTables.h"
#include "catalogue/servo/ServoFacts.h"

#include <cstdint>
#include <string>

namespace korven {

// The table of a servo model, built once on first use; nullptr for a model number that is no servo model.
const TControlTable* ServoControlTable(std::uint16_t model);

// The edit list a value list becomes (item i names raw value i; values the list does not name are empty).
const TEditList& ServoEditList(const ServoValueList& list);

// How an item's values are shown and entered.
TEditStype ServoEditType(const ServoItem& item);
// The limits an entry is held to when no other item bounds it: the documented range, widened by the values
// its list names (e.g. 253..255 "secondary ID disabled"), except negative read-back markers of a range that
// starts at 0 or above; the type's range when the documents give none.
std::pair<std::int64_t, std::int64_t> ServoEditLimits(const ServoItem& item);
// The engineering-value format of a unit scale and unit ("%.1f mA"); empty without a unit scale.
std::string ServoUnitFormat(double scale, std::string_view unit);

}  // namespace korven
