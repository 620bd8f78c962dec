/*
 * Turns a generation and model number into a working copy of a control table and keeps that copy
 * in step with the device. SelectControlTable copies the source rows and adapts the copy to the
 * model. After a read, FollowDevice takes the image and the address range just read, reports ID,
 * rate and control mode, and adjusts rows that depend on the device's values. Changes go to the
 * working copy, so each new selection starts from the source rows.
 */
#include "Selection.h"

#include "catalogue/servo/ServoRows.h"

#include <algorithm>
#include <array>

namespace korven {
namespace {

int normaliseGeneration(int g) { return g == 2 || g == 3 ? g : 1; }

}  // namespace

TableSelection SelectionFor(int generation, std::uint16_t m) {
    const DeviceModel& d = DeviceOf(generation, m);
    return {&d.table(), d.monitor, d.show};
}

const TControlTable& SourceTableFor(int generation, std::uint16_t model) { return DeviceOf(generation, model).table(); }

TFactoryDefault FactoryDefaultsFor(int generation, std::uint16_t m, TFactoryDefault fd) {
    return DeviceOf(generation, m).factoryDefaults(fd);
}

// Updates fd even for an unknown number, with the fall-back's defaults. Generations 1 and 2 then
// return 0.
std::uint16_t WhoAreYou(int generation, const TDXAXRXMemoryMap& image, TFactoryDefault& fd) {
    const std::uint16_t m = image.ModelNumber();
    const DeviceModel& d = DeviceOf(generation, m);
    fd = d.factoryDefaults(fd);
    // Generation 3 names every number; the others only those they know.
    return d.known || d.generation == 3 ? m : 0;
}

WorkingTable SelectControlTable(int generation, std::uint16_t model, bool over3m) {
    WorkingTable w;
    w.deviceType = model;
    w.generation = normaliseGeneration(generation);
    w.selection = SelectionFor(w.generation, model);
    w.rows = w.selection.table->Rows;
    auto& rows = w.rows;

    const DeviceModel& d = DeviceOf(w.generation, model);
    // A half range of 2048 gives limits of -2048 and 2048 and a gain of 180 / 2048 = 0.0879, so
    // either end converts to 180 in size.
    if (d.proHalfRange && w.selection.table == &MemMapPRO()) {
        const std::int32_t a = *d.proHalfRange;
        for (std::size_t addr : {36U, 40U, 596U, 611U}) {
            if (addr >= rows.size()) continue;
            rows[addr].MinValue = -a;
            rows[addr].MaxValue = a;
            rows[addr].EUConvGain = 180.0 / a;
        }
    }
    // Replaces the whole allowed set: a top of 252 admits codes 0 to 252.
    if (over3m && d.wideBaudTop != 0) {
        const auto rate = static_cast<std::size_t>(d.identity.rateAddress);
        if (rate < rows.size()) rows[rate].SetConcrete = TSetConcrete{{0, d.wideBaudTop}};
    }

    MapGridRows(w);
    return w;
}

// The equal pairs are tested before the comparison. Limits 0 and 1023 give mdJoint; 1023 and 1023,
// or a first limit above the second, give mdnone.
TDXCtrlMode CtrlModeFromAngleLimits(const TDXAXRXMemoryMap& image) {
    const unsigned cw = image.word(6);
    const unsigned ccw = image.word(8);
    if (cw == 0 && ccw == 0) return mdWheel;
    if (cw == 4095 && ccw == 4095) return mdMultiTurn;
    if (cw < ccw) return mdJoint;
    return mdnone;
}

// Other modes leave the rows as they were. Values are edited as signed because the multi-turn
// range goes below zero.
void AdjustMXPositionRows(std::vector<TMemMapInfo>& rows, TDXCtrlMode mode, const TFactoryDefault& fd) {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    if (mode == mdJoint || mode == mdWheel) {
        lo = fd.MinPositionLimit;
        hi = fd.MaxPositionLimit;
    } else if (mode == mdMultiTurn) {
        lo = -28672;
        hi = 28672;
    } else {
        return;
    }
    for (const int a : kMXPositionAddresses) {
        const auto addr = static_cast<std::size_t>(a);
        if (addr >= rows.size()) continue;
        rows[addr].EditType = edSint;
        rows[addr].MinValue = lo;
        rows[addr].MaxValue = hi;
    }
}

// Nothing means either that the port does not follow this model or that the code has no rate.
std::optional<std::uint32_t> FollowRate(int generation, std::uint16_t model, std::uint8_t code) {
    const DeviceModel& d = DeviceOf(generation, model);
    return d.followsRate ? d.rateOfCode(code) : std::nullopt;
}

DeviceFollowUp FollowDevice(int generation, WorkingTable& table, const TDXAXRXMemoryMap& image, int start,
                            int count, TFactoryDefault& fd) {
    DeviceFollowUp out;
    // Both ends are inclusive: start 0 with count 5 covers 0 to 4, and a count of 0 covers
    // nothing.
    auto covers = [&](int a) { return start <= a && a <= start + count - 1; };
    const int g = normaliseGeneration(generation);
    // Generation 1 follows the model its bytes identify, the later ones the model whose table is loaded.
    const std::uint16_t m = g == 1 ? WhoAreYou(1, image, fd) : table.deviceType;
    // An unknown generation 1 number arrives as 0 and gets the fall-back, which reports no rate
    // and mdnone.
    const DeviceModel& d = DeviceOf(g, m);
    const auto idAddress = static_cast<std::size_t>(d.identity.idAddress);
    const auto rateAddress = static_cast<std::size_t>(d.identity.rateAddress);
    // Reported just when this read covered the byte, so an older value in the image is not taken
    // for news.
    if (covers(d.identity.idAddress)) out.targetId = image[idAddress];
    if (covers(d.identity.rateAddress)) out.rate = FollowRate(g, m, image[rateAddress]);
    // A servo model's bound items follow the device's current values, once the image holds that device.
    if (d.servo != nullptr && image.ModelNumber() == d.number && table.selection.table == &d.table())
        out.unitChangedAddresses = AdjustServoRows(
            table.rows, *d.servo,
            std::span<const std::uint8_t>(image.bytes.data(), static_cast<std::size_t>(d.servo->tableSize())));
    // Runs whichever addresses were read. NotDerived leaves ctrlMode untouched, which is not the
    // same as setting mdnone.
    switch (d.modeRule) {
        case ModeRule::NotDerived: break;
        case ModeRule::None: out.ctrlMode = mdnone; break;
        case ModeRule::Joint: out.ctrlMode = mdJoint; break;
        case ModeRule::AngleLimits: out.ctrlMode = CtrlModeFromAngleLimits(image); break;
        case ModeRule::AngleLimitsMX:
            out.ctrlMode = CtrlModeFromAngleLimits(image);
            // Uses the limits WhoAreYou has just put into fd, so that call must come first. With
            // mdnone the rows keep their last limits and rowsAdjusted is not set.
            if (*out.ctrlMode != mdnone) {
                AdjustMXPositionRows(table.rows, *out.ctrlMode, fd);
                out.rowsAdjusted = true;
            }
            break;
    }
    return out;
}

}  // namespace korven
