/*
 * Runs request and reply exchanges with devices over one Line, in either protocol version. The
 * public calls take mutex_, and those that address devices mostly check their arguments and build
 * parameters for transact, which writes the request, awaits the reply through ReplyReader and
 * reports to trace_. Broadcasts return once written, except that broadcastPing collects replies
 * for a whole window. late_ remembers a device whose reply may still come after a failure, so that
 * the next request to it lets that reply pass first. TxPacket and RxPacket offer the two halves of
 * an exchange separately.
 */
#include "BusSession.h"

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "ReplyReader.h"
#include "TimeoutRule.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace korven::buslib {

using protocol::ProtocolVersion;
namespace instr = protocol::instr;

namespace {

constexpr std::size_t kP1MaxRead = protocol::p1::kMaxParams;                // 253 data bytes in a reply
constexpr std::size_t kP1MaxWrite = protocol::p1::kMaxParams - 1;           // address byte + data
constexpr std::size_t kP2MaxRead = protocol::p2::kMaxLengthField - 4;       // 0x55, error, CRC
constexpr std::size_t kP2MaxWrite = protocol::p2::kMaxLengthField - 5;      // instruction, address, CRC
constexpr std::size_t kMaxPing2Records = 256;
constexpr std::size_t kP1PingIds = 254;  // IDs 0 .. 253

// Time allowed for handing a request to the port: its wire time (a real UART drains its buffer at the line
// rate) and a generous allowance for the driver.
constexpr std::chrono::milliseconds kWriteAllowance{200};

// Low byte first, as protocol 2 parameters need: 0x0184 is appended as 84 01.
void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

BusSession::BusSession(int generation, std::unique_ptr<Line> line)
    : version_(generation == 1 ? ProtocolVersion::V1 : ProtocolVersion::V2),
      port_(std::move(line)) {}

void BusSession::close() {
    // Waits for a transaction under way, which uses port_ for as long as it holds the mutex.
    std::lock_guard lock(mutex_);
    port_.reset();
}

bool BusSession::Active() {
    std::lock_guard lock(mutex_);
    return usable() && port_->healthy();
}

bool BusSession::SetBaudrate(std::uint32_t baudrate) {
    std::lock_guard lock(mutex_);
    if (!usable()) return false;
    late_.armed = false;  // nothing sent at the old rate can be understood at the new one
    return port_->SetBaudrate(baudrate);
}

void BusSession::SetTimeOutOffset(std::int32_t offsetMs) {
    std::lock_guard lock(mutex_);
    // A negative offset counts as 0, so it can lengthen the waits but never shorten them; the
    // upper limit bounds how long a call can block.
    offset_ = std::chrono::milliseconds{std::clamp<std::int64_t>(offsetMs, 0, kMaxTimeoutOffset.count())};
}

void BusSession::SetTrace(VarnelTraceFn callback, void* context) {
    std::lock_guard lock(mutex_);
    trace_.set(callback, context);
}

VarnelLineInfo BusSession::lineInfo() {
    // Never waits for a transaction under way (the window asks from its own thread): while one runs, what
    // the line said after the last one stands.
    std::unique_lock lock(mutex_, std::try_to_lock);
    // infoMutex_ guards lastInfo_ on its own, because a caller that failed to get mutex_ still
    // reads it. It is taken after mutex_ and only tried for there, so this call cannot hold up a
    // transaction.
    const std::lock_guard info(infoMutex_);
    if (!lock.owns_lock()) return lastInfo_;
    // Cleared first, so a line that has closed or knows no latency does not go on showing old
    // values.
    lastInfo_ = VarnelLineInfo{};
    if (!usable()) return lastInfo_;
    if (const auto latency = port_->latency()) {
        lastInfo_.roundTripKnown = 1;
        lastInfo_.roundTripUs = static_cast<std::uint32_t>(std::clamp<std::int64_t>(latency->count(), 0, UINT32_MAX));
    }
    const std::string fault = port_->fault();
    // std::string::copy writes no terminator; stopping one byte short leaves the cleared last byte
    // to end the text, however long the fault is.
    fault.copy(lastInfo_.fault, sizeof lastInfo_.fault - 1);
    return lastInfo_;
}

void BusSession::discardStale() {
    if (trace_.on()) {
        // What is there now is read, so the trace can show it; whatever follows is flushed below.
        std::array<std::uint8_t, 1024> stale{};
        for (;;) {
            // The deadline is the present moment, so this takes what has already arrived and does
            // not wait for more.
            const Line::ReadResult r = port_->readSome(stale, Clock::now());
            if (r.status != Line::ReadStatus::Data) break;
            trace_.discarded(std::span<const std::uint8_t>(stale.data(), r.count));
        }
    }
    port_->discardInput();
}

std::size_t BusSession::maxReadLength() const { return version_ == ProtocolVersion::V1 ? kP1MaxRead : kP2MaxRead; }
std::size_t BusSession::maxWriteLength() const {
    return version_ == ProtocolVersion::V1 ? kP1MaxWrite : kP2MaxWrite;
}

std::uint8_t BusSession::refusedMask() const {
    return version_ == ProtocolVersion::V1 ? protocol::p1::err::kRefusedMask : protocol::p2::err::kNumberMask;
}

std::chrono::nanoseconds BusSession::byteTime() const { return protocol::WireTime(1, port_->Baudrate()); }

std::vector<std::uint8_t> BusSession::encode(std::uint8_t id, std::uint8_t instruction,
                                             std::span<const std::uint8_t> params) const {
    return version_ == ProtocolVersion::V1 ? protocol::p1::EncodeInstruction(id, instruction, params)
                                           : protocol::p2::EncodeInstruction(id, instruction, params);
}

// Lets a late reply to a failed request pass before the same device is asked again; otherwise it
// could be taken for the answer to the new request, since both carry the same ID. For another
// device it returns at once and late_ stays armed. The wait lasts at most until late_.until, and
// what arrives is shown in the trace as discarded.
void BusSession::settleAfterFailure(std::uint8_t id) {
    if (!late_.armed || late_.id != id) return;
    // Disarmed before the wait, so one failure costs one wait at most.
    late_.armed = false;
    std::array<std::uint8_t, 512> sink{};
    while (Clock::now() < late_.until) {
        const Line::ReadResult r = port_->readSome(sink, late_.until);
        if (r.status != Line::ReadStatus::Data) break;
        trace_.discarded(std::span<const std::uint8_t>(sink.data(), r.count));
    }
}

// The core of the single-device calls; the caller holds mutex_. dataLength is the number of data
// bytes expected in the reply and sets both the time allowed and what ReplyReader accepts.
// Failures come back in the outcome: BAD_HANDLE and INVALID_ARGUMENT before anything is sent, the
// others after the write was tried.
BusSession::Exchange BusSession::transact(std::uint8_t id, std::uint8_t instruction,
                                          std::span<const std::uint8_t> params, std::size_t dataLength) {
    Exchange ex;
    if (!usable()) {
        ex.outcome = Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
        return ex;
    }
    std::vector<std::uint8_t> request;
    try {
        // encode may throw std::length_error for parameters that do not fit a packet; it is turned
        // into a status here so that it does not reach the caller.
        request = encode(id, instruction, params);
    } catch (const std::length_error&) {
        ex.outcome = Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
        return ex;
    }
    const bool broadcast = id == protocol::kBroadcastId;
    if (!broadcast) settleAfterFailure(id);

    const std::uint32_t rate = port_->Baudrate();
    // Comes right before the write, so that bytes left from earlier traffic are not read as the
    // reply.
    discardStale();
    const auto writeStart = Clock::now();
    if (!port_->writeAll(request, writeStart + protocol::WireTime(request.size(), rate) + offset_ + kWriteAllowance)) {
        ex.outcome = Outcome::failure(VARNEL_STATUS_IO_ERROR);
        trace_.outcome(id, instruction, false, ex.outcome.status, writeStart);
        return ex;
    }
    trace_.sent(request);
    // Nothing is read after a broadcast, so success means only that the bytes were written, not
    // that a device acted on them.
    if (broadcast) {
        ex.outcome = Outcome::success();
        trace_.outcome(id, instruction, true, ex.outcome.status, writeStart);
        return ex;
    }
    // The reply window counts from the end of the write, while the traced outcome is given
    // writeStart and so covers the request as well.
    const auto sent = Clock::now();
    const std::size_t replyBytes = ReplyReader::replySize(version_, dataLength);
    port_->expectReply(protocol::WireTime(request.size() + replyBytes, rate) + kMaxReturnDelay);
    // A line that knows its own latency (a network's round trip) adds it, as the adapter's latency is added.
    const auto window = ReplyTimeout(request.size(), replyBytes, rate, offset_) +
                        port_->latency().value_or(std::chrono::microseconds{0});

    ReplyExpectation expect;
    expect.id = id;
    expect.dataLength = dataLength;
    expect.requestStart = writeStart;
    expect.requestBytes = request.size();
    expect.baudrate = rate;
    expect.refusedMask = refusedMask();
    expect.anyLength = instruction == instr::kPing;
    if (expect.anyLength) expect.refusedMask = 0;  // any reply to a ping means the device is there

    ReplyReader reader(*port_, version_, &trace_);
    Reply reply = reader.await(expect, sent + window, byteTime());
    trace_.outcome(id, instruction, reply.outcome.ok, reply.outcome.status, writeStart);
    // Codes of 0x100 and up mean that no usable reply was had, so one may still be on its way: the
    // wait is armed for another window from now. A port failure does not arm it. A device's own
    // error bits are a real answer, and like any answer from this ID they clear an earlier wait.
    if (reply.outcome.status >= 0x100 && reply.outcome.status != VARNEL_STATUS_IO_ERROR)
        late_ = {true, id, Clock::now() + window};
    else if (late_.id == id)
        late_.armed = false;
    ex.outcome = reply.outcome;
    ex.packet = std::move(reply.packet);
    return ex;
}

// Expects mutex_ to be held, so that Ping2 can call it for one ID after another under a single
// lock. Broadcast and 0xFF are refused, and in protocol 2 any ID above kMaxId. A protocol 2 reply
// carries 3 data bytes, a protocol 1 reply none.
Outcome BusSession::pingLocked(std::uint8_t id) {
    const bool v1 = version_ == ProtocolVersion::V1;
    if (id == protocol::kBroadcastId || id == 0xFF || (!v1 && id > protocol::p2::kMaxId))
        return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
    return transact(id, instr::kPing, {}, v1 ? 0 : 3).outcome;
}

Outcome BusSession::Ping(std::uint8_t id) {
    std::lock_guard lock(mutex_);
    return pingLocked(id);
}

// On entry count is the room in records, on return the number filled in; records must hold count
// times VARNEL_PING2_RECORD_SIZE bytes. Protocol 2 asks all devices with one broadcast, while
// protocol 1 pings ID by ID and so takes a time-out for each silent one.
Outcome BusSession::Ping2(std::int32_t& count, std::uint8_t* records) {
    std::lock_guard lock(mutex_);
    if (!usable()) return Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
    if (records == nullptr || count <= 0) {
        count = 0;
        return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
    }
    if (version_ == ProtocolVersion::V2) return broadcastPing(count, records);

    const std::size_t capacity = std::min<std::size_t>(static_cast<std::size_t>(count), kMaxPing2Records);
    // Room for 10 records means that IDs 0 to 9 are pinged, so found cannot exceed the room given.
    const std::size_t ids = std::min(capacity, kP1PingIds);
    std::size_t found = 0;
    std::uint8_t alarms = 0;
    Outcome last = Outcome::failure(VARNEL_STATUS_TIMEOUT);
    for (std::size_t id = 0; id < ids; ++id) {
        const Outcome o = pingLocked(static_cast<std::uint8_t>(id));
        // A failed port ends the scan, as further pings would go to the same port. Devices found
        // before it are still returned as a success; the failure shows only when there are none.
        if (o.status == VARNEL_STATUS_IO_ERROR) {
            last = o;
            break;
        }
        if (!o.ok) continue;
        std::uint8_t* record = records + found * VARNEL_PING2_RECORD_SIZE;
        record[0] = static_cast<std::uint8_t>(id);
        record[1] = 0;
        record[2] = 0;
        // The alarm bits of all devices are merged into one status: 0x04 from one and 0x20 from
        // another give 0x24.
        alarms = static_cast<std::uint8_t>(alarms | o.status);
        ++found;
    }
    count = static_cast<std::int32_t>(found);
    return found > 0 ? Outcome::success(alarms) : last;
}

Outcome BusSession::broadcastPing(std::int32_t& count, std::uint8_t* records) {
    // The capacity must be taken before count is cleared, as count carries both. Expects mutex_ to
    // be held and usable() to have been checked.
    const std::size_t capacity = std::min<std::size_t>(static_cast<std::size_t>(count), kMaxPing2Records);
    count = 0;
    const std::vector<std::uint8_t> request = encode(protocol::kBroadcastId, instr::kPing, {});
    const std::uint32_t rate = port_->Baudrate();
    late_.armed = false;
    discardStale();
    const auto writeStart = Clock::now();
    // Wraps each return from here on, so that the trace gets one outcome however the ping ends.
    const auto traced = [&](Outcome o) {
        trace_.outcome(protocol::kBroadcastId, instr::kPing, o.ok, o.status, writeStart);
        return o;
    };
    if (!port_->writeAll(request, writeStart + protocol::WireTime(request.size(), rate) + offset_ + kWriteAllowance))
        return traced(Outcome::failure(VARNEL_STATUS_IO_ERROR));
    trace_.sent(request);
    const auto deadline = Clock::now() + BroadcastPingWindow(request.size(), rate, offset_);

    protocol::PacketParser parser(version_, protocol::p2::PacketSize(4) + 2);
    std::array<bool, 256> seen{};
    std::array<std::uint8_t, 1024> chunk{};
    std::size_t found = 0;
    std::uint8_t alarms = 0;
    // The whole window is listened to even when the records are full, so that no reply of this ping is
    // left on the line for the next transaction.
    for (;;) {
        const Line::ReadResult r = port_->readSome(chunk, deadline);
        if (r.status == Line::ReadStatus::Error) {
            count = static_cast<std::int32_t>(found);
            return traced(Outcome::failure(VARNEL_STATUS_IO_ERROR));
        }
        if (r.status == Line::ReadStatus::Timeout) break;
        trace_.received(std::span<const std::uint8_t>(chunk.data(), r.count));
        parser.feed(std::span<const std::uint8_t>(chunk.data(), r.count));
        while (auto result = parser.next()) {
            // Damaged packets are passed over rather than ending the ping, since replies of other
            // devices may follow.
            if (result->fault != protocol::ParseFault::None) continue;
            const protocol::Packet& p = result->packet;
            // Takes status packets only, one record per ID; a repeated reply or one beyond the
            // capacity is read and dropped.
            if (!p.isStatus() || p.id > protocol::p2::kMaxId || seen[p.id] || found == capacity) continue;
            seen[p.id] = true;
            const auto data = p.data();
            std::uint8_t* record = records + found * VARNEL_PING2_RECORD_SIZE;
            record[0] = p.id;
            // A reply with fewer than two data bytes still counts as a device found, with zeros in
            // its record.
            record[1] = data.size() >= 2 ? data[0] : std::uint8_t{0};
            record[2] = data.size() >= 2 ? data[1] : std::uint8_t{0};
            alarms = static_cast<std::uint8_t>(alarms | p.error());
            ++found;
        }
        // Needed because readSome can go on returning data: on a busy line the loop would
        // otherwise run past the deadline.
        if (Clock::now() >= deadline) break;
    }
    count = static_cast<std::int32_t>(found);
    return traced(found > 0 ? Outcome::success(alarms) : Outcome::failure(VARNEL_STATUS_TIMEOUT));
}

Outcome BusSession::read(std::uint8_t id, std::uint16_t address, std::span<std::uint8_t> out) {
    std::lock_guard lock(mutex_);
    if (!usable()) return Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
    // A broadcast is refused because transact reads no reply for one, so there would be no data to
    // copy.
    if (out.empty() || out.size() > maxReadLength() || id == protocol::kBroadcastId)
        return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
    std::vector<std::uint8_t> params;
    if (version_ == ProtocolVersion::V1) {
        if (address > 0xFF) return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
        // Protocol 1 has one byte each for address and length, hence the address limit above.
        // Protocol 2 uses two: address 132 with 4 bytes becomes 84 00 04 00.
        params = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(out.size())};
    } else {
        PutLe16(params, address);
        PutLe16(params, static_cast<std::uint16_t>(out.size()));
    }
    Exchange ex = transact(id, instr::kRead, params, out.size());
    // On a failure out is left as it was, so callers must look at the outcome before using it.
    if (ex.outcome.ok) std::ranges::copy(ex.packet.data(), out.begin());
    return ex.outcome;
}

// Unlike read, this accepts the broadcast ID and then returns as soon as the bytes are written.
Outcome BusSession::write(std::uint8_t id, std::uint16_t address, std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    if (!usable()) return Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
    if (data.empty() || data.size() > maxWriteLength()) return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
    std::vector<std::uint8_t> params;
    if (version_ == ProtocolVersion::V1) {
        if (address > 0xFF) return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
        params.push_back(static_cast<std::uint8_t>(address));
    } else {
        PutLe16(params, address);
    }
    params.insert(params.end(), data.begin(), data.end());
    return transact(id, instr::kWrite, params, 0).outcome;
}

Outcome BusSession::syncWrite(std::uint16_t address, std::int32_t length, const std::uint8_t* data,
                              std::int32_t devices) {
    std::lock_guard lock(mutex_);
    if (!usable()) return Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
    if (data == nullptr || length <= 0 || devices <= 0 || static_cast<std::size_t>(length) > maxWriteLength() ||
        static_cast<std::size_t>(devices) > 256)
        return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
    // data must hold length + 1 bytes for each device, copied as they stand: 3 devices with length
    // 4 take 15 bytes. The block is sent as one broadcast, so no device confirms it. A total too
    // long for a packet comes back from transact as INVALID_ARGUMENT.
    const std::size_t total = static_cast<std::size_t>(devices) * (static_cast<std::size_t>(length) + 1);
    std::vector<std::uint8_t> params;
    if (version_ == ProtocolVersion::V1) {
        if (address > 0xFF || length > 0xFF) return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
        params = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length)};
    } else {
        PutLe16(params, address);
        PutLe16(params, static_cast<std::uint16_t>(length));
    }
    params.insert(params.end(), data, data + total);
    return transact(protocol::kBroadcastId, instr::kSyncWrite, params, 0).outcome;
}

Outcome BusSession::Reset(std::uint8_t id) {
    std::lock_guard lock(mutex_);
    if (!usable()) return Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
    // Protocol 1 sends this instruction without parameters; protocol 2 adds one byte that says
    // what to reset, here kAll.
    if (version_ == ProtocolVersion::V1) return transact(id, instr::kFactoryReset, {}, 0).outcome;
    const std::uint8_t all[] = {protocol::p2::reset::kAll};
    return transact(id, instr::kFactoryReset, all, 0).outcome;
}

// Sends a packet and does not wait for a reply, whatever the ID; RxPacket fetches one. The trace
// therefore gets its outcome right after the write, with status 0.
Outcome BusSession::TxPacket(std::uint8_t id, std::uint8_t instruction, std::span<const std::uint8_t> params) {
    std::lock_guard lock(mutex_);
    if (!usable()) return Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
    std::vector<std::uint8_t> request;
    try {
        request = encode(id, instruction, params);
    } catch (const std::length_error&) {
        return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);
    }
    // Drops a wait left by an earlier failure, so the next transact to that device starts without
    // it.
    late_.armed = false;
    discardStale();
    const auto start = Clock::now();
    if (!port_->writeAll(request, start + protocol::WireTime(request.size(), port_->Baudrate()) + offset_ +
                                      kWriteAllowance)) {
        trace_.outcome(id, instruction, false, VARNEL_STATUS_IO_ERROR, start);
        return Outcome::failure(VARNEL_STATUS_IO_ERROR);
    }
    trace_.sent(request);
    trace_.outcome(id, instruction, true, 0, start);
    return Outcome::success();
}

Outcome BusSession::RxPacket(std::span<std::uint8_t> buffer, std::int32_t& count, std::int32_t timeoutMs) {
    std::lock_guard lock(mutex_);
    // Set before the checks, so each failure reports no bytes.
    count = 0;
    if (!usable()) return Outcome::failure(VARNEL_STATUS_BAD_HANDLE);
    const std::size_t minimum = version_ == ProtocolVersion::V1 ? protocol::p1::kOverhead : protocol::p2::PacketSize(1);
    if (buffer.size() < minimum) return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT);

    // Stale input is not discarded here as it is before a request, since the reply to an earlier
    // TxPacket may already have arrived.
    const auto now = Clock::now();
    // A positive timeout is used as given, up to kMaxTimeoutOffset. Zero or less takes the time
    // computed for a reply that fills the buffer, with no request bytes to count.
    const auto wait = timeoutMs > 0
                          ? std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::milliseconds{
                                std::min<std::int64_t>(timeoutMs, kMaxTimeoutOffset.count())})
                          : ReplyTimeout(0, buffer.size(), port_->Baudrate(), offset_);
    ReplyExpectation expect;
    expect.anyId = true;
    // Limits the packet to the caller's buffer, which the memcpy below relies on.
    expect.maxPacketSize = buffer.size();
    ReplyReader reader(*port_, version_, &trace_);
    Reply reply = reader.await(expect, now + wait, byteTime());
    // A raw receive answers no request of its own: its outcome names no ID and no instruction.
    trace_.outcome(reply.packet.raw.empty() ? std::uint8_t{0} : reply.packet.id, 0, reply.outcome.ok,
                   reply.outcome.status, now);
    if (!reply.outcome.ok) return reply.outcome;
    const std::vector<std::uint8_t>& raw = reply.packet.raw;
    std::memcpy(buffer.data(), raw.data(), raw.size());
    count = static_cast<std::int32_t>(raw.size());
    return reply.outcome;
}

}  // namespace korven::buslib
