// table: the working control table a model number gets under a generation, every row with every field.
// MODEL is a model number or a name of the model table. A number the catalogue has no table for under the
// generation gets the fall-back table the window would show; stderr says so.

#include "cli/CliError.h"
#include "catalogue/EditLists.h"
#include "catalogue/ModelTable.h"
#include "Commands.h"
#include "cli/RecordOutput.h"
#include "catalogue/selection/Selection.h"

#include <array>

namespace korven::cli {
namespace {

// The switch has no default; a value outside the three stores falls through to "?".
std::string storeName(TItemsDest d) {
    switch (d) {
        case dsROM: return "ROM";
        case dsEEP: return "EEP";
        case dsRAM: return "RAM";
    }
    return "?";
}

// The enum's numeric value is the index, so the names must stay in the order of TEditStype, and a
// new style needs its name added at the same place. A value beyond the list gives "?".
std::string editName(TEditStype e) {
    static constexpr std::array<const char*, 6> kNames{"edUint", "edSint", "edHex", "edFloat32", "edSInt11", "edList"};
    const auto i = static_cast<std::size_t>(e);
    return i < kNames.size() ? kNames[i] : "?";
}

// Tests each value from 0 to 255 and returns the members in ascending order; a member above 255
// would not show up.
std::vector<std::int64_t> setMembers(const TSetConcrete& set) {
    std::vector<std::int64_t> members;
    for (std::uint64_t v = 0; v <= 255; ++v)
        if (set.contains(v)) members.push_back(static_cast<std::int64_t>(v));
    return members;
}

// A number is tried first, so digits within 0 to 65535 are taken as a number and never as a name.
// Anything else, "70000" included, is looked up as a name and refused if the model table has none
// like it.
std::uint16_t modelArgument(const std::string& text) {
    if (const auto n = ParseDecimal(text, 0, 65535)) return static_cast<std::uint16_t>(*n);
    const int byName = FindModelByName(text);
    if (byName < 0) throw UsageError("'" + text + "' is neither a model number (0 to 65535) nor a model name.");
    return static_cast<std::uint16_t>(byName);
}

// A row with realrow below 1 is still written, marked as hidden. A row without a list gets null
// for "list", so every record carries the same keys.
Record rowRecord(int address, const TMemMapInfo& row) {
    return {
        {"address", std::int64_t{address}},
        {"caption", std::string(row.Caption)},
        {"hidden", row.realrow < 1},
        {"width", std::int64_t{row.width()}},
        {"store", storeName(row.ItemsDest)},
        {"min", std::int64_t{row.MinValue}},
        {"max", std::int64_t{row.MaxValue}},
        {"set", setMembers(row.SetConcrete)},
        {"edit", editName(row.EditType)},
        {"list", row.DataList != nullptr ? FieldValue(std::string(row.DataList->name)) : FieldValue(nullptr)},
        {"offset", std::int64_t{row.EUConvOffset}},
        {"gain", row.EUConvGain},
        {"format", std::string(row.EUDispFormat)},
    };
}

}  // namespace

int RunTable(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const int generation = ProtocolOption(inv);
    const std::uint16_t model = modelArgument(inv.arguments.front());
    const WorkingTable table = SelectControlTable(generation, model, inv.has("over3m"));
    // Compares addresses, not contents: a model that gets the very table object model 0 gets has
    // none of its own. Model 0 is left out because it would always match itself. The note goes to
    // stderr, which keeps it out of the records on the output.
    if (model != 0 && &SourceTableFor(generation, model) == &SourceTableFor(generation, 0))
        err << "korven-cli: model " << model << " is not in the catalogue under " << ProtocolName(generation)
            << "; this is the fall-back table the window shows for it.\n";

    RecordOutput output(out, inv.json);
    // The index of a row in the table is its address.
    for (int a = 0; a < table.size(); ++a) output.write(rowRecord(a, table.rows[static_cast<std::size_t>(a)]));
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
