#pragma once
// The tool's commands: their command-line shape and what each one runs.

#include "cli/CommandLine.h"

#include <ostream>
#include <span>

namespace korven::cli {

// Every command, in the order the usage text lists them.
std::span<const CommandSpec> CommandSpecs();

// Runs a parsed command; the exit status on success. Failures are thrown as CliError.
int RunCommand(const Invocation& inv, std::ostream& out, std::ostream& err);

int RunPorts(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunScan(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunRead(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunWrite(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunTable(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunBackup(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunDiff(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunRestore(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunThermal(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunSniff(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunReboot(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunDiscover(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunAssign(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunWatch(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunRobot(const Invocation& inv, std::ostream& out, std::ostream& err);
int RunTop(const Invocation& inv, std::ostream& out, std::ostream& err);

}  // namespace korven::cli
