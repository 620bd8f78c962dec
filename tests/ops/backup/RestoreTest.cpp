// Compare, restore plan and restore against korven-vbus: the devices are changed behind the tool's back
// through the bus itself or through the virtual bus's control socket (a device replaced by a factory-fresh
// one, a device that stops answering half-way).

#include "ops/backup/BackupRun.h"
#include "ops/backup/RestoreApply.h"
#include "ops/backup/SettingsDiff.h"
#include "tests/support/VirtualBusProcess.h"
#include "tests/ops/backup/OpenBusPort.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korven::ops::test {
namespace {

using Purpose = PlannedWrite::Purpose;
using State = WriteOutcome::State;

// A new fixture, and with it a new virtual bus, is made for each test, so changes to the devices
// do not carry over. A device is given as model, ID, value of the rate item and protocol: 12:1:1:1
// is an AX-12 at ID 1 with rate value 1, or 1000000 bit/s.
class Restore : public ::testing::Test {
protected:
    // Generation 1 at 1000000: AX-12 (1), AX-18 (2), MX-28 (3). Generation 2: XL-320 (1) at 1000000.
    Restore() : bus_(korven::testsupport::VirtualBusProcess::deviceArgs({"12:1:1:1", "18:2:1:1", "29:3:1:1", "350:1:3:2"})), port_(std::in_place, 1, bus_.ptyPath()) {}

    // A failed read is recorded and an empty session returned, because the fatal assertions cannot
    // be used in a function that returns a value. Later checks may then fail as a consequence of
    // the first.
    DeviceSession read(int id, std::uint32_t rate, DevicePort& port) {
        DeviceRead r = ReadDeviceAt(port, {id, rate}, false);
        EXPECT_TRUE(r.device.has_value()) << r.failure;
        return r.device ? std::move(*r.device) : DeviceSession(port.generation(), false);
    }
    SavedDevice save(int id, std::uint32_t rate, DevicePort& port) { return SaveDevice(read(id, rate, port), id, rate); }
    SavedDevice save(int id) { return save(id, 1000000, *port_); }

    // The fatal assertion leaves this helper only; the calling test runs on with the failure
    // recorded. The port also stays at the rate given here.
    static void poke(OpenBusPort& port, int id, std::uint32_t rate, int address, std::vector<std::uint8_t> bytes) {
        ASSERT_TRUE(port.poke(id, rate, address, std::move(bytes)));
    }
    static std::vector<int> addresses(const std::vector<PlannedWrite>& writes) {
        std::vector<int> out;
        for (const PlannedWrite& w : writes) out.push_back(w.address);
        return out;
    }
    static std::vector<State> states(const RestoreOutcome& o) {
        std::vector<State> out;
        for (const WriteOutcome& w : o.writes) out.push_back(w.state);
        return out;
    }

    // Declared before the port because the port opens this bus's pseudo-terminal. Members are
    // destroyed in reverse order, so the port is closed before the bus goes away.
    korven::testsupport::VirtualBusProcess bus_;
    std::optional<OpenBusPort> port_;  // the pseudo-terminal opens once: another generation closes it first
};

TEST_F(Restore, CompareListsTheSettingsThatDifferAndRamOnlyWhenAsked) {
    // Saved before the pokes, so the file holds 250 for the return delay while the device will
    // hold 10.
    const SavedDevice saved = save(1);
    poke(*port_, 1, 1000000, 5, {10});  // return delay
    poke(*port_, 1, 1000000, 25, {1});  // LED
    const DeviceSession now = read(1, 1000000, *port_);

    std::vector<std::string> differ;
    // The last argument decides whether RAM items take part. The LED was changed too, but it is a
    // RAM item and so must not show up in this first list.
    for (const RowComparison& c : CompareSettings(saved, now, false))
        if (!c.equal()) differ.push_back(c.caption + ": " + c.wantedText + " / " + c.deviceText);
    EXPECT_EQ(differ, std::vector<std::string>{"Return Delay Time: 250 (500us) / 10 (20us)"});

    std::vector<std::string> withRam;
    for (const RowComparison& c : CompareSettings(saved, now, true))
        if (!c.equal()) withRam.push_back(c.caption);
    EXPECT_EQ(withRam, (std::vector<std::string>{"Return Delay Time", "LED"}));
}

TEST_F(Restore, AReplacementAtFactoryIdAndRateGetsTheSavedSettingsIdAndRate) {
    // These two values make the saved device differ from a factory-fresh one, so the plan has
    // ordinary settings to write besides the ID and the rate.
    poke(*port_, 3, 1000000, 5, {20});
    poke(*port_, 3, 1000000, 17, {0x7F});
    const SavedDevice saved = save(3);
    bus_.control("remove 3 1");
    // Rate value 34 gives 2000000 / (34 + 1), about 57143 bit/s. The AX-12 also has ID 1 but
    // listens at 1000000, so the two do not clash.
    bus_.control("add 29:1:34:1");  // a factory-fresh MX-28: ID 1 at 57143

    DeviceSession target = read(1, 57143, *port_);
    const RestorePlan plan = PlanRestore(1, saved, target, 1, 57143);
    ASSERT_FALSE(plan.refused()) << *plan.refusal;
    // Settings in address order, then the ID, then the rate; nothing read-only.
    EXPECT_EQ(addresses(plan.writes), (std::vector<int>{5, 17, 3, 4}));
    EXPECT_EQ(plan.writes[2].purpose, Purpose::Identity);
    EXPECT_EQ(plan.writes[3].purpose, Purpose::Rate);
    EXPECT_EQ(plan.writes[3].toText, "1 (1000000bps)");
    EXPECT_EQ(plan.finalId, 3);
    EXPECT_EQ(plan.finalRate, 1000000U);
    // The table has one row per address, so a write's address serves directly as the index.
    for (const PlannedWrite& w : plan.writes) EXPECT_NE(target.table().rows[static_cast<std::size_t>(w.address)].ItemsDest, dsROM);

    std::vector<std::size_t> progress;
    // The callback is told the index and the total before a write, and its return value says
    // whether to go on.
    const RestoreOutcome out = ApplyRestore(*port_, target, plan, [&](std::size_t i, std::size_t n, const PlannedWrite&) {
        EXPECT_EQ(n, 4U);
        progress.push_back(i);
        return true;
    });
    EXPECT_TRUE(out.ok()) << out.failure;
    EXPECT_EQ(progress, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(out.finalId, 3);
    EXPECT_EQ(out.finalRate, 1000000U);
    EXPECT_EQ(port_->rate(), 1000000U) << "the port follows the rate";

    // Read afresh at the new ID and rate, so the comparison rests on what the device holds and not
    // on the session the restore worked with.
    const DeviceSession after = read(3, 1000000, *port_);
    for (const RowComparison& c : CompareSettings(saved, after, false)) EXPECT_TRUE(c.equal()) << c.caption;
}

TEST_F(Restore, AnotherModelIsRefusedBeforeAnythingIsWritten) {
    const SavedDevice ax12 = save(1);
    // The AX-12's file holds 250 here. Finding 10 at the end therefore proves that no setting was
    // written.
    poke(*port_, 2, 1000000, 5, {10});
    DeviceSession ax18 = read(2, 1000000, *port_);
    const RestorePlan plan = PlanRestore(1, ax12, ax18, 2, 1000000);
    ASSERT_TRUE(plan.refused());
    EXPECT_NE(plan.refusal->find("AX-18"), std::string::npos) << *plan.refusal;
    EXPECT_TRUE(plan.writes.empty());
    // Applying must respect the refusal by itself, even when the caller did not look at it.
    const RestoreOutcome out = ApplyRestore(*port_, ax18, plan);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(read(2, 1000000, *port_).itemText(5), "10 (20us)");
}

TEST_F(Restore, ADeviceIsNeverMovedOntoAnIdThatAnotherDeviceAnswersAt) {
    // The AX-12's settings saved while it was at ID 5; the AX-12 back at ID 1; then another AX-12 at ID 5.
    poke(*port_, 1, 1000000, 3, {5});
    const SavedDevice saved = save(5);
    poke(*port_, 5, 1000000, 3, {1});
    // Gives the plan an ordinary setting as well. Settings come before the ID, so the later check
    // shows that the whole restore is held back and not just the ID write.
    poke(*port_, 1, 1000000, 5, {10});
    bus_.control("add 12:5:1:1");
    DeviceSession device = read(1, 1000000, *port_);
    const RestorePlan plan = PlanRestore(1, saved, device, 1, 1000000);
    ASSERT_EQ(plan.finalId, 5);

    const auto taken = TargetTaken(*port_, plan);
    ASSERT_TRUE(taken.has_value());
    EXPECT_NE(taken->find("ID 5 at 1000000 bit/s is already taken by device 5 (AX-12)"), std::string::npos) << *taken;
    // The restore looks for a device at the destination itself and fails with the same text, so a
    // caller that skips the separate question is still stopped.
    const RestoreOutcome out = ApplyRestore(*port_, device, plan);
    EXPECT_EQ(out.failure, *taken);
    EXPECT_EQ(out.count(State::NotWritten), static_cast<int>(plan.writes.size()));
    EXPECT_EQ(read(1, 1000000, *port_).itemText(5), "10 (20us)") << "nothing was written to the device";
    EXPECT_EQ(read(5, 1000000, *port_).itemText(5), "250 (500us)") << "nor to the other one";

    bus_.control("remove 5 1");
    EXPECT_FALSE(TargetTaken(*port_, plan).has_value());
    // The refused attempt changed nothing, so the same session and plan still fit the device.
    EXPECT_TRUE(ApplyRestore(*port_, device, plan).ok());
}

TEST_F(Restore, AStopAfterTheTorqueWentOffPutsItBackAndTellsWhatWasNotWritten) {
    // Closes the generation 1 port first, since the pseudo-terminal can be opened only once.
    port_.reset();
    OpenBusPort port2(2, bus_.ptyPath());
    const SavedDevice saved = save(1, 1000000, port2);
    poke(port2, 1, 1000000, 5, {10});
    poke(port2, 1, 1000000, 24, {1});  // torque on
    DeviceSession device = read(1, 1000000, port2);
    const RestorePlan plan = PlanRestore(2, saved, device, 1, 1000000);
    // Torque off, the return delay, torque back.
    ASSERT_EQ(plan.writes.size(), 3U);

    const RestoreOutcome out =
        ApplyRestore(port2, device, plan, [](std::size_t i, std::size_t, const PlannedWrite&) { return i == 0; });
    // The callback lets index 0 through and stops before index 1. It would answer false for index
    // 2 as well, yet the torque is put back, so a stopped restore does not leave the servo limp.
    EXPECT_EQ(states(out), (std::vector<State>{State::Written, State::NotWritten, State::Written}));
    EXPECT_NE(out.failure.find("Stopped before Return Delay Time"), std::string::npos) << out.failure;
    const DeviceSession after = read(1, 1000000, port2);
    EXPECT_EQ(after.itemText(24), "1 (on)");
    EXPECT_EQ(after.itemText(5), "10 (20us)");
}

TEST_F(Restore, ALostReplyHalfWayTellsWhatWasWrittenWhatIsInDoubtAndWhatWasNot) {
    const SavedDevice saved = save(2);
    poke(*port_, 2, 1000000, 5, {10});
    poke(*port_, 2, 1000000, 17, {0x01});
    poke(*port_, 2, 1000000, 18, {0x01});
    DeviceSession device = read(2, 1000000, *port_);
    const RestorePlan plan = PlanRestore(1, saved, device, 2, 1000000);
    ASSERT_EQ(addresses(plan.writes), (std::vector<int>{5, 17, 18}));

    // The fault begins just before the second write, to address 17, so the first one is confirmed
    // normally. With the reply lost, nobody can tell whether the device took the value, hence
    // Unknown; the third write is then not tried.
    const RestoreOutcome out = ApplyRestore(*port_, device, plan, [&](std::size_t i, std::size_t, const PlannedWrite&) {
        if (i == 1) bus_.control("fault 2 1 drop");
        return true;
    });
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(states(out), (std::vector<State>{State::Written, State::Unknown, State::NotWritten}));
    EXPECT_NE(out.failure.find("Alarm LED"), std::string::npos) << out.failure;

    bus_.control("fault 2 1 none");
    // Address 5 has the saved value and 18 still the poked one. Address 17 is left unchecked
    // because its write is the one in doubt.
    const DeviceSession after = read(2, 1000000, *port_);
    EXPECT_EQ(after.itemText(5), "250 (500us)");
    EXPECT_EQ(after.itemText(18), "0x01");
}

TEST_F(Restore, AProtocol2DeviceHasItsTorqueSwitchedOffForTheSettingsAndPutBackAsFound) {
    port_.reset();
    {
        // Lives in a block of its own, so that it closes before the generation 1 port is opened
        // again below.
        OpenBusPort port2(2, bus_.ptyPath());
        const SavedDevice saved = save(1, 1000000, port2);
        poke(port2, 1, 1000000, 5, {10});
        // Set after the save, so the file has nothing to do with it: the torque goes back to what
        // the restore found on the device.
        poke(port2, 1, 1000000, 24, {1});  // torque on
        DeviceSession device = read(1, 1000000, port2);
        const RestorePlan plan = PlanRestore(2, saved, device, 1, 1000000);
        ASSERT_EQ(plan.writes.size(), 3U);
        EXPECT_EQ(plan.writes.front().purpose, Purpose::TorqueOff);
        EXPECT_EQ(plan.writes[1].address, 5);
        EXPECT_EQ(plan.writes.back().purpose, Purpose::TorqueBack);
        EXPECT_EQ(plan.writes.back().toText, "1 (on)");

        const RestoreOutcome out = ApplyRestore(port2, device, plan);
        EXPECT_TRUE(out.ok()) << out.failure;
        const DeviceSession after = read(1, 1000000, port2);
        EXPECT_EQ(after.itemText(24), "1 (on)");
        EXPECT_EQ(after.itemText(5), "250 (500us)");
    }

    // A protocol-1 servo takes its settings with the torque on: nothing is switched.
    port_.emplace(1, bus_.ptyPath());
    poke(*port_, 1, 1000000, 24, {1});
    const SavedDevice ax12 = save(1);
    poke(*port_, 1, 1000000, 5, {10});
    const RestorePlan p1 = PlanRestore(1, ax12, read(1, 1000000, *port_), 1, 1000000);
    // The torque is on and still the setting is the only write, without the pair around it that
    // the protocol 2 plan has.
    EXPECT_EQ(addresses(p1.writes), std::vector<int>{5});
}

}  // namespace
}  // namespace korven::ops::test
