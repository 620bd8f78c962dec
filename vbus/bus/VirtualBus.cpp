#include "VirtualBus.h"

#include "DeviceAnswer.h"
#include "vbus/devices/BaudCodes.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <algorithm>

namespace korven::vbus {

struct VirtualBus::Answer {
    std::shared_ptr<SimDevice> device;
    DeviceAnswer answer;
};

namespace {

bool Hears(const SimDevice& device, protocol::ProtocolVersion version, std::uint32_t lineRate) {
    if (device.speaksProtocol2() != (version == protocol::ProtocolVersion::V2)) return false;
    if (device.fault().kind == Fault::Kind::Drop) return false;
    const auto rate = device.rate();
    return rate && RateMatches(*rate, lineRate);
}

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
    devices_.push_back(std::move(device));
}

std::size_t VirtualBus::remove(int id, int generation) {
    std::lock_guard lock(mutex_);
    return std::erase_if(devices_, [&](const auto& d) { return d->id() == id && d->generation() == generation; });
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
    std::lock_guard lock(mutex_);
    std::vector<Answer> answers;
    for (const auto& device : devices_) {
        if (!Hears(*device, packet.version, lineRate)) continue;
        auto answer = packet.version == protocol::ProtocolVersion::V1 ? AnswerProtocol1(*device, packet)
                                                                      : AnswerProtocol2(*device, packet);
        if (answer) answers.push_back({device, std::move(*answer)});
    }
    return schedule(answers, packet.raw.size(), lineRate, seen, line);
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
    return schedule(answers, wireBytes, lineRate, seen, line);
}

std::vector<ScheduledReply> VirtualBus::schedule(std::vector<Answer>& answers, std::size_t requestBytes,
                                                 std::uint32_t lineRate, Clock::time_point seen, LineTimeline& line) {
    std::stable_sort(answers.begin(), answers.end(),
                     [](const Answer& a, const Answer& b) { return a.answer.order < b.answer.order; });
    std::vector<ScheduledReply> out;
    for (Answer& a : answers) {
        SimDevice& device = *a.device;
        if (!a.answer.reply) {
            After(device, a.answer.after);
            continue;
        }
        const auto id = static_cast<std::uint8_t>(device.id());
        ScheduledReply reply;
        reply.bytes = device.speaksProtocol2() ? protocol::p2::EncodeStatus(id, a.answer.error, a.answer.data)
                                               : protocol::p1::EncodeStatus(id, a.answer.error, a.answer.data);
        const Fault fault = device.fault();
        Clock::time_point ready = ReplyReadyAt(seen, requestBytes, lineRate, device.returnDelay());
        if (fault.kind == Fault::Kind::Delay) ready += std::chrono::milliseconds(fault.delayMs);
        reply.leaves = line.place(ready, reply.bytes.size(), lineRate);
        if (a.answer.after == DeviceAnswer::After::AdoptIdentity) reply.adoptIdentity.push_back(a.device);
        if (a.answer.after == DeviceAnswer::After::Restart) reply.restart.push_back(a.device);

        std::vector<std::uint8_t> twin;
        if (fault.kind == Fault::Kind::Duplicate) twin = reply.bytes;
        if (fault.kind == Fault::Kind::Corrupt) reply.bytes.back() ^= 0x01;
        const Clock::time_point leaves = reply.leaves;
        out.push_back(std::move(reply));
        if (!twin.empty()) {
            ScheduledReply copy;
            copy.leaves = line.place(leaves, twin.size(), lineRate);
            copy.bytes = std::move(twin);
            out.push_back(std::move(copy));
        }
    }
    return out;
}

void VirtualBus::complete(const ScheduledReply& reply) {
    std::lock_guard lock(mutex_);
    for (const auto& weak : reply.adoptIdentity)
        if (auto device = weak.lock()) device->adoptIdentity();
    for (const auto& weak : reply.restart)
        if (auto device = weak.lock()) device->restart();
}

void VirtualBus::tick(double dt) {
    std::lock_guard lock(mutex_);
    for (auto& d : devices_) d->tick(dt);
}

}  // namespace korven::vbus
