#pragma once
// The three things done with a robot file on a bus, shared by the command-line tool and the window:
//   init   the bus found and written down as a file: each device with its model, protocol and rate, and its
//          settings items that differ from the model's factory values;
//   check  the bus compared with the file, device by device (RobotCheck.h); reads only;
//   apply  a plan first, read from the devices as they are, then the writes through restore's path (torque
//          off around settings writes and put back, the way looked at before a device moves, every item
//          read back), new devices commissioned one at a time. It stops between two writes when told.
// Every step is told before it starts (progress); false from the progress stops the work there.

#include "ops/backup/BusRestore.h"
#include "ops/robot/RobotBus.h"
#include "ops/robot/RobotCheck.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korven::ops {

struct RobotSearch {
    discovery::DiscoveryOptions discovery;  // where devices are looked for: rates and families
    bool over3m = false;                    // Read All may use the long-cable timing
    // check and apply: look only where the file's devices are (each ID of the file at its rate and protocol;
    // a device not found there, and its model's factory ID, at the rates above under both protocols), so
    // devices at IDs the file does not name are not sought. Otherwise every ID at the rates above.
    bool onlyNamed = false;
};

// The port of the first step of a search: the first rate it tries.
std::uint32_t FirstSearchRate(const discovery::DiscoveryOptions& options);

// ---- init

struct RobotInit {
    RobotFile file;                  // ascending ID
    std::vector<int> readOrder;      // the IDs in the order they were read
    std::vector<std::string> notes;  // devices found and left out of the file, in plain words
    bool stopped = false;            // the progress stopped the search: the file is not the bus
};

// Throws RobotBusError when a device found cannot be read.
RobotInit InitRobot(RobotBus& bus, const RobotSearch& search, const StepProgress& progress = {});

// ---- check

struct RobotCheckResult {
    std::vector<RobotEntry> entries;
    bool stopped = false;  // the progress stopped it: the entries are not the bus

    bool matches() const;
};

RobotCheckResult CheckRobot(RobotBus& bus, const RobotFile& file, const RobotSearch& search,
                            const StepProgress& progress = {});

// ---- apply

// One line of an apply's report: the plan ("plan") or what was done ("done").
struct RobotStep {
    std::string phase;
    int id = 0;
    std::string model;
    std::string action;  // "refuse", "commission", "write", "torque off", "ID", "rate", "verify", ...
    std::string item;
    std::string from;
    std::string to;
    std::string result;
};

// A device's settings write, prepared from the device as read now.
struct RobotWrite {
    std::size_t action = 0;  // into RobotApplyPlan::actions
    std::size_t device = 0;  // into the file's devices
    std::optional<DeviceSession> snapshot;
    RestorePlan plan;
};

struct RobotApplyPlan {
    RobotCheckResult check;
    std::vector<RobotAction> actions;
    std::vector<RobotWrite> writes;
    std::vector<RobotStep> steps;  // the plan in the order it is told
    bool stop = false;             // two devices answer at an ID of the file: nothing may be written
    int refused = 0;

    // Nothing to write or commission.
    bool empty() const;
};

// The check, then every write read and planned; nothing sent but reads. `check.stopped` when stopped.
RobotApplyPlan PlanRobot(RobotBus& bus, const RobotFile& file, const RobotSearch& search,
                         const StepProgress& progress = {});

struct RobotApplyReport {
    std::vector<RobotStep> steps;      // what was done, in order
    std::vector<std::string> failures; // "device 3 (XM430-W350): why", a write or its verification failed
    int done = 0;                      // devices set up
    int refused = 0;                   // the plan's refusals and those found on the way
    bool stopped = false;              // the progress stopped it between two writes

    bool failed() const { return !failures.empty(); }
};

// Carries out a plan that does not stop. `step` is told each report line as it happens.
RobotApplyReport ApplyRobot(RobotBus& bus, const RobotFile& file, RobotApplyPlan& plan, bool over3m,
                            const StepProgress& progress = {},
                            const std::function<void(const RobotStep&)>& step = {});

}  // namespace korven::ops
