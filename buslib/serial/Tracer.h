#pragma once
// The packet trace of the transactions on one line (a bus library's session, discovery's exchanges): where
// the callback given to SetTrace is kept and called. Every report is one test of a pointer while no trace
// is set, so a line without a trace pays nothing else.

#include "buslib/include/varnel/varnel.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace korven::buslib {

class Tracer {
public:
    using Clock = std::chrono::steady_clock;

    void set(VarnelTraceFn callback, void* context) {
        callback_ = callback;
        context_ = callback != nullptr ? context : nullptr;
    }
    bool on() const { return callback_ != nullptr; }

    void sent(std::span<const std::uint8_t> bytes) const {
        if (on()) bytesEvent(VARNEL_TRACE_SENT, bytes);
    }
    void received(std::span<const std::uint8_t> bytes) const {
        if (on() && !bytes.empty()) bytesEvent(VARNEL_TRACE_RECEIVED, bytes);
    }
    void discarded(std::span<const std::uint8_t> bytes) const {
        if (on() && !bytes.empty()) bytesEvent(VARNEL_TRACE_DISCARDED, bytes);
    }
    // The end of a transaction that handed its request to the port at `start`.
    void outcome(std::uint8_t id, std::uint8_t instruction, bool ok, std::uint16_t status,
                 Clock::time_point start) const {
        if (on()) outcomeEvent(id, instruction, ok, status, start);
    }

private:
    void bytesEvent(std::int32_t kind, std::span<const std::uint8_t> bytes) const;
    void outcomeEvent(std::uint8_t id, std::uint8_t instruction, bool ok, std::uint16_t status,
                      Clock::time_point start) const;

    VarnelTraceFn callback_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace korven::buslib
