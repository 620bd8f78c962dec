/*
 * Words the warning about a large latency timer and raises a reply time-out offset that lies below
 * the latency.
 */
#include "LatencyRules.h"

namespace korven::adapter {

std::string LargeLatencyMessage(std::uint32_t latencyMs) {
    return "Latency timer is large. (" + std::to_string(latencyMs) + "ms)" + "\n" +
           "Response is improved by setting a small value.";
}

double TimeoutOffsetAfterLatency(double offsetMs, std::uint32_t latencyMs) {
    const double latency = static_cast<double>(latencyMs);
    // Latency 16 turns an offset of 5 into 17; an offset of 16 stays.
    return offsetMs < latency ? latency + 1.0 : offsetMs;
}

}  // namespace korven::adapter
