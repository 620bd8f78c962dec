/*
 * Collects a control table as values keyed by their first address, then expands them into one row
 * per byte. Adding or copying a range of values first removes the ones they overlap, so later
 * lines replace earlier ones and a table can be derived from another's lines. build() then demands
 * that the values cover each address exactly once and throws std::logic_error otherwise. The rows
 * hold views, so their texts first go into a store that lives as long as the process.
 */
#include "TableBuilder.h"

#include <deque>
#include <mutex>
#include <stdexcept>

namespace korven {

// Keeps one copy per distinct text. The views in the index point at the strings in the deque,
// which is only ever appended to, so they stay good; the lock covers both containers when tables
// are built from several threads.
std::string_view InternCatalogueString(std::string_view s) {
    static std::mutex m;
    static std::deque<std::string> store;  // deque: elements never move
    static std::map<std::string, std::string_view, std::less<>> index;
    std::lock_guard lock(m);
    if (auto it = index.find(s); it != index.end()) return it->second;
    const std::string& kept = store.emplace_back(s);
    index.emplace(kept, std::string_view(kept));
    return kept;
}

// Makes one caption per byte in address order: "Speed(L)" with 2 bytes adds "Speed(H)", and
// "Pos(LL)" with 4 bytes adds "Pos(LH)", "Pos(HL)" and "Pos(HH)". A wider value without the
// matching suffix throws, as its rows could not be told apart.
std::vector<std::string> SuffixCaptions(std::string_view first, int bytes) {
    std::vector<std::string> out{std::string(first)};
    if (bytes == 1) return out;
    auto endsWith = [&](std::string_view suf) {
        return first.size() >= suf.size() && first.substr(first.size() - suf.size()) == suf;
    };
    if (bytes == 2 && endsWith("(L)")) {
        const std::string base(first.substr(0, first.size() - 3));
        out.push_back(base + "(H)");
        return out;
    }
    if (bytes == 4 && endsWith("(LL)")) {
        const std::string base(first.substr(0, first.size() - 4));
        for (const char* s : {"(LH)", "(HL)", "(HH)"}) out.push_back(base + s);
        return out;
    }
    throw std::logic_error("caption without byte suffix: " + std::string(first));
}

TableBuilder::TableBuilder(std::string_view name, int rows) : name_(name), rows_(rows) {}

void TableBuilder::eraseOverlapping(int first, int last) {
    // Values are keyed by their first address and are at most 4 bytes wide, so only values starting
    // from first - 3 on can reach into first..last. Keeps building the 4800-pixel image table linear.
    for (auto it = lines_.lower_bound(first - 3); it != lines_.end() && it->first <= last;) {
        // Erasing 6..7 looks from address 3 on: a 4-byte value at 4 covers 4..7 and goes, while a
        // 2-byte value at 4 covers 4..5 and stays. A value is dropped whole, even if only one of
        // its bytes is hit.
        const int a = it->second.address;
        const int b = a + it->second.bytes - 1;
        if (a <= last && b >= first)
            it = lines_.erase(it);
        else
            ++it;
    }
}

// Returns the stored value itself, so the caller can go on to set its list, format or ranges. A
// later overlapping value removes it, and the reference must not be used after that.
ValueSpec& TableBuilder::add(int address, int bytes, std::string_view caption, TItemsDest dest, std::int64_t min,
                             std::int64_t max, TEditStype edit) {
    if (bytes != 1 && bytes != 2 && bytes != 4) throw std::logic_error("width must be 1, 2 or 4");
    eraseOverlapping(address, address + bytes - 1);
    ValueSpec s;
    s.address = address;
    s.bytes = bytes;
    s.caption = std::string(caption);
    s.dest = dest;
    s.min = min;
    s.max = max;
    s.edit = edit;
    return lines_[address] = std::move(s);
}

ValueSpec& TableBuilder::addHidden(int address, int bytes, std::string_view caption, TItemsDest dest,
                                   std::int64_t min, std::int64_t max, TEditStype edit) {
    ValueSpec& s = add(address, bytes, caption, dest, min, max, edit);
    s.hidden = true;
    return s;
}

// Describes each address as its own 1-byte value, so a value added later inside the span replaces
// only the bytes it covers.
void TableBuilder::hidden(int first, int last) {
    for (int a = first; a <= last; ++a) addHidden(a, 1, "(Reserved)", dsROM, 0, 255, edHex);
}

void TableBuilder::reserved(int address) { add(address, 1, "(Reserved)", dsROM, 0, 255, edHex); }

// Replaces every line collected so far, so it belongs before the table's own additions; the name
// and row count stay this builder's.
void TableBuilder::copyFrom(const TableBuilder& other) { lines_ = other.lines_; }

// Selects by first address only: a value that starts at last is copied whole, even where it
// reaches beyond. With shift 100 the value at 4 lands at 104. The other builder must be a
// different one, since lines_ changes during the loop.
void TableBuilder::copyRange(const TableBuilder& other, int first, int last, int shift) {
    for (const auto& [addr, entry] : other.lines_) {
        if (addr < first || addr > last) continue;
        ValueSpec s = entry;
        s.address += shift;
        eraseOverlapping(s.address, s.address + s.bytes - 1);
        lines_[s.address] = std::move(s);
    }
}

std::vector<TMemMapInfo> TableBuilder::build() const {
    std::vector<TMemMapInfo> rows(static_cast<std::size_t>(rows_));
    std::vector<bool> covered(static_cast<std::size_t>(rows_), false);
    for (const auto& [addr, s] : lines_) {
        // Has to come before the rows are filled, because the address is used as an index without
        // a further check.
        if (s.address < 0 || s.address + s.bytes > rows_)
            throw std::logic_error(name_ + ": value beyond the table at " + std::to_string(s.address));
        std::vector<std::string> caps = s.rowCaptions;
        if (caps.empty()) caps = SuffixCaptions(s.caption, s.bytes);
        if (static_cast<int>(caps.size()) != s.bytes)
            throw std::logic_error(name_ + ": caption count at " + std::to_string(s.address));
        for (int k = 0; k < s.bytes; ++k) {
            const auto i = static_cast<std::size_t>(s.address + k);
            if (covered[i]) throw std::logic_error(name_ + ": address twice " + std::to_string(i));
            covered[i] = true;
            TMemMapInfo& r = rows[i];
            r.Caption = InternCatalogueString(caps[static_cast<std::size_t>(k)]);
            r.nonsense = s.hidden;
            // A 4-byte value gets 3, 0, 0, 0: only its first row tells how many rows follow.
            r.MargeNext = static_cast<std::int16_t>(k == 0 ? s.bytes - 1 : 0);
            r.ItemsDest = s.dest;
            r.MinValue = s.min;
            r.MaxValue = s.max;
            // rowRanges is keyed by the byte's offset within the value, not by its address, and
            // overrides the common range for that row alone.
            if (auto it = s.rowRanges.find(k); it != s.rowRanges.end()) {
                r.MinValue = it->second.first;
                r.MaxValue = it->second.second;
            }
            r.EditType = s.edit;
            // The allowed set and the list apply to the whole value, so only its first row carries
            // them.
            if (k == 0) {
                r.SetConcrete = s.set;
                r.DataList = s.list;
            }
            // The conversion also belongs to the first row unless the value asks for it on each of
            // its rows.
            if (k == 0 || s.repeatConversion) {
                r.EUConvOffset = s.offset;
                r.EUConvGain = s.gain;
                r.EUDispFormat = s.format.empty() ? std::string_view{} : InternCatalogueString(s.format);
            }
        }
    }
    // Gaps are refused, so unused addresses must be declared with hidden() or reserved().
    for (std::size_t i = 0; i < covered.size(); ++i)
        if (!covered[i]) throw std::logic_error(name_ + ": address not described " + std::to_string(i));
    return rows;
}

}  // namespace korven

#include "ControlTables.h"

namespace korven {

// The name is interned because the table keeps only a view of it and outlives the builder.
TControlTable MakeControlTable(const TableBuilder& lines) {
    return TControlTable{InternCatalogueString(lines.name()), lines.build()};
}

}  // namespace korven
