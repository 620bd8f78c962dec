/*
 * Pairs the devices of a robot file with those discovery found on a bus, and turns the outcome
 * into states, sentences and a list of actions. MatchBus comes first and judges by ID, rate,
 * protocol and model, so its Ok says nothing about settings yet. CompareEntry then settles an Ok
 * entry against a snapshot of the device. EntryDetail and PlanRobotApply read the finished entries
 * and refer to file devices and other entries by index, so neither list may be reordered between
 * the calls.
 */
#include "ops/robot/RobotCheck.h"

#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/selection/Selection.h"
#include "grid/rules/ValueText.h"
#include "ops/discovery/DeviceCheck.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace korven::ops {
namespace {

using discovery::DiscoveredDevice;

// Protocols 2 and 3 count as one family, so a device found under 2 while the file says 3 still
// matches in place; MatchBus then compares the exact protocol and reports OtherModel.
int FamilyOf(int generation) { return generation == 1 ? 1 : 2; }

// The tolerance is a share of `b`, so the rate to be met goes second. Doubles keep the difference
// of two unsigned rates from wrapping below zero.
bool NearRate(std::uint32_t a, std::uint32_t b) {
    return std::abs(static_cast<double>(a) - static_cast<double>(b)) <= discovery::kBandTolerance * static_cast<double>(b);
}

std::string RateText(std::uint32_t rate) { return std::to_string(rate) + " bit/s"; }

std::string FoundName(const DiscoveredDevice& d) {
    return d.model ? d.name + " (model " + std::to_string(*d.model) + ")" : d.name;
}

}  // namespace

std::vector<RobotEntry> MatchBus(const RobotFile& file, const std::vector<DiscoveredDevice>& found) {
    std::vector<RobotEntry> out;
    std::set<std::size_t> used;
    for (std::size_t i = 0; i < file.devices.size(); ++i) {
        const RobotDevice& d = file.devices[i];
        RobotEntry e;
        e.expected = i;
        std::optional<std::size_t> exact, conflict, otherRate, otherProtocol;
        for (std::size_t j = 0; j < found.size(); ++j) {
            const DiscoveredDevice& f = found[j];
            // A found device is claimed by one entry at most.
            if (f.id != d.id || used.contains(j)) continue;
            const bool family = FamilyOf(f.protocol) == FamilyOf(d.generation);
            if (family && NearRate(f.rate, d.rate)) (f.conflict ? conflict : exact) = j;
            else if (family && !f.conflict && f.model == d.model && !otherRate) otherRate = j;
            else if (!family && !f.conflict && f.model == d.model && !otherProtocol) otherProtocol = j;
        }
        // A conflict outranks an exact match, because a write to that ID would reach more than one
        // device. With none of the four the entry keeps its default state, Missing, and no found
        // device.
        std::optional<std::size_t> taken;
        if (conflict) {
            e.state = RobotState::Conflict;
            taken = conflict;
        } else if (exact) {
            const DiscoveredDevice& f = found[*exact];
            e.state = f.model == d.model && f.protocol == d.generation ? RobotState::Ok : RobotState::OtherModel;
            taken = exact;
        } else if (otherRate) {
            e.state = RobotState::OtherRate;
            taken = otherRate;
        } else if (otherProtocol) {
            e.state = RobotState::OtherProtocol;
            taken = otherProtocol;
        }
        if (taken) {
            e.found = found[*taken];
            used.insert(*taken);
        }
        out.push_back(std::move(e));
    }
    // Whatever no file device claimed is reported too. PlanRobotApply looks among these for a
    // device to commission, so without them each Missing entry would be refused.
    for (std::size_t j = 0; j < found.size(); ++j) {
        if (used.contains(j)) continue;
        RobotEntry e;
        e.state = RobotState::NotInFile;
        e.found = found[j];
        out.push_back(std::move(e));
    }
    return out;
}

SavedDevice SavedOf(const RobotDevice& device, bool withRate) {
    SavedDevice s;
    s.id = device.id;
    s.model = device.model;
    s.modelName = device.modelName;
    s.rate = device.rate;
    for (const RobotSetting& r : device.settings) s.rows.push_back({r.address, r.caption, r.storage, r.text});
    if (withRate) {
        const DeviceModel& m = DeviceOf(device.generation, device.model);
        // A rate the model has no code for adds no row. The text of the row is made from the code
        // byte, and the sort is needed because the row was appended last.
        if (const auto code = discovery::RateCode(m, device.rate)) {
            const WorkingTable table = SelectControlTable(device.generation, device.model, false);
            const TMemMapInfo& row = table.rows[static_cast<std::size_t>(m.identity.rateAddress)];
            const std::vector<std::uint8_t> bytes{*code};
            s.rows.push_back({m.identity.rateAddress, std::string(row.Caption), row.ItemsDest, ValueText(row, bytes)});
            std::sort(s.rows.begin(), s.rows.end(), [](const SavedRow& a, const SavedRow& b) { return a.address < b.address; });
        }
    }
    return s;
}

// The model is checked before any setting, since a row address has its meaning only within one
// model's table. On a mismatch `differing` stays empty, even if an earlier call had filled it.
void CompareEntry(RobotEntry& entry, const RobotDevice& device, const DeviceSession& snapshot) {
    entry.differing.clear();
    if (const auto why = ModelMismatch(SavedOf(device, false), snapshot)) {
        entry.state = RobotState::OtherModel;
        return;
    }
    for (RowComparison& c : CompareSettings(SavedOf(device, false), snapshot, false))
        if (!c.equal()) entry.differing.push_back(std::move(c));
    entry.state = entry.differing.empty() ? RobotState::Ok : RobotState::Differs;
}

std::string_view RobotStateName(RobotState state) {
    switch (state) {
        case RobotState::Ok: return "ok";
        case RobotState::Differs: return "differs";
        case RobotState::Missing: return "missing";
        case RobotState::OtherModel: return "other-model";
        case RobotState::OtherRate: return "other-rate";
        case RobotState::OtherProtocol: return "other-protocol";
        case RobotState::Conflict: return "conflict";
        case RobotState::Unread: return "unread";
        case RobotState::NotInFile: return "not-in-file";
    }
    return "missing";
}

// `d` is read unchecked in the states that belong to a file device, and `f` in OtherRate,
// OtherProtocol, Conflict and NotInFile, so an entry in these states must have those fields
// filled, as MatchBus does. OtherModel copes with an empty `found`.
std::string EntryDetail(const RobotFile& file, const RobotEntry& entry) {
    const RobotDevice* d = entry.expected ? &file.devices[*entry.expected] : nullptr;
    const DiscoveredDevice* f = entry.found ? &*entry.found : nullptr;
    switch (entry.state) {
        case RobotState::Ok: return "present at " + RateText(d->rate) + ", settings as the file has them";
        case RobotState::Differs: {
            std::string text;
            for (const RowComparison& c : entry.differing)
                text += (text.empty() ? "" : "; ") + c.caption + " is " + c.deviceText + ", the file has " + c.wantedText;
            return text;
        }
        case RobotState::Missing: return "no device answers at ID " + std::to_string(d->id);
        case RobotState::OtherModel:
            return (f ? "a " + FoundName(*f) : std::string("another model")) + " answers at ID " + std::to_string(d->id) +
                   ", the file has a " + d->modelName;
        case RobotState::OtherRate: return "answers at " + RateText(f->rate) + ", the file has " + RateText(d->rate);
        case RobotState::OtherProtocol:
            return "answers under protocol " + std::to_string(f->protocol) + " at " + RateText(f->rate) +
                   ", the file has protocol " + std::to_string(d->generation);
        case RobotState::Conflict:
            return "two or more devices answer at ID " + std::to_string(d->id) + " at " + RateText(f->rate);
        case RobotState::Unread: return entry.failure;
        case RobotState::NotInFile:
            return (f->conflict ? "two or more devices" : "a " + FoundName(*f)) + " at ID " + std::to_string(f->id) +
                   ", protocol " + std::to_string(f->protocol) + ", " + RateText(f->rate) + ": not in the file";
    }
    return {};
}

// Entries are handled in order, so earlier file devices get first pick of the factory-fresh ones.
// A Stop is one action among the others and the list is still completed, so the caller has to look
// for it before carrying out anything.
std::vector<RobotAction> PlanRobotApply(const RobotFile& file, const std::vector<RobotEntry>& entries) {
    std::vector<RobotAction> out;
    std::set<std::size_t> sources;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RobotEntry& e = entries[i];
        if (!e.expected) continue;
        const RobotDevice& d = file.devices[*e.expected];
        RobotAction a;
        a.entry = i;
        a.id = d.id;
        // The device is addressed where it was found. With 57600 found and 1000000 in the file, an
        // OtherRate action carries 57600, and `moveRate` asks for the change.
        a.rate = e.found ? e.found->rate : d.rate;
        switch (e.state) {
            case RobotState::Ok: continue;
            case RobotState::Differs: a.kind = RobotAction::Kind::Write; break;
            case RobotState::OtherRate:
                a.kind = RobotAction::Kind::Write;
                a.moveRate = true;
                break;
            case RobotState::OtherModel:
                a.kind = RobotAction::Kind::Refuse;
                a.reason = "another model answers at its ID; a device of another model is never written";
                break;
            case RobotState::OtherProtocol:
                a.kind = RobotAction::Kind::Refuse;
                a.reason = "it answers under another protocol; apply does not change a device's protocol";
                break;
            case RobotState::Conflict:
                a.kind = RobotAction::Kind::Stop;
                a.reason = "two or more devices answer at ID " + std::to_string(d.id) +
                           ": every write to that ID would change them all; separate them first";
                break;
            case RobotState::Unread:
                a.kind = RobotAction::Kind::Refuse;
                a.reason = "its settings could not be read: " + e.failure;
                break;
            case RobotState::Missing: {
                const DeviceModel& m = DeviceOf(d.generation, d.model);
                const int factoryId = m.factory.id.value_or(1);
                const auto factoryRate = static_cast<std::uint32_t>(m.factory.baud);
                // Takes the first unclaimed leftover of the same model and protocol at the factory
                // ID and rate. With devices 4 and 5 of one model missing and one fresh device
                // found, 4 gets it and 5 is refused, because `sources` already holds its index.
                for (std::size_t j = 0; j < entries.size(); ++j) {
                    const RobotEntry& s = entries[j];
                    if (s.state != RobotState::NotInFile || sources.contains(j) || s.found->conflict) continue;
                    if (s.found->model != d.model || s.found->protocol != d.generation || s.found->id != factoryId ||
                        !NearRate(s.found->rate, factoryRate))
                        continue;
                    a.kind = RobotAction::Kind::Commission;
                    a.source = j;
                    // From here the action points to where the fresh device answers; the ID and
                    // rate wanted stay in the file's device.
                    a.id = s.found->id;
                    a.rate = s.found->rate;
                    sources.insert(j);
                    break;
                }
                if (!a.source) {
                    a.kind = RobotAction::Kind::Refuse;
                    a.reason = "missing, and no factory-fresh " + d.modelName + " answers at ID " + std::to_string(factoryId) +
                               " at " + RateText(factoryRate) + " to take its place";
                }
                break;
            }
            case RobotState::NotInFile: continue;
        }
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace korven::ops
