#pragma once
// A virtual bus that models a USB adapter publishes the adapter's latency timer beside its link, as the
// kernel tells a real adapter's in sysfs: the file "<link>.latency" holds the milliseconds in decimal.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace korven {

std::filesystem::path VirtualBusLatencyFile(const std::filesystem::path& link);
// Writes the file (mode 0600); false when it cannot be written.
bool WriteVirtualBusLatency(const std::filesystem::path& link, std::uint32_t milliseconds);
// The latency of the bus behind `link`; nothing when it publishes none (a plain pseudo-terminal, whose
// bytes arrive at once) or the file holds no number 1..255.
std::optional<std::uint32_t> ReadVirtualBusLatency(const std::filesystem::path& link);

}  // namespace korven
