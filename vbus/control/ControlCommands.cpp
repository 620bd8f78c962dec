#include "ControlCommands.h"

#include "vbus/devices/TextNumbers.h"

#include "catalogue/ModelTable.h"

#include <vector>

namespace korven::vbus {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

CommandResult Ok(std::string body = {}) { return {body + "ok\n", false}; }
CommandResult Error(const std::string& reason) { return {"error: " + reason + "\n", false}; }

constexpr std::string_view kHelp =
    "list\nadd MODEL:ID:BAUD:GEN[:fault=drop|corrupt|delay=MS|dup]\nremove ID GEN\n"
    "fault ID GEN drop|corrupt|dup|none|delay MS\nquit\n";

struct Target {
    int id;
    int generation;
};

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

    if (command == "list" && words.size() == 1) {
        std::string body;
        for (const DeviceEntry& entry : bus.list())
            body += FormatDeviceEntry(entry) + " " + std::string(LookupModelName(entry.model)) + "\n";
        return Ok(body);
    }
    if (command == "help" && words.size() == 1) return Ok(std::string(kHelp));
    if (command == "quit" && words.size() == 1) return {"ok\n", true};
    if (command == "add" && words.size() == 2) {
        const auto entry = ParseDeviceEntry(words[1], error);
        if (!entry) return Error(error);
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
    return Error("unknown command \"" + std::string(line.substr(0, 64)) + "\" (try help)");
}

}  // namespace korven::vbus
