/*
 * Describes a set of per-line series and computes one sample for them from the memory image.
 * ioSeriesLayouts() and ioSample() share one index scheme: ADV lines from 0, DIN lines from
 * kFirstDin, DOUT lines from kFirstDout. A change to the order in one has to be made in the other,
 * or values land under the wrong titles.
 */
#include "IoTraces.h"

#include "monitors/traces/ImageWord.h"

namespace korven::monitors::io {
namespace {

constexpr std::array<std::string_view, kLines> kAdvTitles = {"ADV0", "ADV1", "ADV2", "ADV3", "ADV4", "ADV5",
                                                             "ADV6", "ADV7", "ADV8", "ADV9", "ADV10", "ADV11"};
constexpr std::array<std::string_view, kLines> kDinTitles = {"DIN0", "DIN1", "DIN2", "DIN3", "DIN4", "DIN5",
                                                             "DIN6", "DIN7", "DIN8", "DIN9", "DIN10", "DIN11"};
constexpr std::array<std::string_view, kLines> kDoutTitles = {"DOUT0", "DOUT1", "DOUT2", "DOUT3",
                                                              "DOUT4", "DOUT5", "DOUT6", "DOUT7",
                                                              "DOUT8", "DOUT9", "DOUT10", "DOUT11"};
constexpr std::array<TColor, kLines> kAdvColours = {8421631,  8454143, 8454016, 16777088, 16744448, 12615935,
                                                    16744703, clRed,   4227327, clTeal,   8404992,  16744576};

bool bit(std::uint16_t word, std::size_t line) { return ((word >> line) & 1U) != 0; }

}  // namespace

const std::array<SeriesLayout, kIoSeriesCount>& ioSeriesLayouts() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::array<SeriesLayout, kIoSeriesCount> layouts = [] {
        std::array<SeriesLayout, kIoSeriesCount> l{};
        for (std::size_t i = 0; i < kLines; ++i) {
            l[i] = {kAdvTitles[i], kAdvColours[i], false, kAdvGroup};
            l[kFirstDin + i] = {kDinTitles[i], clRed, false, kDinGroup};
            l[kFirstDout + i] = {kDoutTitles[i], clTeal, false, kDoutGroup};
        }
        return l;
    }();
    return layouts;
}

AxisLayout ioAxis() { return {0, 100, 0}; }

IoSample ioSample(std::span<const std::uint8_t> image) {
    IoSample s;
    // Both words are read once, before the loop, and stay in the sample, so the levels derived
    // below agree with the raw words stored beside them.
    s.dout = imageWord(image, kOutAddress);
    s.din = imageWord(image, kInAddress);
    for (std::size_t i = 0; i < kLines; ++i) {
        s.values[i] = advLevel(imageWord(image, kAdvAddress + 2 * i));
        s.values[kFirstDin + i] = dinLevel(i, bit(s.din, i));
        s.values[kFirstDout + i] = doutLevel(i, bit(s.dout, i));
    }
    return s;
}

}  // namespace korven::monitors::io
