#pragma once
// A korven-vbus process for a window test: started with --demo or with explicit devices, published in
// the test's runtime folder, stopped (or killed, to make the bus vanish) by the test.

#include <sys/types.h>

#include <string>
#include <vector>

namespace korven::opstest {

class VirtualBus {
public:
    // args: extra arguments after --name (e.g. {"--demo"} or {"--device", "AX-12:1:1:1"}).
    explicit VirtualBus(const std::vector<std::string>& args);
    ~VirtualBus();
    VirtualBus(const VirtualBus&) = delete;
    VirtualBus& operator=(const VirtualBus&) = delete;

    const std::string& name() const { return name_; }
    const std::string& linkPath() const { return linkPath_; }
    // One control command; the answer up to its "ok" / "error" line.
    std::string control(const std::string& command) const;
    // Ends the process at once: the bus and its pseudo-terminal vanish.
    void kill();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string linkPath_;
    std::string ptyPath_;
};

}  // namespace korven::opstest
