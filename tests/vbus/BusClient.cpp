/*
 * Talks to a bus through a terminal device. Bytes read by fill go to both protocol parsers, and
 * receive takes packets from the parser of the wanted version, calling fill for more until its
 * deadline. call1 and call2 drop old input, send one instruction and wait for one reply; read1 and
 * read2 build on them. receiveBytes reads the descriptor directly, so what it takes never reaches
 * the parsers.
 */
#include "BusClient.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "vbus/pty/LineRate.h"

#include <array>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace korven::vbus::test {

BusClient::BusClient(const std::string& path, std::uint32_t rate) {
    // O_NONBLOCK lets write return when the terminal's queue is full, which send relies on;
    // O_NOCTTY keeps the terminal from becoming the controlling one.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
    // Comes after tcsetattr, which would otherwise put back the speed read earlier.
    setRate(rate);
    ::tcflush(fd_, TCIOFLUSH);
}

BusClient::~BusClient() { ::close(fd_); }

void BusClient::setRate(std::uint32_t rate) {
    if (!SetLineRate(fd_, rate)) throw std::runtime_error("cannot set line rate");
}

void BusClient::send(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        done += static_cast<std::size_t>(n);
    }
}

bool BusClient::fill(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a whole millisecond counts as expired: 0.4 ms becomes 0.
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    std::array<std::uint8_t, 65536> buffer{};
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n <= 0) return false;
    const std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(n));
    // Both parsers get the bytes, so a packet of the other version waits in its parser for a later
    // receive.
    v1_.feed(bytes);
    v2_.feed(bytes);
    return true;
}

std::optional<Packet> BusClient::receive(ProtocolVersion version, std::chrono::milliseconds timeout) {
    auto& parser = version == ProtocolVersion::V1 ? v1_ : v2_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Packets that are already parsed come before any read; damaged ones are skipped without
        // notice.
        while (auto r = parser.next()) {
            if (r->fault == protocol::ParseFault::None) return r->packet;
        }
        if (!fill(deadline)) return std::nullopt;
    }
}

// The quiet time restarts with each intact packet, so the whole call can take much longer than
// `quiet`.
std::vector<Packet> BusClient::receiveAll(ProtocolVersion version, std::chrono::milliseconds quiet) {
    std::vector<Packet> out;
    while (auto p = receive(version, quiet)) out.push_back(std::move(*p));
    return out;
}

std::vector<std::uint8_t> BusClient::receiveBytes(std::chrono::milliseconds quiet) {
    std::vector<std::uint8_t> out;
    while (true) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return out;
        std::array<std::uint8_t, 65536> buffer{};
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n <= 0) return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
}

std::optional<Packet> BusClient::call1(std::uint8_t id, std::uint8_t instruction, std::vector<std::uint8_t> params,
                                       std::chrono::milliseconds timeout) {
    // Without the resets and the flush, a late reply to an earlier call could be taken for the
    // answer to this one.
    v1_.Reset();
    v2_.Reset();
    ::tcflush(fd_, TCIFLUSH);
    send(protocol::p1::EncodeInstruction(id, instruction, params));
    return receive(ProtocolVersion::V1, timeout);
}

std::optional<Packet> BusClient::call2(std::uint8_t id, std::uint8_t instruction, std::vector<std::uint8_t> params,
                                       std::chrono::milliseconds timeout) {
    v1_.Reset();
    v2_.Reset();
    ::tcflush(fd_, TCIFLUSH);
    send(protocol::p2::EncodeInstruction(id, instruction, params));
    return receive(ProtocolVersion::V2, timeout);
}

std::optional<std::vector<std::uint8_t>> BusClient::read1(std::uint8_t id, int address, int length) {
    auto p = call1(id, protocol::instr::kRead,
                   {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length)});
    if (!p || p->error() != 0) return std::nullopt;
    return std::vector<std::uint8_t>(p->data().begin(), p->data().end());
}

// Address and length take two bytes each, so address 0 and length 894 are sent as 00 00 7E 03.
std::optional<std::vector<std::uint8_t>> BusClient::read2(std::uint8_t id, int address, int length) {
    auto params = Le16(address);
    const auto len = Le16(length);
    params.insert(params.end(), len.begin(), len.end());
    auto p = call2(id, protocol::instr::kRead, params, 1000ms);
    if (!p || p->error() != 0) return std::nullopt;
    return std::vector<std::uint8_t>(p->data().begin(), p->data().end());
}

// Low byte first: 700 is 0x02BC and gives BC 02.
std::vector<std::uint8_t> Le16(int value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
}

// The conversion wraps modulo 2^32, so -1 gives FF FF FF FF.
std::vector<std::uint8_t> Le32(std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
            static_cast<std::uint8_t>((v >> 16) & 0xFF), static_cast<std::uint8_t>(v >> 24)};
}

// Needs at + 1 to be inside `bytes`; the result is unsigned, 0 to 65535.
int Word(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

}  // namespace korven::vbus::test
