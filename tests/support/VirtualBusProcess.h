#pragma once
// A korven-vbus process for a test or benchmark: started with --demo or with explicit devices, published
// under a name, stopped with the object (or killed, to make the bus vanish). The program prints the
// published link and the pseudo-terminal path it serves; its control socket (<link>.ctl) takes fault and
// device commands while it runs.

#include <sys/types.h>

#include <string>
#include <vector>

namespace korven::testsupport {

class VirtualBusProcess {
public:
    // `args` follow "--name NAME" (e.g. {"--demo"} or {"--device", "AX-12:1:1:1"}); an empty name picks
    // one that no other test uses. started() tells whether the bus came up.
    explicit VirtualBusProcess(std::vector<std::string> args, std::string name = {});
    ~VirtualBusProcess();
    VirtualBusProcess(const VirtualBusProcess&) = delete;
    VirtualBusProcess& operator=(const VirtualBusProcess&) = delete;

    // "--device DEVICE" for each MODEL:ID:BAUDCODE:GEN[:fault=...] device.
    static std::vector<std::string> deviceArgs(const std::vector<std::string>& specs);
    // As deviceArgs, behind the model of a USB adapter with a 1 ms latency timer ("--latency 1").
    static std::vector<std::string> adapterArgs(const std::vector<std::string>& specs);
    // $KORVEN_VBUS or bin/korven-vbus.
    static std::string executable();
    static bool available();

    bool started() const { return !ptyPath_.empty(); }
    const std::string& name() const { return name_; }
    const std::string& linkPath() const { return linkPath_; }
    const std::string& ptyPath() const { return ptyPath_; }

    // One control command; the answer up to and including its "ok" or "error" line.
    std::string control(const std::string& command) const;
    // Ends the bus the way a user does (its link is withdrawn); true once it has ended.
    bool stop();
    // Ends the process at once: the bus and its pseudo-terminal vanish.
    void kill();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string linkPath_;
    std::string ptyPath_;
};

}  // namespace korven::testsupport
