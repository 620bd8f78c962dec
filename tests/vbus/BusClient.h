#pragma once
// A test client of a virtual bus: opens the pseudo-terminal slave like a serial port, sets the line rate,
// sends instruction packets and collects the status packets that come back.

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korven::vbus::test {

using namespace std::chrono_literals;
using protocol::Packet;
using protocol::ProtocolVersion;

class BusClient {
public:
    explicit BusClient(const std::string& path, std::uint32_t rate = 1000000);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    void setRate(std::uint32_t rate);
    void send(std::span<const std::uint8_t> bytes);

    // The next status packet of `version`, or nothing within `timeout`.
    std::optional<Packet> receive(ProtocolVersion version, std::chrono::milliseconds timeout = 300ms);
    // Every packet of `version` until the line stays quiet for `quiet`.
    std::vector<Packet> receiveAll(ProtocolVersion version, std::chrono::milliseconds quiet = 150ms);
    // Raw bytes until quiet.
    std::vector<std::uint8_t> receiveBytes(std::chrono::milliseconds quiet = 150ms);

    std::optional<Packet> call1(std::uint8_t id, std::uint8_t instruction, std::vector<std::uint8_t> params = {},
                                std::chrono::milliseconds timeout = 300ms);
    std::optional<Packet> call2(std::uint8_t id, std::uint8_t instruction, std::vector<std::uint8_t> params = {},
                                std::chrono::milliseconds timeout = 300ms);

    // Convenience: protocol 1.0 / 2.0 reads of `length` bytes (nothing when no reply or an error).
    std::optional<std::vector<std::uint8_t>> read1(std::uint8_t id, int address, int length);
    std::optional<std::vector<std::uint8_t>> read2(std::uint8_t id, int address, int length);

    int fd() const { return fd_; }

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    protocol::PacketParser v1_{ProtocolVersion::V1};
    protocol::PacketParser v2_{ProtocolVersion::V2};
};

std::vector<std::uint8_t> Le16(int value);
std::vector<std::uint8_t> Le32(std::int64_t value);
int Word(std::span<const std::uint8_t> bytes, std::size_t at);

}  // namespace korven::vbus::test
