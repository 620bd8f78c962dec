/*
 * Keeps the newest frame and defers scaling to the next paint, so several frames arriving before
 * one paint cost a single scaling.
 */
#include "monitors/thermal/ThermalImageView.h"

#include <QPainter>

namespace korven::monitors {

ThermalImageView::ThermalImageView(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background with this attribute, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
}

void ThermalImageView::setFrame(const QImage& frame, thermal::Kernel kernel) {
    frame_ = frame;
    kernel_ = kernel;
    stale_ = true;
    QWidget::update();
}

void ThermalImageView::paintEvent(QPaintEvent* /*e*/) {
    QPainter p(this);
    if (frame_.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    if (stale_ || scaled_.size() != size()) {
        resampler_.resampleInto(frame_, size(), kernel_, scaled_);
        stale_ = false;
    }
    p.drawImage(0, 0, scaled_);
}

}  // namespace korven::monitors
