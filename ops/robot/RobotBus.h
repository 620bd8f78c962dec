#pragma once
// How the work on a robot file reaches its bus. The command-line tool opens the port of its command line;
// the window the port it took from its main window. Discovery and commissioning talk on the line straight;
// reading and writing settings goes through a bus library of one protocol generation. Each piece of work
// opens what it needs for as long as it runs, so the two never hold the port at once.

#include "ops/backup/RestoreApply.h"
#include "ops/device/DevicePort.h"
#include "ops/discovery/LineProbe.h"

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace korven::ops {

// The port could not be opened or was lost; what() in plain words.
class RobotBusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RobotBus {
public:
    virtual ~RobotBus() = default;
    using LineWork = std::function<void(discovery::LineProbe& line)>;
    using DeviceWork = std::function<void(DevicePort& port, const StatusTextFn& statusText)>;

    // Runs `work` on the line opened at `rate`; throws (RobotBusError or the caller's own failure) when the
    // line cannot be opened.
    virtual void onLine(std::uint32_t rate, const LineWork& work) = 0;
    // Runs `work` through the bus library of `generation`, the port opened at `rate`, with the status words
    // of that generation; throws as onLine.
    virtual void onDevices(int generation, std::uint32_t rate, const DeviceWork& work) = 0;
};

}  // namespace korven::ops
