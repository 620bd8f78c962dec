#pragma once
// The model table: every model number the catalogue knows, its name and protocol generation.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

struct TDXModelEntry {
    std::uint16_t ModelNumber;
    std::string_view Name;
    std::int32_t Protocol;  // 1 "DYNAMIXEL", 2 "DYNAMIXEL2", 3 "DYNAMIXEL2(PRO)"
};

// The 38 rows, in catalogue order (row 0 is "Unknown").
std::span<const TDXModelEntry> DXModelTable();

// Name of the first row with this model number, whatever its generation, then of the servo models of
// catalogue/servo; "Unknown" when none matches.
std::string_view LookupModelName(std::uint16_t modelNumber);

// Names offered for a manual table choice: rows 1..37 of the given generation, in table order, then the
// servo models of that generation in the order of their facts.
std::vector<std::string> FillModelChoiceList(int protocol);

// Model number of the first row (0..37) with exactly this name, then of the servo model of that name, or -1.
int FindModelByName(std::string_view name);

// Display name of a protocol generation ("DYNAMIXEL", "DYNAMIXEL2", "DYNAMIXEL2(PRO)"); empty for others.
std::string_view ProtocolName(int generation);

}  // namespace korven
