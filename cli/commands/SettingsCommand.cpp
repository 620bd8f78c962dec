/*
 * Binds the generation and port into a status formatter, and turns a settings file's read errors
 * into the command line's file error.
 */
#include "SettingsCommand.h"

#include "cli/CliError.h"
#include "cli/StatusText.h"

namespace korven::cli {

std::function<std::string(std::uint16_t)> StatusWords(int generation, const BusConnection* port) {
    // The port is captured as a bare pointer, so it must outlive the returned function.
    return [generation, port](std::uint16_t status) { return StatusText(generation, status, port); };
}

ops::BackupFile SettingsFileArgument(const Invocation& inv) {
    try {
        return ops::ReadBackupFile(inv.arguments.front());
    } catch (const ops::BackupFileError& e) {
        throw FileError(e.what());
    }
}

}  // namespace korven::cli
