// The line under the virtual bus: the USB adapter between line and client, broadcast-ping turns, and
// devices sharing an ID talking over each other. Timing is checked on the schedule the bus computes
// (no clock involved) and, end to end, for integrity only.

#include "BusFixture.h"

#include "vbus/bus/LineCollision.h"
#include "vbus/pty/UsbAdapter.h"

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "buslib/protocol/WireTime.h"

#include <gtest/gtest.h>

namespace korven::vbus::test {
namespace {

namespace p1 = protocol::p1;
namespace p2 = protocol::p2;
namespace instr = protocol::instr;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Takes the first result from the parser. The check is non-fatal, so after a parse fault the
// faulty packet is still returned, and with no result an empty Packet. The calling test then goes
// on and may report further failures.
Packet Parse(const std::vector<std::uint8_t>& bytes, ProtocolVersion version) {
    protocol::PacketParser parser(version);
    parser.feed(bytes);
    auto result = parser.next();
    EXPECT_TRUE(result && result->fault == protocol::ParseFault::None);
    return result ? result->packet : Packet{};
}

// Every valid status packet in the bytes, and whether anything else was in them.
struct Parsed {
    std::vector<Packet> packets;
    bool damaged = false;
};
Parsed ParseAll(const std::vector<std::uint8_t>& bytes, ProtocolVersion version) {
    protocol::PacketParser parser(version);
    parser.feed(bytes);
    Parsed out;
    while (auto r = parser.next()) {
        if (r->fault == protocol::ParseFault::None) out.packets.push_back(r->packet);
        else out.damaged = true;
    }
    // Bytes skipped as noise and an incomplete packet left waiting count as damage too, not just
    // packets with a fault. A reply cut off in the middle would otherwise look like a quiet line.
    out.damaged |= parser.noiseSkipped() > 0 || parser.pending() > 0;
    return out;
}

// ---- USB adapter -----------------------------------------------------------------------------------

TEST(UsbAdapter, SmallRepliesWaitForTheNextTickOfTheLatencyTimer) {
    const Clock::time_point epoch{};
    UsbAdapter adapter(milliseconds(1), epoch);
    const std::vector<std::uint8_t> reply(6, 0xAA);
    const Clock::time_point leaves = epoch + microseconds(2300);  // 6 bytes at 1 Mbit/s: 2240..2300 us
    adapter.fromLine(reply, leaves, 1000000);
    // The ticks are counted from epoch, not from the arrival of the bytes: 2300 us is rounded up
    // to the next multiple of 1 ms, which is 3 ms.
    ASSERT_EQ(adapter.nextDue(), epoch + milliseconds(3));
    std::deque<std::uint8_t> host;
    adapter.takeDue(epoch + microseconds(2999), host);
    EXPECT_TRUE(host.empty());
    adapter.takeDue(epoch + milliseconds(3), host);
    EXPECT_EQ(host.size(), 6U);
    // Once its bytes are handed over, the adapter has nothing scheduled and nextDue() is empty.
    EXPECT_FALSE(adapter.nextDue());
}

TEST(UsbAdapter, LongRepliesCrossInFullPacketsAtOnceAndTheRestOnTheTick) {
    const Clock::time_point epoch{};
    UsbAdapter adapter(milliseconds(16), epoch);
    std::vector<std::uint8_t> reply(150);
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i);
    // 150 bytes at 1 Mbit/s: byte k comes off the line at 10 us * (k + 1).
    const Clock::time_point leaves = epoch + microseconds(1500);
    adapter.fromLine(reply, leaves, 1000000);

    struct Step {
        Clock::time_point at;
        std::size_t total;  // bytes at the host by then
    };
    // 150 bytes split into 62 + 62 + 26. The two full packets cross as soon as their last byte is
    // off the line, at 620 us and 1240 us, and the remaining 26 wait for the 16 ms tick. The steps
    // just before each deadline show that nothing crosses early.
    const Step steps[] = {
        {epoch + microseconds(619), 0},   {epoch + microseconds(620), 62},  // 62nd byte: a full packet
        {epoch + microseconds(1239), 62}, {epoch + microseconds(1240), 124},
        {epoch + microseconds(15999), 124}, {epoch + milliseconds(16), 150},  // the rest on the tick
    };
    // Kept across the steps, because takeDue() appends and the expected totals are cumulative.
    std::deque<std::uint8_t> host;
    for (const Step& s : steps) {
        adapter.takeDue(s.at, host);
        EXPECT_EQ(host.size(), s.total);
    }
    EXPECT_TRUE(std::equal(host.begin(), host.end(), reply.begin()));
}

TEST(UsbAdapter, RepliesWithinOneTickShareAPacket) {
    const Clock::time_point epoch{};
    UsbAdapter adapter(milliseconds(4), epoch);
    // 500 us and 1500 us both fall before the 4 ms tick, so these twelve bytes cross together. The
    // third reply, at 4500 us, has missed that tick and waits for the one at 8 ms.
    adapter.fromLine(std::vector<std::uint8_t>(6, 1), epoch + microseconds(500), 1000000);
    adapter.fromLine(std::vector<std::uint8_t>(6, 2), epoch + microseconds(1500), 1000000);
    adapter.fromLine(std::vector<std::uint8_t>(6, 3), epoch + microseconds(4500), 1000000);  // after the tick
    std::deque<std::uint8_t> host;
    adapter.takeDue(epoch + milliseconds(4), host);
    EXPECT_EQ(host.size(), 12U);
    adapter.takeDue(epoch + milliseconds(8), host);
    EXPECT_EQ(host.size(), 18U);
    // One byte past 64 has to cost more delay on the way out.
    EXPECT_GT(UsbAdapter::outDelay(65), UsbAdapter::outDelay(64));
}

using AdapterLineTest = BusFixture;

TEST_F(AdapterLineTest, RepliesThroughTheAdapterArriveWhole) {
    bus = std::make_unique<VirtualBus>(std::vector<DeviceEntry>{{12, 1, 1, 1, {}}, {54024, 2, 3, 3, {}}});
    // The server is built on the bus and the client on the server's slave path, so the three have
    // to be created in this order.
    server = std::make_unique<PtyServer>(*bus, milliseconds(2));
    client = std::make_unique<BusClient>(server->slavePath());
    const auto ax = client->read1(1, 0, 50);
    ASSERT_TRUE(ax);
    EXPECT_EQ(Word(*ax, 0), 12);
    const auto pro = client->read2(2, 0, 300);  // several USB packets
    ASSERT_TRUE(pro);
    EXPECT_EQ(pro->size(), 300U);
    EXPECT_EQ(Word(*pro, 0), 54024);
}

// ---- broadcast-ping turns --------------------------------------------------------------------------

TEST(BroadcastPingTurns, EachDeviceAnswersInTheTurnOfItsId) {
    // The devices are listed out of ID order on purpose: the replies have to come back as 1, 5, 9
    // and not in the order of the list.
    VirtualBus bus({{350, 9, 3, 2, {}}, {350, 1, 3, 2, {}}, {350, 5, 3, 2, {}}});
    LineTimeline line;
    const Clock::time_point seen{};
    const auto request = p2::EncodeInstruction(protocol::kBroadcastId, instr::kPing, {});
    const auto replies = bus.handle(Parse(request, ProtocolVersion::V2), 1000000, seen, line);
    ASSERT_EQ(replies.size(), 3U);
    // One turn is the time of a 14-byte ping reply plus 3 ms. At 1 Mbit/s that is 140 us + 3 ms =
    // 3.14 ms, so ID 5 starts no earlier than 15.7 ms and ID 9 no earlier than 28.26 ms.
    const auto turn = protocol::WireTime(14, 1000000) + milliseconds(3);
    const int ids[] = {1, 5, 9};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Parse(replies[i].bytes, ProtocolVersion::V2).id, ids[i]);
        // `leaves` marks the end of a reply, so its own time on the wire is taken off to get the
        // start.
        const auto start = replies[i].leaves - protocol::WireTime(14, 1000000) - seen;
        EXPECT_GE(start, ids[i] * turn) << ids[i];
        EXPECT_LT(start, ids[i] * turn + milliseconds(1)) << ids[i];  // within the return delay
    }
}

// ---- devices sharing an ID -------------------------------------------------------------------------

TEST(LineCollision, OverlappingTransmissionsAreTheAndOfTheirBits) {
    const std::vector<std::uint8_t> a{0xF0, 0xFF, 0x12};
    const std::vector<std::uint8_t> b{0x0F, 0xFF, 0x12};
    const Transmission together[] = {{{}, a}, {{}, b}};
    // A zero from either sender pulls the line low: F0 and 0F share no set bit and give 00, while
    // the equal bytes FF and 12 come through unchanged.
    EXPECT_EQ(OverlayTransmissions(together, 1000000).bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0x12}));
    const Transmission same[] = {{{}, a}, {std::chrono::nanoseconds(300), a}};  // within a third of a bit
    EXPECT_EQ(OverlayTransmissions(same, 1000000).bytes, a);
    // At 1 us per bit, the zeros of the second copy fall on ones of the first, so F0 cannot
    // survive even though both send the same bytes.
    const Transmission shifted[] = {{{}, a}, {microseconds(3), a}};  // three bits apart
    EXPECT_NE(OverlayTransmissions(shifted, 1000000).bytes, a);
    // Three bytes of ten bits take 30 us, so b starts just as a ends. Nothing overlaps, and the
    // six bytes make 60 bits.
    const Transmission apart[] = {{{}, a}, {microseconds(30), b}};  // one after the other
    const auto both = OverlayTransmissions(apart, 1000000);
    EXPECT_EQ(both.bytes, (std::vector<std::uint8_t>{0xF0, 0xFF, 0x12, 0x0F, 0xFF, 0x12}));
    EXPECT_EQ(both.bits, 60U);
}

class SharedIdTest : public ::testing::Test {
protected:
    // Schedules one request on a fresh timeline starting at time zero, so successive calls do not
    // queue behind each other. What a request writes to the devices stays in the bus. complete()
    // is not called here, so effects that wait for the reply to leave are still pending on return.
    std::vector<ScheduledReply> ask(VirtualBus& bus, const std::vector<std::uint8_t>& request, ProtocolVersion v,
                                    std::uint32_t rate = 1000000) {
        LineTimeline line;
        return bus.handle(Parse(request, v), rate, Clock::time_point{}, line);
    }
};

TEST_F(SharedIdTest, DifferentModelsAnsweringTogetherGarbleTheReply) {
    VirtualBus bus({{12, 1, 1, 1, {}}, {18, 1, 1, 1, {}}});  // AX-12 and AX-18, both ID 1
    // Reads the two bytes at address 0, the model number, which is where the two replies differ.
    const auto replies = ask(bus, p1::EncodeInstruction(1, instr::kRead, std::vector<std::uint8_t>{0, 2}), ProtocolVersion::V1);
    ASSERT_EQ(replies.size(), 1U);  // one capture of the line
    const Parsed parsed = ParseAll(replies[0].bytes, ProtocolVersion::V1);
    EXPECT_TRUE(parsed.damaged || parsed.packets.size() != 1);
    // A fragment may still parse by chance, but it must not carry either model number. The size
    // test comes first so that Word() reads just from two-byte data.
    for (const auto& p : parsed.packets) EXPECT_FALSE(p.data().size() == 2 && (Word(p.data(), 0) == 12 || Word(p.data(), 0) == 18));
}

TEST_F(SharedIdTest, TwinsAtASlowRateAnswerInStepAndLookLikeOne) {
    // The few microseconds between their return delays are a fraction of a bit at 57600 bit/s.
    VirtualBus bus({{29, 1, 34, 1, {}}, {29, 1, 34, 1, {}}});
    const auto request = p1::EncodeInstruction(1, instr::kRead, std::vector<std::uint8_t>{0, 2});
    const auto replies = ask(bus, request, ProtocolVersion::V1, 57600);
    ASSERT_EQ(replies.size(), 1U);
    const Parsed parsed = ParseAll(replies[0].bytes, ProtocolVersion::V1);
    ASSERT_EQ(parsed.packets.size(), 1U);
    EXPECT_FALSE(parsed.damaged);
    EXPECT_EQ(Word(parsed.packets[0].data(), 0), 29);
}

TEST_F(SharedIdTest, TwinsAtAFastRateGarbleEachOther) {
    // Both send the same bytes, so it is the offset alone that does the damage: a bit lasts 1 us
    // here against about 17 us at 57600 bit/s.
    VirtualBus bus({{12, 1, 1, 1, {}}, {12, 1, 1, 1, {}}});
    const auto replies = ask(bus, p1::EncodeInstruction(1, instr::kPing, {}), ProtocolVersion::V1);
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_TRUE(ParseAll(replies[0].bytes, ProtocolVersion::V1).damaged);
}

TEST_F(SharedIdTest, DifferentReturnDelaysAnswerOneAfterTheOther) {
    VirtualBus bus({{12, 1, 1, 1, {}}});
    // The first device answers at once; the second, added afterwards, keeps the factory 500 us.
    ask(bus, p1::EncodeInstruction(1, instr::kWrite, std::vector<std::uint8_t>{5, 0}), ProtocolVersion::V1);
    // Added after the write to address 5, so this device has not taken it.
    bus.add({12, 1, 1, 1, {}});
    const auto replies = ask(bus, p1::EncodeInstruction(1, instr::kPing, {}), ProtocolVersion::V1);
    // The replies do not overlap, so they are two captures instead of one merged one.
    ASSERT_EQ(replies.size(), 2U);
    for (const auto& r : replies) {
        const Parsed parsed = ParseAll(r.bytes, ProtocolVersion::V1);
        EXPECT_FALSE(parsed.damaged);
        EXPECT_EQ(parsed.packets.size(), 1U);
    }
    EXPECT_GE(replies[1].leaves - replies[0].leaves, microseconds(400));
}

TEST_F(SharedIdTest, AnIdWriteMovesEveryDeviceThatTookItAfterTheReply) {
    VirtualBus bus({{12, 1, 1, 1, {}}, {12, 1, 1, 1, {}}});
    const auto replies = ask(bus, p1::EncodeInstruction(1, instr::kWrite, std::vector<std::uint8_t>{3, 7}), ProtocolVersion::V1);
    ASSERT_EQ(replies.size(), 1U);
    int atOne = 0;
    bus.inspect([&](const SimDevice& d) { atOne += d.id() == 1; });
    EXPECT_EQ(atOne, 2);  // not before the reply has left
    // Both devices answered in this one capture, so completing it has to apply the pending ID
    // change to both.
    bus.complete(replies[0]);
    int atSeven = 0;
    bus.inspect([&](const SimDevice& d) { atSeven += d.id() == 7; });
    EXPECT_EQ(atSeven, 2);
}

}  // namespace
}  // namespace korven::vbus::test
