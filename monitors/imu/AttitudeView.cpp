#include "monitors/imu/AttitudeView.h"

#include <QPainter>

namespace korven::monitors::imu {

AttitudeView::AttitudeView(QWidget* parent) : QWidget(parent) {
    // The scene paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AttitudeView::paintEvent(QPaintEvent* /*e*/) {
    QPainter painter(this);
    scene_.paint(painter, size());
}

}  // namespace korven::monitors::imu
