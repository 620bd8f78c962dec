/*
 * Maps seven bytes of the memory image to chart levels. The table ties each trace's legend entry
 * to its address, and axS1Sample() walks it, so values and layouts share one order.
 */
#include "AxS1Traces.h"

namespace korven::monitors::sensors {

const std::array<AxS1Trace, kAxS1SeriesCount>& axS1Traces() {
    static const std::array<AxS1Trace, kAxS1SeriesCount> traces{{
        {{"IR Left Fire Data", clRed, true, {}}, 26},
        {{"IR Center Fire Data", clGreen, true, {}}, 27},
        {{"IR Right Fire Data", {}, false, {}}, 28},
        {{"Light Left Data", {}, false, {}}, 29},
        {{"Light Center Data", clPurple, true, {}}, 30},
        {{"Light Right Data", clPurple, true, {}}, 31},
        {{"Sound Data", clPurple, true, {}}, 35},
    }};
    return traces;
}

AxisLayout axS1Axis() { return {0, 100, 90}; }

std::array<double, kAxS1SeriesCount> axS1Sample(std::span<const std::uint8_t> image) {
    std::array<double, kAxS1SeriesCount> values{};
    const auto& traces = axS1Traces();
    // Addresses come from the table because they are not contiguous: sound is at 35, after 31. A
    // byte of 51 gives 20 %.
    for (std::size_t i = 0; i < kAxS1SeriesCount; ++i) values[i] = axS1Level(image[traces[i].address]);
    return values;
}

}  // namespace korven::monitors::sensors
