/*
 * Runs one line of control text against the bus and builds the complete answer. The line is cut
 * into words, the first word and the number of words choose the command, and the arguments are
 * parsed in full before the bus is touched, so a malformed command changes nothing. Bus calls
 * report how many devices they reached, and a count of zero becomes an error answer. No state is
 * kept between lines; `quit` is merely passed back as a flag for the caller to act on.
 */
#include "ControlCommands.h"

#include "vbus/devices/TextNumbers.h"

#include "catalogue/ModelTable.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace korven::vbus {

namespace {

// Splits on runs of spaces, tabs and carriage returns, so a client that ends its lines with "\r\n"
// is understood too. The words are views into `line` and are valid only as long as its text is.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Trailing blanks leave start at the end of the line; without this test "list " would give
        // a second, empty word and no longer match.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The body comes before the status line and must be empty or end with a newline, or "ok" would not
// stand on a line of its own.
CommandResult Ok(std::string body = {}) { return {body + "ok\n", false}; }
CommandResult Error(const std::string& reason) { return {"error: " + reason + "\n", false}; }

constexpr std::string_view kHelp =
    "list\nadd MODEL:ID:BAUD:GEN[:fault=drop|corrupt|delay=MS|dup|early]\nremove ID GEN\n"
    "fault ID GEN drop|corrupt|dup|early|none|delay MS\nhwerror ID GEN ERROR[,ERROR...]\nheat ID GEN CELSIUS|none\nquit\n";

// The bits of "Hardware Error Status" by name.
struct HardwareErrorName {
    std::string_view name;
    std::uint8_t bit;
};
constexpr HardwareErrorName kHardwareErrors[] = {{"voltage", 0x01}, {"hall", 0x02},  {"overheating", 0x04},
                                                 {"encoder", 0x08}, {"shock", 0x10}, {"overload", 0x20}};

// "overload", "voltage,overheating", or the bits as a number (1..255).
std::optional<std::uint8_t> ParseHardwareErrors(std::string_view text) {
    // A number is tried first and may set bits that have no name in the table: "5" gives 0x05, the
    // same as "voltage,overheating", while "255" sets all eight.
    if (const auto n = ParseDecimal(text, 1, 255)) return static_cast<std::uint8_t>(*n);
    std::uint8_t bits = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        // Without a comma, find gives npos and substr takes the whole rest, which is the last
        // name.
        const std::string_view name = text.substr(0, comma);
        const auto* known = std::find_if(std::begin(kHardwareErrors), std::end(kHardwareErrors),
                                         [&](const HardwareErrorName& e) { return e.name == name; });
        if (known == std::end(kHardwareErrors)) return std::nullopt;
        // Bits are joined with OR, so a repeated name changes nothing: "hall,hall" is 0x02.
        bits = static_cast<std::uint8_t>(bits | known->bit);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // A trailing comma, as in "voltage,", would otherwise just end the loop and be accepted. A
        // leading or doubled comma gives an empty name, which matches no entry above.
        if (comma != std::string_view::npos && text.empty()) return std::nullopt;
    }
    return bits == 0 ? std::nullopt : std::optional<std::uint8_t>(bits);
}

struct Target {
    int id;
    int generation;
};

// Both numbers are checked before either is used, and one message covers both. Note the order: the
// ID comes first in the command and in the parameters.
std::optional<Target> ParseTarget(std::string_view id, std::string_view generation, std::string& error) {
    const auto g = ParseDecimal(generation, 1, 3);
    const auto i = ParseDecimal(id, 0, 253);
    if (!g || !i) {
        error = "expected an ID (0..253) and a generation (1..3)";
        return std::nullopt;
    }
    return Target{*i, *g};
}

std::string NoDevice(const Target& t) {
    return "no device with ID " + std::to_string(t.id) + " under generation " + std::to_string(t.generation);
}

}  // namespace

CommandResult ExecuteControlCommand(VirtualBus& bus, std::string_view line) {
    const auto words = Words(line);
    if (words.empty()) return Error("empty command");
    const std::string_view command = words[0];
    std::string error;

    // The word count is part of each match, so "list all" is not a list with an ignored word but
    // falls through to the unknown command at the end.
    if (command == "list" && words.size() == 1) {
        std::string body;
        for (const DeviceEntry& entry : bus.list())
            body += FormatDeviceEntry(entry) + " " + std::string(LookupModelName(entry.model)) + "\n";
        return Ok(body);
    }
    if (command == "help" && words.size() == 1) return Ok(std::string(kHelp));
    // Not built with Ok(), which always leaves the quit flag false.
    if (command == "quit" && words.size() == 1) return {"ok\n", true};
    if (command == "add" && words.size() == 2) {
        const auto entry = ParseDeviceEntry(words[1], error);
        if (!entry) return Error(error);
        // add returns nothing, so the answer is ok whenever the entry could be parsed.
        bus.add(*entry);
        return Ok();
    }
    if (command == "remove" && words.size() == 3) {
        const auto target = ParseTarget(words[1], words[2], error);
        if (!target) return Error(error);
        if (bus.remove(target->id, target->generation) == 0) return Error(NoDevice(*target));
        return Ok();
    }
    if (command == "fault" && (words.size() == 4 || words.size() == 5)) {
        const auto target = ParseTarget(words[1], words[2], error);
        if (!target) return Error(error);
        std::string kind(words[3]);
        // Rewrites the two words into the form used in device entries: "delay 20" becomes
        // "delay=20" for ParseFault. The one-word form "delay=20" gets there unchanged.
        if (kind == "delay") {
            if (words.size() != 5) return Error("delay needs milliseconds: fault ID GEN delay MS");
            kind += "=" + std::string(words[4]);
        } else if (words.size() != 4) {
            return Error("unexpected text after the fault");
        }
        const auto fault = ParseFault(kind, error);
        if (!fault) return Error(error);
        if (bus.setFault(target->id, target->generation, *fault) == 0) return Error(NoDevice(*target));
        return Ok();
    }
    if (command == "hwerror" && words.size() == 4) {
        const auto target = ParseTarget(words[1], words[2], error);
        if (!target) return Error(error);
        const auto bits = ParseHardwareErrors(words[3]);
        if (!bits)
            return Error("unknown hardware error \"" + std::string(words[3].substr(0, 64)) +
                         "\" (voltage, hall, overheating, encoder, shock, overload, joined by ',', or bits 1..255)");
        const auto raised = bus.raiseHardwareError(target->id, target->generation, *bits);
        // Tested before `taken`, which is also 0 when no device was found; the other order would
        // give the wrong reason. If several devices share the ID, one that takes the error is
        // enough for ok.
        if (raised.found == 0) return Error(NoDevice(*target));
        if (raised.taken == 0) return Error("the device has no such hardware error");
        return Ok();
    }
    if (command == "heat" && words.size() == 4) {
        const auto target = ParseTarget(words[1], words[2], error);
        if (!target) return Error(error);
        // Stays empty for "none", which tells the bus to let the temperature go.
        std::optional<int> celsius;
        if (words[3] != "none") {
            const auto c = ParseDecimal(words[3], 0, 200);
            if (!c) return Error("expected a temperature in degrees Celsius (0..200) or none");
            celsius = static_cast<int>(*c);
        }
        const auto held = bus.holdTemperature(target->id, target->generation, celsius);
        if (held.found == 0) return Error(NoDevice(*target));
        if (held.taken == 0) return Error("the device measures no temperature");
        return Ok();
    }
    // Also the answer for a known command with the wrong number of words. The echo is cut to 64
    // characters to keep the reply short.
    return Error("unknown command \"" + std::string(line.substr(0, 64)) + "\" (try help)");
}

}  // namespace korven::vbus
