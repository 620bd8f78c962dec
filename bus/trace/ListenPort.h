#pragma once
// A line opened only to listen (its own adapter on the bus's wires, or a virtual bus's listening tap): the
// listener never sends. It is claimed as every other user claims a line, so a port another program holds
// is refused, and its settings are left as that program set them.

#include "buslib/serial/Line.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace korven::trace {

class ListenPort {
public:
    // Nothing, with `error` set to the reason ("in use by korven-cli (process 4242)"), when the line cannot
    // be opened, is in use or refuses the rate.
    static std::optional<ListenPort> open(const std::string& name, std::uint32_t baudrate, std::string& error);

    enum class Read : std::uint8_t { Data, Quiet, Gone };
    // Waits up to `wait` for bytes and reads what is there into `buffer`; Quiet when none came, Gone when
    // the line hung up or failed.
    Read read(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait, std::size_t& count);

    const buslib::Line& line() const { return *line_; }

private:
    explicit ListenPort(std::unique_ptr<buslib::Line> line) : line_(std::move(line)) {}
    std::unique_ptr<buslib::Line> line_;
};

}  // namespace korven::trace
