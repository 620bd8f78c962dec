#pragma once
// What a listener makes of the bytes it hears: packets of either protocol (StreamSplitter), each
// instruction paired with its replies into one record per transaction, and the faults a listener can
// see: instructions left unanswered, damaged packets, replies from an ID that was not asked, replies
// nobody asked for, noise. Counts every packet by ID and every fault by kind.
//
// Protocol 1.0 frames instructions and replies alike: a packet is taken as a reply while an instruction
// waits for one, the reply window since that instruction has not passed, and the packet names an ID
// that was asked and has not answered yet; a packet from another ID in the window is a reply from an
// ID not asked only when its fifth byte is no instruction code (a status without error bits, say).
// Anything else is an instruction (a controller sends its next request only after a reply or its
// time-out): a scan's pings to silent IDs stay unanswered pings. A damaged packet from the ID asked is
// that ID's (damaged) reply.
//
// The reply window is what the line allows: the largest return delay a device can be set to, the
// reply's own bytes at the line's rate, and what the listener adds (its adapter's latency timer,
// scheduling); or a fixed window the user gives.

#include "StreamSplitter.h"
#include "TraceRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korven::trace {

struct SniffCounts {
    std::uint64_t bytes = 0;
    std::uint64_t packets = 0;
    std::uint64_t transactions = 0;
    std::array<std::uint64_t, 256> packetsById{};  // instructions to and replies from each ID (0xFE broadcast)
    std::uint64_t badChecksum = 0;                 // packets with a wrong checksum or CRC
    std::uint64_t unanswered = 0;                  // expected replies that never came
    std::uint64_t otherId = 0;                     // replies from an ID that was not asked
    std::uint64_t extraReplies = 0;                // a second reply from an ID that had answered
    std::uint64_t unrequested = 0;                 // replies while no instruction waited
    std::uint64_t errorReplies = 0;                // replies with error bits set
    std::uint64_t cutShort = 0;                    // packets cut short
    std::uint64_t noiseBytes = 0;                  // bytes that belong to no packet
};

struct ReplyTiming {
    std::uint32_t rate = 0;        // bit/s: 10 bit times a byte
    std::uint64_t slackUs = 0;     // what the listener adds
};

// How long after its instruction was heard a reply of `replyBytes` bytes can still be heard.
std::uint64_t ReplyWindowUs(const ReplyTiming& timing, std::size_t replyBytes);

class SniffAnalyzer {
public:
    using Sink = std::function<void(TraceRecord&&)>;

    // A fixed reply window.
    SniffAnalyzer(StreamProtocol protocol, Sink sink, std::uint64_t replyWindowUs = 50'000);
    // The window the line's timing allows each reply.
    SniffAnalyzer(StreamProtocol protocol, Sink sink, const ReplyTiming& timing);

    // Bytes heard at `timeUs` (monotonic microseconds).
    void feed(std::span<const std::uint8_t> bytes, std::uint64_t timeUs);
    // The line has been silent for a while: a packet still incomplete was cut short.
    void quiet(std::uint64_t timeUs);
    // Listening ends: an instruction still waiting is unanswered.
    void finish(std::uint64_t timeUs);

    const SniffCounts& counts() const { return counts_; }

private:
    struct Pending {
        TraceRecord record;
        int protocol = 1;
        std::vector<std::uint8_t> expected;   // IDs a reply is expected from
        bool anyReplier = false;              // broadcast ping: whoever is there answers
        std::array<bool, 256> answered{};
        std::size_t answers = 0;              // good or damaged
        std::size_t damaged = 0;
        bool sawBad = false, sawCut = false, sawOther = false;
    };

    void onPiece(StreamPiece&& piece, std::uint64_t timeUs);
    void onInstruction(StreamPiece&& piece, std::uint64_t timeUs);
    void onReply(StreamPiece&& piece, std::uint64_t timeUs);
    void close(std::uint64_t timeUs);
    void emitAlone(TracedPacket&& packet, std::uint16_t status, std::uint8_t id);
    bool waiting() const;
    // A protocol 1.0 packet at `timeUs` is a reply (see above).
    bool isReply1(const std::vector<std::uint8_t>& bytes, std::uint64_t timeUs) const;

    StreamSplitter splitter_;
    Sink sink_;
    std::uint64_t replyWindowUs_;
    std::optional<ReplyTiming> timing_;
    SniffCounts counts_;
    std::optional<Pending> pending_;
};

}  // namespace korven::trace
