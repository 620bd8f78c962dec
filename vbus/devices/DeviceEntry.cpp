/*
 * Converts device entries between their colon-separated text and DeviceEntry. Parsing splits the
 * text, then checks one field after another and stops at the first bad one, so the caller gets
 * either a complete entry or nothing. Formatting writes the same field order, so its output has
 * the shape that the parser expects.
 */
#include "DeviceEntry.h"

#include "BaudCodes.h"
#include "catalogue/ModelTable.h"
#include "TextNumbers.h"

#include <vector>

namespace korven::vbus {

namespace {

// Empty parts are kept, so "12::1:1" still counts as four fields and fails on its ID rather than
// on its shape. The parts are views into text and are valid only as long as its characters are.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A number is tried first; whatever ParseDecimal rejects is looked up as a catalogue name.
std::optional<std::uint16_t> ParseModel(std::string_view text) {
    if (auto n = ParseDecimal(text, 0, 65535)) return static_cast<std::uint16_t>(*n);
    const int byName = FindModelByName(text);
    if (byName >= 0) return static_cast<std::uint16_t>(byName);
    return std::nullopt;
}

}  // namespace

std::optional<DeviceEntry> ParseDeviceEntry(std::string_view text, std::string& error) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    const auto parts = Split(text, ':');
    if (parts.size() != 4 && parts.size() != 5) {
        error = "device " + quoted + " is not MODEL:ID:BAUDCODE:GEN[:fault=...]";
        return std::nullopt;
    }
    DeviceEntry entry;
    const auto model = ParseModel(parts[0]);
    if (!model) {
        error = "unknown model \"" + std::string(parts[0]) + "\" in device " + quoted;
        return std::nullopt;
    }
    entry.model = *model;
    // Read before the ID and baud code although it comes last in the text, because the limits of
    // both depend on it: ID 253 passes under generation 1 but not under 2.
    const auto generation = ParseDecimal(parts[3], 1, 3);
    if (!generation) {
        error = "protocol generation must be 1, 2 or 3 in device " + quoted;
        return std::nullopt;
    }
    entry.generation = *generation;
    const auto id = ParseDecimal(parts[1], 0, MaxDeviceId(entry.generation));
    if (!id) {
        error = "ID must be 0.." + std::to_string(MaxDeviceId(entry.generation)) + " in device " + quoted;
        return std::nullopt;
    }
    entry.id = *id;
    const auto baud = ParseDecimal(parts[2], 0, 255);
    // Fitting in a byte is not enough; code 4, for example, has no rate in the general generation
    // 2 list.
    if (!baud || !BaudCodeRate(entry.generation, entry.model, *baud)) {
        error = "baud code \"" + std::string(parts[2]) + "\" has no rate under generation " +
                std::to_string(entry.generation) + " in device " + quoted;
        return std::nullopt;
    }
    entry.baudCode = *baud;
    if (parts.size() == 5) {
        constexpr std::string_view kFault = "fault=";
        // substr shortens itself to the text available, so a part shorter than the prefix simply
        // compares unequal.
        if (parts[4].substr(0, kFault.size()) != kFault) {
            error = "expected fault=... after the generation in device " + quoted;
            return std::nullopt;
        }
        auto fault = ParseFault(parts[4].substr(kFault.size()), error);
        if (!fault) return std::nullopt;
        entry.fault = *fault;
    }
    return entry;
}

// The model is written as a number even if it was entered by name: "AX-12:1:1:1" comes back as
// "12:1:1:1".
std::string FormatDeviceEntry(const DeviceEntry& entry) {
    std::string s = std::to_string(entry.model) + ":" + std::to_string(entry.id) + ":" + std::to_string(entry.baudCode) +
                    ":" + std::to_string(entry.generation);
    if (entry.fault.kind != Fault::Kind::None) s += ":fault=" + FormatFault(entry.fault);
    return s;
}

}  // namespace korven::vbus
