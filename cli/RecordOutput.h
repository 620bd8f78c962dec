#pragma once
// What a command prints: a sequence of records, either as lines of tab-separated values or, with --json,
// as one JSON array of objects (one object per line). Records are written as they come, so a long scan
// shows its devices while it runs.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace korven::cli {

using FieldValue = std::variant<std::string, std::int64_t, double, bool, std::nullptr_t, std::vector<std::int64_t>>;

struct Field {
    std::string key;
    FieldValue value;
};

using Record = std::vector<Field>;

// Text form of a list of integers: runs of consecutive values joined as "lo..hi", items separated by
// commas ("0..249,252"); "-" for an empty list.
std::string IntegerListText(const std::vector<std::int64_t>& values);

class RecordOutput {
public:
    RecordOutput(std::ostream& out, bool json) : out_(out), json_(json) {}
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;
    // Closes the JSON array, also when a command ends with an error half-way.
    ~RecordOutput();

    void write(const Record& record);
    // Ends the output (the closing bracket of the JSON array); further calls do nothing.
    void finish();
    std::size_t count() const { return count_; }

private:
    std::ostream& out_;
    bool json_;
    bool finished_ = false;
    std::size_t count_ = 0;
};

}  // namespace korven::cli
