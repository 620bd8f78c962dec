#pragma once
// A vertical jog wheel: held and dragged up or down it deflects by steps of 2, a single click deflects
// by 1 (up in the upper half, down in the lower), the mouse wheel by 10 a notch; released, it springs
// back to 0, and so does a mouse-wheel turn once the wheel has rested for kWheelRestMs. Every press
// starts from 0. The deflection is shown with "%g".
//
// Range: -100 ... +100, the share of a full turn; the servo monitor maps it onto the deflection that
// crosses the servo's range in about five seconds (FullDeflection).

#include <QTimer>
#include <QWidget>

namespace korven::monitors {

class JogWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaximum = 100.0;
    static constexpr double kDragStep = 2.0;
    static constexpr double kClickStep = 1.0;
    static constexpr double kWheelStep = 10.0;
    static constexpr int kPixelsPerStep = 3;  // drag distance for one step
    static constexpr int kWheelRestMs = 300;  // a mouse-wheel turn springs back after this rest

    explicit JogWheel(QWidget* parent = nullptr);

    double value() const { return value_; }
    // Clamped to the range; valueChanged when it changed.
    void setValue(double v);

    QSize sizeHint() const override { return {34, 160}; }
    QSize minimumSizeHint() const override { return {24, 80}; }

signals:
    void mousePressed();
    void mouseReleased();
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    double value_ = 0;
    int pressY_ = 0;
    double pressValue_ = 0;
    bool held_ = false;
    QTimer wheelRest_;
};

}  // namespace korven::monitors
