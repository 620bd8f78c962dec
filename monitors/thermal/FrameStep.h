#pragma once
// The viewer's work on one frame, free of widgets: the frame is taken from the memory image, the range
// follows the "Normal" and "Sequential" choices, the 80 x 60 picture is rendered and the colour bar is
// redrawn when the palette changed. The window only copies the results into its controls.

#include "monitors/thermal/FrameRender.h"
#include "monitors/thermal/Kernels.h"
#include "monitors/thermal/Resampler.h"
#include "monitors/thermal/ThermalFrame.h"

#include <QChar>
#include <QImage>
#include <QString>

#include <cstdint>
#include <span>

namespace korven::monitors::thermal {

// What the window's controls say when the step runs.
struct FrameChoices {
    int palette = 1;  // ComboBox1
    int kernel = 0;   // ComboBox2
    bool normal = false;
    bool sequential = false;
};

// The texts of one frame for the window's labels.
struct FrameLabels {
    QString upper;    // the range's top as it stood before this frame
    QString lower;    // its bottom, likewise
    QString aux;      // degrees C, 2 decimals
    QString fpa;
    QChar activity;   // the activity indicator's next character; null when "Normal" is off
    bool colourBarChanged = false;
    Kernel kernel = Kernel::Box;  // the resampler the view takes for this frame
};

class ThermalFrameStep {
public:
    static constexpr int kBarWidth = 16;
    static constexpr int kBarHeight = 256;
    static constexpr int kBarViewHeight = 128;

    // The range starts at 65535 / 0; the frame is black until the first step.
    ThermalFrameStep();

    // The initial step: the colour bar of `palette`.
    void begin(int palette);
    // One frame step over the device's memory image.
    FrameLabels step(std::span<const std::uint8_t> memory, const FrameChoices& choices);

    // The 80 x 60 picture last rendered (RGB32); this is what a save writes.
    const QImage& frame() const { return bmp_; }
    // The colour bar, hottest at the top: 16 x 256 as drawn and 16 x 128 as the bar view shows it.
    const QImage& colourBar() const { return bmp2_; }
    const QImage& colourBarView() const { return barView_; }
    int colourBarPalette() const { return cpal_; }

    const ValueRange& range() const { return range_; }
    void setRange(const ValueRange& range) { range_ = range; }
    const ThermalFrame& lastFrame() const { return frame_; }

private:
    void drawColourBar();

    ValueRange range_;
    std::int32_t rollind_ = 0;
    int cpal_ = -1;
    ThermalFrame frame_;
    QImage bmp_;
    QImage bmp2_;
    QImage barView_;
    Resampler barResampler_;
};

}  // namespace korven::monitors::thermal
