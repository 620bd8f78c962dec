#pragma once
// A separable resampler: scales an RGB32 picture to any size with one of the viewer's kernels, first
// along rows, then along columns. Each output pixel's weights are normalised to sum 1, so a flat picture
// stays flat; pixels beyond an edge repeat the edge pixel.

#include "monitors/thermal/Kernels.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace korven::monitors::thermal {

class Resampler {
public:
    // `src` in any format (RGB32 is used as is); the result is RGB32. An empty size gives a null image.
    QImage resample(const QImage& src, QSize size, Kernel kernel);
    // The same into `dst`, which keeps its buffer when it already has the size and format.
    void resampleInto(const QImage& src, QSize size, Kernel kernel, QImage& dst);

private:
    // Weights of one axis: output i reads `taps` source pixels from first[i] on with weights
    // weights[i * taps ...].
    struct AxisPlan {
        int srcLength = 0;
        int dstLength = 0;
        Kernel kernel = Kernel::Box;
        int taps = 0;
        std::vector<int> first;
        std::vector<float> weights;
    };

    static void plan(AxisPlan& p, int srcLength, int dstLength, Kernel kernel);

    // Kept between calls: a viewer scales frames of one size to one view size over and over.
    AxisPlan horizontal_;
    AxisPlan vertical_;
    std::vector<float> rows_;  // the picture scaled along rows: source height x (output width x 3)
    std::vector<float> line_;  // one output row being summed
    std::vector<std::uint8_t> bytes_;  // the same row rounded, blue green red
};

}  // namespace korven::monitors::thermal
