/*
 * Waits for the reply to a single request. Bytes from the line go through the parser, and take()
 * decides whether a packet is the expected reply; a packet that is turned down leaves a finding,
 * and the strongest finding becomes the status if no reply is accepted. The findings and the
 * parser are reset at the start of each wait, so one reader can serve several exchanges in turn.
 * GroupReplyReader uses the size rules here as well.
 */
#include "ReplyReader.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "buslib/protocol/WireTime.h"

#include <algorithm>
#include <array>

namespace korven::buslib {

using protocol::ParseFault;
using protocol::ProtocolVersion;

ReplyReader::ReplyReader(Line& port, ProtocolVersion version, const Tracer* trace)
    : port_(port), trace_(trace), parser_(version) {}

std::size_t ReplyReader::replySize(ProtocolVersion version, std::size_t dataLength) {
    // The extra byte under protocol 2 is the error byte, which travels ahead of the data and
    // counts as a parameter.
    return version == ProtocolVersion::V1 ? protocol::p1::PacketSize(dataLength)
                                          : protocol::p2::PacketSize(1 + dataLength);
}

std::size_t ReplyReader::maxReplySize(ProtocolVersion version, std::size_t dataLength) {
    if (version == ProtocolVersion::V1) return protocol::p1::PacketSize(dataLength);
    // Every 0xFF 0xFF 0xFD in the instruction-and-parameter region costs one more byte.
    const std::size_t region = 2 + dataLength;
    // For 10 data bytes the region is 12 bytes, with the instruction and the error byte, so at
    // most four stuffing bytes are added. The result is capped at the protocol's largest packet.
    return std::min(protocol::p2::kMaxPacketSize, replySize(version, dataLength) + region / 3);
}

// Findings about the expected device outrank those about others, whatever their kind: the first
// addressed one replaces a stronger unaddressed one, and unaddressed ones are ignored from then
// on. Among findings of the same sort the higher enumerator wins.
void ReplyReader::note(Finding f, bool addressed) {
    if (addressed && !findingAddressed_) {
        finding_ = f;
        findingAddressed_ = true;
    } else if (addressed == findingAddressed_) {
        finding_ = std::max(finding_, f);
    }
}

bool ReplyReader::tooEarly(const ReplyExpectation& expect, std::size_t size) const {
    // Without a baud rate no crossing time can be worked out, so the check is left out.
    if (expect.baudrate == 0) return false;
    // A device whose clock runs fast sends a little quicker than the nominal rate: 1/16 is left for it.
    const auto crossing = protocol::WireTime(expect.requestBytes + size, expect.baudrate);
    return lastArrival_ < expect.requestStart + crossing - crossing / 16;
}

// Returns true when the packet ends the wait, be it a success or a refusal, and moves it into
// `out` in that case. Otherwise `out` is left alone and the wait goes on.
bool ReplyReader::take(const ReplyExpectation& expect, protocol::Packet&& packet, Reply& out) {
    if (!packet.isStatus()) return false;  // an instruction packet on the line (protocol 2.0)
    if (!expect.anyId && packet.id != expect.id) {
        note(Finding::WrongId, false);
        return false;
    }
    const std::uint8_t error = packet.error();
    const bool refused = (error & expect.refusedMask) != 0;
    // A refusal fits at any length, since it need not carry the data asked for.
    const bool fits = refused || expect.anyLength || expect.anyId || packet.data().size() == expect.dataLength;
    if (tooEarly(expect, packet.raw.size())) {  // left over from an earlier request
        // An early packet of the wrong shape is dropped without a finding, as it says nothing
        // about this request.
        if (fits) note(Finding::TooEarly, true);
        return false;
    }
    if (refused) {
        out.outcome = Outcome::refused(error);
        out.packet = std::move(packet);
        return true;
    }
    if (!fits) {
        note(Finding::ShortData, true);
        return false;
    }
    out.outcome = Outcome::success(error);
    out.packet = std::move(packet);
    return true;
}

Reply ReplyReader::await(const ReplyExpectation& expect, Line::Clock::time_point deadline,
                         std::chrono::nanoseconds byteTime) {
    const ProtocolVersion version = parser_.version();
    const std::size_t expectedSize = replySize(version, expect.dataLength);
    parser_.Reset();
    // A limit given by the caller goes first; zero means that it is derived from the expected data
    // length.
    parser_.setMaxPacketSize(expect.maxPacketSize != 0 ? expect.maxPacketSize
                                                       : maxReplySize(version, expect.dataLength));
    finding_ = Finding::Timeout;
    findingAddressed_ = false;

    Reply reply;
    std::array<std::uint8_t, 4096> chunk{};
    bool lastLook = false;
    for (;;) {
        // An accepted reply does not end the draining of the parser. If the same batch holds a
        // second acceptable packet, that later one replaces the first.
        bool taken = false;
        while (auto result = parser_.next()) {
            switch (result->fault) {
            case ParseFault::None:
                if (take(expect, std::move(result->packet), reply)) {
                    if (expect.anyId) return reply;  // raw receive: the first packet, whoever sent it
                    taken = true;
                }
                break;
            case ParseFault::Checksum:
                note(Finding::Checksum, expect.anyId || result->id == expect.id);
                break;
            case ParseFault::Stuffing:
            case ParseFault::Length:
                note(Finding::Malformed, expect.anyId || result->id == expect.id);
                break;
            }
        }
        if (taken) return reply;
        if (lastLook) break;
        // A reply announcing stuffing bytes gets their wire time.
        auto until = deadline;
        // With 14 bytes expected and 16 announced, the read may run two byte times longer. A size
        // above the parser's limit earns no extra time. The extension starts from the unchanged
        // deadline in each round, so it does not add up.
        if (const auto pending = parser_.pendingPacketSize(); pending && *pending > expectedSize &&
                                                              *pending <= parser_.maxPacketSize())
            until += byteTime * static_cast<long>(*pending - expectedSize);
        // Past the deadline only what has already arrived is looked at, so a babbling line cannot hold
        // the transaction.
        lastLook = Line::Clock::now() >= until;

        const Line::ReadResult r = port_.readSome(chunk, until);
        if (r.status == Line::ReadStatus::Data) {
            // Noted once the read has returned, so it is no earlier than the true end of the
            // packets in this chunk, and the delay cannot make a timely reply look early.
            lastArrival_ = Line::Clock::now();
            if (trace_ != nullptr) trace_->received(std::span<const std::uint8_t>(chunk.data(), r.count));
            parser_.feed(std::span<const std::uint8_t>(chunk.data(), r.count));
            continue;
        }
        if (r.status == Line::ReadStatus::Error) {
            reply.outcome = Outcome::failure(VARNEL_STATUS_IO_ERROR);
            return reply;
        }
        // The parser was drained at the top of this round and nothing has come since, so no
        // further pass is needed.
        break;  // deadline
    }
    // Nothing more will come in time: a false header in noise may hide a complete reply behind it.
    while (auto salvaged = parser_.salvage()) {
        if (salvaged->fault == ParseFault::None && take(expect, std::move(salvaged->packet), reply)) return reply;
        // Getting past a false header may free several packets, so the parser is drained before
        // the next salvage.
        while (auto result = parser_.next())
            if (result->fault == ParseFault::None && take(expect, std::move(result->packet), reply)) return reply;
    }
    // Counted as addressed because a single device was asked. It therefore displaces a WrongId
    // finding, but not a checksum or length fault already noted for that device.
    if (parser_.pending() > 0) note(Finding::Truncated, true);

    // Indexed by the value of Finding, so both lists must keep the same order.
    static constexpr unsigned kStatusOf[] = {VARNEL_STATUS_TIMEOUT,   VARNEL_STATUS_WRONG_ID,
                                             VARNEL_STATUS_TOO_EARLY, VARNEL_STATUS_TRUNCATED,
                                             VARNEL_STATUS_MALFORMED, VARNEL_STATUS_CHECKSUM,
                                             VARNEL_STATUS_SHORT_DATA};
    reply.outcome = Outcome::failure(kStatusOf[static_cast<std::size_t>(finding_)]);
    return reply;
}

}  // namespace korven::buslib
