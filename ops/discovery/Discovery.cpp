/*
 * Searches the bus step by step and hands out each device once. run weighs the steps by expected
 * time and calls pass for each; pass pings one family at one rate and gives whatever it hears to
 * confirm, which has CheckDevice settle it before the search goes on. The records in listed_
 * outlive a pass and a run, so a device met again under the same family, ID and rate is dropped. A
 * pass that returns false ends the run, and run reads the cancel flag again to tell a cancel from
 * a lost port.
 */
#include "Discovery.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "bus/binding/LineFacts.h"
#include "catalogue/ModelTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace korven::discovery {

namespace {

std::size_t PingSize(Family family) {
    return family == Family::P1 ? protocol::p1::PacketSize(0) : protocol::p2::PacketSize(0);
}

double Seconds(nanoseconds d) { return static_cast<double>(d.count()) / 1e9; }

}  // namespace

Discovery::Discovery(LineProbe& probe, DiscoveryOptions options)
    : probe_(probe), options_(std::move(options)),
      plan_(DiscoveryPlan(options_.rates, options_.rateList, options_.families)) {}

// Keeps the order of the options. Callers take back() as the highest ID for the broadcast window,
// so a given list must be ascending. IDs beyond the family's range are dropped, which can leave
// the list empty.
std::vector<int> Discovery::idsOf(Family family) const {
    const int highest = family == Family::P1 ? protocol::p1::kMaxId : protocol::p2::kMaxId;
    std::vector<int> ids;
    if (options_.ids.empty()) {
        for (int id = 0; id <= highest; ++id) ids.push_back(id);
    } else {
        for (const int id : options_.ids)
            if (id >= 0 && id <= highest) ids.push_back(id);
    }
    return ids;
}

// Compares two silent searches: one broadcast window up to the highest ID against one first window
// per ID. Asking for ID 200 alone therefore still weighs the turns of all IDs up to 200 against a
// single ping.
bool Discovery::broadcastIsSooner(const PlanStep& step) const {
    if (step.family != Family::P2) return false;
    const auto ids = idsOf(step.family);
    if (ids.empty()) return false;
    const auto each = Windows(PingSize(step.family), kPingStatusBytes2, step.rate, probe_.latency()).first;
    const auto whole = BroadcastWindow(PingSize(step.family), ids.back(), step.rate, probe_.latency());
    return whole < static_cast<std::int64_t>(ids.size()) * each;
}

// The time for a line where nothing answers. Confirming devices, or going ID by ID after a damaged
// broadcast, comes on top and is not counted.
double Discovery::expectedSeconds(const PlanStep& step) const {
    const auto ids = idsOf(step.family);
    if (ids.empty()) return 0;
    if (broadcastIsSooner(step))
        return Seconds(BroadcastWindow(PingSize(step.family), ids.back(), step.rate, probe_.latency()));
    const auto each = Windows(PingSize(step.family), kPingStatusBytes2, step.rate, probe_.latency()).first;
    return static_cast<double>(ids.size()) * Seconds(each);
}

void Discovery::confirm(Family family, std::uint8_t id, DiscoveryResult& result,
                        const std::function<void(const DiscoveredDevice&)>& found) {
    const DeviceCheck check = CheckDevice(probe_, family, id);
    if (check.kind == DeviceCheck::Kind::Absent) return;
    DiscoveredDevice device;
    device.protocol = check.generation;
    device.id = id;
    device.model = check.model;
    device.name = check.model ? std::string(LookupModelName(*check.model)) : std::string("Unknown");
    device.conflict = check.kind == DeviceCheck::Kind::Conflict;
    device.rate = check.rate;
    // The key holds the device's exact rate where it could be read, not the probe rate, so hits at
    // two neighbouring probe rates fall together. A conflict has only the probe rate, so it is
    // listed once for each rate it shows at.
    if (!listed_.insert({static_cast<int>(family), id, device.rate}).second) return;
    result.devices.push_back(device);
    if (found) found(device);
}

bool Discovery::pass(const PlanStep& step, const std::atomic<bool>& cancel, DiscoveryResult& result,
                     const std::function<void(const DiscoveredDevice&)>& found,
                     const std::function<void(double)>& advanced) {
    const auto ids = idsOf(step.family);
    // True means "go on with the next step", not "something was found"; false is kept for a cancel
    // or a lost port.
    if (ids.empty()) return true;
    if (!probe_.setRate(step.rate)) return true;  // a rate the adapter refuses: nothing to find there
    std::set<int> asked(ids.begin(), ids.end());
    std::set<int> checked;
    const auto consider = [&](const Heard& heard, std::optional<int> pinged, std::optional<int> previous) {
        std::vector<int> candidates;
        for (const auto& p : heard.packets)
            if (asked.contains(p.id)) candidates.push_back(p.id);
        // For example, ID 5 is pinged and only a damaged packet comes back: both 5 and 4 are
        // checked, since the damage does not tell whose reply it was.
        if (pinged && heard.from(static_cast<std::uint8_t>(*pinged)).empty() && !heard.silent()) {
            // Damage where a reply was due: this ID, or a late reply of the one before.
            candidates.push_back(*pinged);
            if (previous) candidates.push_back(*previous);
        }
        for (const int id : candidates) {
            // Each ID is confirmed at most once in a pass, even if that check ended as Absent.
            if (!checked.insert(id).second) continue;
            confirm(step.family, static_cast<std::uint8_t>(id), result, found);
        }
    };

    if (broadcastIsSooner(step)) {
        const Heard heard = probe_.broadcastPing(ids.back());
        // Only an undamaged broadcast is accepted as complete, because a damaged one may hide an
        // ID. In that case its intact packets are not used either; the single pings find those
        // devices again.
        if (heard.damaged == 0 && heard.stray == 0) {
            consider(heard, std::nullopt, std::nullopt);
            if (advanced) advanced(1.0);
            return probe_.healthy();
        }
        // Replies collided somewhere: go ID by ID to find where.
    }
    std::optional<int> previous;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (cancel.load(std::memory_order_relaxed)) return false;
        const int id = ids[k];
        const Heard heard = probe_.ping(step.family, static_cast<std::uint8_t>(id));
        if (!heard.silent()) consider(heard, id, previous);
        // The port is looked at after every eighth ID only; the return at the end of the pass
        // covers the remaining ones.
        if ((k & 7U) == 7U && !probe_.healthy()) return false;
        if (advanced) advanced(static_cast<double>(k + 1) / static_cast<double>(ids.size()));
        previous = id;
    }
    // A reply that missed its window is taken in a later one; the last ones are waited for here, before the
    // rate changes, with room for a slower adapter than assumed or a device answering late.
    const Heard late = probe_.drain(step.family, 2 * (probe_.latency() + kMargin) + kMaxReturnDelay +
                                                     protocol::WireTime(kPingStatusBytes2, step.rate) + kPassDrain);
    // No ping belongs to these replies, so only intact packets name an ID to check; damage alone
    // leads to none.
    if (!late.silent()) consider(late, std::nullopt, std::nullopt);
    return probe_.healthy();
}

std::string Discovery::planText() const {
    std::set<std::uint32_t> rates;
    bool p1 = false;
    bool p2 = false;
    double seconds = 0;
    for (const PlanStep& s : plan_) {
        rates.insert(s.rate);
        (s.family == Family::P1 ? p1 : p2) = true;
        seconds += expectedSeconds(s);
    }
    const std::string protocols = p1 && p2 ? "protocols 1.0 and 2.0" : p1 ? "protocol 1.0" : "protocol 2.0";
    char time[32];
    // Below 0.05 the one-decimal format would print "about 0.0".
    if (seconds < 0.05) std::snprintf(time, sizeof time, "under 0.1");
    else std::snprintf(time, sizeof time, "about %.1f", seconds);
    const std::string allowance = probe_.latencyMeasured()
                                      ? "round trip " + RoundTripText(probe_.latency())
                                      : "adapter latency " + RoundTripText(probe_.latency());
    return std::to_string(plan_.size()) + (plan_.size() == 1 ? " step (" : " steps (") + std::to_string(rates.size()) +
           (rates.size() == 1 ? " rate, " : " rates, ") + protocols + "), " + time + " s; " + allowance +
           " in every reply window";
}

DiscoveryResult Discovery::run(const std::atomic<bool>& cancel,
                               const std::function<void(const DiscoveredDevice&)>& found,
                               const std::function<void(const DiscoveryProgress&)>& progress) {
    DiscoveryResult result;
    std::vector<double> weights;
    double total = 0;
    for (const PlanStep& s : plan_) {
        weights.push_back(expectedSeconds(s));
        total += weights.back();
    }
    double done = 0;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        DiscoveryProgress p;
        p.step = i;
        p.steps = plan_.size();
        p.rate = plan_[i].rate;
        p.family = plan_[i].family;
        const auto advanced = [&](double part) {
            if (!progress) return;
            // With weights 2 and 6, halfway through the second step gives (2 + 0.5 * 6) / 8 =
            // 0.625. A plan with no expected time at all reports 1.0 instead of dividing by zero.
            p.fraction = total > 0 ? std::min(1.0, (done + part * weights[i]) / total) : 1.0;
            progress(p);
        };
        // Announces the step's rate and family before its first probe goes out.
        advanced(0);
        if (!pass(plan_[i], cancel, result, found, advanced)) {
            if (cancel.load(std::memory_order_relaxed)) result.cancelled = true;
            else result.portLost = true;
            return result;
        }
        done += weights[i];
    }
    if (progress) {
        // The closing report has step equal to steps, one past the last index, so a receiver must
        // not use it to index the plan.
        DiscoveryProgress p;
        p.step = p.steps = plan_.size();
        p.fraction = 1.0;
        progress(p);
    }
    return result;
}

}  // namespace korven::discovery
