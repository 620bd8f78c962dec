#pragma once
#include "MemMapInfo.h"

#include <cstdint>

namespace korven {

struct CheckedValue {
    std::int64_t value;
    int beeps;  // warning beeps given (0, 1 or 2)
};

// Brings an edited raw value into a row's range and allowed set. `beep` (may be empty) is
// called once per warning beep; the count is returned as well.
template <class Beep>
CheckedValue CheckCellValue(const TMemMapInfo& row, std::int64_t v, Beep&& beep);
CheckedValue CheckCellValue(const TMemMapInfo& row, std::int64_t v);

}  // namespace korven

#include "ValueCheck.inl"
