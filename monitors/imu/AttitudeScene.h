#pragma once
// The viewer's small scene drawn with QPainter: a 3 x 1 x 2 box turned by the module's attitude, the
// fixed X/Y/Z axes of its parent, one light, seen in perspective from above and in front. No OpenGL, so
// it draws the same on any display server, a remote desktop or the offscreen platform.

#include "Attitude.h"

#include <QPointF>
#include <QQuaternion>
#include <QSize>
#include <QVector3D>

class QPainter;

namespace korven::monitors::imu {

class AttitudeScene {
public:
    // The box back in its initial orientation.
    void reset() { orientation_ = QQuaternion(); }
    // Resets, then turns the box about the scene's X, Y and Z axes in that order (degrees).
    void turnAbsolute(const SceneTurn& turn);
    QQuaternion orientation() const { return orientation_; }

    // Draws the whole scene over `size` pixels with the painter's origin at the top left.
    void paint(QPainter& painter, QSize size) const;
    // Where a scene point lands in a view of `size` pixels.
    static QPointF project(const QVector3D& point, QSize size);

private:
    QQuaternion orientation_;
};

}  // namespace korven::monitors::imu
