#pragma once
// A recording of sampled items as CSV: a header naming each column (model, ID, caption and unit), then
// one row per sample, time in seconds since the start first. Rows reach the disk at least once a second
// (the owner calls flushIfDue often enough), so a crash loses at most the last second.

#include <chrono>
#include <cstdio>
#include <memory>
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
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // One row: the time and one text per column (nothing: an empty field).
    void writeRow(double seconds, const std::vector<std::optional<std::string>>& values);
    // Writes the buffered rows out when the oldest of them waited half the flush period.
    void flushIfDue();
    void flush();
    // Flushes and closes; false when any write failed (disk full, file gone).
    bool close();
    bool failed() const { return failed_; }
    long long rows() const { return rows_; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string path_;
    std::string line_;
    std::optional<Clock::time_point> oldestUnflushed_;
    bool failed_ = false;
    long long rows_ = 0;
};

}  // namespace korven::ops
