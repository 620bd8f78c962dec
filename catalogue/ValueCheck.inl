#pragma once

namespace korven {

template <class Beep>
CheckedValue CheckCellValue(const TMemMapInfo& row, std::int64_t v, Beep&& beep) {
    int beeps = 0;
    auto warn = [&] {
        ++beeps;
        beep();
    };
    if (row.MaxValue > row.MinValue) {
        if (v < row.MinValue) {
            v = row.MinValue;
            warn();
        } else if (v > row.MaxValue) {
            v = row.MaxValue;
            warn();
        }
    } else {
        // Bounds stored the other way round still clamp into the interval between them.
        if (v < row.MaxValue) {
            v = row.MaxValue;
            warn();
        } else if (v > row.MinValue) {
            v = row.MinValue;
            warn();
        }
    }
    if (!row.SetConcrete.empty()) {
        const std::uint32_t low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFU);
        if (low > 255 || !row.SetConcrete.contains(low)) {
            warn();
            v = 0;
        }
    }
    return {v, beeps};
}

inline CheckedValue CheckCellValue(const TMemMapInfo& row, std::int64_t v) {
    return CheckCellValue(row, v, [] {});
}

}  // namespace korven
