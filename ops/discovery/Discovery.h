#pragma once
// Finding every device on a bus of unknown rates, IDs and protocols, fast enough to run every time.
//
// The plan (DiscoveryPlan.h) is walked rate by rate, both protocol families at each. At one rate a family
// is searched whichever way ends sooner: ID by ID with windows cut to the wire and the adapter
// (ProbeTiming.h), or, for protocol 2.0, one broadcast ping whose window covers the turn of the highest ID
// asked for. Whatever answers, also late, damaged or in another ID's window, is confirmed at once
// (DeviceCheck.h) and handed out, so the first device shows while the rest of the bus is searched.
// A device seen at several probe rates is handed out once.

#include "DeviceCheck.h"
#include "DiscoveryPlan.h"
#include "LineProbe.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace korven::discovery {

struct DiscoveryOptions {
    RateChoice rates = RateChoice::Common;
    std::vector<std::uint32_t> rateList;            // for RateChoice::List
    std::vector<Family> families{Family::P1, Family::P2};
    std::vector<int> ids;                           // ascending; empty: every ID of each family
};

struct DiscoveredDevice {
    int protocol = 1;                    // the generation a user picks for it: 1, 2 or 3
    std::uint32_t rate = 0;              // bit/s: its own exact rate (the probe rate for a conflict)
    int id = 0;
    std::optional<std::uint16_t> model;  // none for a conflict whose replies never agreed
    std::string name;                    // the model's name, or "Unknown"
    bool conflict = false;               // two or more devices answer as this ID at this rate
};

struct DiscoveryProgress {
    std::size_t step = 0;       // plan step under way (0-based)
    std::size_t steps = 0;
    std::uint32_t rate = 0;
    Family family = Family::P1;
    double fraction = 0;        // of the whole run's expected time
};

struct DiscoveryResult {
    bool cancelled = false;
    bool portLost = false;
    std::vector<DiscoveredDevice> devices;
};

class Discovery {
public:
    Discovery(LineProbe& probe, DiscoveryOptions options);

    const std::vector<PlanStep>& plan() const { return plan_; }
    // The plan in one line, with what every reply window allows for the line: "12 steps (6 rates,
    // protocols 1.0 and 2.0), about 9.4 s; round trip 0.07 ms in every reply window" (a network line's
    // measured round trip) or "...; adapter latency 16 ms in every reply window".
    std::string planText() const;

    // Walks the plan; `found` gets each record as it is confirmed, `progress` is told as the search
    // moves on (both on this thread). Ends early when `cancel` turns true or the port is lost.
    DiscoveryResult run(const std::atomic<bool>& cancel, const std::function<void(const DiscoveredDevice&)>& found,
                        const std::function<void(const DiscoveryProgress&)>& progress = {});

private:
    std::vector<int> idsOf(Family family) const;
    double expectedSeconds(const PlanStep& step) const;
    bool broadcastIsSooner(const PlanStep& step) const;
    // One family at one rate; false when cancelled or the port was lost.
    bool pass(const PlanStep& step, const std::atomic<bool>& cancel, DiscoveryResult& result,
              const std::function<void(const DiscoveredDevice&)>& found,
              const std::function<void(double)>& advanced);
    void confirm(Family family, std::uint8_t id, DiscoveryResult& result,
                 const std::function<void(const DiscoveredDevice&)>& found);

    LineProbe& probe_;
    DiscoveryOptions options_;
    std::vector<PlanStep> plan_;
    std::set<std::tuple<int, int, std::uint32_t>> listed_;  // family, ID, rate
};

}  // namespace korven::discovery
