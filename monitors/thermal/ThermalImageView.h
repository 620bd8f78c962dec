#pragma once
// The thermal viewer's picture (`Image32`): holds the 80 x 60 frame last rendered and shows it stretched
// over its whole client area with the frame's kernel. Scaling happens only when a frame arrives or the
// size changes; plain repaints reuse the scaled picture.

#include "monitors/thermal/Kernels.h"
#include "monitors/thermal/Resampler.h"

#include <QImage>
#include <QWidget>

namespace korven::monitors {

class ThermalImageView : public QWidget {
    Q_OBJECT
public:
    explicit ThermalImageView(QWidget* parent = nullptr);

    // Takes a frame and the kernel to scale it with; repaints.
    void setFrame(const QImage& frame, thermal::Kernel kernel);
    // The frame as taken (null before the first); what a save writes.
    const QImage& frame() const { return frame_; }
    thermal::Kernel kernel() const { return kernel_; }
    // The picture as last shown at the view's size.
    const QImage& scaled() const { return scaled_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage frame_;
    thermal::Kernel kernel_ = thermal::Kernel::Box;
    thermal::Resampler resampler_;
    QImage scaled_;
    bool stale_ = true;
};

}  // namespace korven::monitors
