#include "CommandLine.h"

#include "CliError.h"
#include "catalogue/ModelTable.h"
#include "app/settings/KorvenSettings.h"
#include "bus/binding/PortRates.h"
#include "bus/ports/PortNames.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korven::cli {
namespace {

const CommandSpec* findCommand(std::span<const CommandSpec> commands, std::string_view name) {
    for (const CommandSpec& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

// Searches the command's own options first, then offers the trace options to commands that have a
// port. The recursive call asks for "port", and the test on that name ends the recursion; without
// it a command lacking a port option would recurse without end.
const OptionSpec* findOption(const CommandSpec& command, std::string_view name) {
    for (const OptionSpec& o : command.options)
        if (o.name == name) return &o;
    // Every command that talks on a port through the bus library can trace its packets (sniff only
    // listens, and has its own output).
    static const OptionSpec kTrace[] = {{"trace", false}, {"trace-file", true}};
    if (name != "port" && command.name != "sniff" && findOption(command, "port") != nullptr)
        for (const OptionSpec& o : kTrace)
            if (o.name == name) return &o;
    return nullptr;
}

// The sizes are compared first because std::equal reads b as far as a reaches. The casts are
// needed because toupper is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string argumentsWord(std::size_t n) { return n == 1 ? "1 argument" : std::to_string(n) + " arguments"; }

}  // namespace

// A flag that was given returns an empty string; an option that was not given returns nothing.
std::optional<std::string> Invocation::get(std::string_view option) const {
    const auto it = options_.find(std::string(option));
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Invocation::getAll(std::string_view option) const {
    // Only repeatable options are recorded here. A single-value option gives an empty list even
    // when present, and get returns the last value of a repeated one.
    const auto it = repeated_.find(std::string(option));
    return it == repeated_.end() ? std::vector<std::string>{} : it->second;
}

std::string Invocation::require(std::string_view option) const {
    auto v = get(option);
    // The message reads command->name, so this must not be called on an Invocation whose command
    // is null, as it can be when help is set.
    if (!v) throw UsageError("The command '" + std::string(command->name) + "' needs --" + std::string(option) + ".");
    return *v;
}

Invocation parseCommandLine(std::span<const std::string> args, std::span<const CommandSpec> commands) {
    Invocation inv;
    const auto optionsEnd = std::find(args.begin(), args.end(), "--");
    if (std::find(args.begin(), optionsEnd, "--help") != optionsEnd ||
        std::find(args.begin(), optionsEnd, "-h") != optionsEnd) {
        inv.help = true;
        if (!args.empty()) inv.command = findCommand(commands, args.front());
        return inv;
    }
    if (args.size() == 1 && args.front() == "--version") {
        inv.version = true;
        return inv;
    }
    // --json may also stand before the command word.
    bool jsonFirst = false;
    while (!args.empty() && args.front() == "--json") {
        jsonFirst = true;
        args = args.subspan(1);
    }
    inv.json = jsonFirst;
    if (args.empty()) throw UsageError("No command given.");
    if (args.front() == "help") {
        inv.help = true;
        if (args.size() > 1) {
            inv.command = findCommand(commands, args[1]);
            if (inv.command == nullptr) throw UsageError("Unknown command '" + args[1] + "'.");
        }
        return inv;
    }
    inv.command = findCommand(commands, args.front());
    if (inv.command == nullptr) throw UsageError("Unknown command '" + args.front() + "'.");
    const CommandSpec& cmd = *inv.command;

    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            inv.arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = word.substr(2);
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.erase(eq);
        }
        if (name == "json") {
            if (inlineValue) throw UsageError("--json takes no value.");
            inv.json = true;
            continue;
        }
        const OptionSpec* opt = findOption(cmd, name);
        if (opt == nullptr)
            throw UsageError("The command '" + std::string(cmd.name) + "' has no option --" + name + ".");
        if (inv.options_.contains(name) && !opt->repeatable) throw UsageError("--" + name + " is given twice.");
        if (!opt->takesValue) {
            if (inlineValue) throw UsageError("--" + name + " takes no value.");
            inv.options_[name] = "";
            continue;
        }
        if (!inlineValue && i + 1 >= args.size()) throw UsageError("--" + name + " needs a value.");
        const std::string value = inlineValue ? *inlineValue : args[++i];
        inv.options_[name] = value;
        if (opt->repeatable) inv.repeated_[name].push_back(value);
    }
    if (const auto port = inv.get("port"))
        if (const std::string problem = ports::PortNameProblem(*port); !problem.empty())
            throw PortNameError(problem);
    if (inv.arguments.size() < cmd.minArguments || inv.arguments.size() > cmd.maxArguments) {
        const std::string wanted = cmd.minArguments == cmd.maxArguments
                                       ? argumentsWord(cmd.minArguments)
                                       : std::to_string(cmd.minArguments) + " to " + argumentsWord(cmd.maxArguments);
        throw UsageError("The command '" + std::string(cmd.name) + "' takes " + wanted + ", not " +
                         std::to_string(inv.arguments.size()) + ".");
    }
    return inv;
}

std::string UsageText(std::span<const CommandSpec> commands, const CommandSpec* only) {
    std::string out = "Usage:\n";
    for (const CommandSpec& c : commands) {
        if (only != nullptr && &c != only) continue;
        out += "  korven-cli " + std::string(c.name);
        if (!c.synopsis.empty()) out += " " + std::string(c.synopsis);
        const bool onPort = c.name != "sniff" && findOption(c, "port") != nullptr;
        out += std::string(onPort ? " [--trace] [--trace-file FILE]" : "") + " [--json]\n      " + std::string(c.summary) + "\n";
        if (only != nullptr)
            out += c.jsonLines ? "      --json prints one JSON object per line, each as soon as it is known.\n"
                               : "      --json prints one JSON array of objects.\n";
    }
    if (only == nullptr) {
        out += "  korven-cli help [COMMAND]\n      Print this text, or only COMMAND's (as COMMAND --help does).\n"
               "  korven-cli --version\n      Print the version and the commit the tool was built from.\n";
        out += "\nPROTOCOL is 1, 2, 3 or DYNAMIXEL, DYNAMIXEL2, DYNAMIXEL2(PRO). PORT is a device path or a name\n"
               "from 'korven-cli ports'. --offset adds MS to every reply time-out (default " +
               std::to_string(kDefaultTimeoutOffset) +
               ", as in the window);\nraise it above the USB adapter's latency timer. --json prints an array of "
               "objects;\n'discover' and 'assign' print one object per line instead.\n--trace prints every packet on the bus to stderr, decoded, with its time and round trip;\n"
               "--trace-file FILE writes them as CSV.\nExit status: 0 success, 1 the port, bus or device failed, 2 usage or file error, 3 'diff' found\n"
               "differences, 128 + the signal's number when 'restore' or 'backup' was stopped by Ctrl-C or SIGTERM.\n";
    }
    return out;
}

std::optional<long long> ParseDecimal(std::string_view text, long long lo, long long hi) {
    // from_chars accepts a leading minus but no plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // The whole text must be used up: "12x" stops at the x and is refused. A number too large for
    // long long comes back as an error and does not wrap.
    if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<int> ParseProtocol(std::string_view text) {
    if (const auto n = ParseDecimal(text, 1, 3)) return static_cast<int>(*n);
    for (int g = 1; g <= 3; ++g)
        if (equalsIgnoringCase(text, ProtocolName(g))) return g;
    return std::nullopt;
}

int ProtocolOption(const Invocation& inv) {
    const std::string text = inv.require("protocol");
    const auto g = ParseProtocol(text);
    if (!g) throw UsageError("--protocol must be 1, 2, 3, DYNAMIXEL, DYNAMIXEL2 or DYNAMIXEL2(PRO), not '" + text + "'.");
    return *g;
}

int IdOption(const Invocation& inv) {
    const std::string text = inv.require("id");
    const auto id = ParseDecimal(text, 0, 253);
    if (!id) throw UsageError("--id must be a device ID from 0 to 253, not '" + text + "'.");
    return static_cast<int>(*id);
}

std::optional<std::uint32_t> BaudOption(const Invocation& inv, bool required) {
    // A missing rate throws only when it is required; otherwise the result is empty. The limits in
    // the message below are written out by hand, so they must change along with the constants.
    const auto text = required ? std::optional<std::string>(inv.require("baud")) : inv.get("baud");
    if (!text) return std::nullopt;
    const auto rate = ParseDecimal(*text, kMinPortRate, kMaxPortRate);
    if (!rate) throw UsageError("--baud must be a rate from 200 to 10500000 bit/s, not '" + *text + "'.");
    return static_cast<std::uint32_t>(*rate);
}

std::optional<int> OffsetOption(const Invocation& inv) {
    const auto text = inv.get("offset");
    // Absent and 0 stay distinct, so a caller can tell when to use its own default.
    if (!text) return std::nullopt;
    const auto ms = ParseDecimal(*text, 0, 5000);
    if (!ms) throw UsageError("--offset must be from 0 to 5000 ms, not '" + *text + "'.");
    return static_cast<int>(*ms);
}

int AddressOption(const Invocation& inv) {
    const std::string text = inv.require("address");
    const auto a = ParseDecimal(text, 0, 65535);
    if (!a) throw UsageError("--address must be a control-table address from 0 to 65535, not '" + text + "'.");
    return static_cast<int>(*a);
}

}  // namespace korven::cli
