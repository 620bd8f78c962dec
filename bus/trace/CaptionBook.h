#pragma once
// The models of the devices seen on one bus, by ID, and the captions of their control-table items. A model
// is told (a scan found it) or learnt from the traffic: a read from address 0 answered with at least two
// bytes gives the model number.

#include "DecodedPacket.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korven::trace {

class CaptionBook {
public:
    // `generation` as the window's protocol setting: 1, 2 or 3.
    explicit CaptionBook(int generation) : generation_(generation) {}

    int generation() const { return generation_; }
    void setModel(std::uint8_t id, std::uint16_t model) { models_[id] = model; }
    std::optional<std::uint16_t> model(std::uint8_t id) const { return models_[id]; }
    // Learns from a request and its reply.
    void learn(const DecodedPacket& request, const DecodedPacket& reply);

    // The caption of the item that holds [address, address + length) of the device with that ID, without
    // its byte suffix ("Present Position"); empty when the model is unknown or the range is not inside
    // one item.
    std::string_view caption(std::uint8_t id, std::uint16_t address, std::uint16_t length) const;

private:
    int generation_;
    std::array<std::optional<std::uint16_t>, 256> models_{};
};

}  // namespace korven::trace
