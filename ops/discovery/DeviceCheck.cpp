/*
 * Decides what sits at one ID by reading its model number up to four times and weighing clean
 * replies against collided ones. CheckDevice then looks the model up and, for a known one, reads
 * the baud register at the address its entry gives, so that the reported rate is the device's own.
 * RateCode goes the other way, from a wanted rate to a register code.
 */
#include "DeviceCheck.h"

#include <algorithm>
#include <cmath>

namespace korven::discovery {

namespace {

constexpr int kMaxAttempts = 4;

// In protocol 1.0 the other error bits, such as overload or overheating, report a condition while
// the data stays valid. In 2.0 the top bit is only the hardware alert.
bool Refused(Family family, const protocol::Packet& p) {
    if (family == Family::P1) return (p.error() & 0x58) != 0;  // range, checksum, instruction
    return (p.error() & 0x7F) != 0;
}

}  // namespace

int GenerationOf(Family family, const DeviceModel* device) {
    if (device != nullptr) return device->generation;
    return family == Family::P1 ? 1 : 2;
}

std::optional<std::uint8_t> RateCode(const DeviceModel& device, std::uint32_t rate) {
    if (auto exact = device.codeOfRate(rate)) return exact;
    std::optional<std::uint8_t> nearest;
    double best = kBandTolerance;
    for (int code = 0; code <= 254; ++code) {
        const auto r = device.rateOfCode(code);
        if (!r) continue;
        // The error is relative to the code's own rate: 57600 against 57143 is 457 / 57143, about
        // 0.008, well inside 0.025.
        const double off = std::fabs(static_cast<double>(*r) - rate) / *r;
        if (off <= best) {
            best = off;
            nearest = static_cast<std::uint8_t>(code);
        }
    }
    return nearest;
}

DeviceCheck CheckDevice(LineProbe& probe, Family family, std::uint8_t id) {
    DeviceCheck out;
    int clean = 0;
    int collided = 0;
    std::vector<std::uint16_t> models;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const Heard heard = probe.read(family, id, 0, 2, true, true);
        const auto replies = heard.from(id);
        if (heard.collided(id)) {
            ++collided;
        } else if (replies.size() == 1) {
            // A refused read still proves that a device is there, so it counts as clean but adds
            // no model.
            ++clean;
            const auto data = replies.front()->data();
            if (!Refused(family, *replies.front()) && data.size() == 2)
                models.push_back(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
        }
        if (collided >= 2 || clean >= 2) break;
        if (!probe.healthy()) break;
    }
    const bool agree = !models.empty() && std::all_of(models.begin(), models.end(),
                                                      [&](std::uint16_t m) { return m == models.front(); });
    if (agree) out.model = models.front();
    out.rate = probe.rate();
    const int version = family == Family::P1 ? 1 : 2;
    if (out.model) out.device = DeviceHeardAs(version, *out.model);
    out.generation = GenerationOf(family, out.device);
    // One collision beside a clean reply passes as noise, but two clean replies with different
    // models are a conflict without any damage.
    if (collided >= 2 || (clean >= 1 && !models.empty() && !agree)) {
        out.kind = DeviceCheck::Kind::Conflict;
        return out;
    }
    // Silence, or a single collision with no clean reply, stays Absent.
    if (clean == 0) return out;
    out.kind = DeviceCheck::Kind::Device;
    if (out.device != nullptr) {
        const int rateAddress = out.device->identity.rateAddress;
        const Heard heard = probe.read(family, id, static_cast<std::uint16_t>(rateAddress), 1);
        const auto replies = heard.from(id);
        // Without one clean, accepted byte the probe rate set above stands.
        if (replies.size() == 1 && !Refused(family, *replies.front()) && replies.front()->data().size() == 1) {
            out.baudCode = replies.front()->data()[0];
            if (auto rate = out.device->rateOfCode(*out.baudCode)) out.rate = *rate;
        }
    }
    return out;
}

}  // namespace korven::discovery
