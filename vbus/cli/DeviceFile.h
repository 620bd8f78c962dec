#pragma once
// A file of devices: one MODEL:ID:BAUDCODE:GEN[:fault=...] per line; "#" starts a comment; blank lines
// are skipped. Errors name the file and line. Files over 1 MiB or lines over 256 characters are refused.

#include "vbus/devices/DeviceEntry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korven::vbus {

std::optional<std::vector<DeviceEntry>> ReadDeviceFile(const std::filesystem::path& path, std::string& error);
std::optional<std::vector<DeviceEntry>> ParseDeviceList(std::string_view text, const std::string& origin,
                                                       std::string& error);

}  // namespace korven::vbus
