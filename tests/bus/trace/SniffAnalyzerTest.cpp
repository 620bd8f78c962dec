// What a listener makes of a heard stream: transactions paired, and every kind of fault counted, by a
// table of streams of both protocols.

#include "bus/trace/SniffAnalyzer.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korven::trace::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These four build whole packets with correct check bytes, so a fault counted in a row comes from
// the timing, the IDs or an explicit Bad().
Bytes I1(std::uint8_t id, std::uint8_t inst, Bytes p) { return protocol::p1::EncodeInstruction(id, inst, p); }
Bytes S1(std::uint8_t id, std::uint8_t err, Bytes d) { return protocol::p1::EncodeStatus(id, err, d); }
Bytes I2(std::uint8_t id, std::uint8_t inst, Bytes p) { return protocol::p2::EncodeInstruction(id, inst, p); }
Bytes S2(std::uint8_t id, std::uint8_t err, Bytes d) { return protocol::p2::EncodeStatus(id, err, d); }
// Spoils the last byte, which belongs to the checksum or CRC. XOR with a non-zero value is sure to
// change it, while the header and length stay good, so the packet is still recognised as one. The
// argument is a copy, so the caller's packet can be used again; it must not be empty.
Bytes Bad(Bytes b) {
    b.back() ^= 0x5A;
    return b;
}

// A packet heard at a time (µs).
struct Heard {
    // Counted from the start of the row's stream and rising within it; the test takes the last
    // entry's time as the end of the stream.
    std::uint64_t timeUs;
    Bytes bytes;
};

struct Case {
    const char* what;
    // Auto is for the row in which packets of both protocols share the line.
    StreamProtocol protocol;
    std::vector<Heard> stream;
    std::vector<std::uint16_t> statuses;  // of the transactions that began with an instruction, in order
    SniffCounts expected;                  // the fault counts to compare (packets and bytes not compared)
};

// All seven arguments have the same type, so two in the wrong order would still compile. Fields
// not named here keep their default values.
SniffCounts Faults(std::uint64_t unanswered, std::uint64_t badChecksum, std::uint64_t otherId, std::uint64_t extra,
                   std::uint64_t unrequested, std::uint64_t errorReplies, std::uint64_t noise) {
    SniffCounts c;
    c.unanswered = unanswered;
    c.badChecksum = badChecksum;
    c.otherId = otherId;
    c.extraReplies = extra;
    c.unrequested = unrequested;
    c.errorReplies = errorReplies;
    c.noiseBytes = noise;
    return c;
}

// One event can raise more than one count, or fewer than expected. A reply from the wrong ID
// counts as otherId and also leaves the request unanswered, so that row expects 2 unanswered: the
// read and the later ping. A damaged reply counts as badChecksum alone. In the garbage row the
// third noise byte is 0xFF, directly before a real FF FF header, and it must still be counted as
// noise.
TEST(SniffAnalyzer, TransactionsAndFaults) {
    const Bytes read1 = I1(1, 2, {36, 2}), reply1 = S1(1, 0, {0, 2});
    // 0x84 0 4 0 asks for 4 bytes from address 132, and the reply carries exactly 4.
    const Bytes read2 = I2(1, 2, {0x84, 0, 4, 0}), reply2 = S2(1, 0, {1, 2, 3, 4});
    const Case cases[] = {
        {"1.0 read and reply", StreamProtocol::P1, {{0, read1}, {500, reply1}}, {0}, Faults(0, 0, 0, 0, 0, 0, 0)},
        {"1.0 unanswered: the next request comes after the window", StreamProtocol::P1,
         {{0, read1}, {100'000, read1}, {100'400, reply1}}, {VARNEL_STATUS_TIMEOUT, 0}, Faults(1, 0, 0, 0, 0, 0, 0)},
        {"1.0 damaged reply, then a good exchange", StreamProtocol::P1,
         {{0, read1}, {300, Bad(reply1)}, {60'000, read1}, {60'300, reply1}}, {VARNEL_STATUS_CHECKSUM, 0},
         Faults(0, 1, 0, 0, 0, 0, 0)},
        {"1.0 reply from another ID", StreamProtocol::P1, {{0, read1}, {300, S1(2, 0, {0, 2})}, {80'000, I1(3, 1, {})}},
         {VARNEL_STATUS_WRONG_ID, VARNEL_STATUS_TIMEOUT}, Faults(2, 0, 1, 0, 0, 0, 0)},
        {"1.0 refused with error bits", StreamProtocol::P1, {{0, read1}, {300, S1(1, 0x08, {})}}, {0x08},
         Faults(0, 0, 0, 0, 0, 1, 0)},
        {"1.0 broadcast write needs no reply", StreamProtocol::P1, {{0, I1(0xFE, 3, {25, 1})}, {200, read1}, {500, reply1}},
         {0, 0}, Faults(0, 0, 0, 0, 0, 0, 0)},
        {"1.0 bulk read answered by both", StreamProtocol::P1,
         {{0, I1(0xFE, 0x92, {0, 2, 1, 36, 2, 2, 36})}, {300, S1(1, 0, {0, 2})}, {600, S1(2, 0, {0, 3})}}, {0},
         Faults(0, 0, 0, 0, 0, 0, 0)},
        {"garbage between exchanges", StreamProtocol::P1, {{0, {0x13, 0x37, 0xFF}}, {10, read1}, {300, reply1}},
         {0}, Faults(0, 0, 0, 0, 0, 0, 3)},
        {"1.0 scan: pings to silent IDs stay unanswered pings", StreamProtocol::P1,
         {{0, I1(5, 1, {})}, {1'500, I1(6, 1, {})}, {3'000, I1(7, 1, {})}, {4'500, I1(8, 1, {})}, {4'700, S1(8, 0, {})}},
         {VARNEL_STATUS_TIMEOUT, VARNEL_STATUS_TIMEOUT, VARNEL_STATUS_TIMEOUT, 0}, Faults(3, 0, 0, 0, 0, 0, 0)},
        {"2.0 read, reply, and a reply nobody asked for", StreamProtocol::P2,
         {{0, read2}, {300, reply2}, {900, S2(5, 0, {})}}, {0}, Faults(0, 0, 0, 0, 1, 0, 0)},
        {"2.0 a second reply from the same ID", StreamProtocol::P2,
         {{0, I2(0xFE, 0x82, {0x84, 0, 4, 0, 1, 2})}, {300, reply2}, {400, reply2}, {600, S2(2, 0x80, {1, 2, 3, 4})}},
         {0x80}, Faults(0, 0, 0, 1, 0, 1, 0)},
        {"2.0 broadcast ping with two answers", StreamProtocol::P2,
         {{0, I2(0xFE, 1, {})}, {300, S2(1, 0, {6, 4, 38})}, {900, S2(7, 0, {6, 4, 38})}, {5'000, read2}}, {0, VARNEL_STATUS_TIMEOUT},
         Faults(1, 0, 0, 0, 0, 0, 0)},
        {"both protocols on one line", StreamProtocol::Auto, {{0, read1}, {300, reply1}, {1000, read2}, {1300, reply2}}, {0, 0},
         Faults(0, 0, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the analyzer, whose callback writes to it by reference, so it outlives
        // the analyzer.
        std::vector<std::uint16_t> statuses;
        SniffAnalyzer a(c.protocol, [&](TraceRecord&& r) {
            // A reply nobody asked for forms a record without a sent packet in front. Leaving it
            // out is why that row expects the single status 0 although a second record may arrive.
            // The empty() test must come first, since front() on an empty vector is undefined.
            if (!r.packets.empty() && r.packets.front().direction == Direction::Sent) statuses.push_back(r.status);
        });
        std::uint64_t last = 0;
        for (const Heard& h : c.stream) {
            a.feed(h.bytes, h.timeUs);
            last = h.timeUs;
        }
        // Needed before the results are compared: a request at the end of a stream, such as the
        // read at 5'000 after the broadcast ping, has no later packet to close it and is reported
        // as timed out only here.
        a.finish(last + 1'000);
        EXPECT_EQ(statuses, c.statuses);
        const SniffCounts& got = a.counts();
        EXPECT_EQ(got.unanswered, c.expected.unanswered);
        EXPECT_EQ(got.badChecksum, c.expected.badChecksum);
        EXPECT_EQ(got.otherId, c.expected.otherId);
        EXPECT_EQ(got.extraReplies, c.expected.extraReplies);
        EXPECT_EQ(got.unrequested, c.expected.unrequested);
        EXPECT_EQ(got.errorReplies, c.expected.errorReplies);
        EXPECT_EQ(got.noiseBytes, c.expected.noiseBytes);
        std::size_t bytes = 0;
        for (const Heard& h : c.stream) bytes += h.bytes.size();
        // Each byte heard counts, whether or not it belongs to a packet: the garbage row gives 3 +
        // 8 + 8 = 19.
        EXPECT_EQ(got.bytes, bytes);
    }
}

// The window the line allows: at 1 Mbit/s a retry 5 ms after an unanswered read is the next request,
// not its reply; at 9600 bit/s a reply of 8 bytes may come 8.9 ms after its request.
TEST(SniffAnalyzer, TheReplyWindowFollowsTheRateAndTheLargestReturnDelay) {
    // A byte takes 10 bits on the line, so 8 bytes are 80 bits, or 80 µs at 1 Mbit/s. The 508 µs
    // do not depend on the rate.
    EXPECT_EQ(ReplyWindowUs({1'000'000, 0}, 8), 508U + 80U);
    // 80 bits at 9600 bit/s take 8333.3 µs, rounded up to 8334 so that the window is not cut
    // short. The second timing field is added as it is.
    EXPECT_EQ(ReplyWindowUs({9'600, 1'000}, 8), 508U + 8'334U + 1'000U);
    const Bytes read = I1(1, 2, {36, 2}), reply = S1(1, 0, {0, 2});
    struct Timed {
        ReplyTiming timing;
        std::vector<Heard> stream;
        std::vector<std::uint16_t> statuses;
    } const cases[] = {
        {{1'000'000, 2'000}, {{0, read}, {5'000, read}, {5'300, reply}}, {VARNEL_STATUS_TIMEOUT, 0}},
        {{9'600, 2'000}, {{0, read}, {9'000, reply}}, {0}},
    };
    // With 2'000 µs added, the windows for 8 bytes are 508 + 80 + 2'000 = 2'588 µs and 508 + 8'334
    // + 2'000 = 10'842 µs. The retry at 5'000 lies outside the first, so the read before it times
    // out; the reply at 9'000 lies inside the second.
    for (const Timed& c : cases) {
        std::vector<std::uint16_t> statuses;
        SniffAnalyzer a(StreamProtocol::P1, [&](TraceRecord&& r) {
            if (!r.packets.empty() && r.packets.front().direction == Direction::Sent) statuses.push_back(r.status);
        }, c.timing);
        for (const Heard& h : c.stream) a.feed(h.bytes, h.timeUs);
        // 100 ms lies well beyond both windows, so no request can still be waiting.
        a.finish(c.stream.back().timeUs + 100'000);
        EXPECT_EQ(statuses, c.statuses) << c.timing.rate;
        // A time-out sets the transaction's status but is not an error reply; that count is for
        // replies that arrive with error bits set.
        EXPECT_EQ(a.counts().errorReplies, 0U);
    }
}

}  // namespace
}  // namespace korven::trace::test
