/*
 * Turns bytes overheard on a bus into one TraceRecord per transaction and counts faults on the
 * way. feed and quiet push bytes through the splitter, onPiece sorts each piece into reply,
 * instruction or damage, and onInstruction opens a Pending that later pieces join. close judges
 * that Pending and hands its record to the sink; noise, damage and replies that find no
 * instruction waiting go out alone through emitAlone. At most one transaction is open at a time,
 * so a new instruction ends the one before it. Calls must come in stream order, with finish last
 * to release the final transaction.
 */
#include "SniffAnalyzer.h"

#include "PacketDecoder.h"

#include <algorithm>

namespace korven::trace {

namespace {

constexpr std::uint8_t kStatus2 = 0x55;

// A protocol 2 reply shows itself by the code in byte 7, so no timing is needed as in isReply1.
// The size test keeps short damaged pieces from being read past their end.
bool LooksLikeReply2(const std::vector<std::uint8_t>& raw) { return raw.size() > 7 && raw[7] == kStatus2; }

// The IDs a broadcast instruction asks to answer (sync and bulk reads).
std::vector<std::uint8_t> AskedIds(const DecodedPacket& p) {
    // In protocol 2 a sync read's IDs start after 4 parameter bytes, so 6 bytes name q[4] and
    // q[5]. Bulk reads name q[2], q[5], q[8] in protocol 1 and the first byte of each 5-byte entry
    // in protocol 2. Any other broadcast gives an empty list, which means that no reply is
    // expected.
    std::vector<std::uint8_t> ids;
    const auto& q = p.params;
    if (p.instruction == 0x82 && p.protocol == 2) {
        for (std::size_t i = 4; i < q.size(); ++i) ids.push_back(q[i]);
    } else if (p.instruction == 0x92 && p.protocol == 1) {
        for (std::size_t i = 2; i < q.size(); i += 3) ids.push_back(q[i]);
    } else if (p.instruction == 0x92 && p.protocol == 2) {
        // An incomplete last entry is ignored: 12 parameter bytes give q[0] and q[5] only.
        for (std::size_t i = 0; i + 5 <= q.size(); i += 5) ids.push_back(q[i]);
    }
    return ids;
}

}  // namespace

std::uint64_t ReplyWindowUs(const ReplyTiming& timing, std::size_t replyBytes) {
    // Ten bit times a byte, rounded up to whole microseconds: 11 bytes at 57600 bit/s give
    // 110'000'000 / 57600 = 1909.7, taken as 1910. A rate of 0 adds no line time instead of
    // dividing by zero.
    const std::uint64_t onLine = timing.rate == 0 ? 0 : (static_cast<std::uint64_t>(replyBytes) * 10'000'000 + timing.rate - 1) / timing.rate;
    return std::uint64_t{VARNEL_MAX_RETURN_DELAY_US} + onLine + timing.slackUs;
}

SniffAnalyzer::SniffAnalyzer(StreamProtocol protocol, Sink sink, std::uint64_t replyWindowUs)
    : splitter_(protocol, 65542 + 1), sink_(std::move(sink)), replyWindowUs_(replyWindowUs) {}

SniffAnalyzer::SniffAnalyzer(StreamProtocol protocol, Sink sink, const ReplyTiming& timing)
    : splitter_(protocol, 65542 + 1), sink_(std::move(sink)), replyWindowUs_(0), timing_(timing) {}

void SniffAnalyzer::feed(std::span<const std::uint8_t> bytes, std::uint64_t timeUs) {
    counts_.bytes += bytes.size();
    splitter_.feed(bytes);
    while (auto piece = splitter_.next()) onPiece(std::move(*piece), timeUs);
}

void SniffAnalyzer::quiet(std::uint64_t timeUs) {
    while (auto piece = splitter_.flush()) onPiece(std::move(*piece), timeUs);
}

void SniffAnalyzer::finish(std::uint64_t timeUs) {
    quiet(timeUs);
    close(timeUs);
}

bool SniffAnalyzer::waiting() const {
    // A broadcast ping goes on waiting however many devices have answered, so only the next
    // instruction or finish closes it. Otherwise damaged replies count towards the end of the wait
    // as good ones do.
    return pending_ && (pending_->anyReplier || pending_->answers < pending_->expected.size());
}

bool SniffAnalyzer::isReply1(const std::vector<std::uint8_t>& bytes, std::uint64_t timeUs) const {
    if (!waiting() || bytes.size() < 5) return false;
    const std::uint64_t window = timing_ ? ReplyWindowUs(*timing_, bytes.size()) : replyWindowUs_;
    // The min makes a time before the start count as no time elapsed; the bare unsigned difference
    // would wrap to a huge value and refuse the reply.
    if (timeUs - std::min(timeUs, pending_->record.startUs) > window) return false;
    const Pending& p = *pending_;
    const std::uint8_t id = bytes[2];
    // Tested before the fifth byte, because a status byte can equal an instruction code and the
    // reply would then be taken for a new instruction.
    if (std::ranges::find(p.expected, id) != p.expected.end() && !p.answered[id]) return true;
    return !IsInstructionCode(bytes[4]);
}

void SniffAnalyzer::emitAlone(TracedPacket&& packet, std::uint16_t status, std::uint8_t id) {
    TraceRecord r;
    r.startUs = r.endUs = packet.timeUs;
    r.packets.push_back(std::move(packet));
    r.status = status;
    r.ok = status < 0x100;
    r.id = id;
    if (sink_) sink_(std::move(r));
}

void SniffAnalyzer::onPiece(StreamPiece&& piece, std::uint64_t timeUs) {
    switch (piece.kind) {
    case StreamPiece::Kind::Noise:
    case StreamPiece::Kind::Truncated: {
        if (piece.kind == StreamPiece::Kind::Noise)
            counts_.noiseBytes += piece.bytes.size();
        else
            ++counts_.cutShort;
        const bool cut = piece.kind == StreamPiece::Kind::Truncated;
        TracedPacket p{timeUs, Direction::Received, piece.kind, std::move(piece.bytes)};
        if (waiting()) {
            pending_->sawCut = pending_->sawCut || cut;
            pending_->record.packets.push_back(std::move(p));
        } else {
            emitAlone(std::move(p), 0, 0);
        }
        return;
    }
    case StreamPiece::Kind::BadChecksum: {
        ++counts_.badChecksum;
        ++counts_.packets;
        const bool reply = piece.protocol == 2 ? LooksLikeReply2(piece.bytes) : isReply1(piece.bytes, timeUs);
        if (reply && waiting()) {
            Pending& p = *pending_;
            p.sawBad = true;
            // From an ID that was asked: its reply, damaged.
            const std::uint8_t id = piece.bytes[piece.protocol == 2 ? 4 : 2];
            // A damaged reply uses up its ID's turn, so the transaction can end now and the ID is
            // not counted as unanswered; damaged then stops close from calling it complete. A
            // broadcast ping only notes sawBad, and one good answer still completes it.
            if (!p.anyReplier && std::ranges::find(p.expected, id) != p.expected.end() && !p.answered[id]) {
                p.answered[id] = true;
                ++p.answers;
                ++p.damaged;
            }
            p.record.packets.push_back({timeUs, Direction::Received, piece.kind, std::move(piece.bytes)});
            if (!waiting()) close(timeUs);
        } else {
            const std::uint8_t id = piece.bytes.size() > 4 ? piece.bytes[piece.protocol == 2 ? 4 : 2] : 0;
            emitAlone({timeUs, reply ? Direction::Received : Direction::Sent, piece.kind, std::move(piece.bytes)},
                      VARNEL_STATUS_CHECKSUM, id);
        }
        return;
    }
    case StreamPiece::Kind::Packet:
        if (piece.protocol == 2 ? LooksLikeReply2(piece.bytes) : isReply1(piece.bytes, timeUs))
            onReply(std::move(piece), timeUs);
        else
            onInstruction(std::move(piece), timeUs);
        return;
    }
}

void SniffAnalyzer::onInstruction(StreamPiece&& piece, std::uint64_t timeUs) {
    // Comes before decoding, so even an instruction that DecodePacket refuses ends the previous
    // transaction.
    close(timeUs);
    const auto decoded = DecodePacket(piece.bytes, Role::Instruction);
    if (!decoded) return;
    ++counts_.packets;
    ++counts_.packetsById[decoded->id];
    Pending p;
    p.protocol = decoded->protocol;
    p.record.startUs = timeUs;
    p.record.id = decoded->id;
    p.record.instruction = decoded->instruction;
    p.record.packets.push_back({timeUs, Direction::Sent, StreamPiece::Kind::Packet, std::move(piece.bytes)});
    if (decoded->id != kBroadcastId)
        p.expected.push_back(decoded->id);
    else if (decoded->instruction == 0x01 && decoded->protocol == 2)
        p.anyReplier = true;
    else
        p.expected = AskedIds(*decoded);
    pending_ = std::move(p);
    if (!waiting()) close(timeUs);  // nothing answers this one
}

void SniffAnalyzer::onReply(StreamPiece&& piece, std::uint64_t timeUs) {
    const auto decoded = DecodePacket(piece.bytes, Role::Status);
    if (!decoded) return;
    ++counts_.packets;
    ++counts_.packetsById[decoded->id];
    if (decoded->error != 0) ++counts_.errorReplies;
    TracedPacket packet{timeUs, Direction::Received, StreamPiece::Kind::Packet, std::move(piece.bytes)};
    if (!pending_) {
        ++counts_.unrequested;
        emitAlone(std::move(packet), decoded->error, decoded->id);
        return;
    }
    Pending& p = *pending_;
    const bool asked = p.anyReplier || std::ranges::find(p.expected, decoded->id) != p.expected.end();
    // A reply from an ID not asked, or a second one from the same ID, is kept in the record but
    // changes neither answers nor status, so the wait goes on.
    if (!asked) {
        ++counts_.otherId;
        p.sawOther = true;
    } else if (p.answered[decoded->id]) {
        ++counts_.extraReplies;
    } else {
        p.answered[decoded->id] = true;
        ++p.answers;
        p.record.status = decoded->error;
    }
    p.record.packets.push_back(std::move(packet));
    if (!waiting()) close(timeUs);
}

void SniffAnalyzer::close(std::uint64_t timeUs) {
    if (!pending_) return;
    // Moved out first, so that pending_ is already empty when the sink runs.
    Pending p = std::move(*pending_);
    pending_.reset();
    TraceRecord& r = p.record;
    const bool complete = p.damaged == 0 && (p.anyReplier ? p.answers > 0 : p.answers == p.expected.size());
    if (!p.anyReplier) counts_.unanswered += p.expected.size() - p.answers;
    if (complete) {
        // Only the masked bits make a reply a refusal: in protocol 1 status 0x20 leaves ok true
        // and 0x08 does not; in protocol 2 0x80 alone leaves it true.
        const std::uint8_t refused = p.protocol == 1 ? 0x58 : 0x7F;
        r.ok = (r.status & refused) == 0;
    } else {
        r.ok = false;
        // The most telling cause wins: damage before a wrong ID, that before a cut packet, and a
        // time-out only when nothing else was seen.
        r.status = p.sawBad ? VARNEL_STATUS_CHECKSUM
                   : p.sawOther ? VARNEL_STATUS_WRONG_ID
                   : p.sawCut   ? VARNEL_STATUS_TRUNCATED
                                : VARNEL_STATUS_TIMEOUT;
    }
    // A reply's time, or for a transaction without one, the time the next one began.
    r.endUs = complete && r.packets.size() > 1 ? r.packets.back().timeUs : timeUs;
    r.roundTripUs = static_cast<std::uint32_t>(r.endUs - r.startUs);
    ++counts_.transactions;
    if (sink_) sink_(std::move(r));
}

}  // namespace korven::trace
