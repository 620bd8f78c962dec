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
    CliError(int status, const std::string& message, bool helpHint = true)
        : std::runtime_error(message), status_(status), helpHint_(helpHint) {}
    int status() const { return status_; }
    // A usage error points at --help; a file that cannot be read or written does not.
    bool helpHint() const { return helpHint_ && status_ == kExitUsage; }

private:
    int status_;
    bool helpHint_;
};

inline CliError UsageError(const std::string& message) { return CliError(kExitUsage, message); }
// A file that cannot be read, used or written: exit 2, one line.
inline CliError FileError(const std::string& message) { return CliError(kExitUsage, message, false); }
// A port name that names no port the tool can open (an unknown scheme, a malformed network address): exit
// 2, the one sentence that says what to write.
inline CliError PortNameError(std::string problem) {
    if (!problem.empty() && problem[0] >= 'a' && problem[0] <= 'z') problem[0] = static_cast<char>(problem[0] - 'a' + 'A');
    return CliError(kExitUsage, problem + ".", false);
}
inline CliError BusFailure(const std::string& message) { return CliError(kExitBusFailure, message); }

}  // namespace korven::cli
