#pragma once
// The command line: a command word, its options ("--name value", "--name=value" or a bare flag) and its
// positional arguments. Anything the command does not take is a usage error.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korven::cli {

struct OptionSpec {
    std::string_view name;  // without the leading "--"
    bool takesValue;
    bool repeatable = false;  // may be given more than once; every value is kept
};

class Invocation;
// Runs a parsed command; the exit status on success. Failures are thrown as CliError.
using CommandRunner = int (*)(const Invocation& inv, std::ostream& out, std::ostream& err);

struct CommandSpec {
    std::string_view name;
    CommandRunner run;          // second, so that no command can be listed without what it runs
    std::string_view synopsis;  // the options and arguments, for the usage text
    std::string_view summary;   // one line on what the command does
    std::vector<OptionSpec> options;
    std::size_t minArguments = 0;
    std::size_t maxArguments = 0;
    // --json prints one object per line as records come (a stream), not one array of them.
    bool jsonLines = false;
};

class Invocation {
public:
    const CommandSpec* command = nullptr;  // none when only help was asked for
    bool help = false;
    bool version = false;  // "--version" alone
    bool json = false;
    std::vector<std::string> arguments;

    bool has(std::string_view option) const { return options_.contains(std::string(option)); }
    std::optional<std::string> get(std::string_view option) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> getAll(std::string_view option) const;
    // The value of an option the command cannot do without.
    std::string require(std::string_view option) const;

private:
    friend Invocation parseCommandLine(std::span<const std::string>, std::span<const CommandSpec>);
    std::map<std::string, std::string> options_;
    std::map<std::string, std::vector<std::string>> repeated_;
};

// `args` without the program name. "--help" anywhere, or the command "help", asks for the usage text;
// "--version" alone for the version.
// "--" ends the options; other words beginning with "--" are options, everything else (also "-5") is an
// argument. Throws a usage error for an unknown command or option, a missing or repeated value, or a
// wrong number of arguments.
Invocation parseCommandLine(std::span<const std::string> args, std::span<const CommandSpec> commands);

// The usage text: every command with its synopsis and summary, or one command's.
std::string UsageText(std::span<const CommandSpec> commands, const CommandSpec* only = nullptr);

// Typed option values; each throws a usage error in plain words naming the option.
// Protocol generation: 1, 2, 3 or "DYNAMIXEL", "DYNAMIXEL2", "DYNAMIXEL2(PRO)" (letters in any case).
int ProtocolOption(const Invocation& inv);
// Device ID 0..253 (254 is the broadcast ID, which answers nothing).
int IdOption(const Invocation& inv);
// A port rate in bit/s, 200..10500000: the range the bus library can set.
std::optional<std::uint32_t> BaudOption(const Invocation& inv, bool required);
// Reply time-out offset in ms, 0..5000.
std::optional<int> OffsetOption(const Invocation& inv);
// Control-table address 0..65535.
int AddressOption(const Invocation& inv);

// A decimal number in [lo, hi]; nothing for other text.
std::optional<long long> ParseDecimal(std::string_view text, long long lo, long long hi);
// A protocol generation by number or menu caption.
std::optional<int> ParseProtocol(std::string_view text);

}  // namespace korven::cli
