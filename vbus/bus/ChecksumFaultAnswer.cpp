// A packet whose checksum (protocol 1.0) or CRC (protocol 2.0) is wrong: the device whose ID the packet
// names reports it, as a real device does when its own packet was damaged on the way. Garbage without a
// plausible packet frame, and damaged broadcasts, get no answer.

#include "DeviceAnswer.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

namespace korven::vbus {

std::optional<DeviceAnswer> AnswerChecksumFault(const SimDevice& device, std::uint8_t id) {
    if (id != device.id() || device.statusReturnLevel() < 2) return std::nullopt;
    DeviceAnswer a;
    a.error = device.speaksProtocol2() ? protocol::p2::err::kCrc : protocol::p1::err::kChecksum;
    if (device.speaksProtocol2() && device.hardwareAlert()) a.error |= protocol::p2::err::kAlert;
    return a;
}

}  // namespace korven::vbus
