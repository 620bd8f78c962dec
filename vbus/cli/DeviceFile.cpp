/*
 * Reads device lists from text or from a file. ReadDeviceFile() checks type and size, loads the
 * text and hands it to ParseDeviceList(), which cuts it into lines and lets ParseDeviceEntry()
 * judge each one. The first bad line ends the parse and discards the devices found so far.
 */
#include "DeviceFile.h"

#include <fstream>

namespace korven::vbus {

namespace {

constexpr std::uintmax_t kMaxFileSize = 1 << 20;
constexpr std::size_t kMaxLine = 256;

// Dropping '\r' makes files with CRLF line ends work.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::vector<DeviceEntry>> ParseDeviceList(std::string_view text, const std::string& origin,
                                                       std::string& error) {
    std::vector<DeviceEntry> devices;
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        const std::string where = origin + ":" + std::to_string(number) + ": ";
        // Measured before the comment is cut off, so a long comment is refused too.
        if (line.size() > kMaxLine) {
            error = where + "line too long";
            return std::nullopt;
        }
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        std::string why;
        auto entry = ParseDeviceEntry(line, why);
        if (!entry) {
            error = where + why;
            return std::nullopt;
        }
        devices.push_back(*entry);
    }
    return devices;
}

std::optional<std::vector<DeviceEntry>> ReadDeviceFile(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    // Checked before opening, because a pipe has no meaningful size and opening one could block.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot read device file " + path.string() + ": not a regular file";
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileSize) {
        error = "device file " + path.string() + " is too large (at most 1 MiB)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read device file " + path.string();
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The file may have shrunk since its size was taken; without this, the unread rest would be
    // parsed as zero bytes. Anything appended since then is ignored.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ParseDeviceList(text, path.string(), error);
}

}  // namespace korven::vbus
