#pragma once
// A korven-vbus process serving simulated devices, started for a test or benchmark and stopped with it.
// The program prints the published link and the pseudo-terminal path it serves; its control socket
// (<link>.ctl) takes fault and device commands while it runs.

#include <sys/types.h>

#include <string>
#include <vector>

namespace korven::testbus {

class VirtualBusProcess {
public:
    // specs: MODEL:ID:BAUDCODE:GEN[:fault=...] each. The executable is $KORVEN_VBUS or bin/korven-vbus.
    explicit VirtualBusProcess(const std::vector<std::string>& specs);
    ~VirtualBusProcess();
    VirtualBusProcess(const VirtualBusProcess&) = delete;
    VirtualBusProcess& operator=(const VirtualBusProcess&) = delete;

    static std::string Executable();
    static bool Available();

    const std::string& PtyPath() const { return ptyPath_; }
    const std::string& LinkPath() const { return linkPath_; }
    // Sends one control command; the answer up to and including its "ok" or "error" line.
    std::string Control(const std::string& command) const;

private:
    pid_t pid_ = -1;
    std::string linkPath_;
    std::string ptyPath_;
};

}  // namespace korven::testbus
