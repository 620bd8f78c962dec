/*
 * Turns a request seen on the virtual line into the replies the simulated devices put on it, each
 * with its bytes and the moment it leaves. handle() and handleChecksumFault() collect answers from
 * the devices that hear the request; schedule() then ranks them, encodes them, applies injected
 * faults and collisions, and places them on the caller's LineTimeline. Effects that must wait for
 * a reply travel with it as weak device references, and complete() applies them after it has left.
 * Devices, their order and their clock errors are shared state behind one mutex, which schedule()
 * expects its caller to hold.
 */
#include "VirtualBus.h"

#include "DeviceAnswer.h"
#include "LineCollision.h"
#include "vbus/devices/BaudCodes.h"

#include "buslib/protocol/FastReply.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korven::vbus {

// Shared ownership keeps the device alive while its answer is being scheduled.
struct VirtualBus::Answer {
    std::shared_ptr<SimDevice> device;
    DeviceAnswer answer;
};

// Points into the answers vector, so that vector must not be sorted or resized once transmitters
// exist; schedule() sorts it before creating any.
struct VirtualBus::Transmitter {
    Answer* answer;
    std::vector<std::uint8_t> bytes;
    Clock::time_point ready;  // when it starts transmitting
};

namespace {

// A device hears a request only if it speaks that protocol, does not have the Drop fault, and has
// a known rate that matches the line. Since this is tested before the packet is interpreted, a
// device that does not hear it does not execute it either.
bool Hears(const SimDevice& device, protocol::ProtocolVersion version, std::uint32_t lineRate) {
    if (device.speaksProtocol2() != (version == protocol::ProtocolVersion::V2)) return false;
    if (device.fault().kind == Fault::Kind::Drop) return false;
    const auto rate = device.rate();
    return rate && RateMatches(*rate, lineRate);
}

// A protocol 2.0 broadcast ping is answered one device after another in ID order, each in its own turn:
// the wire time of its status packet and a 3 ms slot per ID below it.
constexpr std::size_t kBroadcastPingReplyBytes = 14;
constexpr std::chrono::milliseconds kBroadcastPingSlot{3};

// At 1 Mbit/s the 14 bytes take 0.14 ms, so a turn lasts 3.14 ms and ID 5 waits 15.7 ms. ID 0
// waits for nothing. The wait depends on the ID alone, so gaps between IDs stay silent on the
// line.
std::chrono::nanoseconds BroadcastPingTurn(int id, std::uint32_t lineRate) {
    return id * (protocol::WireTime(kBroadcastPingReplyBytes, lineRate) + kBroadcastPingSlot);
}

// The oscillator error of the n-th device put on the bus: spread evenly over +-1 %, the same from run
// to run.
double ClockError(std::uint64_t n) {
    // Multiples of the golden ratio's fraction scatter evenly over 0 to 1. For n = 0, 1, 2 the
    // spread is 0, 0.618, 0.236, which gives errors of -1 %, +0.24 % and -0.53 %.
    const double spread = std::fmod(static_cast<double>(n) * 0.6180339887498949, 1.0);
    return (spread - 0.5) * 0.02;
}

// Used for devices that send no reply; for those that do, complete() applies the same effects
// later.
void After(SimDevice& device, DeviceAnswer::After after) {
    switch (after) {
    case DeviceAnswer::After::AdoptIdentity: device.adoptIdentity(); break;
    case DeviceAnswer::After::Restart: device.restart(); break;
    case DeviceAnswer::After::Nothing: break;
    }
}

}  // namespace

VirtualBus::VirtualBus(const std::vector<DeviceEntry>& devices) {
    for (const auto& entry : devices) add(entry);
}

void VirtualBus::add(const DeviceEntry& entry) {
    auto device = std::make_shared<SimDevice>(entry);
    std::lock_guard lock(mutex_);
    // Has to be entered for each device, because schedule() looks it up with at(), which throws
    // for a missing key. The counter never goes back, so removing a device does not change the
    // error of the others.
    clockError_[device.get()] = ClockError(added_++);
    devices_.push_back(std::move(device));
}

// ID and generation together select the devices, and several may match, since duplicates are
// allowed on the bus. Returns how many were removed.
std::size_t VirtualBus::remove(int id, int generation) {
    std::lock_guard lock(mutex_);
    return std::erase_if(devices_, [&](const auto& d) {
        if (d->id() != id || d->generation() != generation) return false;
        // The map is keyed by address, so the entry is dropped here while the pointer is still
        // valid.
        clockError_.erase(d.get());
        return true;
    });
}

std::size_t VirtualBus::setFault(int id, int generation, const Fault& fault) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (auto& d : devices_) {
        if (d->id() != id || d->generation() != generation) continue;
        d->setFault(fault);
        ++n;
    }
    return n;
}

// The two counts let the caller tell a missing device (found is 0) from one that is present but
// did not accept the error (found above taken).
VirtualBus::Raised VirtualBus::raiseHardwareError(int id, int generation, std::uint8_t bits) {
    std::lock_guard lock(mutex_);
    Raised raised;
    for (auto& d : devices_) {
        if (d->id() != id || d->generation() != generation) continue;
        ++raised.found;
        if (d->raiseHardwareError(bits)) ++raised.taken;
    }
    return raised;
}

VirtualBus::Raised VirtualBus::holdTemperature(int id, int generation, std::optional<int> celsius) {
    std::lock_guard lock(mutex_);
    Raised held;
    for (auto& d : devices_) {
        if (d->id() != id || d->generation() != generation) continue;
        ++held.found;
        if (d->holdTemperature(celsius)) ++held.taken;
    }
    return held;
}

std::vector<DeviceEntry> VirtualBus::list() const {
    std::lock_guard lock(mutex_);
    std::vector<DeviceEntry> out;
    for (const auto& d : devices_) out.push_back(d->entry());
    return out;
}

std::size_t VirtualBus::size() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

std::vector<ScheduledReply> VirtualBus::handle(const protocol::Packet& packet, std::uint32_t lineRate,
                                               Clock::time_point seen, LineTimeline& line) {
    // Held through answering and scheduling, so no tick, removal or fault change can come between
    // a device acting on the packet and its reply being built.
    std::lock_guard lock(mutex_);
    std::vector<Answer> answers;
    for (const auto& device : devices_) {
        if (!Hears(*device, packet.version, lineRate)) continue;
        auto answer = packet.version == protocol::ProtocolVersion::V1 ? AnswerProtocol1(*device, packet)
                                                                      : AnswerProtocol2(*device, packet);
        if (answer) answers.push_back({device, std::move(*answer)});
    }
    const bool broadcast = packet.id == protocol::kBroadcastId;
    const bool broadcastPing = packet.version == protocol::ProtocolVersion::V2 && broadcast &&
                               packet.instruction == protocol::instr::kPing;
    // Bulk read exists in both protocols, but the sync read instruction counts as a group read
    // only in protocol 2.0, hence the version test on that half alone.
    const bool groupRead = broadcast && (packet.instruction == protocol::instr::kBulkRead ||
                                         (packet.version == protocol::ProtocolVersion::V2 &&
                                          packet.instruction == protocol::p2::instr::kSyncRead));
    const bool fastRead = broadcast && packet.version == protocol::ProtocolVersion::V2 &&
                          (packet.instruction == protocol::p2::instr::kFastSyncRead ||
                           packet.instruction == protocol::p2::instr::kFastBulkRead);
    return schedule(answers, packet.raw.size(), lineRate, seen, line,
                    broadcastPing ? Turns::BroadcastPing
                    : groupRead   ? Turns::GroupRead
                    : fastRead    ? Turns::FastRead
                                  : Turns::None);
}

std::vector<ScheduledReply> VirtualBus::handleChecksumFault(protocol::ProtocolVersion version, std::uint8_t id,
                                                            std::size_t wireBytes, std::uint32_t lineRate,
                                                            Clock::time_point seen, LineTimeline& line) {
    std::lock_guard lock(mutex_);
    std::vector<Answer> answers;
    for (const auto& device : devices_) {
        if (!Hears(*device, version, lineRate)) continue;
        if (auto answer = AnswerChecksumFault(*device, id)) answers.push_back({device, std::move(*answer)});
    }
    return schedule(answers, wireBytes, lineRate, seen, line, Turns::None);
}

std::vector<ScheduledReply> VirtualBus::schedule(std::vector<Answer>& answers, std::size_t requestBytes,
                                                 std::uint32_t lineRate, Clock::time_point seen, LineTimeline& line,
                                                 Turns turns) {
    const bool broadcastPing = turns == Turns::BroadcastPing;
    // A group read's device waits for the reply of the device listed before it, then its return delay.
    std::optional<Clock::time_point> previousEnd;
    // Must come before any pointer into the vector is taken. Being stable, it leaves devices of
    // equal rank in the order they were put on the bus.
    std::stable_sort(answers.begin(), answers.end(),
                     [](const Answer& a, const Answer& b) { return a.answer.order < b.answer.order; });
    std::vector<ScheduledReply> out;
    // Places one rank's transmissions on the line.
    const auto emit = [&](std::vector<Transmitter>& senders) {
        std::stable_sort(senders.begin(), senders.end(),
                         [](const Transmitter& a, const Transmitter& b) { return a.ready < b.ready; });
        std::size_t first = 0;
        while (first < senders.size()) {
            // Transmissions that overlap on the line form one capture.
            std::size_t last = first + 1;
            Clock::time_point busy = senders[first].ready + protocol::WireTime(senders[first].bytes.size(), lineRate);
            // The busy time grows with each transmission that joins, so a chain forms one capture:
            // spans 0-10, 8-18 and 15-25 collide together although the first and third never
            // touch. A start exactly at the end of the previous one is no collision.
            while (last < senders.size() && senders[last].ready < busy) {
                busy = std::max(busy, senders[last].ready + protocol::WireTime(senders[last].bytes.size(), lineRate));
                ++last;
            }
            ScheduledReply reply;
            for (std::size_t k = first; k < last; ++k) {
                const Answer& a = *senders[k].answer;
                // Effects are attached to the reply for every device in the capture, so a device
                // whose packet was lost in a collision still adopts its identity or restarts.
                if (a.answer.after == DeviceAnswer::After::AdoptIdentity) reply.adoptIdentity.push_back(a.device);
                if (a.answer.after == DeviceAnswer::After::Restart) reply.restart.push_back(a.device);
            }
            if (last - first == 1) {
                Transmitter& t = senders[first];
                reply.bytes = std::move(t.bytes);
                // The line may still be busy with an earlier reply, in which case place() starts
                // this one later than the device was ready.
                reply.leaves = line.place(t.ready, reply.bytes.size(), lineRate);
                const Clock::time_point leaves = reply.leaves;
                std::vector<std::uint8_t> twin;
                // The copy is taken before the reply is moved away. The twin carries no effects,
                // so they are applied once, with the first packet. A reply caught in a collision
                // is not doubled.
                if (t.answer->device->fault().kind == Fault::Kind::Duplicate) twin = reply.bytes;
                out.push_back(std::move(reply));
                if (!twin.empty()) {
                    ScheduledReply copy;
                    copy.leaves = line.place(leaves, twin.size(), lineRate);
                    copy.bytes = std::move(twin);
                    out.push_back(std::move(copy));
                }
            } else {
                std::vector<Transmission> parts;
                for (std::size_t k = first; k < last; ++k)
                    parts.push_back({senders[k].ready - senders[first].ready, senders[k].bytes});
                LineCapture capture = OverlayTransmissions(parts, lineRate);
                reply.bytes = std::move(capture.bytes);
                // Bit times are rounded up to whole bytes, since the timeline counts bytes: 143
                // bits occupy the line like 15 bytes.
                reply.leaves = line.place(senders[first].ready, (capture.bits + 9) / 10, lineRate);
                out.push_back(std::move(reply));
            }
            first = last;
            // Taken from the line, not from the reply, so it also covers a duplicate packet sent
            // after it.
            previousEnd = line.busyUntil();
        }
    };
    const bool inTurn = turns == Turns::GroupRead || turns == Turns::FastRead;
    // A fast read's parts: each device's CRC runs over the reply's bytes it heard before its turn.
    std::vector<std::uint8_t> fastLine;
    const auto fastPart = [&](Transmitter& t) {
        const Answer& a = *t.answer;
        // Parts have to be encoded in the order they go out, because each depends on the bytes
        // gathered so far. Only the part of the device listed first is given the length field.
        t.bytes = protocol::EncodeFastPart(fastLine,
                                           a.answer.fastFirst ? std::optional<std::uint16_t>(a.answer.fastLength)
                                                              : std::nullopt,
                                           a.answer.error, static_cast<std::uint8_t>(a.device->id()), a.answer.data);
        if (a.device->fault().kind == Fault::Kind::Corrupt) t.bytes.back() ^= 0x01;
        // Appended after any corruption, so the CRCs of the following parts run over the damaged
        // byte as it was on the line.
        fastLine.insert(fastLine.end(), t.bytes.begin(), t.bytes.end());
    };
    // A late device of a group read does not hold up the devices after it: they answer in their turns.
    std::vector<Transmitter> late;
    std::size_t group = 0;
    while (group < answers.size()) {
        // Devices of one rank each believe it is their turn: devices sharing an ID, or sharing a place in a
        // sync or bulk read, transmit without waiting for one another.
        std::size_t groupEnd = group + 1;
        while (groupEnd < answers.size() && answers[groupEnd].answer.order == answers[group].answer.order) ++groupEnd;
        std::vector<Transmitter> senders;
        for (std::size_t k = group; k < groupEnd; ++k) {
            Answer& a = answers[k];
            SimDevice& device = *a.device;
            // With no packet to wait for, the effect is applied right here, and the device takes
            // no place on the line.
            if (!a.answer.reply) {
                After(device, a.answer.after);
                continue;
            }
            const auto id = static_cast<std::uint8_t>(device.id());
            Transmitter t{&a, {}, ReplyReadyAt(seen, requestBytes, lineRate, device.returnDelay())};
            // If the previous reply ended at 5 ms and the return delay is 250 us, this one starts
            // no earlier than 5.25 ms. The first device to answer has no predecessor and counts
            // from the request alone.
            if (inTurn && previousEnd) t.ready = std::max(t.ready, *previousEnd + device.returnDelay());
            // The ID was read before any pending identity change is adopted, so the reply to an ID
            // write still carries the old ID.
            t.bytes = device.speaksProtocol2() ? protocol::p2::EncodeStatus(id, a.answer.error, a.answer.data)
                                               : protocol::p1::EncodeStatus(id, a.answer.error, a.answer.data);
            const Fault fault = device.fault();
            if (fault.kind == Fault::Kind::Delay) t.ready += std::chrono::milliseconds(fault.delayMs);
            // Whole on the line the moment the request is heard.
            if (fault.kind == Fault::Kind::Early) t.ready = seen - protocol::WireTime(t.bytes.size(), lineRate);
            // Flipping one bit of the last byte damages the checksum or CRC and leaves the rest
            // readable. For a fast read fastPart() replaces these bytes and repeats the flip
            // itself.
            if (fault.kind == Fault::Kind::Corrupt) t.bytes.back() ^= 0x01;
            if (broadcastPing) t.ready += BroadcastPingTurn(device.id(), lineRate);
            // A delayed device is left out for now, since its CRC must cover the parts that
            // overtake it; the loop over the late ones encodes it.
            if (turns == Turns::FastRead && fault.kind != Fault::Kind::Delay) fastPart(t);
            if (inTurn && fault.kind == Fault::Kind::Delay) late.push_back(std::move(t));
            else senders.push_back(std::move(t));
        }
        // A lone sender keeps its nominal time. With 500 us of return delay, errors of -1 % and
        // +0.24 % move two devices to -5 us and +1.2 us, about 6 bits apart at 1 Mbit/s, enough to
        // garble both replies.
        if (senders.size() > 1) {
            // Each device counts its return delay on its own oscillator, a little off the nominal rate.
            for (Transmitter& t : senders)
                t.ready += std::chrono::duration_cast<Clock::duration>(t.answer->device->returnDelay() *
                                                                       clockError_.at(t.answer->device.get()));
        }
        // With no senders this does nothing, and previousEnd keeps its value, so a silent device
        // does not shift those after it.
        emit(senders);
        group = groupEnd;
    }
    // Late devices go out one by one in their listed order, after the others. Separate emit()
    // calls mean they queue on the line and do not collide with each other.
    for (Transmitter& t : late) {
        if (turns == Turns::FastRead) fastPart(t);
        std::vector<Transmitter> one;
        one.push_back(std::move(t));
        emit(one);
    }
    return out;
}

// To be called once the reply has left. A device removed from the bus in the meantime no longer
// locks and is skipped.
void VirtualBus::complete(const ScheduledReply& reply) {
    std::lock_guard lock(mutex_);
    for (const auto& weak : reply.adoptIdentity)
        if (auto device = weak.lock()) device->adoptIdentity();
    for (const auto& weak : reply.restart)
        if (auto device = weak.lock()) device->restart();
}

// Runs under the same mutex as request handling, so a device's registers do not move while its
// answer is being put together.
void VirtualBus::tick(double dt) {
    std::lock_guard lock(mutex_);
    for (auto& d : devices_) d->tick(dt);
}

}  // namespace korven::vbus
