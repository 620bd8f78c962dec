// korven-cli: the bus scan, Read All, cell write and control tables of Korven Configurator on the command
// line, built on the same libraries as the window.

#include "CliError.h"
#include "CommandLine.h"
#include "PacketTrace.h"
#include "cli/commands/Commands.h"
#include "app/util/ProductVersion.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace korven::cli;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto commands = CommandSpecs();
    try {
        const Invocation inv = parseCommandLine(args, commands);
        if (inv.help) {
            std::cout << UsageText(commands, inv.command);
            return kExitOk;
        }
        if (inv.version) {
            std::cout << korven::VersionLine("korven-cli");
            return kExitOk;
        }
        const PacketTrace trace(inv, std::cerr);
        return RunCommand(inv, std::cout, std::cerr);
    } catch (const CliError& e) {
        std::cout.flush();
        std::cerr << "korven-cli: " << e.what() << '\n';
        if (e.helpHint()) std::cerr << "Try 'korven-cli --help'.\n";
        return e.status();
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "korven-cli: " << e.what() << '\n';
        return kExitBusFailure;
    }
}
