/*
 * Turns device settings into JSON text and back, and refuses on reading whatever disagrees with
 * the catalogue or with itself. SaveDevice copies a session into a SavedDevice, FormatBackupFile
 * writes it out, and ParseBackupFile walks the same members through one Checker, whose location
 * prefix moves from device to device so that errors say where they belong. Within a device the
 * order matters: ID, model and rate give it a name, the model selects the table, the table fixes
 * the image length, and the rows come last because they are compared with a session holding that
 * image. Writing runs the finished text through the same parser before the target path is touched.
 */
#include "ops/backup/BackupFile.h"

#include "catalogue/ItemCaption.h"
#include "catalogue/ModelTable.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/selection/Selection.h"
#include "ops/device/DeviceSession.h"
#include "ops/backup/JsonDocument.h"
#include "ops/backup/SavedValue.h"
#include "ops/backup/SettingsRows.h"
#include "bus/binding/PortRates.h"
#include "app/settings/BoundedRead.h"
#include "app/settings/OutputFile.h"
#include "app/util/ProductVersion.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>

namespace korven::ops {
namespace {

// Only the writer uses this width. readImage joins lines of any even length, so changing it leaves
// existing files readable.
constexpr std::size_t kImageBytesPerLine = 32;
// 64 << 20 is 67,108,864 bytes (64 MiB), the limit handed to ReadFileBounded.
constexpr std::size_t kMaxFileBytes = 64U << 20;

// High digit first, so 0x1F becomes "1f"; readImage relies on that order.
std::string hexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 0xFU];
    }
    return s;
}

// Gives -1 for anything that is not a digit, which callers must test before combining two results.
// Upper case is accepted although hexOf writes lower case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string deviceName(int id, std::uint16_t model, std::uint32_t rate) {
    return "device " + std::to_string(id) + " (" + std::string(LookupModelName(model)) + " at " + std::to_string(rate) +
           " bit/s)";
}

// The field names of the checks below, as a reader of the file sees them.
class Checker {
public:
    // With a location set, the message reads like: device entry 2, field "id": missing. While the
    // top level is checked the location is still empty and the message starts at the field.
    [[noreturn]] void fail(const std::string& field, const std::string& what) const {
        throw BackupFileError((where_.empty() ? "" : where_ + ", ") + "field \"" + field + "\": " + what);
    }
    // The location stays in force until the next call, so checks made after readDevice returns
    // still name that device.
    void at(std::string where) { where_ = std::move(where); }

    // The key is what is looked up, the field is the path shown to the reader: key "address" may
    // be reported as "rows[4].address".
    const JsonValue& member(const JsonValue& object, const std::string& key, const std::string& field) const {
        const JsonValue* v = object.find(key);
        if (v == nullptr) fail(field, "missing");
        return *v;
    }
    // Both bounds are inclusive. The narrowing casts in readDevice depend on them: 0..65535 is
    // exactly what the 16-bit model number can hold.
    std::int64_t integer(const JsonValue& object, const std::string& key, const std::string& field, std::int64_t lo,
                         std::int64_t hi) const {
        const auto n = member(object, key, field).asInteger();
        if (!n) fail(field, "not a whole number");
        if (*n < lo || *n > hi)
            fail(field, std::to_string(*n) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
        return *n;
    }
    const std::string& text(const JsonValue& object, const std::string& key, const std::string& field) const {
        const JsonValue& v = member(object, key, field);
        if (!v.isString()) fail(field, "not a text in quotes");
        return v.text();
    }
    // Refuses unknown names so that a misspelt field is reported rather than silently ignored. It
    // does not demand that a listed field is present; that is left to member().
    void onlyKeys(const JsonValue& object, std::initializer_list<std::string_view> keys, const std::string& prefix) const {
        for (const auto& [key, value] : object.members())
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) fail(prefix + key, "not a field of this format");
    }

private:
    std::string where_;
};

// Joins the lines in file order and checks only their spelling. The total length is compared with
// the control table by readDevice.
std::vector<std::uint8_t> readImage(const Checker& c, const JsonValue& device) {
    const JsonValue& lines = c.member(device, "image", "image");
    if (!lines.isArray()) c.fail("image", "not a list of hexadecimal lines");
    std::vector<std::uint8_t> image;
    for (std::size_t i = 0; i < lines.elements().size(); ++i) {
        const JsonValue& line = lines.elements()[i];
        const std::string field = "image[" + std::to_string(i) + "]";
        if (!line.isString()) c.fail(field, "not a text in quotes");
        const std::string& t = line.text();
        // The loop below takes digits in pairs. Without this test the last digit would be paired
        // with the string's terminator and reported as a bad byte instead of an odd length.
        if (t.size() % 2 != 0) c.fail(field, "an odd number of hexadecimal digits");
        for (std::size_t k = 0; k < t.size(); k += 2) {
            const int hi = hexDigit(t[k]);
            const int lo = hexDigit(t[k + 1]);
            if (hi < 0 || lo < 0) c.fail(field, "'" + t.substr(k, 2) + "' is not a hexadecimal byte");
            // For "1f", hi is 1 and lo is 15, giving 1 * 16 + 15 = 31.
            image.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
    }
    return image;
}

// Checks one entry completely and throws at the first disagreement, so a returned SavedDevice has
// passed every test here. The index counts from 0, but the first entry is called "device entry 1"
// in messages.
SavedDevice readDevice(Checker& c, const JsonValue& d, int generation, std::size_t index) {
    c.at("device entry " + std::to_string(index + 1));
    if (!d.isObject()) c.fail("devices[" + std::to_string(index) + "]", "not an object");
    SavedDevice s;
    s.id = static_cast<int>(c.integer(d, "id", "id", 0, 253));
    s.model = static_cast<std::uint16_t>(c.integer(d, "model", "model", 0, 65535));
    s.rate = static_cast<std::uint32_t>(c.integer(d, "rate", "rate", kMinPortRate, kMaxPortRate));
    // ID, model and rate are now known to be in range, so later errors can carry the device's name
    // instead of its position.
    c.at(deviceName(s.id, s.model, s.rate));
    c.onlyKeys(d, {"id", "model", "modelName", "firmware", "rate", "image", "rows"}, "");

    // A model without a table of its own under the generation is one the catalogue does not know.
    if (&SourceTableFor(generation, s.model) == &SourceTableFor(generation, 0))
        c.fail("model", "model number " + std::to_string(s.model) + " is unknown to the catalogue under " +
                            std::string(ProtocolName(generation)));
    // The name repeats what the model number already says. If the two differ there is no telling
    // which is right, so the file is refused.
    s.modelName = c.text(d, "modelName", "modelName");
    if (s.modelName != LookupModelName(s.model))
        c.fail("modelName", "\"" + s.modelName + "\" is not the name of model " + std::to_string(s.model) + " (\"" +
                                std::string(LookupModelName(s.model)) + "\")");
    s.firmware = static_cast<int>(c.integer(d, "firmware", "firmware", 0, 255));

    // This first table supplies the expected image length. It is replaced further down, once the
    // image has been applied, by the one the row checks use.
    WorkingTable table = SelectControlTable(generation, s.model, false);
    s.image = readImage(c, d);
    // Must come before the copy below, which writes as many bytes as the file supplied and has no
    // bound of its own.
    if (s.image.size() != static_cast<std::size_t>(table.size()))
        c.fail("image", "holds " + std::to_string(s.image.size()) + " bytes; the control table of " + s.modelName +
                            " has " + std::to_string(table.size()));
    TDXAXRXMemoryMap image;
    std::copy(s.image.begin(), s.image.end(), image.bytes.begin());
    if (image.word(0) != s.model) c.fail("image", "its model number bytes do not say " + std::to_string(s.model));
    // The model number is read at address 0, while the places of the ID and firmware bytes are
    // looked up per model.
    const DeviceIdentity& at = DeviceOf(generation, s.model).identity;
    // ID and firmware stand in the file twice, as a field and inside the image. This compares the
    // image byte at address a with the value of the named field.
    const auto identity = [&](std::string_view caption, int a, int expected, const char* field) {
        if (image[static_cast<std::size_t>(a)] != expected)
            c.fail("image", "its " + std::string(caption) + " byte (" + std::to_string(image[static_cast<std::size_t>(a)]) +
                                ") differs from \"" + field + "\"");
    };
    identity("ID", at.idAddress, s.id, "id");
    identity("Version of Firmware", at.firmwareAddress, s.firmware, "firmware");
    // The rows are checked against the table as the grid shows this image (control-mode adjustments), and
    // every row's text against what the grid shows for the image: a file whose texts and image disagree
    // would restore values nobody read.
    DeviceSession shown(generation, false, s.model);
    shown.apply(s.image, 0, true);
    // Copied only after the image was applied; taken earlier, it would lack the adjustments that
    // depend on the image's contents.
    table = shown.table();

    const JsonValue& rows = c.member(d, "rows", "rows");
    if (!rows.isArray()) c.fail("rows", "not a list");
    const std::vector<int> items = ItemAddresses(table);
    std::set<int> seen;
    for (std::size_t i = 0; i < rows.elements().size(); ++i) {
        const JsonValue& r = rows.elements()[i];
        const std::string field = "rows[" + std::to_string(i) + "]";
        if (!r.isObject()) c.fail(field, "not an object");
        c.onlyKeys(r, {"address", "caption", "class", "text"}, field + ".");
        SavedRow row;
        // The upper bound keeps the address usable as an index into table.rows. An address inside
        // the table can still be refused next, if no shown item starts there.
        row.address = static_cast<int>(c.integer(r, "address", field + ".address", 0, table.size() - 1));
        if (std::find(items.begin(), items.end(), row.address) == items.end())
            c.fail(field + ".address", std::to_string(row.address) + " starts no shown item of " + s.modelName);
        // SavedDevice::row returns a single row per address, so a second one would be hidden from
        // its callers.
        if (!seen.insert(row.address).second) c.fail(field + ".address", std::to_string(row.address) + " appears twice");
        const TMemMapInfo& info = table.rows[static_cast<std::size_t>(row.address)];
        // The grid's caption, or the item's name as a user writes it ("present position").
        const std::string& caption = c.text(r, "caption", field + ".caption");
        if (caption != info.Caption && FindItemByCaption(table, caption).address != row.address)
            c.fail(field + ".caption", "\"" + caption + "\" is not the caption of address " +
                                           std::to_string(row.address) + " (\"" + std::string(info.Caption) + "\")");
        // The table's caption replaces whichever accepted spelling the file used, so messages and
        // a later rewrite show one form.
        row.caption = std::string(info.Caption);
        const std::string& cls = c.text(r, "class", field + ".class");
        if (cls != StorageClassName(info.ItemsDest))
            c.fail(field + ".class", "\"" + cls + "\" is not the storage class of " + row.caption + " (\"" +
                                         std::string(StorageClassName(info.ItemsDest)) + "\")");
        row.storage = info.ItemsDest;
        row.text = c.text(r, "text", field + ".text");
        // The span is looked up by the item's grid row, not by its address, and tells
        // SavedValueBytes how wide the value is.
        const int width = table.gridSpan[static_cast<std::size_t>(info.realrow)];
        // ROM rows skip the test for an acceptable edit value, but their text must still match the
        // image below.
        if (row.storage != dsROM && !SavedValueBytes(info, width, row.text))
            c.fail(field + ".text", "\"" + row.text + "\" is not a value of " + row.caption);
        if (row.text != shown.itemText(row.address))
            c.fail(field + ".text", "\"" + row.text + "\" is not what the image holds for " + row.caption + " (\"" +
                                        shown.itemText(row.address) + "\")");
        s.rows.push_back(std::move(row));
    }
    // Rows may stand in the file in any order; SavedDevice::row searches by halving and needs them
    // ascending.
    std::sort(s.rows.begin(), s.rows.end(), [](const SavedRow& a, const SavedRow& b) { return a.address < b.address; });
    return s;
}

}  // namespace

// Needs the rows in ascending address order. With rows at 0, 3 and 6, asking for 4 lands on 6,
// whose address differs, so the result is null. The pointer leads into rows and is good only until
// that vector changes.
const SavedRow* SavedDevice::row(int address) const {
    const auto it = std::lower_bound(rows.begin(), rows.end(), address,
                                     [](const SavedRow& r, int a) { return r.address < a; });
    return it != rows.end() && it->address == address ? &*it : nullptr;
}

std::string SavedDevice::name() const { return deviceName(id, model, rate); }

// ID and rate come from the caller, as the place where the device was reached; model, firmware,
// image and texts come from the session, which must therefore have been read already. Rows keep
// the order of ItemAddresses, which has to be ascending for SavedDevice::row.
SavedDevice SaveDevice(const DeviceSession& device, int id, std::uint32_t rate) {
    const WorkingTable& t = device.table();
    SavedDevice s;
    s.id = id;
    s.model = device.modelWord();
    s.modelName = std::string(LookupModelName(s.model));
    s.firmware = device.image()[static_cast<std::size_t>(DeviceOf(t.generation, t.deviceType).identity.firmwareAddress)];
    s.rate = rate;
    // Only the table's own length is kept, because readDevice accepts no other image size.
    s.image.assign(device.image().bytes.begin(), device.image().bytes.begin() + t.size());
    for (const int a : ItemAddresses(t)) {
        const TMemMapInfo& info = t.rows[static_cast<std::size_t>(a)];
        s.rows.push_back({a, std::string(info.Caption), info.ItemsDest, device.itemText(a)});
    }
    return s;
}

std::string BackupDateNow() {
    // gmtime_r fills the local struct rather than a buffer shared between threads. With a
    // four-digit year the text takes 20 characters plus the terminator, which fits the 32
    // available.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The format version keeps its default. At least one device must be added before writing, since an
// empty list does not parse.
BackupFile NewBackupFile(int generation) {
    BackupFile file;
    file.writer = WriterText();
    file.date = BackupDateNow();
    file.generation = generation;
    return file;
}

std::string FormatBackupFile(const BackupFile& file) {
    JsonValue doc = JsonValue::object();
    doc.set("version", JsonValue::integer(file.version));
    // Left out rather than written empty; the parser treats a missing writer as the same empty
    // text.
    if (!file.writer.empty()) doc.set("writer", JsonValue::string(file.writer));
    doc.set("date", JsonValue::string(file.date));
    doc.set("protocol", JsonValue::integer(file.generation));
    // The list is placed in the document first and then filled through the returned reference, as
    // are the nested lists below.
    JsonValue& devices = doc.set("devices", JsonValue::array());
    for (const SavedDevice& s : file.devices) {
        JsonValue& d = devices.push(JsonValue::object());
        d.set("id", JsonValue::integer(s.id));
        d.set("model", JsonValue::integer(s.model));
        d.set("modelName", JsonValue::string(s.modelName));
        d.set("firmware", JsonValue::integer(s.firmware));
        d.set("rate", JsonValue::integer(s.rate));
        JsonValue& image = d.set("image", JsonValue::array());
        // The last line takes what remains: 70 bytes give lines of 32, 32 and 6.
        for (std::size_t at = 0; at < s.image.size(); at += kImageBytesPerLine)
            image.push(JsonValue::string(
                hexOf(std::span(s.image).subspan(at, std::min(kImageBytesPerLine, s.image.size() - at)))));
        JsonValue& rows = d.set("rows", JsonValue::array());
        for (const SavedRow& r : s.rows) {
            JsonValue& row = rows.push(JsonValue::object()).oneLine();
            row.set("address", JsonValue::integer(r.address));
            row.set("caption", JsonValue::string(r.caption));
            row.set("class", JsonValue::string(std::string(StorageClassName(r.storage))));
            row.set("text", JsonValue::string(r.text));
        }
    }
    return doc.write();
}

// Either returns a fully checked file or throws; callers never see one that is partly filled.
// Syntax errors are rethrown as BackupFileError, so one exception type covers both kinds of
// failure.
BackupFile ParseBackupFile(std::string_view text) {
    JsonValue doc;
    try {
        doc = ParseJson(text);
    } catch (const JsonSyntaxError& e) {
        throw BackupFileError(std::string("not a settings file: ") + e.what());
    }
    Checker c;
    if (!doc.isObject()) c.fail("(document)", "not an object");
    c.onlyKeys(doc, {"version", "writer", "date", "protocol", "devices"}, "");
    BackupFile f;
    // Not read through integer(), so that another version number gets a message about versions
    // instead of one about a range.
    const auto version = c.member(doc, "version", "version").asInteger();
    if (!version) c.fail("version", "not a whole number");
    if (*version != kBackupFormatVersion)
        c.fail("version", "version " + std::to_string(*version) + " is not one this tool reads (it reads version " +
                              std::to_string(kBackupFormatVersion) + ")");
    f.version = static_cast<int>(*version);
    if (doc.find("writer") != nullptr) f.writer = c.text(doc, "writer", "writer");
    f.date = c.text(doc, "date", "date");
    // Settled before the devices, because the generation decides which catalogue tables they are
    // checked against.
    f.generation = static_cast<int>(c.integer(doc, "protocol", "protocol", 1, 3));
    const JsonValue& devices = c.member(doc, "devices", "devices");
    if (!devices.isArray()) c.fail("devices", "not a list");
    if (devices.elements().empty()) c.fail("devices", "the file holds no device");
    // The key is the pair: ID 1 may appear at two different rates, but not twice at the same one.
    std::set<std::pair<int, std::uint32_t>> seen;
    for (std::size_t i = 0; i < devices.elements().size(); ++i) {
        SavedDevice s = readDevice(c, devices.elements()[i], f.generation, i);
        if (!seen.insert({s.id, s.rate}).second) c.fail("id", "the same ID and rate appear twice in the file");
        f.devices.push_back(std::move(s));
    }
    return f;
}

// ParseBackupFile knows nothing of the path, so it is put in front of its messages here.
BackupFile ReadBackupFile(const std::filesystem::path& path) {
    const TBoundedRead read = ReadFileBounded(path, kMaxFileBytes);
    if (read.Outcome != TReadOutcome::Read) throw BackupFileError("Cannot read " + path.string() + ": " + read.Reason + ".");
    try {
        return ParseBackupFile(read.Text);
    } catch (const BackupFileError& e) {
        throw BackupFileError(path.string() + ": " + e.what());
    }
}

void WriteBackupFile(const std::filesystem::path& path, const BackupFile& file) {
    const std::string text = FormatBackupFile(file);
    // Never a file this tool would refuse to read: the old one stays instead.
    try {
        // Called for its checks alone; the parsed result is dropped.
        ParseBackupFile(text);
    } catch (const BackupFileError& e) {
        throw BackupFileError("Cannot write " + path.string() + ": the settings would not read back (" + e.what() +
                              "); the file is left as it was.");
    }
    try {
        // The error is converted so that a caller such as BackupBusToFile has a single type to
        // catch.
        WriteOutputFile(path, text);
    } catch (const OutputFileError& e) {
        throw BackupFileError(std::string(e.what()) + ".");
    }
}

}  // namespace korven::ops
