#pragma once
// What 'backup', 'diff' and 'restore' share: the tool's connection as the port of the backup core, the
// status words of its messages, and the settings file of the command line.

#include "cli/BusConnection.h"
#include "cli/CommandLine.h"
#include "ops/backup/BackupFile.h"
#include "ops/backup/BackupPort.h"

#include <cstdint>
#include <functional>
#include <string>

namespace korven::cli {

class CommandPort final : public ops::BackupPort {
public:
    explicit CommandPort(BusConnection& conn) : conn_(conn) {}
    const BusEntries& bus() const override { return conn_.bus(); }
    VarnelHandle handle() const override { return conn_.handle(); }
    int generation() const override { return conn_.generation(); }
    std::uint32_t rate() const override { return conn_.rate(); }
    bool setRate(std::uint32_t rate) override { return conn_.setRate(rate); }

private:
    BusConnection& conn_;
};

// The status word in the tool's plain words, for the core's messages.
std::function<std::string(std::uint16_t)> StatusWords(int generation);

// The settings file named by the command's argument; a file error (exit 2) when it cannot be used.
ops::BackupFile SettingsFileArgument(const Invocation& inv);

}  // namespace korven::cli
