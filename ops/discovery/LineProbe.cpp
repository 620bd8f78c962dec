/*
 * Sends one request and collects what the line returns until a window closes. The ping, read,
 * write and broadcast methods each encode a request, work out windows from the port's current rate
 * and hand both to exchange; drain takes the same path with an empty request, so it only listens.
 * Each exchange has its own parser, so an unfinished packet never carries over into the next one.
 */
#include "LineProbe.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <array>

namespace korven::discovery {

namespace {

using Clock = buslib::SerialPort::Clock;
constexpr auto kWriteWithin = std::chrono::milliseconds(100);

std::vector<std::uint8_t> Encode(Family family, std::uint8_t id, std::uint8_t instruction,
                                 std::span<const std::uint8_t> params) {
    return family == Family::P1 ? protocol::p1::EncodeInstruction(id, instruction, params)
                                : protocol::p2::EncodeInstruction(id, instruction, params);
}

// A protocol 2.0 status packet carries its error byte ahead of the data, hence the extra byte.
std::size_t StatusSize(Family family, std::size_t data) {
    return family == Family::P1 ? protocol::p1::PacketSize(data) : protocol::p2::PacketSize(1 + data);
}

}  // namespace

protocol::ProtocolVersion VersionOf(Family family) {
    return family == Family::P1 ? protocol::ProtocolVersion::V1 : protocol::ProtocolVersion::V2;
}

bool Heard::collided(std::uint8_t id) const { return damaged > 0 || stray > 0 || from(id).size() > 1; }

// The pointers refer into `packets`, so they hold only while this Heard lives and that vector is
// unchanged.
std::vector<const protocol::Packet*> Heard::from(std::uint8_t id) const {
    std::vector<const protocol::Packet*> out;
    for (const auto& p : packets)
        if (p.id == id) out.push_back(&p);
    return out;
}

LineProbe::LineProbe(buslib::SerialPort& port, microseconds latency) : port_(port), latency_(latency) {}

bool LineProbe::setRate(std::uint32_t rate) {
    if (!port_.SetBaudrate(rate)) return false;
    port_.discardInput();
    return true;
}

// Empties the parser of every candidate it can finish now. Valid packets that are not status
// packets are dropped without counting as damaged.
void LineProbe::take(protocol::PacketParser& parser, Heard& heard) const {
    while (auto result = parser.next()) {
        if (result->fault != protocol::ParseFault::None) {
            ++heard.damaged;
            continue;
        }
        if (result->packet.isStatus()) heard.packets.push_back(std::move(result->packet));
    }
}

Heard LineProbe::exchange(Family family, std::span<const std::uint8_t> request, std::optional<std::uint8_t> id,
                          const ProbeWindows& windows, bool tail) {
    Heard heard;
    protocol::PacketParser parser(VersionOf(family));
    // A failed write returns an empty Heard, for which silent() is true just as for an ID that did
    // not answer.
    if (!request.empty() && !port_.writeAll(request, Clock::now() + kWriteWithin)) return heard;
    // Counting starts when writeAll returns, when bytes may still be on their way out, so the
    // first window includes the request's wire time.
    const Clock::time_point sent = Clock::now();
    Clock::time_point deadline = sent + windows.first;
    bool anyByte = false;
    bool tailing = false;
    std::array<std::uint8_t, 512> buffer{};
    while (true) {
        const auto got = port_.readSome(buffer, deadline);
        if (got.status != buslib::SerialPort::ReadStatus::Data) break;
        const Clock::time_point now = Clock::now();
        parser.feed(std::span<const std::uint8_t>(buffer.data(), got.count));
        // Only the first bytes to arrive can extend the deadline this way. Later ones do not, so
        // steady noise cannot keep the loop running.
        if (!anyByte) {
            anyByte = true;
            // Every reply that has begun gets the time to end; a broadcast window is never shortened.
            if (now + windows.rest > deadline) deadline = now + windows.rest;
        }
        // Marks where this round's packets begin, so that the search for an answer below looks
        // only at new ones.
        const std::size_t before = heard.packets.size();
        take(parser, heard);
        // Without an ID no reply ends the exchange early, and listening goes on to the deadline.
        if (id && !tailing) {
            bool answered = false;
            for (std::size_t k = before; k < heard.packets.size(); ++k) answered |= heard.packets[k].id == *id;
            if (answered) {
                if (!tail) break;
                tailing = true;
                // Replaces the deadline rather than extending it, and does so once: further
                // replies in the tail do not lengthen it.
                deadline = now + windows.tail;
            }
        }
    }
    // Taken only after the loop, since bytes pending earlier could still have completed a packet.
    heard.stray = parser.noiseSkipped() + parser.pending();
    return heard;
}

Heard LineProbe::ping(Family family, std::uint8_t id, bool generous, bool tail) {
    const auto request = Encode(family, id, protocol::instr::kPing, {});
    // A protocol 2.0 ping reply also carries model number and firmware version, so it is longer
    // than a status packet without data.
    const std::size_t reply = family == Family::P1 ? StatusSize(family, 0) : kPingStatusBytes2;
    return exchange(family, request, id, Windows(request.size(), reply, rate(), latency_, generous), tail);
}

Heard LineProbe::read(Family family, std::uint8_t id, std::uint16_t address, std::uint16_t length, bool generous,
                      bool tail) {
    std::vector<std::uint8_t> params;
    if (family == Family::P1) {
        // Protocol 1.0 has one byte for each value, so both must stay below 256: address 0x0100
        // would go out as 0.
        params = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length)};
    } else {
        params = {static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8),
                  static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    }
    const auto request = Encode(family, id, protocol::instr::kRead, params);
    // Byte stuffing can lengthen a protocol 2.0 reply by a third at most.
    const std::size_t reply = StatusSize(family, length) + (family == Family::P2 ? length / 3 + 1 : 0);
    return exchange(family, request, id, Windows(request.size(), reply, rate(), latency_, generous), tail);
}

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
    return exchange(family, request, id, Windows(request.size(), reply, rate(), latency_, true), false);
}

// `rest` stays zero because the first window already spans every turn. For a highestId of 252 the
// 3 ms slots alone come to 756 ms.
Heard LineProbe::broadcastPing(int highestId) {
    const auto request = Encode(Family::P2, protocol::kBroadcastId, protocol::instr::kPing, {});
    ProbeWindows w{};
    w.first = BroadcastWindow(request.size(), highestId, rate(), latency_);
    return exchange(Family::P2, request, std::nullopt, w, false);
}

Heard LineProbe::drain(Family family, nanoseconds span) {
    ProbeWindows w{};
    w.first = span;
    return exchange(family, {}, std::nullopt, w, false);
}

}  // namespace korven::discovery
