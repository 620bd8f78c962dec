/*
 * Stores and reads back a bus's latency as one decimal line in a file beside its link, so
 * "/x/vbus0" gets "/x/vbus0.latency".
 */
#include "VirtualBusLatency.h"

#include <charconv>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace korven {

std::filesystem::path VirtualBusLatencyFile(const std::filesystem::path& link) {
    std::filesystem::path file = link;
    file += ".latency";
    return file;
}

bool WriteVirtualBusLatency(const std::filesystem::path& link, std::uint32_t milliseconds) {
    const auto file = VirtualBusLatencyFile(link);
    {
        // Leaving this block closes the stream, so the number is flushed before the mode is set.
        std::ofstream out(file, std::ios::trunc);
        if (!out) return false;
        out << milliseconds << '\n';
        if (!out) return false;
    }
    return ::chmod(file.c_str(), 0600) == 0;
}

std::optional<std::uint32_t> ReadVirtualBusLatency(const std::filesystem::path& link) {
    std::ifstream in(VirtualBusLatencyFile(link));
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    std::uint32_t ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // The whole line must be the number: "16" reads as 16, while "16ms", "0" and "300" give
    // nothing.
    if (ec != std::errc{} || end != text.data() + text.size() || ms < 1 || ms > 255) return std::nullopt;
    return ms;
}

}  // namespace korven
