/*
 * Reads a robot file from YAML into devices whose settings are already encoded as bytes, and
 * writes such devices back as YAML. Parsing goes from the root keys to the models, whose settings
 * are checked and kept as nodes, then to each device, which resolves its model before its rate and
 * settings are judged against it. Settings of the model are laid under the device's own. The first
 * problem ends the parse with a RobotFileError carrying the line, to which ReadRobotFile adds the
 * path. Writing emits raw numbers, with the display texts as comments.
 */
#include "ops/robot/RobotFile.h"

#include "app/settings/BoundedRead.h"
#include "app/util/ProductVersion.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/selection/Selection.h"
#include "grid/rules/EditRules.h"
#include "grid/rules/ListChoice.h"
#include "grid/rules/ValueText.h"
#include "ops/backup/SettingsRows.h"
#include "ops/discovery/DeviceCheck.h"
#include "catalogue/ItemCaption.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>

namespace korven::ops {
namespace {

// Parser marks count lines from 0, people from 1. A node without a mark has line -1 and so gives
// 0, which RobotFileError takes as no line to print.
int LineOf(const YAML::Node& node) { return node.Mark().line + 1; }

[[noreturn]] void Fail(const YAML::Node& node, const std::string& message) { throw RobotFileError(LineOf(node), message); }

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string ScalarOf(const YAML::Node& node, std::string_view what) {
    if (!node.IsScalar()) Fail(node, std::string(what) + " must be a single value.");
    return node.Scalar();
}

// The whole text must be a number: "57600x" and "0x10" stop short of the end, "+5" fails at the
// start, and a value too big for long long is an error. Leading zeros pass, so "01" is 1.
std::optional<long long> Decimal(std::string_view text) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

long long NumberOf(const YAML::Node& node, std::string_view what, long long lo, long long hi) {
    const std::string text = ScalarOf(node, what);
    const auto v = Decimal(text);
    if (!v || *v < lo || *v > hi)
        Fail(node, std::string(what) + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                       ", not '" + text + "'.");
    return *v;
}

// The keys of a mapping in file order; a key given twice is an error at its second place.
std::vector<std::pair<YAML::Node, YAML::Node>> Entries(const YAML::Node& map, std::string_view what,
                                                       bool foldCase = false) {
    std::vector<std::pair<YAML::Node, YAML::Node>> out;
    if (map.IsNull()) return out;
    if (!map.IsMap()) Fail(map, std::string(what) + " must be a mapping of keys to values.");
    std::set<std::string> seen;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const YAML::Node key = it->first;
        const std::string text = ScalarOf(key, "A key of " + std::string(what));
        // Keys are compared as text, folded to lower case when asked, so two spellings of one
        // number still pass here; callers that read keys as numbers or models check again.
        if (!seen.insert(foldCase ? Lower(text) : text).second) Fail(key, "'" + text + "' is given twice in " + std::string(what) + ".");
        out.emplace_back(key, it->second);
    }
    return out;
}

// The item a robot file names, found as every command finds one (catalogue/ItemCaption.h). A name that
// several items of the table share names the one of them that is a setting (SONAR3's "Number of pulse":
// the EEPROM item, not its working copy in RAM); when more than one of them is, the error says which.
struct NamedItem {
    int address = -1;
    std::string several;  // the catalogue's error when the name stays shared
};

// Tries the catalogue's unique match first, then narrows a shared name to the addresses in
// `settings`. One left is the answer; several set the error text; none falls back to the first
// sharer, so that SettingsOf can say why it is refused. Address -1 with no text means the name was
// not found.
NamedItem FindNamedItem(const WorkingTable& table, std::string_view name, const std::vector<int>& settings) {
    const ItemCaptionMatch m = FindItemByCaption(table, name);
    if (m) return {m.address, {}};
    std::vector<int> kept;
    for (const int a : m.several)
        if (std::find(settings.begin(), settings.end(), a) != settings.end()) kept.push_back(a);
    if (kept.size() == 1) return {kept.front(), {}};
    if (kept.empty() && !m.several.empty()) return {m.several.front(), {}};  // refused below: not a setting
    if (!kept.empty()) return {-1, "'" + std::string(name) + "' names " + std::to_string(kept.size()) + " settings of the model; a robot file cannot tell them apart"};
    return {};
}

std::string ItemName(const WorkingTable& table, int address) {
    return std::string(BareCaption(table.rows[static_cast<std::size_t>(address)].Caption));
}

// Whether some model's table has an item of this name (so that a name no model has reads as unknown).
bool AnyModelHas(std::string_view name) {
    for (const DeviceModel& m : DeviceModels()) {
        if (!m.known) continue;
        // The empty settings list makes a shared name resolve to its first address, which is
        // enough to show that some model has it.
        if (FindNamedItem(SelectControlTable(m.generation, m.number, false), name, {}).address >= 0) return true;
    }
    return false;
}

// The settings a mapping of item names to values stands for on a model.
std::vector<RobotSetting> SettingsOf(const YAML::Node& map, const ModelChoice& m, const std::string& modelName) {
    const WorkingTable table = SelectControlTable(m.generation, m.model, false);
    const std::vector<int> settings = SettingsAddresses(table, false);
    const DeviceIdentity& identity = DeviceOf(m.generation, m.model).identity;
    std::vector<RobotSetting> out;
    for (const auto& [key, value] : Entries(map, "the settings", true)) {
        const std::string name = key.Scalar();
        const NamedItem named = FindNamedItem(table, name, settings);
        if (!named.several.empty()) Fail(key, named.several + ".");
        const int a = named.address;
        if (a < 0) {
            if (AnyModelHas(name)) Fail(key, "The " + modelName + " has no item '" + name + "'.");
            Fail(key, "Unknown item '" + name + "': no model has an item of that name.");
        }
        const TMemMapInfo& row = table.rows[static_cast<std::size_t>(a)];
        const std::string shown = ItemName(table, a);
        // The ID and rate have their own places in the file; taking them here as well would let
        // one device state two different values.
        if (a == identity.idAddress) Fail(key, shown + " is the device's key in 'devices', not a setting.");
        if (a == identity.rateAddress) Fail(key, shown + " is given by the device's 'rate', not as a setting.");
        if (std::find(settings.begin(), settings.end(), a) == settings.end())
            Fail(key, shown + " of the " + modelName + " is not a setting: " +
                          (row.ItemsDest == dsROM ? "it is read-only." : "it is not kept when the power goes."));
        const std::string typed = ScalarOf(value, "The value of " + shown);
        const int width = row.width();
        std::optional<EditResult> result;
        if (row.EditType == edList) {
            const auto entry = ListChoice(row, width, typed);
            if (!entry) Fail(value, "'" + typed + "' is not a value of " + shown + ". " + ListChoiceHint(row, width));
            result = PrepareWrite(row, width, *entry);
        } else {
            result = PrepareWrite(row, width, EditStartText(typed));
        }
        if (!result) Fail(value, "'" + typed + "' is not a value of " + shown + ".");
        // A result that counts beeps is refused as out of range, not stored. The message sorts the
        // two limits, so it reads low to high whichever way the row holds them.
        if (result->beeps > 0)
            Fail(value, "'" + typed + "' is outside what " + shown + " allows (" +
                            std::to_string(std::min(row.MinValue, row.MaxValue)) + " to " +
                            std::to_string(std::max(row.MinValue, row.MaxValue)) + ").");
        RobotSetting s;
        s.address = a;
        s.name = shown;
        s.caption = std::string(row.Caption);
        s.storage = row.ItemsDest;
        s.bytes = result->bytes;
        // Made from the bytes, not from what was typed, so a value written in different ways ends
        // with one text to compare and show.
        s.text = ValueText(row, s.bytes);
        s.line = LineOf(key);
        out.push_back(std::move(s));
    }
    return out;
}

// Device settings over model settings, ascending address.
std::vector<RobotSetting> Merged(const std::vector<RobotSetting>& model, std::vector<RobotSetting> own) {
    // Keyed by address, so the second loop replaces a model's setting whole and the map's order
    // gives the ascending result. With the model giving 11 and 36 and the device 36 and 40, the
    // outcome is 11, the device's 36, and 40.
    std::map<int, RobotSetting> by;
    for (const RobotSetting& s : model) by[s.address] = s;
    for (RobotSetting& s : own) by[s.address] = std::move(s);
    std::vector<RobotSetting> out;
    for (auto& [a, s] : by) out.push_back(std::move(s));
    return out;
}

// The settings of one model as a YAML node, read again for each device that uses them, so errors
// still point at their lines under 'models'.
struct ModelSettings {
    int line = 0;
    YAML::Node node;
};

// The keys are gathered first, as they may come in any order; then the model is resolved, and only
// then are the ID limit, rate and settings checked against it. The first ID check takes the widest
// range, 0 to 253.
RobotDevice DeviceOfNode(const YAML::Node& key, const YAML::Node& body,
                         const std::map<std::pair<int, std::uint16_t>, ModelSettings>& modelSettings) {
    RobotDevice d;
    d.line = LineOf(key);
    d.id = static_cast<int>(NumberOf(key, "A device's ID", 0, 253));
    if (!body.IsMap()) Fail(body, "Device " + std::to_string(d.id) + " must be a mapping with its model and rate.");
    std::optional<YAML::Node> model, protocol, rate, joint, settings;
    for (const auto& [k, v] : Entries(body, "device " + std::to_string(d.id))) {
        const std::string name = k.Scalar();
        if (name == "model") model = v;
        else if (name == "protocol") protocol = v;
        else if (name == "rate") rate = v;
        else if (name == "joint") joint = v;
        else if (name == "settings") settings = v;
        else Fail(k, "Unknown key '" + name + "' in device " + std::to_string(d.id) +
                         "; a device takes model, protocol, rate, joint and settings.");
    }
    if (!model) Fail(key, "Device " + std::to_string(d.id) + " has no 'model'.");
    if (!rate) Fail(key, "Device " + std::to_string(d.id) + " has no 'rate'.");
    const int generation = protocol ? static_cast<int>(NumberOf(*protocol, "The protocol", 1, 3)) : 0;
    const std::string modelText = ScalarOf(*model, "The model");
    const auto choice = FindRobotModel(modelText, generation);
    if (!choice) {
        // Looks again without the protocol, to blame the 'protocol' line when the model exists
        // under another one.
        if (generation != 0 && FindRobotModel(modelText, 0))
            Fail(*protocol, "The " + modelText + " is not a protocol " + std::to_string(generation) + " model.");
        Fail(*model, "Unknown model '" + modelText + "'.");
    }
    d.model = choice->model;
    d.generation = choice->generation;
    const DeviceModel& entry = DeviceOf(d.generation, d.model);
    d.modelName = std::string(entry.name());
    // Now that the generation is known the limit tightens: ID 253 passes for generation 1 and is
    // refused for 2 and 3.
    const int highest = d.generation == 1 ? 253 : 252;
    if (d.id > highest) Fail(key, "IDs above " + std::to_string(highest) + " do not exist under this protocol.");
    d.rate = static_cast<std::uint32_t>(NumberOf(*rate, "The rate", 200, 10500000));
    // A number in range is not enough: the model must have a code for the rate, which SavedOf
    // needs later to add the rate row.
    if (!discovery::RateCode(entry, d.rate)) Fail(*rate, "The " + d.modelName + " cannot run at " + rate->Scalar() + " bit/s.");
    if (joint) d.joint = ScalarOf(*joint, "The joint name");
    std::vector<RobotSetting> fromModel;
    if (const auto it = modelSettings.find({d.generation, d.model}); it != modelSettings.end())
        fromModel = SettingsOf(it->second.node, *choice, d.modelName);
    d.settings = Merged(fromModel, settings ? SettingsOf(*settings, *choice, d.modelName) : std::vector<RobotSetting>{});
    return d;
}

void EmitValue(YAML::Emitter& out, int generation, std::uint16_t model, const RobotSetting& s) {
    const WorkingTable table = SelectControlTable(generation, model, false);
    const TMemMapInfo& row = table.rows[static_cast<std::size_t>(s.address)];
    const std::int64_t raw = RawValue(row, s.bytes);
    std::string typed;
    if (row.EditType == edHex) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // Highest hex digit first, two per byte. A two-byte row holding 31 takes `i` from 3 down
        // to 0 and gives 001F, so 0x001F in the file.
        for (int i = row.width() * 2 - 1; i >= 0; --i) typed += kDigits[(static_cast<std::uint64_t>(raw) >> (4 * i)) & 0xF];
        typed = "0x" + typed;
    } else {
        typed = std::to_string(raw);
    }
    out << YAML::Key << s.name << YAML::Value << typed;
    // The display text goes out as a YAML comment, which a parser ignores, and is left out when it
    // would repeat the number.
    if (s.text != typed) out << YAML::Comment(s.text);
}

}  // namespace

RobotFileError::RobotFileError(int line, const std::string& message, const std::string& where)
    : std::runtime_error((where.empty() ? "" : where + ": ") + (line > 0 ? "line " + std::to_string(line) + ": " : "") +
                         message),
      line_(line),
      problem_(message) {}

std::string RobotDevice::name() const {
    return "device " + std::to_string(id) + " (" + modelName + (joint.empty() ? "" : ", " + joint) + ")";
}

// The pointer looks into `settings`, so a change to that vector can leave it dangling; it is null
// when the device does not set the address.
const RobotSetting* RobotDevice::setting(int address) const {
    for (const RobotSetting& s : settings)
        if (s.address == address) return &s;
    return nullptr;
}

const RobotDevice* RobotFile::device(int id) const {
    for (const RobotDevice& d : devices)
        if (d.id == id) return &d;
    return nullptr;
}

// A text that is a number is looked up as a number only, in generations 1, 2 and 3 in turn, and
// the first hit wins. Other text is matched as a name without regard to case. No hit gives an
// empty result and leaves the wording of the error to the caller.
std::optional<ModelChoice> FindRobotModel(std::string_view text, int generation) {
    const auto number = Decimal(text);
    for (const int g : {1, 2, 3}) {
        if (generation != 0 && g != generation) continue;
        // Checked before the cast to 16 bits, where 65537 would turn into 1 and find the wrong
        // model.
        if (number && *number >= 0 && *number <= 0xFFFF) {
            if (const DeviceModel* m = FindDevice(g, static_cast<std::uint16_t>(*number)); m && m->known)
                return ModelChoice{m->number, g};
            continue;
        }
        // A name several models share ("Unknown") names none of them: such a model is given by number.
        std::optional<ModelChoice> named;
        int count = 0;
        for (const DeviceModel& m : DeviceModels())
            if (m.known && m.generation == g && Lower(m.name()) == Lower(text)) {
                named = ModelChoice{m.number, g};
                ++count;
            }
        // A name shared within this generation is passed over, and the next generation may still
        // have it just once.
        if (count == 1) return named;
    }
    return std::nullopt;
}

RobotFile ParseRobotFile(std::string_view text) {
    YAML::Node root;
    try {
        root = YAML::Load(std::string(text));
    } catch (const YAML::Exception& e) {
        throw RobotFileError(e.mark.is_null() ? 0 : e.mark.line + 1, "Not YAML: " + e.msg + ".");
    }
    if (root.IsNull()) throw RobotFileError(1, "The file is empty; it needs 'devices'.");
    if (!root.IsMap()) Fail(root, "The file must be a mapping with 'devices' (and 'port', 'models').");
    RobotFile file;
    // Held back until the root keys are all read, since devices need the models and the file may
    // give them in either order.
    std::optional<YAML::Node> models, devices;
    for (const auto& [k, v] : Entries(root, "the file")) {
        const std::string name = k.Scalar();
        if (name == "writer") file.writer = ScalarOf(v, "The writer");
        else if (name == "port") file.port = ScalarOf(v, "The port");
        else if (name == "models") models = v;
        else if (name == "devices") devices = v;
        else Fail(k, "Unknown key '" + name + "'; the file takes writer, port, models and devices.");
    }
    if (!devices) throw RobotFileError(LineOf(root), "The file has no 'devices'.");
    std::map<std::pair<int, std::uint16_t>, ModelSettings> modelSettings;
    if (models) {
        for (const auto& [k, v] : Entries(*models, "models", true)) {
            const auto choice = FindRobotModel(k.Scalar(), 0);
            if (!choice) Fail(k, "Unknown model '" + k.Scalar() + "'.");
            // Catches one model given under two keys, say by name and by number, which Entries
            // sees as different texts.
            if (!modelSettings.emplace(std::pair{choice->generation, choice->model}, ModelSettings{LineOf(k), v}).second)
                Fail(k, "The " + k.Scalar() + " is given twice in models.");
            // Checked here too, so that a model no device uses still has its errors found.
            SettingsOf(v, *choice, std::string(DeviceOf(choice->generation, choice->model).name()));
        }
    }
    std::set<int> ids;
    for (const auto& [k, v] : Entries(*devices, "devices")) {
        RobotDevice d = DeviceOfNode(k, v, modelSettings);
        // Entries has compared the keys as text, so 1 and 01 pass it as two keys; as numbers they
        // are the same ID.
        if (!ids.insert(d.id).second) Fail(k, "Device " + std::to_string(d.id) + " is given twice.");
        file.devices.push_back(std::move(d));
    }
    std::sort(file.devices.begin(), file.devices.end(), [](const RobotDevice& a, const RobotDevice& b) { return a.id < b.id; });
    return file;
}

RobotFile ReadRobotFile(const std::filesystem::path& path) {
    const TBoundedRead read = ReadFileBounded(path, kMaxRobotFileBytes);
    if (read.Outcome == TReadOutcome::Missing) throw RobotFileError(0, path.string() + ": no such file.");
    if (read.Outcome != TReadOutcome::Read)
        throw RobotFileError(0, path.string() + ": cannot be read (" + read.Reason + "); a robot file is a regular file of at most " +
                                    std::to_string(kMaxRobotFileBytes / (1024 * 1024)) + " MB.");
    try {
        return ParseRobotFile(read.Text);
    } catch (const RobotFileError& e) {
        throw RobotFileError(e.line(), e.problem(), path.string());
    }
}

RobotSetting SettingOf(int generation, std::uint16_t model, int address, std::vector<std::uint8_t> bytes) {
    const WorkingTable table = SelectControlTable(generation, model, false);
    const TMemMapInfo& row = table.rows[static_cast<std::size_t>(address)];
    RobotSetting s;
    s.address = address;
    s.name = ItemName(table, address);
    s.caption = std::string(row.Caption);
    s.storage = row.ItemsDest;
    // Has to come before the move on the next line, which takes the content out of `bytes`.
    s.text = ValueText(row, bytes);
    s.bytes = std::move(bytes);
    return s;
}

// Settings are written under each device as they stand after merging. No 'models' section is
// written, so settings that came from one reappear in each device that took them.
std::string FormatRobotFile(const RobotFile& file) {
    YAML::Emitter out;
    out << YAML::Comment("The devices of one bus: korven-cli robot check compares a bus with it, robot apply sets a bus up from it.");
    out << YAML::BeginMap;
    out << YAML::Key << "writer" << YAML::Value << (file.writer.empty() ? WriterText() : file.writer);
    if (file.port) out << YAML::Key << "port" << YAML::Value << *file.port;
    out << YAML::Key << "devices" << YAML::Value << YAML::BeginMap;
    for (const RobotDevice& d : file.devices) {
        out << YAML::Key << d.id << YAML::Value << YAML::BeginMap;
        // By name where the name finds the model again, else by number.
        const auto byName = FindRobotModel(d.modelName, d.generation);
        // The name is written only if looking it up gives this model number again. The protocol is
        // written below as well, so a later read narrows the lookup the same way.
        if (byName && byName->model == d.model) out << YAML::Key << "model" << YAML::Value << d.modelName;
        else out << YAML::Key << "model" << YAML::Value << d.model;
        out << YAML::Key << "protocol" << YAML::Value << d.generation;
        out << YAML::Key << "rate" << YAML::Value << d.rate;
        if (!d.joint.empty()) out << YAML::Key << "joint" << YAML::Value << d.joint;
        if (!d.settings.empty()) {
            out << YAML::Key << "settings" << YAML::Value << YAML::BeginMap;
            for (const RobotSetting& s : d.settings) EmitValue(out, d.generation, d.model, s);
            out << YAML::EndMap;
        }
        out << YAML::EndMap;
    }
    out << YAML::EndMap << YAML::EndMap;
    return std::string(out.c_str()) + "\n";
}

}  // namespace korven::ops
