// Splitting a heard byte stream into packets: both protocols on one line, noise, damaged and cut-short
// packets, false headers, and bytes coming in any pieces.

#include "bus/trace/StreamSplitter.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korven::trace::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = StreamPiece::Kind;

// Streams joined by Cat are cut up again by a StreamSplitter, and Split writes the resulting
// pieces as short words such as "packet1:6", which the table compares in order. Split drains next
// after each feed and calls flush once the input is over, since a packet cut short at the end can
// only be told from one still arriving when no more bytes come. Each stream is run in three chunk
// sizes and must give the same words.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Feeds the stream in pieces of `chunk` bytes, then flushes; the pieces as "kind:size" words.
std::vector<std::string> Split(StreamProtocol protocol, const Bytes& stream, std::size_t chunk) {
    StreamSplitter s(protocol, 300);
    std::vector<std::string> out;
    std::size_t total = 0;
    const auto add = [&](const StreamPiece& p) {
        // Indexed by the value of the kind, so the names must stand in the order of the
        // enumerators. A new kind needs its name at the same place, or the lookup reads a wrong
        // entry or past the end.
        static const char* kNames[] = {"packet", "bad", "noise", "cut"};
        // A piece must start where the one before it ended, which rules out gaps, overlaps and a
        // changed order.
        EXPECT_EQ(p.offset, total);
        total += p.bytes.size();
        out.push_back(std::string(kNames[static_cast<int>(p.kind)]) + std::to_string(p.protocol) + ":" +
                      std::to_string(p.bytes.size()));
    };
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        // The last chunk is shortened to what is left: 15 bytes in chunks of 1000 make one chunk
        // of 15. The chunk size must not be zero, or the loop would not advance.
        s.feed(std::span<const std::uint8_t>(stream).subspan(i, std::min(chunk, stream.size() - i)));
        while (auto p = s.next()) add(*p);
    }
    while (auto p = s.flush()) add(*p);
    EXPECT_EQ(total, stream.size());  // every byte handed out once
    return out;
}

TEST(StreamSplitter, PacketsNoiseAndDamage) {
    const Bytes ping1 = protocol::p1::EncodeInstruction(1, 1, Bytes{});                      // 6 bytes
    const Bytes reply1 = protocol::p1::EncodeStatus(1, 0, Bytes{1, 2, 3});                   // 9 bytes
    const Bytes read2 = protocol::p2::EncodeInstruction(1, 2, Bytes{0x84, 0, 4, 0});         // 14 bytes
    const Bytes reply2 = protocol::p2::EncodeStatus(1, 0, Bytes{0xFF, 0xFF, 0xFD, 0});       // 16 bytes, stuffed
    Bytes bad2 = read2;
    // Byte 9 belongs to the address. Header and length stay good, so all 14 bytes are taken as one
    // packet with a bad CRC.
    bad2[9] ^= 0x10;
    // These five bytes announce nine. With a ping behind them nine do arrive, the last four being
    // FF FF 01 02, and the checksum does not match. The splitter must then report five bytes as
    // cut and still find the ping, not swallow its start.
    Bytes cut1(reply1.begin(), reply1.begin() + 5);
    struct Case {
        const char* what;
        StreamProtocol protocol;
        Bytes stream;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"1.0 pair", StreamProtocol::P1, Cat({ping1, reply1}), {"packet1:6", "packet1:9"}},
        {"2.0 pair, stuffed", StreamProtocol::P2, Cat({read2, reply2}), {"packet2:14", "packet2:16"}},
        {"both on one line", StreamProtocol::Auto, Cat({ping1, read2, reply1, reply2}),
         {"packet1:6", "packet2:14", "packet1:9", "packet2:16"}},
        {"noise between", StreamProtocol::Auto, Cat({{0x00, 0x13, 0xFF}, ping1, {0x42}, read2}),
         {"noise0:3", "packet1:6", "noise0:1", "packet2:14"}},
        {"bad CRC, then good", StreamProtocol::P2, Cat({bad2, read2}), {"bad2:14", "packet2:14"}},
        {"extra FF before a header", StreamProtocol::P1, Cat({{0xFF}, ping1}), {"noise0:1", "packet1:6"}},
        {"length below minimum", StreamProtocol::P1, Cat({{0xFF, 0xFF, 0x01, 0x01}, ping1}), {"noise0:4", "packet1:6"}},
        {"length beyond the limit", StreamProtocol::P2, Cat({{0xFF, 0xFF, 0xFD, 0x00, 0x01, 0xFF, 0x7F}, read2}),
         {"noise0:7", "packet2:14"}},
        {"cut short at the end", StreamProtocol::P1, Cat({ping1, cut1}), {"packet1:6", "cut1:5"}},
        {"cut short before another", StreamProtocol::P1, Cat({cut1, ping1}), {"cut1:5", "packet1:6"}},
    };
    for (const Case& c : cases) {
        // Chunks of one byte split headers and length fields between calls, and noise must still
        // come out as a single piece, "noise0:3" and not three of one byte.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(chunk));
            EXPECT_EQ(Split(c.protocol, c.stream, chunk), c.pieces);
        }
    }
}

}  // namespace
}  // namespace korven::trace::test
