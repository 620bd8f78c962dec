/*
 * Formats and splits CSV text and records rows through a LineFile in batches. open writes the
 * header, writeRow appends a row and notes when the oldest waiting one was added, and flushIfDue,
 * flush and close pass the rows on and clear that time. Failures are kept by file_ and show in the
 * return values.
 */
#include "CsvRecorder.h"

#include <cstdio>

namespace korven::ops {

// A quote inside the text is doubled, so a"b becomes "a""b".
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Line breaks are dropped outside quotes and kept inside them. The line x,"a,""b""" gives the two
// fields x and a,"b", and an empty line gives one empty field.
std::vector<std::string> SplitCsvLine(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back().push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r' && c != '\n') {
            fields.back().push_back(c);
        }
    }
    return fields;
}

std::string CsvHeaderLine(const std::vector<CsvColumn>& columns, bool raw) {
    std::string line = "time (s)";
    for (const CsvColumn& c : columns) {
        std::string name = c.model + " ID " + std::to_string(c.id) + ": " + c.caption;
        if (raw) name += " (raw)";
        else if (!c.unit.empty()) name += " (" + c.unit + ")";
        line += "," + CsvField(name);
    }
    return line;
}

bool CsvRecorder::open(const std::string& path, const std::vector<CsvColumn>& columns, bool raw, std::string& error) {
    oldestUnflushed_.reset();
    rows_ = 0;
    if (!file_.open(path, error)) return false;
    file_.append(CsvHeaderLine(columns, raw) + "\n");
    return true;
}

// A missing value still gets its comma, which keeps later values under their headers. The caller
// must pass values in the column order given to open, as the count is not checked here.
bool CsvRecorder::writeRow(double seconds, const std::vector<std::optional<std::string>>& values) {
    if (!file_.isOpen() || file_.failed()) return false;
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    line_ = time;
    for (const auto& v : values) {
        line_.push_back(',');
        if (v) line_ += CsvField(*v);
    }
    line_.push_back('\n');
    // Rows wait in memory for at most half the flush period (or a megabyte of them).
    if (!file_.append(line_, std::size_t{1} << 20)) return false;
    ++rows_;
    // Set only when no row is waiting, so a steady stream of rows cannot postpone the flush.
    if (!oldestUnflushed_) oldestUnflushed_ = Clock::now();
    return flushIfDue();
}

bool CsvRecorder::flushIfDue() {
    if (oldestUnflushed_ && Clock::now() - *oldestUnflushed_ >= kFlushPeriod / 2) return flush();
    return !file_.failed();
}

bool CsvRecorder::flush() {
    oldestUnflushed_.reset();
    return file_.isOpen() ? file_.flush() : !file_.failed();
}

bool CsvRecorder::close() {
    oldestUnflushed_.reset();
    return file_.close();
}

}  // namespace korven::ops
