#pragma once
// Builds a control table from value lines, the way the tables are written down:
// one line per value (first address, width, caption of the first row, storage class, range,
// edit type, list or conversion). The rows after the first take the first row's caption with
// their byte suffix, the same storage class, range and edit type, and no conversion.

#include "EditLists.h"
#include "MemMapInfo.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

// Keeps a string alive for the whole process and returns a view of it.
std::string_view InternCatalogueString(std::string_view s);

struct ValueSpec {
    int address = 0;
    int bytes = 1;
    std::string caption;
    TItemsDest dest = dsROM;
    std::int64_t min = 0;
    std::int64_t max = 255;
    TEditStype edit = edHex;
    TSetConcrete set;
    const TEditList* list = nullptr;
    double gain = 0.0;
    std::int32_t offset = 0;
    std::string format;
    bool hidden = false;
    bool repeatConversion = false;          // following rows repeat the first row's conversion
    std::vector<std::string> rowCaptions;   // explicit caption of every row (deviating captions)
    std::map<int, std::pair<std::int64_t, std::int64_t>> rowRanges;  // row index -> range override

    // Fluent modifiers.
    ValueSpec& in(TSetConcrete s) { set = s; return *this; }
    ValueSpec& withList(const TEditList& l) { list = &l; return *this; }
    ValueSpec& conv(double g, std::string_view fmt, std::int32_t off = 0) {
        gain = g; format = std::string(fmt); offset = off; return *this;
    }
    ValueSpec& captions(std::initializer_list<std::string_view> cs) {
        rowCaptions.assign(cs.begin(), cs.end()); return *this;
    }
    ValueSpec& rowRange(int row, std::int64_t lo, std::int64_t hi) {
        rowRanges[row] = {lo, hi}; return *this;
    }
    ValueSpec& repeatConv() { repeatConversion = true; return *this; }
};

class TableBuilder {
public:
    TableBuilder(std::string_view name, int rows);

    // A value of `bytes` bytes (1, 2 or 4) starting at `address`. Replaces whatever covered
    // those addresses before, so derived tables can restate the lines that differ.
    ValueSpec& add(int address, int bytes, std::string_view caption, TItemsDest dest, std::int64_t min,
                   std::int64_t max, TEditStype edit);
    // Hidden "(Reserved)" rows from `first` to `last` (dsROM, 0..255, edHex, nonsense set).
    void hidden(int first, int last);
    void hidden(int address) { hidden(address, address); }
    // A visible "(Reserved)" row (dsROM, 0..255, edHex).
    void reserved(int address);
    // A hidden row with a caption of its own (a named but hidden register).
    ValueSpec& addHidden(int address, int bytes, std::string_view caption, TItemsDest dest, std::int64_t min,
                         std::int64_t max, TEditStype edit);
    // Copy every line of another builder (for tables stated as "as X, except").
    void copyFrom(const TableBuilder& other);
    // Copy the lines of `other` that start at addresses first..last, shifted by `shift`.
    void copyRange(const TableBuilder& other, int first, int last, int shift);
    // Rename the table (for derived tables).
    void rename(std::string_view name, int rows) { name_ = std::string(name); rows_ = rows; }

    // Expands the lines into rows. Throws std::logic_error when the lines do not cover every
    // address from 0 to rows-1 exactly once, or a caption cannot take its byte suffixes.
    std::vector<TMemMapInfo> build() const;

    const std::string& name() const { return name_; }
    int rows() const { return rows_; }

private:
    void eraseOverlapping(int first, int last);

    std::string name_;
    int rows_;
    std::map<int, ValueSpec> lines_;  // by first address
};

// Byte suffix captions of a multi-byte value: "X (L)" -> "X (H)"; "X (LL)" -> "X (LH)", "X (HL)", "X (HH)".
// The suffix follows whatever precedes "(L)"/"(LL)", so "Goal Torque(L)" gives "Goal Torque(H)".
std::vector<std::string> SuffixCaptions(std::string_view first, int bytes);

}  // namespace korven
