#pragma once
// A failure that ends the tool: the exit status and the plain-words message for stderr.

#include <stdexcept>
#include <string>

namespace korven::cli {

enum ExitStatus : int {
    kExitOk = 0,
    kExitBusFailure = 1,  // the port, the bus library or the device failed
    kExitUsage = 2,       // the command line asks for something the tool cannot do, or a file is unusable
    kExitDifferent = 3,   // a compare found differences
};

class CliError : public std::runtime_error {
public:
    CliError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

inline CliError UsageError(const std::string& message) { return CliError(kExitUsage, message); }
inline CliError BusFailure(const std::string& message) { return CliError(kExitBusFailure, message); }

}  // namespace korven::cli
