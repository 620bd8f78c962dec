#pragma once
// What 'backup', 'diff' and 'restore' share: the status words of their messages and the settings file of
// the command line.

#include "DeviceCommand.h"
#include "cli/CommandLine.h"
#include "ops/backup/BackupFile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace korven::cli {

// The status word in the tool's plain words, for the core's messages.
std::function<std::string(std::uint16_t)> StatusWords(int generation, const BusConnection* port = nullptr);

// The settings file named by the command's argument; a file error (exit 2) when it cannot be used.
ops::BackupFile SettingsFileArgument(const Invocation& inv);

}  // namespace korven::cli
