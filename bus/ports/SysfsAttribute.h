#pragma once
// Small helpers for reading the kernel's device tree (sysfs) safely: attribute files are short, but a
// tree handed to us (or a hostile device's strings) must not make us block, read without bound or
// show control characters.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korven::ports {

// The text of a small attribute file without its trailing white space (sysfs attributes end in a
// newline). Nothing when the file is missing, is not a regular file, cannot be read or holds more than
// `maxBytes`. Never blocks on a FIFO or device node.
std::optional<std::string> ReadAttribute(const std::filesystem::path& file, std::size_t maxBytes = 4096);

// A whole unsigned number of the given base (10 or 16), optionally surrounded by white space.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, int base = 10);

// ReadAttribute followed by ParseUnsigned.
std::optional<std::uint64_t> ReadUnsignedAttribute(const std::filesystem::path& file, int base = 10);

// A one-line text fit for a list from a string a device supplied: control characters and "|" become
// spaces, runs of spaces become one, both ends are trimmed, and the result is cut to at most
// `maxBytes` without splitting a UTF-8 sequence.
std::string CleanDeviceText(std::string_view raw, std::size_t maxBytes = 128);

// The last path component of the target of the symbolic link `link` ("ftdi_sio" for a driver link);
// empty when `link` is not a symbolic link.
std::string LinkTargetName(const std::filesystem::path& link);

// `path` resolved through every symbolic link; nothing when it does not exist.
std::optional<std::filesystem::path> Resolve(const std::filesystem::path& path);

// True when `path` is `root` or lies below it (both already resolved).
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace korven::ports
