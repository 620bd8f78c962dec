#include "AttitudeScene.h"

#include <QColor>
#include <QMatrix4x4>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace korven::monitors::imu {
namespace {

const QVector3D kEye(0, 2, 6);
const QVector3D kLight(2, 2, 2);
const QVector3D kHalf(1.5F, 0.5F, 1.0F);  // half the box's 3 x 1 x 2
constexpr float kAxisLength = 3;
constexpr int kAxisPieces = 24;  // per half axis: fine enough for the box to hide an axis piece by piece

// Light and material: the light's ambient is the green of the scene, its diffuse white; the box's surface
// takes 0.2 of ambient and 0.8 of diffuse light, with a dim grey ambient of the whole scene on top.
constexpr std::array<float, 3> kLightAmbient{0.439F, 0.859F, 0.576F};
constexpr float kSceneAmbient = 0.2F;
constexpr float kMaterialAmbient = 0.2F;
constexpr float kMaterialDiffuse = 0.8F;

// A 60 degree field of view across the smaller side of the view: the box's near face, 3 wide at a depth
// of 5.2 from the eye, then spans half of that side (3 / (2 * 5.22 * tan 30) = 0.50), and the axes fit.
const float kFocal = static_cast<float>(1.0 / std::tan(60.0 / 2 * std::numbers::pi / 180.0));

const QMatrix4x4& viewMatrix() {
    static const QMatrix4x4 view = [] {
        QMatrix4x4 m;
        m.lookAt(kEye, QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        return m;
    }();
    return view;
}

struct Face {
    QVector3D normal;
    std::array<int, 4> corners;  // counter-clockwise seen from outside
};

// Corner i has x = +half when bit 0 is set, y when bit 1, z when bit 2.
constexpr std::array<Face, 6> kFaces{{
    {{1, 0, 0}, {1, 3, 7, 5}},
    {{-1, 0, 0}, {0, 4, 6, 2}},
    {{0, 1, 0}, {2, 6, 7, 3}},
    {{0, -1, 0}, {0, 1, 5, 4}},
    {{0, 0, 1}, {4, 5, 7, 6}},
    {{0, 0, -1}, {0, 2, 3, 1}},
}};

QVector3D corner(int i) {
    return {(i & 1) != 0 ? kHalf.x() : -kHalf.x(), (i & 2) != 0 ? kHalf.y() : -kHalf.y(),
            (i & 4) != 0 ? kHalf.z() : -kHalf.z()};
}

QColor shade(const QVector3D& normal, const QVector3D& centre) {
    const float lambert = std::max(0.0F, QVector3D::dotProduct(normal, (kLight - centre).normalized()));
    const auto channel = [&](float ambient) {
        const float v = kSceneAmbient * kMaterialAmbient + ambient * kMaterialAmbient + kMaterialDiffuse * lambert;
        return std::clamp(v, 0.0F, 1.0F);
    };
    return QColor::fromRgbF(channel(kLightAmbient[0]), channel(kLightAmbient[1]), channel(kLightAmbient[2]));
}

// Whether the box, turned by `q`, hides scene point `p` from the eye (or holds it inside).
bool hiddenByBox(const QQuaternion& q, const QVector3D& p) {
    const QQuaternion inverse = q.conjugated();
    const QVector3D from = inverse.rotatedVector(kEye);
    const QVector3D to = inverse.rotatedVector(p);
    const QVector3D d = to - from;
    float enter = 0, leave = 1;  // along the segment eye -> p
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = -kHalf[axis], hi = kHalf[axis];
        if (std::fabs(d[axis]) < 1e-9F) {
            if (from[axis] < lo || from[axis] > hi) return false;
            continue;
        }
        float t0 = (lo - from[axis]) / d[axis];
        float t1 = (hi - from[axis]) / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

struct Axis {
    QVector3D direction;
    QColor colour;
};

// The parent's axes, positive halves solid and negative halves dashed, piece by piece where the box does
// not hide them; drawn after the box.
void drawAxes(QPainter& painter, QSize size, const QQuaternion& q) {
    static const std::array<Axis, 3> axes{{
        {{1, 0, 0}, QColor(200, 0, 0)},
        {{0, 1, 0}, QColor(0, 150, 0)},
        {{0, 0, 1}, QColor(0, 0, 200)},
    }};
    for (const Axis& axis : axes) {
        painter.setPen(QPen(axis.colour, 1.5));
        for (int i = -kAxisPieces; i < kAxisPieces; ++i) {
            if (i < 0 && (i & 1) != 0) continue;
            const QVector3D a = axis.direction * (kAxisLength * static_cast<float>(i) / kAxisPieces);
            const QVector3D b = axis.direction * (kAxisLength * static_cast<float>(i + 1) / kAxisPieces);
            if (hiddenByBox(q, (a + b) / 2)) continue;
            painter.drawLine(AttitudeScene::project(a, size), AttitudeScene::project(b, size));
        }
    }
}

}  // namespace

void AttitudeScene::turnAbsolute(const SceneTurn& turn) {
    const QQuaternion aboutX = QQuaternion::fromAxisAndAngle(1, 0, 0, turn.x);
    const QQuaternion aboutY = QQuaternion::fromAxisAndAngle(0, 1, 0, turn.y);
    const QQuaternion aboutZ = QQuaternion::fromAxisAndAngle(0, 0, 1, turn.z);
    orientation_ = aboutZ * aboutY * aboutX;
}

QPointF AttitudeScene::project(const QVector3D& point, QSize size) {
    const QVector3D v = viewMatrix().map(point);
    const float depth = std::max(-v.z(), 1e-3F);
    const float scale = kFocal * static_cast<float>(std::min(size.width(), size.height())) / 2;
    return {size.width() / 2.0 + static_cast<double>(scale * v.x() / depth),
            size.height() / 2.0 - static_cast<double>(scale * v.y() / depth)};
}

void AttitudeScene::paint(QPainter& painter, QSize size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(192, 192, 192));
    std::array<QVector3D, 8> world;
    for (int i = 0; i < 8; ++i) world[static_cast<std::size_t>(i)] = orientation_.rotatedVector(corner(i));
    painter.setPen(QPen(QColor(40, 60, 48), 1));
    for (const Face& face : kFaces) {
        const QVector3D normal = orientation_.rotatedVector(face.normal);
        QVector3D centre;
        for (int c : face.corners) centre += world[static_cast<std::size_t>(c)];
        centre /= 4;
        // The box is convex: the faces turned toward the eye never overlap, so culling alone orders them.
        if (QVector3D::dotProduct(normal, kEye - centre) <= 0) continue;
        QPolygonF outline;
        for (int c : face.corners) outline << project(world[static_cast<std::size_t>(c)], size);
        painter.setBrush(shade(normal, centre));
        painter.drawPolygon(outline);
    }
    drawAxes(painter, size, orientation_);
    painter.restore();
}

}  // namespace korven::monitors::imu
