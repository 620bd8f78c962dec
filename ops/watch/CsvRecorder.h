#pragma once
// A recording of sampled items as CSV: a header naming each column (model, ID, caption and unit), then
// one row per sample, time in seconds since the start first. Rows reach the disk at least once a second
// (the owner calls flushIfDue often enough), so a crash loses at most the last second.

#include "app/settings/LineFile.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ops {

struct CsvColumn {
    std::string model;
    int id = 0;
    std::string caption;
    std::string unit;  // empty: a plain number
};

// The header line: "time (s)", then "MODEL ID n: Caption (unit)" per column ("(raw)" with raw values).
std::string CsvHeaderLine(const std::vector<CsvColumn>& columns, bool raw);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);
// The fields of one CSV line (quoted fields unquoted).
std::vector<std::string> SplitCsvLine(std::string_view line);

class CsvRecorder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFlushPeriod{1000};

    // Creates (or empties) the file and writes the header; `error` says why it could not.
    bool open(const std::string& path, const std::vector<CsvColumn>& columns, bool raw, std::string& error);
    bool isOpen() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }

    // One row: the time and one text per column (nothing: an empty field). False once a write failed:
    // the file then ends with the last row that reached it whole, and takes no more.
    bool writeRow(double seconds, const std::vector<std::optional<std::string>>& values);
    // Writes the buffered rows out when the oldest of them waited half the flush period.
    bool flushIfDue();
    bool flush();
    // Flushes and closes; false when any write failed (disk full, file gone).
    bool close();
    bool failed() const { return file_.failed(); }
    // Why the file failed: "cannot write PATH: reason".
    std::string error() const { return file_.error().value_or(std::string()); }
    long long rows() const { return rows_; }

private:
    LineFile file_;
    std::string line_;
    std::optional<Clock::time_point> oldestUnflushed_;
    long long rows_ = 0;
};

}  // namespace korven::ops
