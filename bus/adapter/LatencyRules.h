#pragma once
// What the port session does with the adapter's latency timer when it opens a port.

#include <cstdint>
#include <string>

namespace korven::adapter {

// Above this many milliseconds the latency timer is worth a word to the user.
inline constexpr std::uint32_t kLargeLatencyMs = 9;

inline bool LatencyIsLarge(std::uint32_t latencyMs) { return latencyMs > kLargeLatencyMs; }

// "Latency timer is large. (16ms)\nResponse is improved by setting a small value."
std::string LargeLatencyMessage(std::uint32_t latencyMs);

// The reply time-out offset after the latency check: raised to latency + 1 when it is below the
// latency, else unchanged. `latencyMs` is the value of the latest successful reading, 0 when none.
double TimeoutOffsetAfterLatency(double offsetMs, std::uint32_t latencyMs);

}  // namespace korven::adapter
