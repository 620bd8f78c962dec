/*
 * Writes sampled values as CSV text and splits such lines again. open puts the header on disk,
 * writeRow appends to the stdio buffer and notes when the oldest waiting row came, and flushIfDue
 * compares that time with the clock. Write errors do not interrupt a recording: they collect in
 * failed_, which stays set until the next open and decides what close returns.
 */
#include "CsvRecorder.h"

#include <cerrno>
#include <cstring>

namespace korven::ops {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
    // Starts with one field, so n separating commas give n + 1 fields and an empty line gives one
    // empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Tested before the closing quote, since a doubled quote stands for one character and
            // leaves the field open.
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
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    failed_ = false;
    rows_ = 0;
    const std::string header = CsvHeaderLine(columns, raw) + "\n";
    if (std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size()) failed_ = true;
    flush();
    return true;
}

void CsvRecorder::writeRow(double seconds, const std::vector<std::optional<std::string>>& values) {
    if (!file_) return;
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    line_ = time;
    for (const auto& v : values) {
        line_.push_back(',');
        if (v) line_ += CsvField(*v);
    }
    line_.push_back('\n');
    if (std::fwrite(line_.data(), 1, line_.size(), file_.get()) != line_.size()) failed_ = true;
    ++rows_;
    // Set by the first row after a flush only; later rows must not push the deadline back.
    if (!oldestUnflushed_) oldestUnflushed_ = Clock::now();
    flushIfDue();
}

void CsvRecorder::flushIfDue() {
    // Half the period leaves the caller slack: called every 400 ms, a row waits at most about 900
    // ms.
    if (oldestUnflushed_ && Clock::now() - *oldestUnflushed_ >= kFlushPeriod / 2) flush();
}

void CsvRecorder::flush() {
    if (file_ && std::fflush(file_.get()) != 0) failed_ = true;
    oldestUnflushed_.reset();
}

bool CsvRecorder::close() {
    if (!file_) return !failed_;
    flush();
    // release() hands the file over, so the deleter does not close it twice and the result of
    // fclose can be checked.
    if (std::fclose(file_.release()) != 0) failed_ = true;
    return !failed_;
}

}  // namespace korven::ops
