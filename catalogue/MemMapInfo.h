#pragma once
// Row schema of a device control table: one TMemMapInfo per byte address.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace korven {

// Storage class of an address.
enum TItemsDest : std::uint8_t { dsROM, dsEEP, dsRAM };

// How the raw bytes of a value are read, shown and entered.
enum TEditStype : std::uint8_t { edUint, edSint, edHex, edFloat32, edSInt11, edList };

// Control mode of a servo, derived from its angle limits.
enum TDXCtrlMode : std::uint8_t { mdnone, mdJoint, mdWheel, mdMultiTurn, mdTorque, mdExPosition };

// Set of 0..255: bit n set means raw value n is allowed. The empty set restricts nothing.
class TSetConcrete {
public:
    constexpr TSetConcrete() = default;
    // Ranges given as inclusive {lo, hi} pairs, e.g. {{0, 249}, {252, 252}}.
    constexpr TSetConcrete(std::initializer_list<std::pair<int, int>> ranges) {
        for (auto [lo, hi] : ranges) addRange(lo, hi);
    }
    constexpr void add(int v) {
        if (v >= 0 && v <= 255) bits_[static_cast<std::size_t>(v) >> 6] |= std::uint64_t{1} << (v & 63);
    }
    constexpr void addRange(int lo, int hi) {
        for (int v = lo; v <= hi; ++v) add(v);
    }
    constexpr bool contains(std::uint64_t v) const {
        return v <= 255 && (bits_[static_cast<std::size_t>(v >> 6)] >> (v & 63) & 1U) != 0;
    }
    constexpr bool empty() const { return (bits_[0] | bits_[1] | bits_[2] | bits_[3]) == 0; }
    constexpr bool operator==(const TSetConcrete&) const = default;

private:
    std::array<std::uint64_t, 4> bits_{};
};

struct TEditList;
struct ServoItem;

// One row of a control table. Trivially copyable: a working table is copied as a block.
// Captions and formats point at catalogue storage that lives for the whole process.
struct TMemMapInfo {
    std::string_view Caption;       // grid label; at most 41 characters are shown
    bool nonsense = false;          // hidden: no grid row, never shown or edited
    std::int16_t realrow = 0;       // run time: 1-based grid row, -1 when hidden
    std::int16_t MargeNext = 0;     // following rows of the same value (width - 1 on the first row)
    std::int16_t ArraySize = 0;     // unused, 0
    std::string_view MargeCaption;  // unused, empty
    TItemsDest ItemsDest = dsROM;
    std::int64_t MinValue = 0;
    std::int64_t MaxValue = 0;
    TSetConcrete SetConcrete;
    TEditStype EditType = edHex;
    const TEditList* DataList = nullptr;
    std::int32_t EUConvOffset = 0;
    double EUConvGain = 0.0;
    std::string_view EUDispFormat;  // empty: no engineering value
    const ServoItem* Item = nullptr;  // first row of a servo-facts item: the item's facts; nullptr elsewhere

    int width() const { return MargeNext + 1; }
};

// Greatest caption length the grid shows.
inline constexpr std::size_t kCaptionChars = 41;

}  // namespace korven
