/*
 * Decides whether an ID is empty, held by one device or shared, and translates between models,
 * rate codes and register addresses. `CheckDevice` counts clean and collided replies to repeated
 * reads of the model number, then uses the model to find the generation, the address of the rate
 * code and from that the exact rate. `RateCode` inverts `CodeRate` by trying it code by code, so
 * both follow the same rounding.
 */
#include "DeviceCheck.h"

#include "app/util/Rounding.h"
#include "catalogue/ModelTable.h"
#include "catalogue/selection/Selection.h"

#include <algorithm>
#include <cmath>

namespace korven::discovery {

namespace {

constexpr int kMaxAttempts = 4;

bool Refused(Family family, const protocol::Packet& p) {
    if (family == Family::P1) return (p.error() & 0x58) != 0;  // range, checksum, instruction
    return (p.error() & 0x7F) != 0;
}

}  // namespace

// A protocol 2.0 device whose model is not known falls to 2, and so is addressed as generation 2.
int GenerationOf(Family family, std::optional<std::uint16_t> model) {
    if (family == Family::P1) return 1;
    if (model) {
        for (const TDXModelEntry& m : DXModelTable())
            if (m.ModelNumber == *model && m.Protocol == 3) return 3;
    }
    return 2;
}

int IdAddress(int generation) { return generation == 3 ? 7 : 3; }

std::optional<std::uint32_t> CodeRate(int generation, std::uint16_t model, std::uint8_t code) {
    if (auto rate = FollowRate(generation, model, code)) return rate;
    // Where `FollowRate` gives nothing, generation 1 falls back on a formula: code 34 gives
    // 2000000 / 35 = 57142.86, rounded to 57143.
    if (generation == 1 && code <= 254) return static_cast<std::uint32_t>(RoundHalfAway(2000000.0 / (code + 1)));
    return std::nullopt;
}

std::optional<std::uint8_t> RateCode(int generation, std::uint16_t model, std::uint32_t rate) {
    std::optional<std::uint8_t> nearest;
    double best = kBandTolerance;
    for (int code = 0; code <= 254; ++code) {
        const auto r = CodeRate(generation, model, static_cast<std::uint8_t>(code));
        if (!r) continue;
        if (*r == rate) return static_cast<std::uint8_t>(code);
        // The deviation is relative to the code's own rate: 57600 against 57143 is 457 / 57143,
        // about 0.8 %. With `<=` a later code wins a tie.
        const double off = std::fabs(static_cast<double>(*r) - rate) / *r;
        if (off <= best) {
            best = off;
            nearest = static_cast<std::uint8_t>(code);
        }
    }
    return nearest;
}

std::optional<int> TorqueEnableAddress(int generation, std::uint16_t model) {
    const TControlTable& table = SourceTableFor(generation, model);
    for (int address = 0; address < table.size(); ++address)
        if (table.Rows[static_cast<std::size_t>(address)].Caption == "Torque Enable") return address;
    return std::nullopt;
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
            // A refused read still counts as clean, since one device answered. It adds no model,
            // so a device can be found with its model unknown.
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
    // Two clean replies with models 12 and 18 make a conflict, as do two collisions. One collision
    // and then two clean replies with model 12 make a device.
    if (collided >= 2 || (clean >= 1 && !models.empty() && !agree)) {
        out.kind = DeviceCheck::Kind::Conflict;
        out.generation = GenerationOf(family, out.model);
        return out;
    }
    if (clean == 0) return out;
    out.kind = DeviceCheck::Kind::Device;
    out.generation = GenerationOf(family, out.model);
    // Without a model the code cannot be turned into a rate, so `out.rate` keeps the probe's rate;
    // it does so too when this read fails.
    if (out.model) {
        const int baudAddress = IdAddress(out.generation) + 1;
        const Heard heard = probe.read(family, id, static_cast<std::uint16_t>(baudAddress), 1);
        const auto replies = heard.from(id);
        if (replies.size() == 1 && !Refused(family, *replies.front()) && replies.front()->data().size() == 1) {
            out.baudCode = replies.front()->data()[0];
            if (auto rate = CodeRate(out.generation, *out.model, *out.baudCode)) out.rate = *rate;
        }
    }
    return out;
}

}  // namespace korven::discovery
