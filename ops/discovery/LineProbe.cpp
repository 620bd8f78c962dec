/*
 * Sends single requests and gathers everything heard in reply. ping, read, write and broadcastPing
 * each encode a request and work out how long to listen; drain only listens. All of them go
 * through exchange, which feeds the received bytes to a parser, sorts the outcome into a Heard and
 * traces it. Windows depend on the current rate and latency, so setRate must come before the
 * request it is meant for.
 */
#include "LineProbe.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <array>

namespace korven::discovery {

namespace {

using Clock = buslib::Line::Clock;
constexpr auto kWriteWithin = std::chrono::milliseconds(100);

std::vector<std::uint8_t> Encode(Family family, std::uint8_t id, std::uint8_t instruction,
                                 std::span<const std::uint8_t> params) {
    return family == Family::P1 ? protocol::p1::EncodeInstruction(id, instruction, params)
                                : protocol::p2::EncodeInstruction(id, instruction, params);
}

std::size_t StatusSize(Family family, std::size_t data) {
    return family == Family::P1 ? protocol::p1::PacketSize(data) : protocol::p2::PacketSize(1 + data);
}

// The error bits by which a device refuses a read or a write, as the bus libraries count them.
std::uint8_t RefusedMask(Family family) {
    return family == Family::P1 ? protocol::p1::err::kRefusedMask : protocol::p2::err::kNumberMask;
}

}  // namespace

protocol::ProtocolVersion VersionOf(Family family) {
    return family == Family::P1 ? protocol::ProtocolVersion::V1 : protocol::ProtocolVersion::V2;
}

// Damage and stray bytes count whatever the ID, since they cannot be assigned to a sender. A
// single intact reply accompanied by noise is therefore collided too.
bool Heard::collided(std::uint8_t id) const { return damaged > 0 || stray > 0 || from(id).size() > 1; }

// The pointers lead into packets, so they hold only while this Heard exists and its list is
// unchanged.
std::vector<const protocol::Packet*> Heard::from(std::uint8_t id) const {
    std::vector<const protocol::Packet*> out;
    for (const auto& p : packets)
        if (p.id == id) out.push_back(&p);
    return out;
}

LineProbe::LineProbe(buslib::Line& line, microseconds latency, bool stated)
    : port_(line), latency_(latency), stated_(stated) {}

// Asked anew for each window, so a value the line itself reports takes effect as soon as it has
// one. A stated latency always wins over it.
microseconds LineProbe::latency() const {
    if (!stated_)
        if (const auto own = port_.latency()) return *own;
    return latency_;
}

bool LineProbe::setRate(std::uint32_t rate) {
    if (!port_.SetBaudrate(rate)) return false;
    // Bytes received at the old rate would otherwise be parsed as part of the next reply.
    port_.discardInput();
    return true;
}

void LineProbe::take(protocol::PacketParser& parser, Heard& heard) const {
    while (auto result = parser.next()) {
        if (result->fault != protocol::ParseFault::None) {
            ++heard.damaged;
            continue;
        }
        // Intact packets that are not statuses, such as an echo of the request, are dropped
        // without counting as damage.
        if (result->packet.isStatus()) heard.packets.push_back(std::move(result->packet));
    }
}

// Listens until the deadline, or until `id` has answered when no tail is wanted. The deadline
// starts as the first window, may grow once when the first byte arrives, and is replaced by the
// tail window after the answer.
Heard LineProbe::exchange(Family family, std::span<const std::uint8_t> request, Named named,
                          std::optional<std::uint8_t> id, const ProbeWindows& windows, bool tail,
                          std::size_t replyBytes) {
    Heard heard;
    // Each exchange starts with a fresh parser, so a reply split between two exchanges is not
    // joined up: its remainder shows as stray bytes or damage in the later one.
    protocol::PacketParser parser(VersionOf(family));
    const Clock::time_point start = Clock::now();
    if (!request.empty()) {
        if (!port_.writeAll(request, start + kWriteWithin)) {
            traceOutcome(named, true, id, heard, VARNEL_STATUS_IO_ERROR, start);
            // A failed write returns an empty Heard, which looks just like silence; callers have
            // to ask the probe's health to tell them apart.
            return heard;
        }
        trace_.sent(request);
        if (replyBytes > 0) port_.expectReply(protocol::WireTime(request.size() + replyBytes, rate()) + kMaxReturnDelay);
    }
    const Clock::time_point sent = Clock::now();
    Clock::time_point deadline = sent + windows.first;
    bool anyByte = false;
    bool tailing = false;
    std::array<std::uint8_t, 512> buffer{};
    while (true) {
        const auto got = port_.readSome(buffer, deadline);
        if (got.status != buslib::Line::ReadStatus::Data) break;
        const Clock::time_point now = Clock::now();
        trace_.received(std::span<const std::uint8_t>(buffer.data(), got.count));
        parser.feed(std::span<const std::uint8_t>(buffer.data(), got.count));
        if (!anyByte) {
            // With a first window of 5 ms and a rest of 3 ms, a first byte at 4 ms moves the
            // deadline to 7 ms, while one at 1 ms leaves it at 5 ms.
            anyByte = true;
            // Every reply that has begun gets the time to end; a broadcast window is never shortened.
            if (now + windows.rest > deadline) deadline = now + windows.rest;
        }
        // Only packets completed by this chunk are compared with `id` below.
        const std::size_t before = heard.packets.size();
        take(parser, heard);
        if (id && !tailing) {
            bool answered = false;
            for (std::size_t k = before; k < heard.packets.size(); ++k) answered |= heard.packets[k].id == *id;
            if (answered) {
                if (!tail) break;
                tailing = true;
                // Set once, at the first answer: further replies are collected but do not prolong
                // the tail. A second device sharing the ID shows up here.
                deadline = now + windows.tail;
            }
        }
    }
    // Bytes of an unfinished packet count as stray, so a reply cut off by the deadline is not
    // mistaken for silence.
    heard.stray = parser.noiseSkipped() + parser.pending();
    traceOutcome(named, !request.empty(), id, heard, std::nullopt, start);
    return heard;
}

// Reduces the exchange to one status, the most telling sign first: an answer from `id`, then
// damage, then a packet from another ID, then stray bytes, then nothing.
void LineProbe::traceOutcome(Named named, bool requested, std::optional<std::uint8_t> id, const Heard& heard,
                             std::optional<std::uint16_t> failure, Clock::time_point start) const {
    if (!trace_.on() || (!requested && heard.silent())) return;  // a quiet drain: nothing was on the line
    std::uint16_t status = 0;
    if (failure) {
        status = *failure;
    } else if (!id) {
        status = heard.packets.empty() ? VARNEL_STATUS_TIMEOUT : 0;  // broadcast, or what a drain heard
    } else if (const auto answers = heard.from(*id); !answers.empty()) {
        status = answers.front()->error();
    } else if (heard.damaged > 0) {
        status = VARNEL_STATUS_CHECKSUM;
    } else if (!heard.packets.empty()) {
        status = VARNEL_STATUS_WRONG_ID;
    } else if (heard.stray > 0) {
        status = VARNEL_STATUS_TRUNCATED;
    } else {
        status = VARNEL_STATUS_TIMEOUT;
    }
    // A status counts as success only below 0x100 and with no refusing bit set, so a device that
    // answers while reporting some other condition still passes.
    trace_.outcome(named.id, named.instruction, status < 0x100 && (status & named.refusedMask) == 0, status, start);
}

Heard LineProbe::ping(Family family, std::uint8_t id, bool generous, bool tail) {
    const auto request = Encode(family, id, protocol::instr::kPing, {});
    // A 2.0 ping status also carries the model number and firmware version, so it is longer than
    // an empty status.
    const std::size_t reply = family == Family::P1 ? StatusSize(family, 0) : kPingStatusBytes2;
    return exchange(family, request, {id, protocol::instr::kPing}, id, Windows(request.size(), reply, rate(), latency(), generous), tail, reply);
}

Heard LineProbe::read(Family family, std::uint8_t id, std::uint16_t address, std::uint16_t length, bool generous,
                      bool tail) {
    std::vector<std::uint8_t> params;
    if (family == Family::P1) {
        // Protocol 1.0 has one byte each for address and length, so both must be below 256:
        // address 300 would be sent as 44.
        params = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length)};
    } else {
        params = {static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8),
                  static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    }
    const auto request = Encode(family, id, protocol::instr::kRead, params);
    // Byte stuffing can lengthen a protocol 2.0 reply by a third at most.
    const std::size_t reply = StatusSize(family, length) + (family == Family::P2 ? std::size_t{length} / 3 + 1 : std::size_t{0});
    return exchange(family, request, {id, protocol::instr::kRead, RefusedMask(family)}, id, Windows(request.size(), reply, rate(), latency(), generous), tail, reply);
}

// Uses the generous windows and stops at the device's status without a tail. As with read, a
// protocol 1.0 address must fit in one byte.
Heard LineProbe::write(Family family, std::uint8_t id, std::uint16_t address, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> params;
    if (family == Family::P1) {
        params.push_back(static_cast<std::uint8_t>(address));
    } else {
        params = {static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8)};
    }
    params.insert(params.end(), data.begin(), data.end());
    const auto request = Encode(family, id, protocol::instr::kWrite, params);
    const std::size_t reply = StatusSize(family, 0);
    return exchange(family, request, {id, protocol::instr::kWrite, RefusedMask(family)}, id,
                    Windows(request.size(), reply, rate(), latency(), true), false, reply);
}

Heard LineProbe::broadcastPing(int highestId) {
    const auto request = Encode(Family::P2, protocol::kBroadcastId, protocol::instr::kPing, {});
    // With no `id` to wait for and a zero rest, the whole window is always listened out unless
    // reading fails.
    ProbeWindows w{};
    w.first = BroadcastWindow(request.size(), highestId, rate(), latency());
    return exchange(Family::P2, request, {protocol::kBroadcastId, protocol::instr::kPing}, std::nullopt, w, false);
}

// The empty request keeps exchange from sending anything; the family only selects the parser, so
// replies of the other protocol are not recognised.
Heard LineProbe::drain(Family family, nanoseconds span) {
    ProbeWindows w{};
    w.first = span;
    return exchange(family, {}, {}, std::nullopt, w, false);
}

}  // namespace korven::discovery
