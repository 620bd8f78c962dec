/*
 * Sorts the packets of a group read into one slot per listed device and fills a result list that
 * runs parallel to the slots. Arriving bytes are fed to the parser, and each whole packet it
 * yields either settles its device's slot or leaves a finding there. When reading ends with slots
 * still open, the parser's leftover bytes are searched once more, and the slots that remain open
 * get the status of their strongest finding. The request's start, size and baud rate are kept as
 * members so that the check for early replies can use them.
 */
#include "GroupReplyReader.h"

#include "ReplyReader.h"

#include "buslib/protocol/WireTime.h"

#include <algorithm>
#include <array>

namespace korven::buslib {

using protocol::ParseFault;
using protocol::ProtocolVersion;
using Clock = Line::Clock;

GroupReplyReader::GroupReplyReader(Line& port, ProtocolVersion version, const Tracer* trace)
    : port_(port), trace_(trace), parser_(version) {}

// The order of the Finding enumerators is their rank. A slot that has seen Checksum and then
// TooEarly stays at Checksum, and moving an enumerator changes what is reported.
void GroupReplyReader::note(Slot& slot, Finding f) { slot.finding = std::max(slot.finding, f); }

// Settles a slot with the first acceptable packet for its device; a second packet with the same ID
// is dropped, as is one from a device that was not listed. A packet that is turned down leaves the
// slot open, so a good one may still follow.
void GroupReplyReader::take(std::vector<Slot>& slots, std::vector<GroupReply>& out, protocol::Packet&& packet,
                            std::uint8_t refusedMask) {
    if (!packet.isStatus()) return;
    const auto it = std::ranges::find_if(slots, [&](const Slot& s) { return s.expect.id == packet.id; });
    if (it == slots.end() || it->done) return;
    Slot& slot = *it;
    // A reply cannot end before the request and the reply itself have crossed the line; one that did was
    // sent for an earlier request. (1/16 is left for a device whose clock runs fast. The replies listed
    // before it are not counted: a device that stays silent does not hold the next one back.)
    const auto crossing = protocol::WireTime(requestBytes_ + packet.raw.size(), baudrate_);
    // With a crossing time of 1600 microseconds, a reply is accepted from 1500 microseconds after
    // the request began.
    if (lastArrival_ < requestStart_ + crossing - crossing / 16) {
        note(slot, Finding::TooEarly);
        return;
    }
    // Slots and results were built from the same device list, so the slot's position is also the
    // index of its result.
    GroupReply& reply = out[static_cast<std::size_t>(it - slots.begin())];
    const std::uint8_t error = packet.error();
    // Tested before the length, so that a refusal carrying no data is reported as a refusal and
    // not as short data.
    if (error & refusedMask) {
        reply.outcome = Outcome::refused(error);
        slot.done = true;
        return;
    }
    const auto data = packet.data();
    if (data.size() != slot.expect.dataLength) {
        note(slot, Finding::ShortData);
        return;
    }
    reply.outcome = Outcome::success(error);
    reply.data.assign(data.begin(), data.end());
    slot.done = true;
}

std::vector<GroupReply> GroupReplyReader::await(std::span<const GroupExpectation> devices, std::uint8_t refusedMask,
                                                Clock::time_point requestStart, std::size_t requestBytes,
                                                std::uint32_t baudrate, Clock::time_point deadline) {
    const ProtocolVersion version = parser_.version();
    requestStart_ = requestStart;
    requestBytes_ = requestBytes;
    baudrate_ = baudrate;
    std::vector<Slot> slots;
    std::size_t largest = 0;
    for (const GroupExpectation& e : devices) {
        slots.push_back({e, false, Finding::Timeout});
        // The parser has one size limit for the whole exchange, so it must admit the longest reply
        // that any listed device may send.
        largest = std::max(largest, ReplyReader::maxReplySize(version, e.dataLength));
    }
    parser_.Reset();
    parser_.setMaxPacketSize(largest);
    std::vector<GroupReply> out(devices.size());

    const auto byteTime = protocol::WireTime(1, baudrate);
    const auto pendingSlot = [&]() -> Slot* {
        const auto it = std::ranges::find_if(slots, [](const Slot& s) { return !s.done; });
        return it == slots.end() ? nullptr : &*it;
    };
    std::array<std::uint8_t, 4096> chunk{};
    bool lastLook = false;
    for (;;) {
        while (auto result = parser_.next()) {
            if (result->fault == ParseFault::None) {
                // A reply longer than its plain size carries stuffing bytes: the later ones get their time.
                const std::size_t plain = ReplyReader::replySize(version, result->packet.data().size());
                // The extra time must be worked out before take() is given the packet, which is
                // moved from there. A reply of 16 raw bytes whose plain size is 14 moves the
                // deadline by two byte times for the devices still to come.
                if (result->packet.raw.size() > plain) deadline += byteTime * static_cast<long>(result->packet.raw.size() - plain);
                take(slots, out, std::move(result->packet), refusedMask);
                continue;
            }
            // A damaged packet is credited to the ID it carries, if that device is still open. A
            // device already settled keeps its result.
            const auto it = std::ranges::find_if(slots, [&](const Slot& s) { return s.expect.id == result->id; });
            if (it == slots.end() || it->done) continue;
            note(*it, result->fault == ParseFault::Checksum ? Finding::Checksum : Finding::Malformed);
        }
        // Checked after the parser has been drained, so bytes fetched by the last look are still
        // used.
        if (pendingSlot() == nullptr || lastLook) break;
        auto until = deadline;
        if (const auto pending = parser_.pendingPacketSize(); pending && *pending <= parser_.maxPacketSize())
            until += byteTime * static_cast<long>(*pending);
        // Past the deadline only what has already arrived is looked at.
        lastLook = Clock::now() >= until;
        const Line::ReadResult r = port_.readSome(chunk, until);
        if (r.status == Line::ReadStatus::Data) {
            lastArrival_ = Clock::now();
            if (trace_ != nullptr) trace_->received(std::span<const std::uint8_t>(chunk.data(), r.count));
            parser_.feed(std::span<const std::uint8_t>(chunk.data(), r.count));
            continue;
        }
        if (r.status == Line::ReadStatus::Error) {
            // Devices already settled keep their replies; the port error goes to the open ones.
            for (std::size_t i = 0; i < slots.size(); ++i)
                if (!slots[i].done) out[i].outcome = Outcome::failure(VARNEL_STATUS_IO_ERROR);
            return out;
        }
        // No data came, so one more pass drains the parser and then leaves the loop.
        lastLook = true;
    }
    // Nothing more will come in time: a false header in noise may hide complete replies behind it.
    while (pendingSlot() != nullptr) {
        // Salvaging ends when the parser has nothing more to offer. Packets found this way go
        // through the same checks in take() as the others, and faulty ones leave no finding here.
        auto salvaged = parser_.salvage();
        if (!salvaged) break;
        if (salvaged->fault == ParseFault::None) take(slots, out, std::move(salvaged->packet), refusedMask);
        while (auto result = parser_.next())
            if (result->fault == ParseFault::None) take(slots, out, std::move(result->packet), refusedMask);
    }
    // The remaining bytes are not tied to an ID, so they are put down to the first device in
    // request order that is still open.
    if (parser_.pending() > 0)
        if (Slot* s = pendingSlot()) note(*s, Finding::Truncated);

    // Indexed by the value of Finding: the entries must stay in the order of its enumerators.
    static constexpr unsigned kStatusOf[] = {VARNEL_STATUS_TIMEOUT,   VARNEL_STATUS_TOO_EARLY, VARNEL_STATUS_TRUNCATED,
                                             VARNEL_STATUS_MALFORMED, VARNEL_STATUS_CHECKSUM,  VARNEL_STATUS_SHORT_DATA};
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (!slots[i].done) out[i].outcome = Outcome::failure(kStatusOf[static_cast<std::size_t>(slots[i].finding)]);
    return out;
}

}  // namespace korven::buslib
