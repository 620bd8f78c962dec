/*
 * Advances the thermal view by one frame: step decodes the device memory, updates the value range,
 * renders the picture and returns the texts to show. Palette, range and activity position persist
 * between calls. Call begin before the first step, as step redraws the colour bar only when the
 * palette changes.
 */
#include "monitors/thermal/FrameStep.h"

#include "monitors/thermal/Palettes.h"

namespace korven::monitors::thermal {
namespace {

constexpr char kActivity[] = "\\|/-";

}  // namespace

ThermalFrameStep::ThermalFrameStep()
    : bmp_(kFrameWidth, kFrameHeight, QImage::Format_RGB32), bmp2_(kBarWidth, kBarHeight, QImage::Format_RGB32) {
    // A QImage created by size holds uninitialised pixels, so both pictures are blacked out before
    // anything can show them.
    bmp_.fill(Qt::black);
    bmp2_.fill(Qt::black);
}

void ThermalFrameStep::begin(int palette) {
    cpal_ = palette;
    drawColourBar();
}

void ThermalFrameStep::drawColourBar() {
    const PaletteColours& colours = PaletteAt(cpal_).colours;
    for (int i = 0; i < kBarHeight; ++i) {
        auto* row = reinterpret_cast<std::uint32_t*>(bmp2_.scanLine(i));
        // Row 0 takes the last palette entry, which puts the high end of the range at the top.
        const std::uint32_t c = 0xFF000000u | colours[static_cast<std::size_t>(kPaletteSize - 1 - i)];
        std::fill(row, row + kBarWidth, c);
    }
    barResampler_.resampleInto(bmp2_, QSize(kBarWidth, kBarViewHeight), Kernel::Spline, barView_);
}

FrameLabels ThermalFrameStep::step(std::span<const std::uint8_t> memory, const FrameChoices& choices) {
    FrameLabels labels;
    const int cind = choices.palette;
    labels.kernel = KernelAt(choices.kernel);

    ReadThermalFrame(memory, frame_);
    // Taken before the range is widened below, so these texts show the range as the previous step
    // left it.
    labels.upper = QString::number(range_.maxval);
    labels.lower = QString::number(range_.minval);
    labels.aux = QString::number(frame_.auxtemp, 'f', 2);
    labels.fpa = QString::number(frame_.fpatemp, 'f', 2);

    if (cind != cpal_) {
        cpal_ = cind;
        drawColourBar();
        labels.colourBarChanged = true;
    }

    if (choices.normal) {
        labels.activity = QChar::fromLatin1(kActivity[rollind_ % 4]);
        rollind_ = (rollind_ + 1) % 4;  // only the position in the four characters is ever shown
        // Starting afresh fits the range to this frame alone; otherwise it keeps growing over
        // successive frames.
        if (choices.sequential) range_ = ValueRange{};
        WidenRange(range_, frame_.image);
    }

    // Rows of 32-bit pixels have no padding, so the picture can be filled as one continuous run.
    auto* pixels = reinterpret_cast<std::uint32_t*>(bmp_.bits());
    RenderFrame(frame_.image, range_, PaletteAt(cind).colours,
                std::span<std::uint32_t, kFramePixels>(pixels, kFramePixels));
    return labels;
}

}  // namespace korven::monitors::thermal
