#pragma once
// A file written as it grows, one whole line (or record of lines) at a time: a CSV recording, a packet
// trace. Each append goes to the kernel at once or stays buffered until flush(); the first write that
// fails (disk full, quota, file too large) is kept as the file's error, nothing more is written, and a
// regular file is cut back to the end of the last record that reached it whole, so a reader never meets
// half a line.

#include "common/UniqueFd.h"

#include <optional>
#include <string>
#include <string_view>

namespace korven {

class LineFile {
public:
    LineFile() = default;
    ~LineFile();
    LineFile(LineFile&&) = default;
    LineFile& operator=(LineFile&&) = default;

    // Creates or empties `path` (symbolic links followed, as for any output the user names); false with
    // `error` set when it cannot be opened.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return fd_.valid(); }
    const std::string& path() const { return path_; }

    // One record, written out once `buffered` bytes wait (0: at once). False once the file has failed.
    bool append(std::string_view record, std::size_t buffered = 0);
    // Writes out what waits; false once the file has failed.
    bool flush();
    // Flushes and closes; false when any write failed.
    bool close();

    bool failed() const { return error_.has_value(); }
    // "cannot write PATH: No space left on device"
    const std::optional<std::string>& error() const { return error_; }

private:
    bool writeOut();

    UniqueFd fd_;
    std::string path_;
    std::string pending_;
    long long whole_ = 0;  // bytes of whole records in the file
    bool regular_ = false;
    std::optional<std::string> error_;
};

}  // namespace korven
