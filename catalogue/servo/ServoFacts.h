#pragma once
// Facts of the Protocol 2.0 servos (X series, MX series on Protocol 2.0 firmware, P series): per model number
// its name, family, layout, factory ID and rate code, and every item of its control table with address, size,
// caption, access, area, initial value, range, unit scale and unit, signedness, value list or bit field, the
// items that bound its range and its alternative range.
//
// The facts live as text tables in catalogue/servo/data (one file per layout, the models, the per-model
// differences and the value lists); the build compiles them into the program. Each model's items are its
// layout's items with the model's differences applied. Everything is read once, on first use, and constant
// afterwards; the references stay valid for the whole process.

#include "catalogue/MemMapInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

// The areas of a Protocol 2.0 control table: EEPROM items are written only while torque is off; RAM items at
// any time and lost at power-off; Hybrid items (the Y series' gains and profiles) written at any time, taking
// effect at once, and kept over a power cycle once the device is told to save them (Hybrid Save).
enum class ServoArea : std::uint8_t { EEPROM, RAM, Hybrid };

// One line of a value list. For a list, `value` is the raw value it names and `mask` is 0. For a bit field
// (`ServoValueList::bitField`), `mask` holds the bits the line speaks of and `value` the pattern within them:
// a single bit has value == mask ("set: ..."); a multi-bit field has one line per pattern.
struct ServoValueMeaning {
    std::int64_t value = 0;
    std::uint32_t mask = 0;
    std::string meaning;
};

struct ServoValueList {
    std::string name;
    bool bitField = false;  // the list's name holds "_bits"
    std::vector<ServoValueMeaning> entries;

    // The line naming raw value v (lists); nullptr when none does.
    const ServoValueMeaning* find(std::int64_t v) const;
    // Bit field: the lines that hold for raw value v (single bits that are set; multi-bit patterns that match).
    std::vector<const ServoValueMeaning*> matching(std::uint64_t v) const;
};

// A second range and unit of an item that applies while (byte `whenAddress` & `whenMask`) != 0 on the device
// (the time-based profile bit of Drive Mode).
struct ServoAltRange {
    int whenAddress = 0;
    std::uint32_t whenMask = 0;
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
    double scale = 0.0;  // 0: no unit scale
    std::string unit;
};

struct ServoItem {
    int address = 0;
    int size = 1;                 // bytes: 1, 2 or 4, little-endian on the device
    std::string caption;          // "Goal Position"
    bool writable = false;        // access RW (false: R)
    ServoArea area = ServoArea::RAM;
    std::optional<std::int64_t> initial;  // factory value; none where the documents give none
    std::optional<std::int64_t> min;      // documented range; none where none is given
    std::optional<std::int64_t> max;      // for a bound item: the widest fixed bounds
    double scale = 0.0;           // physical value = raw x scale [unit]; 0 = no unit scale
    std::string unit;             // ASCII: "us", "ms", "degC", "rev/min", "rev/min^2", "V", "%", "mA", "pulse", "mV/ms"
    bool isSigned = false;        // raw bytes are two's complement
    const ServoValueList* list = nullptr;  // value list or bit field; nullptr when none
    std::vector<std::string> boundBy;      // captions of the items that bound the range (e.g. "PWM Limit")
    std::optional<ServoAltRange> alt;

    int end() const { return address + size; }
    // The catalogue's storage class: read-only items dsROM, writable items dsEEP or dsRAM by their area. A
    // Hybrid item is a setting the device can keep, so it counts as dsEEP (backed up and restored with the
    // EEPROM); unlike an EEPROM item it is not locked while torque is on.
    TItemsDest storageClass() const;
};

struct ServoModel {
    std::uint16_t number = 0;
    std::string name;                 // "XM430-W350"
    std::string family;               // "x430", "x540", "x330", "x335", "mx2", "p", "y"
    std::string layout;               // "x430_current", ...
    std::vector<int> factoryIds;      // {1}; {1, 2} for a two-axis housing
    int factoryRateCode = 1;          // code of Baud Rate (address 8)
    std::string notes;
    int generation = 3;               // protocol generation whose library behaviour fits the model
    std::vector<ServoItem> items;     // by address, no overlaps

    // One past the last byte of the last item: the bytes a whole-table read covers.
    int tableSize() const;
    // The item starting at `address`, or nullptr.
    const ServoItem* item(int address) const;
    // The item whose bytes include `address`, or nullptr.
    const ServoItem* itemCovering(int address) const;
    // The item with exactly this caption, or nullptr.
    const ServoItem* find(std::string_view caption) const;
    // The port rate of a Baud Rate code in bit/s (the nominal rate of the model's list), or none.
    std::optional<std::uint32_t> rateOfCode(int code) const;
};

// Every model, in the order of the data.
const std::vector<ServoModel>& ServoModels();
// The model with this number, or nullptr.
const ServoModel* FindServoModel(std::uint16_t number);
// The model with exactly this name, or nullptr.
const ServoModel* FindServoModelByName(std::string_view name);
// Every value list, and one by name (nullptr when none).
const std::vector<ServoValueList>& ServoValueLists();
const ServoValueList* FindServoValueList(std::string_view name);

// Raw value of an item read from a little-endian byte image (sign-extended for signed items); none when
// the image is shorter than the item's end.
std::optional<std::int64_t> ServoItemValue(const ServoItem& item, const std::uint8_t* image, std::size_t imageSize);

}  // namespace korven
