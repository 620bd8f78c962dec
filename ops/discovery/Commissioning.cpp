#include "Commissioning.h"

#include "catalogue/ModelTable.h"

#include <deque>
#include <thread>

namespace korven::discovery {

namespace {

using Clock = std::chrono::steady_clock;
using End = CommissioningResult::End;

Family FamilyOf(int generation) { return generation == 1 ? Family::P1 : Family::P2; }

// Whether anything answers at `id` (two looks with generous windows).
bool Answers(LineProbe& probe, Family family, std::uint8_t id) {
    // A damaged reply is not silent either, so noise counts as an answer and the ID is passed over
    // rather than given twice.
    for (int look = 0; look < 2; ++look)
        if (!probe.ping(family, id, true, false).silent()) return true;
    return false;
}

// Waits up to `span`, looking at the cancel flag every few milliseconds.
void Pause(std::chrono::milliseconds span, const std::atomic<bool>& cancel) {
    const auto until = Clock::now() + span;
    while (!cancel.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The new ID and rate code into the model's own registers: one write where they are neighbours, so that
// the device never holds one without the other. Apart (the Y series: ID 7, Baud Rate 12), the ID goes first
// at the rate the device still answers at, then the code to the new ID: a device takes a new rate at once,
// so a write after the code would go out at a rate it no longer hears.
void WriteIdentity(LineProbe& probe, Family family, std::uint8_t id, const DeviceIdentity& at, std::uint8_t newId,
                   std::uint8_t code) {
    if (at.rateAddress == at.idAddress + 1) {
        const std::uint8_t both[2] = {newId, code};
        probe.write(family, id, static_cast<std::uint16_t>(at.idAddress), both);
        return;
    }
    probe.write(family, id, static_cast<std::uint16_t>(at.idAddress), std::span(&newId, 1));
    probe.write(family, newId, static_cast<std::uint16_t>(at.rateAddress), std::span(&code, 1));
}

}  // namespace

CommissioningResult RunCommissioning(LineProbe& probe, const CommissioningOptions& options,
                                     const std::atomic<bool>& cancel, const CommissioningEvents& events) {
    CommissioningResult result;
    const Family family = FamilyOf(options.generation);
    const std::uint32_t newRate = options.newRate.value_or(options.rate);
    const auto from = static_cast<std::uint8_t>(options.from);
    std::deque<int> queue(options.ids.begin(), options.ids.end());
    auto lastDevice = Clock::now();
    bool announced = false;
    const auto finish = [&](End end, std::string message = {}) {
        result.end = end;
        result.message = std::move(message);
        probe.setRate(options.rate);
        return result;
    };

    while (true) {
        if (queue.empty()) return finish(End::ListUsedUp);
        if (cancel.load()) return finish(End::Cancelled);
        if (Clock::now() - lastDevice >= options.timeout) return finish(End::TimedOut);
        if (!probe.healthy()) return finish(End::PortLost, "the port was lost");
        if (probe.rate() != options.rate && !probe.setRate(options.rate))
            return finish(End::Failed, "cannot set the port to " + std::to_string(options.rate) + " bit/s");
        if (!announced && events.waiting) events.waiting();
        announced = true;

        if (probe.ping(family, from, true, false).silent()) {
            Pause(options.poll, cancel);
            continue;
        }
        const DeviceCheck check = CheckDevice(probe, family, from);
        if (check.kind == DeviceCheck::Kind::Absent) continue;
        if (check.kind == DeviceCheck::Kind::Conflict)
            return finish(End::DoublePlug, "two devices answer as ID " + std::to_string(options.from) +
                                               ": connect one at a time");
        if (!check.model) return finish(End::Failed, "the device at ID " + std::to_string(options.from) +
                                                          " does not tell its model number");
        const std::uint16_t model = *check.model;
        const std::string name(LookupModelName(model));
        if (check.device == nullptr)
            return finish(End::Failed, "the model " + std::to_string(model) + " at ID " + std::to_string(options.from) +
                                           " is not in the catalogue: where it keeps its ID is not known");
        const DeviceModel& entry = *check.device;
        const auto code = RateCode(entry, newRate);
        if (!code)
            return finish(End::Failed, "the " + name + " at ID " + std::to_string(options.from) + " cannot run at " +
                                           std::to_string(newRate) + " bit/s");

        // The next ID of the list that nothing answers to, at the present rate and at the new one.
        std::optional<int> target;
        while (!queue.empty() && !target) {
            const auto id = static_cast<std::uint8_t>(queue.front());
            bool taken = Answers(probe, family, id);
            if (!taken && newRate != options.rate) {
                taken = !probe.setRate(newRate) || Answers(probe, family, id);
                probe.setRate(options.rate);
            }
            if (!taken) {
                target = id;
                break;
            }
            if (events.notice) events.notice("ID " + std::to_string(id) + " is taken: skipped");
            queue.pop_front();
        }
        if (!target) return finish(End::ListUsedUp);

        // From here the device is seen through to its new ID and rate; a cancel waits for the next one.
        const auto torque = entry.torqueEnableAddress();
        bool torqueWasOn = false;
        if (torque) {
            const Heard state = probe.read(family, from, static_cast<std::uint16_t>(*torque), 1);
            const auto replies = state.from(from);
            torqueWasOn = replies.size() == 1 && replies.front()->data().size() == 1 && replies.front()->data()[0] != 0;
            if (torqueWasOn) {
                const std::uint8_t off = 0;
                probe.write(family, from, static_cast<std::uint16_t>(*torque), std::span(&off, 1));
            }
        }
        WriteIdentity(probe, family, from, entry.identity, static_cast<std::uint8_t>(*target), *code);

        if (newRate != options.rate) probe.setRate(newRate);
        const DeviceCheck moved = CheckDevice(probe, family, static_cast<std::uint8_t>(*target));
        if (moved.kind != DeviceCheck::Kind::Device || moved.model != check.model) {
            probe.setRate(options.rate);
            const DeviceCheck stayed = CheckDevice(probe, family, from);
            return finish(End::Failed, stayed.kind == DeviceCheck::Kind::Device
                                           ? "the " + name + " at ID " + std::to_string(options.from) +
                                                 " did not take ID " + std::to_string(*target) + "; it is unchanged"
                                           : "the " + name + " was lost while it was given ID " +
                                                 std::to_string(*target));
        }
        if (torqueWasOn) {
            const std::uint8_t on = 1;
            probe.write(family, static_cast<std::uint8_t>(*target), static_cast<std::uint16_t>(*torque),
                        std::span(&on, 1));
        }
        AssignedDevice device{*target, model, name, moved.rate};
        result.assigned.push_back(device);
        if (events.assigned) events.assigned(device);
        queue.pop_front();
        lastDevice = Clock::now();
        announced = false;
    }
}

}  // namespace korven::discovery
