#pragma once
// Why a serial port did not open, found out after the bus library refused it: the library only says
// no, while the user needs to know what to do about it.

#include <cstdint>
#include <filesystem>
#include <string>

namespace korven::ports {

enum class PortProblem { NoSuchDevice, PermissionDenied, InUse, NotASerialPort, RateRefused, Other };

struct PortDiagnosis {
    PortProblem problem = PortProblem::Other;
    std::string reason;  // one plain-language clause: "in use by korven-configurator (process 4242)"
};

// Looks at the device `path` as the library would open it (and lets go at once). A device that exists,
// is free and is a terminal leaves the rate as the reason. `procRoot` is where the process table is.
PortDiagnosis diagnosePortOpen(const std::string& path, std::uint32_t rate,
                               const std::filesystem::path& procRoot = "/proc");

// "the port failed" of a status word that says the line broke, naming the port where that says more: a
// network port's host and port and what happened to its connection (`fault`, as the line told it: "the
// port rfc2217://robot:2217 failed: the server closed the connection").
std::string PortFailedText(const std::string& path, const std::string& fault);

// The device is open now by some process (this one included), as the process table and the lock table
// show it (processes of other users only where they lock the device).
bool portInUse(const std::filesystem::path& path, const std::filesystem::path& procRoot = "/proc");

}  // namespace korven::ports
