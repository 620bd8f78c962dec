// The Protocol 2.0 servo models against korven-vbus processes over their real pseudo-terminals, one model
// per layout of the servo facts: factory values, motion in the operating modes, item ranges, EEPROM locked
// while torque is on, hardware errors raised through the control socket and cleared by a reboot, the
// factory-reset options and the indirect address mapping. Every address and value comes from the facts.

#include "BusClient.h"
#include "tests/support/VirtualBusProcess.h"

#include "buslib/protocol/Protocol2.h"
#include "catalogue/servo/ServoFacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korven::vbus::test {
namespace {

namespace p2 = protocol::p2;
namespace instr = protocol::instr;
using testsupport::VirtualBusProcess;

constexpr std::uint8_t kId = 1;
constexpr int kCode1M = 3;  // every layout's rate list: code 3 = 1 Mbit/s

// The first model of each layout.
std::vector<const ServoModel*> OnePerLayout() {
    std::vector<const ServoModel*> out;
    std::set<std::string> seen;
    // Stores pointers into the list ServoModels() returns, so that list has to outlive the tests,
    // which reach their model through GetParam(). The insert succeeds only for a layout not seen
    // before, which keeps the first model of each.
    for (const ServoModel& m : ServoModels())
        if (seen.insert(m.layout).second) out.push_back(&m);
    return out;
}

// The form is name:ID:rate code:protocol version, as --device and the control command "add" take
// it. A generation 2 model at the default ID ends in ":1:3:2".
std::string DeviceSpec(const ServoModel& m, int id = kId) {
    return m.name + ":" + std::to_string(id) + ":" + std::to_string(kCode1M) + ":" +
           std::to_string(m.generation);
}

// Encodes a value as the item's bytes, lowest first: 0x1234 in two bytes becomes 34 12. The cast
// to unsigned keeps the two's complement pattern of negative values, so -2 in four bytes becomes
// FE FF FF FF.
std::vector<std::uint8_t> Bytes(const ServoItem& item, std::int64_t value) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < item.size; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    return out;
}

// Runs a separate korven-vbus with one device of the model under test for each test, so changed
// EEPROM items, IDs and rates never carry over. The helpers turn items of the servo facts into
// protocol 2 packets and return error bytes, with -1 standing for no reply.
class ServoModelTest : public ::testing::TestWithParam<const ServoModel*> {
protected:
    void SetUp() override {
        if (!VirtualBusProcess::available()) GTEST_SKIP() << "korven-vbus not built";
        bus_ = std::make_unique<VirtualBusProcess>(VirtualBusProcess::deviceArgs({DeviceSpec(model())}));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // `client_` being set.
        ASSERT_TRUE(bus_->started());
        client_ = std::make_unique<BusClient>(bus_->ptyPath());
    }

    const ServoModel& model() const { return *GetParam(); }
    // Throws when the model lacks the item, which fails the test with the caption in the message.
    // Items that only some layouts have are looked up with model().find() and checked for null
    // instead.
    const ServoItem& item(std::string_view caption) const {
        const ServoItem* i = model().find(caption);
        if (i == nullptr) throw std::runtime_error("no item " + std::string(caption));
        return *i;
    }

    // The status packet of a write (its error byte), or -1 without a reply.
    int write(const ServoItem& i, std::int64_t value, std::uint8_t id = kId) {
        return writeBytes(i.address, Bytes(i, value), id);
    }
    // Takes an address rather than an item, for writes through the indirect data slots, where the
    // bytes belong to an item at another address.
    int writeBytes(int address, const std::vector<std::uint8_t>& data, std::uint8_t id = kId) {
        auto params = Le16(address);
        params.insert(params.end(), data.begin(), data.end());
        const auto reply = client_->call2(id, instr::kWrite, params);
        return reply ? reply->error() : -1;
    }
    // An item's value and the error byte of the reply that carried it.
    struct Reading {
        std::int64_t value = 0;
        int error = -1;
    };
    Reading readWithError(const ServoItem& i, std::uint8_t id = kId) {
        auto params = Le16(i.address);
        const auto length = Le16(i.size);
        params.insert(params.end(), length.begin(), length.end());
        const auto reply = client_->call2(id, instr::kRead, params);
        // A reply of the wrong length counts as no reply: the caller gets the default Reading with
        // error -1.
        if (!reply || reply->data().size() != static_cast<std::size_t>(i.size)) return {};
        const auto data = reply->data();
        // ServoItemValue looks an item up at its own address in a table image. The reply holds
        // only the item's bytes, so they are placed at that address in a zeroed image just long
        // enough: four bytes at address 100 need an image of 104.
        std::vector<std::uint8_t> image(static_cast<std::size_t>(i.end()), 0);
        std::copy(data.begin(), data.end(), image.begin() + i.address);
        return {ServoItemValue(i, image.data(), image.size()).value_or(0), reply->error()};
    }
    // Expects an error byte of 0, so it suits a healthy device only. While a hardware error
    // stands, every reply carries the alert bit and readWithError() has to be used.
    std::int64_t read(const ServoItem& i, std::uint8_t id = kId) {
        const Reading r = readWithError(i, id);
        EXPECT_EQ(r.error, 0) << i.caption;
        return r.value;
    }
    // Polls `i` until `done(value)` holds; the last value read.
    template <class F>
    std::int64_t readUntil(const ServoItem& i, F done, std::chrono::milliseconds within = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        std::int64_t v = read(i);
        while (!done(v) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            v = read(i);
        }
        return v;
    }
    int call(std::uint8_t instruction, std::vector<std::uint8_t> params = {}, std::uint8_t id = kId) {
        const auto reply = client_->call2(id, instruction, std::move(params));
        return reply ? reply->error() : -1;
    }
    // Derives the pulses of one turn from the position limit. If the limit may be negative, the
    // span runs both ways, so a maximum of 1000 gives 2000. If it starts at zero, the maximum is
    // the last pulse, so 4095 gives 4096.
    std::int64_t pulsesPerTurn() const {
        const ServoItem& limit = item("Max Position Limit");
        if (limit.min && *limit.min < 0)  // -max..max; limits that take any 32-bit value: the factory span
            return 2 * (*limit.max == std::numeric_limits<std::int32_t>::max() ? *limit.initial : *limit.max);
        return *limit.max + 1;
    }

    std::unique_ptr<VirtualBusProcess> bus_;
    // Declared after `bus_` so that it is destroyed first, while the process behind its terminal
    // still exists.
    std::unique_ptr<BusClient> client_;
};

TEST_P(ServoModelTest, FactoryValuesReadBack) {
    const auto ping = client_->call2(kId, instr::kPing);
    ASSERT_TRUE(ping);
    ASSERT_EQ(ping->data().size(), 3U);
    // The first two data bytes of a ping reply carry the model number.
    EXPECT_EQ(Word(ping->data(), 0), model().number);

    // One read takes all values at the same moment, which makes the comparisons between goal and
    // present items below meaningful.
    const auto table = client_->read2(kId, 0, model().tableSize());
    ASSERT_TRUE(table) << "one read covers the whole table";
    for (const ServoItem& i : model().items) {
        if (!i.initial) continue;
        // DeviceSpec() starts the device at rate code 3, so Baud Rate is the one item that may
        // differ from its factory value.
        const std::int64_t expected = i.caption == "Baud Rate" ? kCode1M : *i.initial;
        EXPECT_EQ(ServoItemValue(i, table->data(), table->size()), expected) << model().name << " " << i.caption;
    }
    // Goals rest where the servo stands, within its limits.
    EXPECT_EQ(ServoItemValue(item("Goal Position"), table->data(), table->size()),
              ServoItemValue(item("Present Position"), table->data(), table->size()));
    if (!item("Goal PWM").initial) {
        EXPECT_EQ(ServoItemValue(item("Goal PWM"), table->data(), table->size()),
                  ServoItemValue(item("PWM Limit"), table->data(), table->size()))
            << "a goal without a factory value starts at its limit";
    }
    // An item that cannot be decoded becomes 0 and fails here too.
    EXPECT_GT(ServoItemValue(item("Present Input Voltage"), table->data(), table->size()).value_or(0), 0);
}

TEST_P(ServoModelTest, PositionModeFollowsTheProfileAndVelocityModeTheGoalVelocity) {
    const ServoItem& torque = item("Torque Enable");
    const ServoItem& present = item("Present Position");
    const ServoItem* moving = model().find("Moving");  // the Y series has Moving Status only
    const std::int64_t start = read(present);
    // An eighth of a turn, for example 512 of 4096 pulses: far enough to be caught halfway, short
    // enough to finish within the polling time.
    const std::int64_t goal = start + pulsesPerTurn() / 8;
    // A profile at an eighth of the limit slows the move so that polling every 20 ms sees it
    // underway. The lower bound of 1 matters for small limits, where 5 / 8 would give 0.
    ASSERT_EQ(write(item("Profile Velocity"), std::max<std::int64_t>(1, read(item("Velocity Limit")) / 8)), 0);
    ASSERT_EQ(write(item("Goal Position"), goal), 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(read(present), start) << "torque off: the goal is kept, nothing moves";

    // No new goal is written: switching torque on must start the move to the goal stored earlier.
    ASSERT_EQ(write(torque, 1), 0);
    // Stops at the first position that differs from the start. It has to lie strictly between
    // start and goal, since a jump straight to the goal would mean the profile is ignored.
    const std::int64_t underway = readUntil(present, [&](std::int64_t v) { return v != start; });
    EXPECT_GT(underway, start);
    EXPECT_LT(underway, goal) << "the profile velocity spreads the move over time";
    if (moving != nullptr) {
        EXPECT_EQ(read(*moving), 1);
    }
    // Has to be read before the next line waits for the goal, because the velocity is positive
    // only during the move.
    EXPECT_GT(read(item("Present Velocity")), 0);
    EXPECT_EQ(readUntil(present, [&](std::int64_t v) { return v == goal; }), goal);
    if (moving != nullptr) {
        EXPECT_EQ(readUntil(*moving, [](std::int64_t v) { return v == 0; }), 0);
    }
    EXPECT_EQ(read(item("Moving Status")) & 0x01, 0x01) << "in position";

    // Velocity mode: Operating Mode is an EEPROM item, written with torque off.
    ASSERT_EQ(write(torque, 0), 0);
    ASSERT_EQ(write(item("Operating Mode"), 1), 0);
    ASSERT_EQ(write(torque, 1), 0);
    const std::int64_t speed = std::max<std::int64_t>(1, read(item("Velocity Limit")) / 4);
    // A negative goal also checks that the sign survives the trip through the unsigned bytes of
    // the packet.
    ASSERT_EQ(write(item("Goal Velocity"), -speed), 0);
    EXPECT_EQ(readUntil(item("Present Velocity"), [&](std::int64_t v) { return v == -speed; }), -speed);
    const std::int64_t before = read(present);
    // Any position below the earlier reading will do, as in this mode the servo keeps turning and
    // has no goal position to reach.
    EXPECT_LT(readUntil(present, [&](std::int64_t v) { return v < before; }), before);
    // Layouts report either a current or a load; the sign has to follow the direction for both.
    const ServoItem* effort = model().find("Present Current");
    if (effort == nullptr) effort = model().find("Present Load");
    ASSERT_NE(effort, nullptr);
    EXPECT_LT(read(*effort), 0) << "current or load follows the motion";
}

TEST_P(ServoModelTest, EepromItemsAreLockedWhileTorqueIsOnAndRangesHold) {
    const ServoItem& delay = item("Return Delay Time");
    ASSERT_EQ(delay.area, ServoArea::EEPROM);
    ASSERT_EQ(write(item("Torque Enable"), 1), 0);
    // Refused for access and not for range: the same value is accepted below once torque is off.
    EXPECT_EQ(write(delay, 10), p2::err::kAccess);
    EXPECT_EQ(read(delay), *delay.initial) << "a refused write changes nothing";
    EXPECT_EQ(write(item("Profile Acceleration"), 1), 0) << "RAM items take writes with torque on";
    ASSERT_EQ(write(item("Torque Enable"), 0), 0);
    EXPECT_EQ(write(delay, 10), 0);
    EXPECT_EQ(read(delay), 10);

    // A goal beyond its bounding limit, and every documented maximum plus one.
    const std::int64_t velocityLimit = read(item("Velocity Limit"));
    // The bound is the current value of Velocity Limit, not a fixed maximum. The limit itself is
    // still allowed, as the negative goal on the next line shows.
    EXPECT_EQ(write(item("Goal Velocity"), velocityLimit + 1), p2::err::kDataRange);
    EXPECT_EQ(write(item("Goal Velocity"), -velocityLimit), 0);
    EXPECT_EQ(write(item("Goal Position"), read(item("Max Position Limit")) + 1), p2::err::kDataRange)
        << "position mode keeps goals within the position limits";
    for (const ServoItem& i : model().items) {
        // Leaves out items whose range depends on another item. ID and Baud Rate are left out too,
        // because changing them would move the device away from where the client talks to it.
        if (!i.writable || !i.max || !i.boundBy.empty() || i.alt || i.caption == "ID" || i.caption == "Baud Rate")
            continue;
        // The largest value the item's bytes can hold: 255 for one unsigned byte, 2147483647 for
        // four signed ones.
        const std::int64_t typeMax = i.isSigned ? (std::int64_t{1} << (8 * i.size - 1)) - 1 : (std::int64_t{1} << (8 * i.size)) - 1;
        // One past such a maximum cannot be sent. For a one-byte item 256 would be cut to 0, which
        // may well be a valid value.
        if (*i.max >= typeMax) continue;
        // A value list may name an entry just past the maximum; that value is documented, so no
        // refusal is expected for it.
        if (i.list != nullptr && !i.list->bitField && i.list->find(*i.max + 1) != nullptr) continue;
        // Read back after the refused write, to show that the item was not changed or clamped to
        // its maximum.
        const std::int64_t before = read(i);
        EXPECT_EQ(write(i, *i.max + 1), p2::err::kDataRange) << model().name << " " << i.caption;
        EXPECT_EQ(read(i), before) << i.caption;
    }
}

TEST_P(ServoModelTest, HardwareErrorTurnsTorqueOffUntilReboot) {
    const ServoItem& torque = item("Torque Enable");
    // The Y series has no error bits: it reports the fault as its Error Code (5: overload).
    const bool bits = model().find("Hardware Error Status") != nullptr;
    const ServoItem& status = item(bits ? "Hardware Error Status" : "Error Code");
    const ServoItem& delay = item("Return Delay Time");
    const ServoItem& acceleration = item("Profile Acceleration");
    // Both values are set before torque goes on, as EEPROM would be locked afterwards. After the
    // reboot they tell the two areas apart: 20 must survive and 7 must not.
    ASSERT_EQ(write(delay, 20), 0);
    ASSERT_EQ(write(acceleration, 7), 0);
    ASSERT_EQ(write(torque, 1), 0);

    // Control commands address a device by ID and protocol version, "1 2" for a generation 2
    // model.
    const std::string target = std::to_string(kId) + " " + std::to_string(model().generation);
    EXPECT_EQ(bus_->control("hwerror " + target + " overload"), "ok\n");
    const Reading raised = readWithError(status);
    // The same fault in two encodings: bit 5 set in a status with error bits, or the plain number
    // 5 as an error code.
    EXPECT_EQ(raised.value, bits ? 0x20 : 5);
    EXPECT_EQ(raised.error, p2::err::kAlert) << "the alert bit in every status packet";
    EXPECT_EQ(readWithError(torque).value, 0) << "overload is among the factory Shutdown errors";
    // The reply shows just the alert, without a further error number, so the read that follows is
    // needed to prove that torque did not come on.
    EXPECT_EQ(write(torque, 1), p2::err::kAlert);
    EXPECT_EQ(readWithError(torque).value, 0) << "torque stays off while the error stands";
    const auto ping = client_->call2(kId, instr::kPing);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->error(), p2::err::kAlert);
    // An error the model does not know is refused; so is a name that is none.
    const bool hasEncoderBit = status.list != nullptr && status.list->find(bits ? 0x08 : 13) != nullptr;
    // The command must succeed exactly when the model's own list has the encoder error, so layouts
    // with and without it are both covered.
    EXPECT_EQ(bus_->control("hwerror " + target + " encoder") == "ok\n", hasEncoderBit);
    EXPECT_NE(bus_->control("hwerror " + target + " sparks"), "ok\n");

    EXPECT_EQ(call(p2::instr::kReboot), p2::err::kAlert) << "the reply leaves before the restart";
    // During the restart reads may go unanswered, which gives error -1 and counts as not ready. If
    // the device never recovers, the last reading is returned and the checks below report it.
    const Reading after = [&] {
        for (int i = 0; i < 1000; ++i) {  // up to ten seconds for the restart
            const Reading r = readWithError(status);
            if (r.error == 0) return r;
            std::this_thread::sleep_for(10ms);
        }
        return readWithError(status);
    }();
    EXPECT_EQ(after.error, 0);
    EXPECT_EQ(after.value, 0);
    EXPECT_EQ(read(delay), 20) << "EEPROM kept";
    EXPECT_EQ(read(acceleration), acceleration.initial.value_or(0)) << "RAM back to its factory values";
    EXPECT_EQ(write(torque, 1), 0);
    // Torque can be switched on again only because the reboot cleared the error.
    EXPECT_EQ(read(torque), 1);
}

TEST_P(ServoModelTest, FactoryResetOptions) {
    const ServoItem& id = item("ID");
    const ServoItem& baud = item("Baud Rate");
    const ServoItem& delay = item("Return Delay Time");
    // The facts hold a rate code, while the client needs the bit rate to reach the device after a
    // reset.
    const auto factoryRate = model().rateOfCode(model().factoryRateCode);
    ASSERT_TRUE(factoryRate);
    struct Case {
        std::uint8_t option;
        int idAfter;
        std::uint32_t rateAfter;
    };
    // What each option leaves behind for a device moved to ID 7: everything reset, everything but
    // the ID, or everything but ID and rate.
    const Case cases[] = {
        {p2::reset::kAll, model().factoryIds.front(), *factoryRate},
        {p2::reset::kAllButId, 7, *factoryRate},
        {p2::reset::kAllButIdAndBaud, 7, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // A fresh device at ID 1 and 1 Mbit/s, moved to ID 7 with a changed EEPROM item.
        client_->setRate(1000000);
        // The answer is not checked, because ID 1 may be vacant: the first round removes the
        // device from SetUp, while a round that ended at ID 7 has already cleaned up after itself.
        bus_->control("remove 1 " + std::to_string(model().generation));
        ASSERT_EQ(bus_->control("add " + DeviceSpec(model())), "ok\n");
        ASSERT_EQ(write(delay, 3), 0);
        ASSERT_EQ(write(id, 7), 0);
        // Sent to ID 7 at the old rate, and the reply still comes from there; the client changes
        // its rate only afterwards.
        ASSERT_EQ(call(instr::kFactoryReset, {c.option}, 7), 0);

        client_->setRate(c.rateAfter);
        const auto idNow = static_cast<std::uint8_t>(c.idAfter);
        ASSERT_TRUE(client_->call2(idNow, instr::kPing)) << "the device answers at its ID and rate after the reset";
        EXPECT_EQ(read(delay, idNow), *delay.initial);
        // Only the last option keeps the rate code the device was added with; the others return to
        // the factory code.
        EXPECT_EQ(read(baud, idNow), c.option == p2::reset::kAllButIdAndBaud ? kCode1M : model().factoryRateCode);
        // Removes a device that ended at another ID, so it cannot answer in the next round. One at
        // ID 1 is removed at the start of that round.
        if (c.idAfter != 1) bus_->control("remove " + std::to_string(c.idAfter) + " " + std::to_string(model().generation));
    }
}

TEST_P(ServoModelTest, IndirectDataReadsAndWritesTheMappedItems) {
    const ServoItem& firstAddress = item("Indirect Address 1");
    const ServoItem& firstData = item("Indirect Data 1");
    const ServoItem& present = item("Present Position");
    const ServoItem& goal = item("Goal Position");
    // Builds the caption of a numbered slot, for example "Indirect Address 5", and looks it up
    // like any other item.
    const auto slot = [&](int n, std::string_view kind) -> const ServoItem& {
        return item(std::string("Indirect ") + std::string(kind) + " " + std::to_string(n));
    };
    // Slots 1..4 show Present Position, slots 5..8 stand for Goal Position.
    for (int n = 0; n < 4; ++n) {
        // A slot maps a single byte, so a four-byte item needs four slots holding consecutive
        // addresses.
        ASSERT_EQ(write(slot(1 + n, "Address"), present.address + n), 0);
        ASSERT_EQ(write(slot(5 + n, "Address"), goal.address + n), 0);
    }
    const auto shown = client_->read2(kId, firstData.address, 4);
    const auto direct = client_->read2(kId, present.address, 4);
    ASSERT_TRUE(shown && direct);
    // The two reads happen one after the other; they can be equal because torque is off and the
    // servo stands still.
    EXPECT_EQ(*shown, *direct);

    const std::int64_t target = read(present) + pulsesPerTurn() / 16;
    ASSERT_EQ(write(item("Torque Enable"), 1), 0);
    // One write across data slots 5 to 8 must arrive as a complete four-byte goal, which the
    // direct read of Goal Position confirms.
    ASSERT_EQ(writeBytes(slot(5, "Data").address, Bytes(goal, target)), 0);
    EXPECT_EQ(read(goal), target);
    EXPECT_EQ(readUntil(present, [&](std::int64_t v) { return v == target; }), target);
    const auto followed = client_->read2(kId, firstData.address, 4);
    ASSERT_TRUE(followed);
    // The bytes come from the data slots but are placed at the address of Present Position, since
    // that is where ServoItemValue looks for them.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(present.end()), 0);
    std::copy(followed->begin(), followed->end(), image.begin() + present.address);
    EXPECT_EQ(ServoItemValue(present, image.data(), image.size()), target) << "the data bytes follow the motion";

    // Through a slot, read-only items stay read-only and ranges hold; slots point only where allowed.
    EXPECT_EQ(writeBytes(firstData.address, {0}), p2::err::kAccess);
    ASSERT_EQ(write(item("Torque Enable"), 0), 0);
    ASSERT_EQ(write(slot(9, "Address"), item("Torque Enable").address), 0);
    // Slot 9 now stands for Torque Enable, which takes 0 or 1. The value 2 is refused by that
    // item's range, and 1 really switches torque on.
    EXPECT_EQ(writeBytes(slot(9, "Data").address, {2}), p2::err::kDataRange);
    EXPECT_EQ(writeBytes(slot(9, "Data").address, {1}), 0);
    EXPECT_EQ(read(item("Torque Enable")), 1);
    // Torque is on through the slot by now. It goes off again so that the last write can fail only
    // for its range.
    ASSERT_EQ(write(item("Torque Enable"), 0), 0);
    // One below the lowest address a slot may point to; where the facts give no minimum this tries
    // address 0.
    EXPECT_EQ(write(firstAddress, firstAddress.min.value_or(1) - 1), p2::err::kDataRange);
}

INSTANTIATE_TEST_SUITE_P(OnePerLayout, ServoModelTest, ::testing::ValuesIn(OnePerLayout()),
                         [](const ::testing::TestParamInfo<const ServoModel*>& p) {
                             std::string name = p.param->layout;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so a layout called "a-b/c" becomes "a_b_c". Names
                             // must also stay unique, so two layouts may not differ in punctuation
                             // alone.
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
}  // namespace korven::vbus::test
