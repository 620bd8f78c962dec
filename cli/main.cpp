// korven-cli: the bus scan, Read All, cell write and control tables of Korven Configurator on the command
// line, built on the same libraries as the window.

#include "CheckedOutput.h"
#include "CliError.h"
#include "CommandLine.h"
#include "PacketTrace.h"
#include "ShownText.h"
#include "cli/commands/Commands.h"
#include "app/util/ProductVersion.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// What waits in the output's buffer goes out before an error message; a second failure is not told.
void FlushQuietly(std::ostream& out) {
    try {
        if (out.good()) out.flush();
    } catch (...) {
        // The first error is the one the user gets.
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korven::cli;
    // A closed pipe or a file grown past its limit is a failed write that ends the command with the files
    // whole, not a signal that kills the tool between two writes.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    DescriptorBuffer outBuffer(STDOUT_FILENO, "standard output");
    std::ostream out(&outBuffer);
    out.exceptions(std::ios::badbit);

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto commands = CommandSpecs();
    try {
        const Invocation inv = parseCommandLine(args, commands);
        if (inv.help) {
            out << UsageText(commands, inv.command);
            out.flush();
            return kExitOk;
        }
        if (inv.version) {
            out << korven::VersionLine("korven-cli");
            out.flush();
            return kExitOk;
        }
        CheckOutputsDiffer(inv);
        PacketTrace trace(inv, std::cerr);
        const int status = RunCommand(inv, out, std::cerr);
        trace.finish();
        out.flush();
        CheckOutput();
        return status;
    } catch (const CliError& e) {
        FlushQuietly(out);
        std::cerr << "korven-cli: " << Shown(e.what(), true) << '\n';
        if (e.helpHint()) std::cerr << "Try 'korven-cli --help'.\n";
        return e.status();
    } catch (const std::exception& e) {
        FlushQuietly(out);
        std::cerr << "korven-cli: " << Shown(e.what(), true) << '\n';
        return kExitBusFailure;
    }
}
