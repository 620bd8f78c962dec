#pragma once
// A serial port opened only to listen: read-only, raw 8N1 at any rate the driver takes, not claimed for
// exclusive use (the controller on the bus may have its own adapter on the same wires, or this may be a
// virtual bus's listening tap).

#include "common/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korven::trace {

class ListenPort {
public:
    // Nothing, with `error` set, when the port cannot be opened or refuses the rate.
    static std::optional<ListenPort> open(const std::string& path, std::uint32_t baudrate, std::string& error);

    enum class Read : std::uint8_t { Data, Quiet, Gone };
    // Waits up to `wait` for bytes and reads what is there into `buffer`; Quiet when none came, Gone when
    // the line hung up or failed.
    Read read(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait, std::size_t& count);

private:
    explicit ListenPort(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace korven::trace
