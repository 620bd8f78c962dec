// Traced transactions as lines: a read with its reply, a time-out, a damaged reply and stale bytes, as
// text and as CSV.

#include "bus/trace/TraceLines.h"
#include "buslib/protocol/Protocol1.h"

#include <gtest/gtest.h>

namespace korven::trace::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A TraceRecord built by hand is turned into lines by LinesOf, and these into text by TextLine and
// CSV by CsvLine. Read36 makes the record of one read, with the request as its first packet and
// the given packets after it; the test varies the status and the packets. The caption book is
// given the model beforehand, which is where the item name in the summaries comes from.
TraceRecord Read36(std::uint16_t status, std::vector<TracedPacket> received) {
    TraceRecord r;
    r.startUs = 1'000'000;
    r.packets.push_back({1'000'000, Direction::Sent, StreamPiece::Kind::Packet, protocol::p1::EncodeInstruction(1, 2, Bytes{36, 2})});
    for (auto& p : received) r.packets.push_back(std::move(p));
    r.endUs = 1'002'500;
    r.roundTripUs = 2'500;
    r.status = status;
    // A status below 0x100 is the error byte of a reply that did arrive, so 0x20 still counts as
    // ok here; anything from 0x100 up does not.
    r.ok = status < 0x100;
    r.id = 1;
    r.instruction = 2;
    r.origin = "auto update";
    return r;
}

TEST(TraceLines, ReadWithReplyAndFailures) {
    CaptionBook book(1);
    book.setModel(1, 29);
    const Bytes reply = protocol::p1::EncodeStatus(1, 0x20, Bytes{0x00, 0x02});
    auto lines = LinesOf(Read36(0x20, {{1'002'000, Direction::Received, StreamPiece::Kind::Packet, reply}}), 1, &book);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(TextLine(lines[0], 1'000'000), "   0.000000 -> 1         read 36 +2 (Present Position)");
    // The time is relative to the second argument: 1'002'000 - 1'000'000 is 0.002000 s. The round
    // trip is taken from the reply's own time, 2.000 ms, not from the record's 2'500.
    EXPECT_EQ(TextLine(lines[1], 1'000'000),
              "   0.002000 <- 1         read 36 +2 -> 512 (Present Position) [overload]  2.000 ms");
    // The exchange itself succeeded, hence the outcome "reply"; the overload bit alone makes the
    // line a fault.
    EXPECT_TRUE(lines[1].fault);
    EXPECT_EQ(lines[1].outcome, "reply");
    EXPECT_EQ(CsvHeader(), "time_us,direction,id,instruction,summary,errors,round_trip_us,outcome,origin,bytes");
    EXPECT_EQ(CsvLine(lines[1]), "1002000,received,1,status,read 36 +2 -> 512 (Present Position),overload,2000,reply,"
                                 "auto update,FF FF 01 04 20 00 02 D8");

    // A time-out: the request and a line of its own for the failure.
    lines = LinesOf(Read36(VARNEL_STATUS_TIMEOUT, {}), 1, &book);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(TextLine(lines[1], 1'000'000), "   0.002500 !! 1         time-out  2.500 ms");
    EXPECT_EQ(lines[1].outcome, "time-out");

    // A damaged reply, noise and stale bytes.
    Bytes bad = reply;
    bad.back() ^= 1;
    auto record = Read36(VARNEL_STATUS_CHECKSUM, {{1'001'000, Direction::Received, StreamPiece::Kind::Noise, {0x13, 0x37}},
                                                  {1'002'000, Direction::Received, StreamPiece::Kind::BadChecksum, bad}});
    // Stale bytes were dropped before the request went out, so they stand first and carry a time
    // earlier than the start of the record.
    record.packets.insert(record.packets.begin(), {999'000, Direction::Discarded, StreamPiece::Kind::Noise, {1, 2, 3}});
    lines = LinesOf(record, 1, &book);
    // One line for each of the four packets, in the order stale, request, noise, damaged reply,
    // and one more for the failure as a whole.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].summary, "stale 3 bytes discarded");
    EXPECT_EQ(lines[2].summary, "noise, 2 bytes");
    EXPECT_EQ(lines[3].errors, "bad checksum");
    EXPECT_EQ(lines[4].summary, "checksum error");
    // CSV keeps the absolute time, unlike the text lines. The 17 characters compared are exactly
    // the first two fields with their commas.
    EXPECT_EQ(CsvLine(lines[0]).substr(0, 17), "999000,discarded,");
}

}  // namespace
}  // namespace korven::trace::test
