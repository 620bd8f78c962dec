/*
 * Answers lookups between model numbers, names and protocol generations. Both lookups search the
 * fixed table first and turn to the servo facts only when it has no match, so a table row wins
 * over a servo model with the same number or name. Within the table the first match wins, which
 * makes row order matter.
 */
#include "ModelTable.h"

#include "catalogue/servo/ServoFacts.h"

#include <array>

namespace korven {
namespace {

// Row 0 is a placeholder for an unidentified device and has to stay first, because the choice list
// skips it by index. The number in the array type must follow the count of rows.
constexpr std::array<TDXModelEntry, 38> kModels{{
    {0, "Unknown", 1},
    {12, "AX-12", 1},
    {300, "AX-12W", 1},
    {18, "AX-18", 1},
    {113, "DX-113", 1},
    {116, "DX-116", 1},
    {117, "DX-117", 1},
    {10, "RX-10", 1},
    {24, "RX-24", 1},
    {28, "RX-28", 1},
    {64, "RX-64", 1},
    {107, "EX-106+", 1},
    {29, "MX-28", 1},
    {310, "MX-64", 1},
    {320, "MX-106", 1},
    {360, "MX-12W", 1},
    {13, "AX-S1", 1},
    {16388, "SONAR3", 1},
    {16389, "IOBOX1", 1},
    {16416, "IOBOX2", 1},
    {16400, "MDRV-A/MDRV-B", 1},
    {330, "IR ARRAY", 1},
    {20532, "NAVCUBE", 1},
    {350, "XL-320", 2},
    {53768, "H54-100-S500-R", 3},
    {54024, "H54-200-S500-R", 3},
    {51200, "H42-20-S300-R", 3},
    {54152, "H54-200-B500-R", 3},
    {46352, "M54-60-S250-R", 3},
    {46096, "M54-40-S250-R", 3},
    {43288, "M42-10-S260-R", 3},
    {38176, "L54-60-S290-R", 3},
    {37928, "L54-40-S400-R", 3},
    {35072, "L42-10-S300-R", 3},
    {38152, "L54-50-S500-R", 3},
    {37896, "L54-30-S500-R", 3},
    {20531, "THERMCAM", 3},
    {20533, "NAVCUBE2", 3},
}};

}  // namespace

std::span<const TDXModelEntry> DXModelTable() { return kModels; }

// Number 0 matches row 0 and gives "Unknown" as well, so the result does not tell a placeholder
// from a number that was not found.
std::string_view LookupModelName(std::uint16_t modelNumber) {
    for (const auto& m : kModels)
        if (m.ModelNumber == modelNumber) return m.Name;
    if (const ServoModel* servo = FindServoModel(modelNumber)) return servo->name;
    return "Unknown";
}

std::vector<std::string> FillModelChoiceList(int protocol) {
    std::vector<std::string> names;
    // Starts at 1 because row 0 carries protocol 1 and would otherwise be offered as a generation
    // 1 model. For protocol 2 the table gives only "XL-320", followed by the generation 2 servo
    // models.
    for (std::size_t i = 1; i < kModels.size(); ++i)
        if (kModels[i].Protocol == protocol) names.emplace_back(kModels[i].Name);
    for (const ServoModel& servo : ServoModels())
        if (servo.generation == protocol) names.push_back(servo.name);
    return names;
}

// "Unknown" returns 0, a valid row, so only a negative result means that the name was not found.
int FindModelByName(std::string_view name) {
    for (const auto& m : kModels)
        if (m.Name == name) return m.ModelNumber;
    if (const ServoModel* servo = FindServoModelByName(name)) return servo->number;
    return -1;
}

std::string_view ProtocolName(int generation) {
    switch (generation) {
        case 1: return "DYNAMIXEL";
        case 2: return "DYNAMIXEL2";
        case 3: return "DYNAMIXEL2(PRO)";
        default: return {};
    }
}

}  // namespace korven
