// The group transactions of a session: sync read, bulk read, their fast forms and bulk write. (The session's single-device
// transactions are in BusSession.cpp.)

#include "BusSession.h"

#include "FastReplyReader.h"
#include "GroupReplyReader.h"
#include "ReplyReader.h"
#include "TimeoutRule.h"

#include "buslib/protocol/FastReply.h"
#include "buslib/protocol/GroupPackets.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

namespace korven::buslib {

using protocol::ProtocolVersion;

namespace {

// Added to the wire time and the session's offset to give the deadline for writing a group
// request.
constexpr std::chrono::milliseconds kWriteAllowance{200};

// Every device once, none the broadcast ID or beyond the protocol's IDs.
bool ValidIds(std::span<const std::uint8_t> ids, ProtocolVersion version) {
    const std::uint8_t maxId = version == ProtocolVersion::V1 ? protocol::p1::kMaxId : protocol::p2::kMaxId;
    // One bit for each value an ID byte can have, so the lookup cannot go out of range.
    std::bitset<256> seen;
    for (const std::uint8_t id : ids) {
        if (id > maxId || seen.test(id)) return false;
        seen.set(id);
    }
    // An empty list is refused here because the code behind it counts on at least one device: the
    // reply windows use the count minus one, which would wrap at zero, and the sync parameters are
    // taken from the first slot.
    return !ids.empty();
}

std::vector<std::uint8_t> IdsOf(std::span<const protocol::GroupSlot> slots) {
    std::vector<std::uint8_t> ids;
    for (const protocol::GroupSlot& s : slots) ids.push_back(s.id);
    return ids;
}

std::vector<std::size_t> LengthsOf(std::span<const protocol::GroupSlot> slots) {
    std::vector<std::size_t> lengths;
    for (const protocol::GroupSlot& s : slots) lengths.push_back(s.length);
    return lengths;
}

// Hands the outcome back unchanged, so a caller can fill the status list and return in one
// statement. A null list is skipped; otherwise it must have room for one entry per device.
Outcome Everyone(Outcome o, std::size_t devices, std::uint16_t* statuses) {
    if (statuses != nullptr) std::fill_n(statuses, devices, o.status);
    return o;
}

}  // namespace

// Puts a group request on a quiet line. First it waits out the window left by a failed group read,
// then settles a failed single read, then drops stale input, and only then writes. A write failure
// is traced here, so callers just pass it on. The callers already hold the session's mutex.
bool BusSession::sendGroupRequest(std::uint8_t instruction, std::span<const std::uint8_t> request,
                                  Clock::time_point& writeStart) {
    // A device that failed in the last group read may still be sending: its window passes first.
    if (groupLateUntil_) {
        std::array<std::uint8_t, 512> sink{};
        // The wait is bounded by the stored time however much arrives. It ends sooner if a read
        // returns anything but data.
        while (Clock::now() < *groupLateUntil_) {
            const Line::ReadResult r = port_->readSome(sink, *groupLateUntil_);
            if (r.status != Line::ReadStatus::Data) break;
            trace_.discarded(std::span<const std::uint8_t>(sink.data(), r.count));
        }
        groupLateUntil_.reset();
    }
    // So may the device of a single read that failed just before.
    if (late_.armed) settleAfterFailure(late_.id);

    const std::uint32_t rate = port_->Baudrate();
    discardStale();
    // Taken after all the waiting above, because GroupReplyReader measures from this moment
    // whether a reply came too early. An earlier start would let leftovers of the previous request
    // pass as replies.
    writeStart = Clock::now();
    if (!port_->writeAll(request, writeStart + protocol::WireTime(request.size(), rate) + offset_ + kWriteAllowance)) {
        trace_.outcome(protocol::kBroadcastId, instruction, false, VARNEL_STATUS_IO_ERROR, writeStart);
        return false;
    }
    trace_.sent(request);
    return true;
}

// Runs one plain group read from encoding to delivery. The ids and lengths run in parallel and
// must not be empty. Data is packed into the caller's buffer in the order of the ids, and the
// return value sums up the whole group.
Outcome BusSession::groupRead(std::uint8_t instruction, std::span<const std::uint8_t> params,
                              std::span<const std::uint8_t> ids, std::span<const std::size_t> lengths,
                              std::uint8_t* data, std::uint16_t* statuses) {
    std::vector<std::uint8_t> request;
    try {
        // Parameters too long for a packet make encode() throw, and the read is refused as a bad
        // argument before anything has been sent.
        request = encode(protocol::kBroadcastId, instruction, params);
    } catch (const std::length_error&) {
        return Everyone(Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT), ids.size(), statuses);
    }
    Clock::time_point writeStart;
    if (!sendGroupRequest(instruction, request, writeStart))
        return Everyone(Outcome::failure(VARNEL_STATUS_IO_ERROR), ids.size(), statuses);
    const std::uint32_t rate = port_->Baudrate();
    // The reply window runs from the end of the write, while the check for early replies runs from
    // writeStart.
    const auto sent = Clock::now();

    std::vector<GroupExpectation> expect;
    std::size_t replyBytes = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        expect.push_back({ids[i], lengths[i]});
        // These are plain sizes. Time for stuffing bytes is added by GroupReplyReader when a reply
        // turns out to hold some.
        replyBytes += ReplyReader::replySize(version_, lengths[i]);
    }
    // Every device may take the longest return delay in its turn.
    const auto window = ReplyTimeout(request.size(), replyBytes, rate, offset_) +
                        kMaxReturnDelay * static_cast<long>(ids.size() - 1);
    GroupReplyReader reader(*port_, version_, &trace_);
    const std::vector<GroupReply> replies =
        reader.await(expect, refusedMask(), writeStart, request.size(), rate, sent + window);

    const Outcome overall = deliver(replies, lengths, data, statuses);
    // A status from 0x100 on means that the exchange itself failed, so the device may still answer
    // late and the next group request has to wait. A refusal is below 0x100 and is an answer
    // already received, so it needs no wait. A port error sets no window either.
    for (const GroupReply& r : replies)
        if (!r.outcome.ok && r.outcome.status >= 0x100 && r.outcome.status != VARNEL_STATUS_IO_ERROR)
            groupLateUntil_ = Clock::now() + window;
    trace_.outcome(protocol::kBroadcastId, instruction, overall.ok, overall.status, writeStart);
    return overall;
}

// Copies the replies to the caller and folds their outcomes into one. Each device's place in the
// buffer is fixed by the lengths: with 4, 2 and 4 bytes the offsets are 0, 4 and 6, even if the
// second device fails, and a failed device's bytes are left untouched.
Outcome BusSession::deliver(std::span<const GroupReply> replies, std::span<const std::size_t> lengths,
                            std::uint8_t* data, std::uint16_t* statuses) {
    Outcome overall = Outcome::success();
    bool failed = false;
    std::size_t at = 0;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const GroupReply& r = replies[i];
        if (statuses != nullptr) statuses[i] = r.outcome.status;
        if (r.outcome.ok) {
            std::memcpy(data + at, r.data.data(), r.data.size());
            // Error bits of successful replies are gathered until the first failure: 0x01 and 0x20
            // give 0x21. The first failure then replaces the sum, and later devices no longer
            // change it.
            if (!failed) overall.status = static_cast<std::uint16_t>(overall.status | r.outcome.status);
        } else if (!failed) {
            failed = true;
            overall = r.outcome;
        }
        at += lengths[i];
    }
    return overall;
}

// Tries the combined reply first and then fetches what is missing with a plain group read, merging
// both into one list before delivery. The caller cannot tell from the result which of the two ways
// a device's data came.
Outcome BusSession::fastGroupRead(std::uint8_t instruction, std::span<const protocol::GroupSlot> slots,
                                  std::uint8_t* data, std::uint16_t* statuses) {
    const std::size_t n = slots.size();
    const bool sync = instruction == protocol::p2::instr::kFastSyncRead;
    // The request is laid out as the plain read's; so is the fall-back's for the devices left over.
    const auto paramsOf = [&](std::span<const protocol::GroupSlot> of) {
        if (!sync) return protocol::BulkReadParams(version_, of);
        // One address and length stand for the whole group, which holds because syncSlots gives
        // the same pair to all slots. The subset left for the second read has it too.
        return protocol::SyncReadParams(of.front().address, of.front().length, IdsOf(of));
    };
    std::vector<protocol::FastPart> parts;
    for (const protocol::GroupSlot& s : slots) parts.push_back({s.id, s.length});
    const std::vector<std::size_t> lengths = LengthsOf(slots);
    std::vector<std::uint8_t> request;
    try {
        // A combined reply whose length cannot be expressed takes the same way out as a request
        // that is too long: nothing is sent and all devices get INVALID_ARGUMENT.
        if (!protocol::FastReplyLengthField(parts)) throw std::length_error("fast reply");
        request = encode(protocol::kBroadcastId, instruction, paramsOf(slots));
    } catch (const std::length_error&) {
        return Everyone(Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT), n, statuses);
    }
    Clock::time_point writeStart;
    if (!sendGroupRequest(instruction, request, writeStart))
        return Everyone(Outcome::failure(VARNEL_STATUS_IO_ERROR), n, statuses);
    const auto sent = Clock::now();
    // The devices share one packet, but the window still allows a return delay for each one after
    // the first. With three devices, two delays are added to the reply timeout.
    const auto window = ReplyTimeout(request.size(), protocol::FastReplySize(parts), port_->Baudrate(), offset_) +
                        kMaxReturnDelay * static_cast<long>(n - 1);
    std::vector<GroupReply> replies = AwaitFastReply(*port_, &trace_, parts, refusedMask(), sent + window);

    // The devices whose part was not taken (one that lacks the fast reads, a silent or damaged part, no
    // header at all) are read again at once by the plain read; a refusal stands.
    std::vector<std::size_t> again;
    bool fastOk = true;
    std::uint16_t fastStatus = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Outcome& o = replies[i].outcome;
        // The same folding as in deliver(), for the trace alone. fastOk must be updated after
        // these two tests, because they need to know whether an earlier device has failed: 0x01,
        // then a timeout, then 0x04 leaves the timeout status.
        if (!o.ok && fastOk) fastStatus = o.status;
        else if (fastOk) fastStatus = static_cast<std::uint16_t>(fastStatus | o.status);
        fastOk = fastOk && o.ok;
        if (!o.ok && o.status >= 0x100) again.push_back(i);
    }
    // Traces the fast attempt by itself; the plain read below writes its own entry.
    trace_.outcome(protocol::kBroadcastId, instruction, fastOk, fastStatus, writeStart);
    // AwaitFastReply gives a port error to all devices at once, so the first one is enough to look
    // at. Reading again over a failed port is skipped.
    const bool portFailed =
        !again.empty() && replies[again.front()].outcome.status == VARNEL_STATUS_IO_ERROR;
    if (!again.empty() && !portFailed) {
        std::vector<protocol::GroupSlot> rest;
        std::size_t total = 0;
        for (const std::size_t i : again) {
            rest.push_back(slots[i]);
            total += slots[i].length;
        }
        // Packed in the order of the devices read again, not by their places in the caller's
        // buffer. The second read therefore gets its own buffer and status list.
        std::vector<std::uint8_t> bytes(total);
        std::vector<std::uint16_t> restStatuses(again.size(), VARNEL_STATUS_TIMEOUT);
        (void)groupRead(sync ? protocol::p2::instr::kSyncRead : protocol::instr::kBulkRead, paramsOf(rest), IdsOf(rest),
                        LengthsOf(rest), bytes.data(), restStatuses.data());
        std::size_t at = 0;
        for (std::size_t k = 0; k < again.size(); ++k) {
            GroupReply& r = replies[again[k]];
            const std::uint16_t st = restStatuses[k];
            // The status list has no success flag, so it is worked out again. From 0x100 on it is
            // a failure; below that, a bit within the refusal mask makes it a refusal, and other
            // error bits go along with a success.
            const bool ok = st < 0x100 && (st & refusedMask()) == 0;
            r.outcome = ok ? Outcome::success(static_cast<std::uint8_t>(st)) : Outcome{false, st};
            if (ok) r.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + slots[again[k]].length));
            // Moves on for failed devices too, since groupRead leaves their places empty rather
            // than closing the gap.
            at += slots[again[k]].length;
        }
    }
    return deliver(replies, lengths, data, statuses);
}

// Checks a sync read's arguments and makes one slot per ID. The order of the tests decides the
// status: a bad handle comes before an unsupported protocol, and that before a bad argument. An
// empty return means that `refusal` and the caller's statuses are already filled in.
std::optional<std::vector<protocol::GroupSlot>> BusSession::syncSlots(std::uint16_t address, std::int32_t length,
                                                                      std::span<const std::uint8_t> ids,
                                                                      const std::uint8_t* data, std::uint16_t* statuses,
                                                                      Outcome& refusal) const {
    const std::size_t n = ids.size();
    if (!usable()) refusal = Everyone(Outcome::failure(VARNEL_STATUS_BAD_HANDLE), n, statuses);
    else if (version_ == ProtocolVersion::V1) refusal = Everyone(Outcome::failure(VARNEL_STATUS_UNSUPPORTED), n, statuses);
    else if (data == nullptr || length <= 0 || static_cast<std::size_t>(length) > maxReadLength() ||
             !ValidIds(ids, version_))
        refusal = Everyone(Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT), n, statuses);
    else {
        std::vector<protocol::GroupSlot> slots;
        for (const std::uint8_t id : ids) slots.push_back({id, address, static_cast<std::uint16_t>(length)});
        return slots;
    }
    return std::nullopt;
}

// The counterpart for bulk reads, where each item brings its own address and length. Protocol 1 is
// let through here, so a caller that cannot serve it has to refuse it first.
std::optional<std::vector<protocol::GroupSlot>> BusSession::bulkSlots(std::span<const VarnelBulkItem> items,
                                                                      const std::uint8_t* data, std::uint16_t* statuses,
                                                                      Outcome& refusal) const {
    const std::size_t n = items.size();
    if (!usable()) {
        refusal = Everyone(Outcome::failure(VARNEL_STATUS_BAD_HANDLE), n, statuses);
        return std::nullopt;
    }
    const bool v1 = version_ == ProtocolVersion::V1;
    std::vector<std::uint8_t> ids;
    std::vector<protocol::GroupSlot> slots;
    for (const VarnelBulkItem& item : items) {
        // Leaving the loop early makes the slot list shorter than the items, which the size test
        // below turns into INVALID_ARGUMENT. Under protocol 1 an address of 0x100 ends it, since
        // addresses stop at 0xFF there.
        if (item.length == 0 || item.length > maxReadLength() || (v1 && item.address > 0xFF)) break;
        ids.push_back(item.id);
        slots.push_back({item.id, item.address, item.length});
    }
    if (slots.size() != n || data == nullptr || !ValidIds(ids, version_)) {
        refusal = Everyone(Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT), n, statuses);
        return std::nullopt;
    }
    return slots;
}


// The lock is held for the whole exchange, so the request and its replies are not mixed with
// another locked call on this session. The buffer must hold the length times the number of IDs.
Outcome BusSession::syncRead(std::uint16_t address, std::int32_t length, std::span<const std::uint8_t> ids,
                             std::uint8_t* data, std::uint16_t* statuses) {
    std::lock_guard lock(mutex_);
    Outcome refusal;
    const auto slots = syncSlots(address, length, ids, data, statuses, refusal);
    if (!slots) return refusal;
    return groupRead(protocol::p2::instr::kSyncRead,
                     protocol::SyncReadParams(address, static_cast<std::uint16_t>(length), ids), ids, LengthsOf(*slots),
                     data, statuses);
}

// Usable with both protocol versions, unlike the sync reads. The buffer must hold the sum of the
// item lengths.
Outcome BusSession::bulkRead(std::span<const VarnelBulkItem> items, std::uint8_t* data, std::uint16_t* statuses) {
    std::lock_guard lock(mutex_);
    Outcome refusal;
    const auto slots = bulkSlots(items, data, statuses, refusal);
    if (!slots) return refusal;
    return groupRead(protocol::instr::kBulkRead, protocol::BulkReadParams(version_, *slots), IdsOf(*slots),
                     LengthsOf(*slots), data, statuses);
}

Outcome BusSession::fastSyncRead(std::uint16_t address, std::int32_t length, std::span<const std::uint8_t> ids,
                                 std::uint8_t* data, std::uint16_t* statuses) {
    std::lock_guard lock(mutex_);
    Outcome refusal;
    const auto slots = syncSlots(address, length, ids, data, statuses, refusal);
    if (!slots) return refusal;
    return fastGroupRead(protocol::p2::instr::kFastSyncRead, *slots, data, statuses);
}

Outcome BusSession::fastBulkRead(std::span<const VarnelBulkItem> items, std::uint8_t* data, std::uint16_t* statuses) {
    std::lock_guard lock(mutex_);
    // bulkSlots would accept protocol 1, so the fast form refuses it here. The usable() test comes
    // first so that an unusable session falls through to bulkSlots and is reported as BAD_HANDLE.
    if (usable() && version_ == ProtocolVersion::V1)
        return Everyone(Outcome::failure(VARNEL_STATUS_UNSUPPORTED), items.size(), statuses);
    Outcome refusal;
    const auto slots = bulkSlots(items, data, statuses, refusal);
    if (!slots) return refusal;
    return fastGroupRead(protocol::p2::instr::kFastBulkRead, *slots, data, statuses);
}

// Sends one broadcast packet with the data of all items. There is no status list, just a single
// outcome for the whole write.
Outcome BusSession::bulkWrite(std::span<const VarnelBulkItem> items, const std::uint8_t* data) {
    std::lock_guard lock(mutex_);
    if (!usable()) return Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
    if (version_ == ProtocolVersion::V1) return Outcome::failure(VARNEL_STATUS_UNSUPPORTED);
    std::vector<std::uint8_t> ids;
    std::vector<protocol::GroupSlot> slots;
    std::size_t total = 0;
    for (const VarnelBulkItem& item : items) {
        if (item.length == 0) return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
        ids.push_back(item.id);
        slots.push_back({item.id, item.address, item.length});
        // The sum is the size given to the data span, so the caller's buffer must hold the items'
        // bytes back to back in item order.
        total += item.length;
    }
    if (data == nullptr || !ValidIds(ids, version_)) return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
    const std::vector<std::uint8_t> params =
        protocol::BulkWriteParams(slots, std::span<const std::uint8_t>(data, total));
    return transact(protocol::kBroadcastId, protocol::p2::instr::kBulkWrite, params, 0).outcome;
}

}  // namespace korven::buslib
