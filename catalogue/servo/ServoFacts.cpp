/*
 * Turns the embedded text tables of servo data into one constant set of value lists and models,
 * and answers look-ups on it. The first look-up builds the set in a fixed order: value lists, then
 * models with a copy of their layout's items, then the per-model overrides, then a check of ranges
 * and bounding items. Items hold plain pointers into the value lists, so the lists have to be
 * complete before the first layout is parsed. A line that fails a check throws std::logic_error
 * quoting the table and the line, and no half-built set is handed out. ServoItemValue joins these
 * facts to a device's bytes.
 */
#include "ServoFacts.h"

#include "ServoFactsText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace korven {
namespace {

// ---- text helpers -------------------------------------------------------------------------------------------

std::vector<std::string_view> splitFields(std::string_view line) {
    // Empty fields are kept, since the column position gives a field its meaning: "a||b" yields
    // three fields, a trailing bar yields an empty last one, and an empty line one empty field.
    // The views point into `line`, so its text must outlive them.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = line.find('|', start);
        out.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out;
}

// Non-empty lines that are not comments.
std::vector<std::string_view> dataLines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        // Without a newline `nl` is npos, so the last line takes all the remaining text and the
        // loop then ends.
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        out.push_back(line);
    }
    return out;
}

[[noreturn]] void fail(std::string_view file, std::string_view line, std::string_view what) {
    throw std::logic_error("servo facts, " + std::string(file) + ": " + std::string(what) + " in \"" +
                           std::string(line) + "\"");
}

// The sign comes off before the prefix test, so "-0x10" reads as -16. The prefix is removed by
// hand because from_chars does not accept "0x" in base 16. The whole field must be used up: "12a"
// fails, and so do an empty field and a bare "0x".
std::int64_t parseInt(std::string_view s, std::string_view file, std::string_view line) {
    std::int64_t v = 0;
    int base = 10;
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && digits.front() == '-') { negative = true; digits.remove_prefix(1); }
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (ec != std::errc{} || p != digits.data() + digits.size() || digits.empty()) fail(file, line, "bad number");
    return negative ? -v : v;
}

// An empty field means that no value is given, which stays distinct from a written 0.
std::optional<std::int64_t> parseOptInt(std::string_view s, std::string_view file, std::string_view line) {
    if (s.empty()) return std::nullopt;
    return parseInt(s, file, line);
}

double parseScale(std::string_view s, std::string_view file, std::string_view line) {
    if (s.empty()) return 0.0;
    double v = 0.0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The negated comparison also refuses NaN, which `v <= 0.0` would let through. A written 0 is
    // an error; leaving the field empty is the way to say that there is no scale.
    if (ec != std::errc{} || p != s.data() + s.size() || !(v > 0.0)) fail(file, line, "bad unit scale");
    return v;
}

// "1" or "1;2"
std::vector<int> parseIds(std::string_view s, std::string_view file, std::string_view line) {
    // The result has at least one ID, because an empty piece makes parseInt throw. setField relies
    // on that when it takes front().
    std::vector<int> ids;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = s.find(';', start);
        ids.push_back(static_cast<int>(parseInt(s.substr(start, semi == std::string_view::npos ? semi : semi - start),
                                                file, line)));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return ids;
}

std::vector<std::string> parseNames(std::string_view s) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // Unlike parseIds, an empty field gives an empty list, and a trailing semicolon adds no empty
    // name, because the loop ends once `start` reaches the end.
    while (start < s.size()) {
        const std::size_t semi = s.find(';', start);
        names.emplace_back(s.substr(start, semi == std::string_view::npos ? semi : semi - start));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return names;
}

// "10&0x04": the byte at address 10 with mask 0x04.
void parseWhen(std::string_view s, ServoAltRange& alt, std::string_view file, std::string_view line) {
    const std::size_t amp = s.find('&');
    if (amp == std::string_view::npos) fail(file, line, "bad alternative condition");
    alt.whenAddress = static_cast<int>(parseInt(s.substr(0, amp), file, line));
    alt.whenMask = static_cast<std::uint32_t>(parseInt(s.substr(amp + 1), file, line));
}

// ---- the whole data set -------------------------------------------------------------------------------------

struct Facts {
    // ServoItem::list points at elements of this vector, so it must not grow or be reordered once
    // a layout has been loaded.
    std::vector<ServoValueList> lists;
    std::vector<ServoModel> models;
};

const ServoValueList* listNamed(const Facts& f, std::string_view name) {
    for (const auto& l : f.lists)
        if (l.name == name) return &l;
    return nullptr;
}

void loadLists(Facts& f, std::string_view text) {
    for (std::string_view line : dataLines(text)) {
        const auto fields = splitFields(line);
        if (fields.size() != 3) fail("lists", line, "expected 3 fields");
        // Lines are grouped by the list name alone, so the lines of one list need not be adjacent;
        // entries keep the order of the text.
        auto it = std::find_if(f.lists.begin(), f.lists.end(), [&](const auto& l) { return l.name == fields[0]; });
        if (it == f.lists.end()) {
            ServoValueList l;
            l.name = std::string(fields[0]);
            // Bit fields carry "_bits" in their names ("error_bits_x", "moving_status_bits").
            l.bitField = l.name.find("_bits") != std::string::npos;
            f.lists.push_back(std::move(l));
            // push_back may move the elements and invalidate `it`, so the iterator is taken again.
            it = std::prev(f.lists.end());
        }
        ServoValueMeaning m;
        m.meaning = std::string(fields[2]);
        if (it->bitField) {
            // "0x04" stands for a single set bit, mask and value both 4. "0x30:0x10" is one
            // pattern of a two-bit field: mask 0x30, value 0x10.
            const std::size_t colon = fields[1].find(':');
            if (colon == std::string_view::npos) {
                m.mask = static_cast<std::uint32_t>(parseInt(fields[1], "lists", line));
                m.value = m.mask;
            } else {
                m.mask = static_cast<std::uint32_t>(parseInt(fields[1].substr(0, colon), "lists", line));
                m.value = parseInt(fields[1].substr(colon + 1), "lists", line);
            }
            // A pattern with bits outside its mask could not match in matching(). The unsigned
            // cast makes a negative pattern fail here too, because its high bits lie beyond the
            // 32-bit mask.
            if (m.mask == 0 || (static_cast<std::uint64_t>(m.value) & ~std::uint64_t{m.mask}) != 0)
                fail("lists", line, "bad bit mask or pattern");
        } else {
            m.value = parseInt(fields[1], "lists", line);
        }
        it->entries.push_back(std::move(m));
    }
}

// Applies one field to an item: a layout column or an override.
void setField(const Facts& f, ServoItem& item, std::string_view field, std::string_view value, std::string_view file,
              std::string_view line) {
    // Creates the alternative range on first use, so its fields can arrive in any order and an
    // override can add one to an item whose layout has none.
    auto altRange = [&]() -> ServoAltRange& {
        if (!item.alt) item.alt.emplace();
        return *item.alt;
    };
    if (field == "initial") {
        // "1;2": a model that ships with several IDs; the item's initial value is the first.
        item.initial = value.empty() ? std::nullopt : std::optional(parseIds(value, file, line).front());
    } else if (field == "min") {
        item.min = parseOptInt(value, file, line);
    } else if (field == "max") {
        item.max = parseOptInt(value, file, line);
    } else if (field == "scale") {
        item.scale = parseScale(value, file, line);
    } else if (field == "unit") {
        item.unit = std::string(value);
    } else if (field == "access") {
        if (value != "R" && value != "RW") fail(file, line, "bad access");
        item.writable = value == "RW";
    } else if (field == "signed") {
        if (value != "s" && value != "u") fail(file, line, "bad signedness");
        item.isSigned = value == "s";
    } else if (field == "list") {
        item.list = nullptr;
        if (!value.empty()) {
            item.list = listNamed(f, value);
            if (!item.list) fail(file, line, "unknown list");
        }
    } else if (field == "bound by") {
        item.boundBy = parseNames(value);
    } else if (field == "alt when") {
        // An empty condition drops the whole alternative range, with its limits, scale and unit,
        // and not just the condition.
        if (value.empty()) item.alt.reset();
        else parseWhen(value, altRange(), file, line);
    } else if (field == "alt min") {
        altRange().min = parseOptInt(value, file, line);
    } else if (field == "alt max") {
        altRange().max = parseOptInt(value, file, line);
    } else if (field == "alt scale") {
        altRange().scale = parseScale(value, file, line);
    } else if (field == "alt unit") {
        altRange().unit = std::string(value);
    } else {
        fail(file, line, "unknown field");
    }
}

std::vector<ServoItem> loadLayout(const Facts& f, std::string_view name, std::string_view text) {
    // Names of the columns from field 5 on, as setField knows them; 5 fixed fields plus these 13
    // make the maximum of 18. A line may stop after "signed", the eleventh field, and the columns
    // left out keep the defaults of ServoItem.
    static constexpr std::string_view kColumns[] = {"initial", "min",     "max",      "scale",     "unit",
                                                    "signed",  "list",    "bound by", "alt when",  "alt min",
                                                    "alt max", "alt scale", "alt unit"};
    std::vector<ServoItem> items;
    for (std::string_view line : dataLines(text)) {
        const auto fields = splitFields(line);
        if (fields.size() < 11 || fields.size() > 18) fail(name, line, "expected 11 to 18 fields");
        ServoItem item;
        item.address = static_cast<int>(parseInt(fields[0], name, line));
        item.size = static_cast<int>(parseInt(fields[1], name, line));
        if (item.size != 1 && item.size != 2 && item.size != 4) fail(name, line, "bad size");
        item.caption = std::string(fields[2]);
        setField(f, item, "access", fields[3], name, line);
        if (fields[4] == "E") item.area = ServoArea::EEPROM;
        else if (fields[4] == "R") item.area = ServoArea::RAM;
        else if (fields[4] == "H") item.area = ServoArea::Hybrid;
        else fail(name, line, "bad area");
        for (std::size_t i = 5; i < fields.size(); ++i) {
            // Passing an empty "alt min" to setField would create an alternative range without a
            // condition, and the check after the loop would then reject an ordinary item that has
            // no alternative.
            if (i - 5 >= 8 && fields[i].empty()) continue;  // alternative columns left empty
            setField(f, item, kColumns[i - 5], fields[i], name, line);
        }
        if (item.alt && item.alt->whenMask == 0) fail(name, line, "alternative range without its condition");
        // This also forces ascending addresses, which the binary searches in item() and
        // itemCovering() and the result of tableSize() depend on. Gaps are allowed: after an item
        // at 10 with size 2, the next may start at 12 or later, but not at 11.
        if (!items.empty() && item.address < items.back().end()) fail(name, line, "item overlaps the one before");
        items.push_back(std::move(item));
    }
    if (items.empty()) fail(name, "", "no items");
    return items;
}

// Lines apply in text order, so a later line for the same field wins. Address, size, caption and
// area are not fields of setField, so an override cannot disturb the order of the items or their
// captions.
void applyOverrides(const Facts& f, std::vector<ServoModel>& models, std::string_view text) {
    for (std::string_view line : dataLines(text)) {
        const auto fields = splitFields(line);
        if (fields.size() != 4) fail("overrides", line, "expected 4 fields");
        const auto number = parseInt(fields[0], "overrides", line);
        auto model = std::find_if(models.begin(), models.end(), [&](const auto& m) { return m.number == number; });
        if (model == models.end()) fail("overrides", line, "unknown model");
        const auto address = parseInt(fields[1], "overrides", line);
        auto item = std::find_if(model->items.begin(), model->items.end(),
                                 [&](const auto& i) { return i.address == address; });
        if (item == model->items.end()) fail("overrides", line, "no item at that address");
        setField(f, *item, fields[2], fields[3], "overrides", line);
    }
}

// Every item's bounding items exist in the model; every list a model names is present.
void checkModel(const ServoModel& m) {
    for (const auto& item : m.items) {
        // Bounding items are named by caption, so a misspelt or renamed caption is caught at load;
        // at run time ServoCurrentLimits would merely keep the documented range.
        for (const auto& b : item.boundBy)
            if (!m.find(b)) fail("models", m.name, "bounding item \"" + b + "\" missing");
        if (item.min && item.max && *item.min > *item.max) fail("models", m.name, "range upside down at " + item.caption);
    }
}

Facts loadFacts() {
    std::map<std::string_view, std::string_view> files;
    for (const auto& file : ServoFactsFiles()) files[file.name] = file.text;
    auto text = [&](std::string_view name) {
        const auto it = files.find(name);
        if (it == files.end()) throw std::logic_error("servo facts: file " + std::string(name) + " missing");
        return it->second;
    };

    Facts f;
    loadLists(f, text("lists"));
    // Each layout is parsed once, when the first model that names it comes up, and shared from
    // here by later models.
    std::map<std::string, std::vector<ServoItem>, std::less<>> layouts;
    for (std::string_view line : dataLines(text("models"))) {
        const auto fields = splitFields(line);
        if (fields.size() != 7) fail("models", line, "expected 7 fields");
        ServoModel m;
        m.number = static_cast<std::uint16_t>(parseInt(fields[0], "models", line));
        m.name = std::string(fields[1]);
        m.family = std::string(fields[2]);
        m.layout = std::string(fields[3]);
        m.factoryIds = parseIds(fields[4], "models", line);
        m.factoryRateCode = static_cast<int>(parseInt(fields[5], "models", line));
        m.notes = std::string(fields[6]);
        auto layout = layouts.find(m.layout);
        if (layout == layouts.end())
            layout = layouts.emplace(m.layout, loadLayout(f, m.layout, text(m.layout))).first;
        // A copy, not a reference: overrides change the items of one model and must leave other
        // models of the same layout alone.
        m.items = layout->second;
        // Overrides and FindServoModel take the first model with a given number, so a second one
        // could not be reached.
        for (const auto& other : f.models)
            if (other.number == m.number) fail("models", line, "model number twice");
        f.models.push_back(std::move(m));
    }
    applyOverrides(f, f.models, text("overrides"));
    // The check runs after the overrides because they can change both ranges and bounding names.
    for (const auto& m : f.models) checkModel(m);
    // Returning the set moves the vectors or builds them in place. Either way the list elements
    // keep their addresses, so the items' list pointers stay valid; a copy of Facts would still
    // point into the original.
    return f;
}

const Facts& facts() {
    // A local static is built once even when several threads call at the same time. If loading
    // throws, it stays unbuilt and the next call tries again.
    static const Facts f = loadFacts();
    return f;
}

}  // namespace

// ---- ServoValueList -----------------------------------------------------------------------------------------

const ServoValueMeaning* ServoValueList::find(std::int64_t v) const {
    // In a bit field a line is found only if `v` is exactly its mask and its pattern has all those
    // bits set: 0x04 finds the line of that bit, while 0x0C does not find the separate lines for
    // 0x04 and 0x08.
    for (const auto& e : entries)
        if (bitField ? (static_cast<std::int64_t>(e.mask) == v && e.value == v) : e.value == v) return &e;
    return nullptr;
}

std::vector<const ServoValueMeaning*> ServoValueList::matching(std::uint64_t v) const {
    std::vector<const ServoValueMeaning*> out;
    for (const auto& e : entries) {
        // A single bit counts when set; a multi-bit field's pattern counts when it matches (all zeros too).
        const bool singleBit = (e.mask & (e.mask - 1)) == 0;
        // With v = 0x14, the line with mask 0x04 matches, and so does the pattern 0x10 under mask
        // 0x30. In a plain list each mask is 0, which counts as a single bit here, so nothing is
        // returned.
        if ((v & e.mask) == static_cast<std::uint64_t>(e.value) && !(singleBit && e.value == 0)) out.push_back(&e);
    }
    return out;
}

// ---- ServoItem / ServoModel ---------------------------------------------------------------------------------

TItemsDest ServoItem::storageClass() const {
    if (!writable) return dsROM;
    return area == ServoArea::RAM ? dsRAM : dsEEP;
}

int ServoModel::tableSize() const { return items.empty() ? 0 : items.back().end(); }

const ServoItem* ServoModel::item(int address) const {
    const auto it = std::lower_bound(items.begin(), items.end(), address,
                                     [](const ServoItem& i, int a) { return i.address < a; });
    return it != items.end() && it->address == address ? &*it : nullptr;
}

const ServoItem* ServoModel::itemCovering(int address) const {
    // upper_bound finds the first item that starts after the address, so only the one before it
    // can cover the address. With a 4-byte item at 116, address 118 returns that item; 120 does
    // not, as end() is one past its last byte.
    const auto it = std::upper_bound(items.begin(), items.end(), address,
                                     [](int a, const ServoItem& i) { return a < i.address; });
    if (it == items.begin()) return nullptr;
    const ServoItem& prev = *std::prev(it);
    return address < prev.end() ? &prev : nullptr;
}

const ServoItem* ServoModel::find(std::string_view caption) const {
    for (const auto& i : items)
        if (i.caption == caption) return &i;
    return nullptr;
}

std::optional<std::uint32_t> ServoModel::rateOfCode(int code) const {
    const ServoItem* baud = find("Baud Rate");
    if (!baud || !baud->list) return std::nullopt;
    const ServoValueMeaning* m = baud->list->find(code);
    if (!m) return std::nullopt;
    // "57600 bit/s (factory setting)", "1 Mbit/s", "4.5 Mbit/s (actual 4421053)"
    const std::string_view s = m->meaning;
    // The rate is read from the start of the meaning text, so the wording in the value lists
    // matters: a number, one space, then "bit/s" or "Mbit/s". "4.5 Mbit/s (actual 4421053)" gives
    // 4500000; what follows the unit is ignored.
    double v = 0.0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || v <= 0.0) return std::nullopt;
    const std::string_view rest = s.substr(static_cast<std::size_t>(p - s.data()));
    if (rest.starts_with(" Mbit/s")) v *= 1e6;
    else if (!rest.starts_with(" bit/s")) return std::nullopt;
    return static_cast<std::uint32_t>(std::lround(v));
}

// ---- look-ups -----------------------------------------------------------------------------------------------

const std::vector<ServoModel>& ServoModels() { return facts().models; }

const ServoModel* FindServoModel(std::uint16_t number) {
    for (const auto& m : facts().models)
        if (m.number == number) return &m;
    return nullptr;
}

const ServoModel* FindServoModelByName(std::string_view name) {
    for (const auto& m : facts().models)
        if (m.name == name) return &m;
    return nullptr;
}

const std::vector<ServoValueList>& ServoValueLists() { return facts().lists; }

const ServoValueList* FindServoValueList(std::string_view name) { return listNamed(facts(), name); }

std::optional<std::int64_t> ServoItemValue(const ServoItem& item, const std::uint8_t* image, std::size_t imageSize) {
    if (item.address < 0 || static_cast<std::size_t>(item.end()) > imageSize) return std::nullopt;
    std::uint64_t raw = 0;
    // Goes from the highest byte down because the image is little-endian: bytes 0x2C 0x01 become
    // 0x012C, which is 300.
    for (int i = item.size - 1; i >= 0; --i) raw = raw << 8 | image[item.address + i];
    if (item.isSigned) {
        const int bits = item.size * 8;
        const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
        // Flipping the sign bit and subtracting its weight extends the sign for all three sizes.
        // For two bytes, 0xFFFE becomes 0x7FFE - 0x8000 = -2, while 0x0005 becomes 0x8005 - 0x8000
        // = 5.
        return static_cast<std::int64_t>((raw ^ sign)) - static_cast<std::int64_t>(sign);
    }
    return static_cast<std::int64_t>(raw);
}

}  // namespace korven
