/*
 * Fills trace events and hands them to the callback on the calling thread. The header's inline
 * reporters test for a callback first, so callback_ is called here without a test.
 */
#include "Tracer.h"

namespace korven::buslib {

namespace {

std::uint64_t MicrosOf(Tracer::Clock::time_point t) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

}  // namespace

void Tracer::bytesEvent(std::int32_t kind, std::span<const std::uint8_t> bytes) const {
    VarnelTraceEvent e{};
    e.timeUs = MicrosOf(Clock::now());
    e.kind = kind;
    e.count = static_cast<std::int32_t>(bytes.size());
    // The event borrows the caller's bytes and is itself a local, so a callback that keeps either
    // must copy it.
    e.bytes = bytes.data();
    callback_(context_, &e);
}

void Tracer::outcomeEvent(std::uint8_t id, std::uint8_t instruction, bool ok, std::uint16_t status,
                          Clock::time_point start) const {
    // One clock reading serves both the time stamp and the round trip.
    const auto now = Clock::now();
    VarnelTraceEvent e{};
    e.timeUs = MicrosOf(now);
    e.kind = VARNEL_TRACE_OUTCOME;
    e.status = status;
    e.id = id;
    e.instruction = instruction;
    e.ok = ok ? 1 : 0;
    e.roundTripUs = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
    callback_(context_, &e);
}

}  // namespace korven::buslib
