/*
 * Turns presses, drags and mouse-wheel turns into one deflection and paints it as a ridged
 * cylinder with a marker. Each input goes through setValue, which clamps, repaints and emits only
 * on a change. The deflection returns to 0 on release or, for a mouse-wheel turn without a held
 * button, when the rest timer runs out.
 */
#include "monitors/servo/JogWheel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korven::monitors {

JogWheel::JogWheel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::SizeVerCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    wheelRest_.setSingleShot(true);
    wheelRest_.setInterval(kWheelRestMs);
    connect(&wheelRest_, &QTimer::timeout, this, [this] {
        if (!held_) setValue(0);  // a held wheel springs back on release
    });
}

void JogWheel::setValue(double v) {
    v = std::clamp(v, -kMaximum, kMaximum);
    if (v == value_) return;
    value_ = v;
    QWidget::update();
    emit valueChanged(value_);
}

void JogWheel::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    held_ = true;
    wheelRest_.stop();
    pressY_ = static_cast<int>(e->position().y());
    // Sent before the first value, so a listener that acts on values only while the wheel is held
    // already knows of the press. On release mouseReleased likewise comes before the 0.
    emit mousePressed();
    setValue(pressY_ < height() / 2 ? kClickStep : -kClickStep);  // from rest, whatever a wheel turn left
    pressValue_ = value_;
}

void JogWheel::mouseMoveEvent(QMouseEvent* e) {
    if (!held_) return;
    // Whole steps only, counted from the press: after a click in the upper half (1), 30 pixels
    // upward make 10 steps of 2, so 21. Less than 3 pixels changes nothing.
    const int steps = (pressY_ - static_cast<int>(e->position().y())) / kPixelsPerStep;  // up is positive
    setValue(pressValue_ + steps * kDragStep);
}

void JogWheel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !held_) return;
    held_ = false;
    emit mouseReleased();
    setValue(0);  // springs back
}

void JogWheel::wheelEvent(QWheelEvent* e) {
    // Qt counts in eighths of a degree, 120 for the usual notch of 15 degrees; a smaller delta
    // divides to 0 and leaves the deflection alone.
    const int notches = e->angleDelta().y() / 120;
    if (notches != 0) {
        setValue(value_ + notches * kWheelStep);
        if (held_)
            pressValue_ += notches * kWheelStep;  // the drag goes on from the turned deflection
        else
            wheelRest_.start();
    }
    e->accept();
}

void JogWheel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(2, 2, -2, -2);
    QLinearGradient shade(body.topLeft(), body.topRight());
    shade.setColorAt(0, QColor(90, 90, 96));
    shade.setColorAt(0.5, QColor(200, 200, 208));
    shade.setColorAt(1, QColor(90, 90, 96));
    p.setPen(QPen(QColor(60, 60, 64), 1));
    p.setBrush(shade);
    p.drawRoundedRect(body, 6, 6);

    // Ridges seen on a turning cylinder: spaced by the cosine of their angle, shifted by the deflection.
    p.setPen(QPen(QColor(70, 70, 76), 1));
    const double radius = body.height() / 2;
    const double centre = body.center().y();
    const double turn = value_ / kMaximum * 0.6;
    for (int k = -12; k <= 12; ++k) {
        // The pattern repeats every 0.13 radians, so only the remainder of the turn shifts it: a
        // value of 50 turns by 0.3 and shifts the ridges by 0.04.
        const double angle = k * 0.13 + std::fmod(turn, 0.13);
        if (std::fabs(angle) >= 1.5) continue;
        const double y = centre - radius * std::sin(angle);
        p.drawLine(QPointF(body.left() + 4, y), QPointF(body.right() - 4, y));
    }
    // The deflection marker and its value.
    const double markY = centre - radius * std::sin(turn);
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.drawLine(QPointF(body.left() + 2, markY), QPointF(body.right() - 2, markY));
    p.setPen(Qt::black);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    p.setFont(f);
    p.drawText(body.adjusted(0, 4, 0, -4), Qt::AlignHCenter | Qt::AlignBottom, QString::asprintf("%g", value_));
}

}  // namespace korven::monitors
