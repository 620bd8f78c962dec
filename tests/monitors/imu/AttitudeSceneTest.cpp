#include "monitors/imu/AttitudeScene.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace korven::monitors::imu::test {
namespace {

constexpr QSize kView(400, 400);
const QColor kSilver(192, 192, 192);

QImage render(const AttitudeScene& scene, QSize size = kView) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    scene.paint(painter, size);
    return image;
}

// Pixels of the box: lit by the green ambient light, green leads (silver and the red and blue axes do not;
// the green axis runs upright through the middle and so widens nothing).
QRect boxBounds(const QImage& image) {
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > c.red() + 8 && c.green() >= c.blue()) r |= QRect(x, y, 1, 1);
        }
    return r;
}

bool near(const QVector3D& a, const QVector3D& b) { return (a - b).length() < 1e-4F; }

}  // namespace

class AttitudeSceneTest : public QObject {
    Q_OBJECT
private slots:
    // Each turn is about the scene's fixed axes, X first: (0,1,0) goes to +Z by X, then to +X by Y.
    void turnsAboutFixedAxesInOrder() {
        AttitudeScene scene;
        scene.turnAbsolute({90, 90, 0});
        QVERIFY(near(scene.orientation().rotatedVector({0, 1, 0}), {1, 0, 0}));
        scene.turnAbsolute({0, -90, 0});  // absolute: the previous turn is gone
        QVERIFY(near(scene.orientation().rotatedVector({1, 0, 0}), {0, 0, 1}));
        scene.reset();
        QVERIFY(near(scene.orientation().rotatedVector({1, 0, 0}), {1, 0, 0}));
    }

    void boxFillsAboutHalfTheViewOnSilver() {
        AttitudeScene scene;
        const QImage image = render(scene);
        QCOMPARE(image.pixelColor(2, 2), kSilver);
        QCOMPARE(image.pixelColor(397, 397), kSilver);
        const QRect box = boxBounds(image);
        QVERIFY2(box.width() > 160 && box.width() < 280, qPrintable(QString::number(box.width())));
        QVERIFY(box.contains(200, 200));
        // Shaded under the green ambient light: green leads in every face.
        const QColor centre = image.pixelColor(box.center());
        QVERIFY(centre.green() > centre.red() && centre.green() > centre.blue());
    }

    // A quarter turn about Y shows the box end on: its 2-wide side faces the eye instead of the 3-wide one.
    void quarterTurnNarrowsTheBox() {
        AttitudeScene scene;
        const int wide = boxBounds(render(scene)).width();
        scene.turnAbsolute({0, -90, 0});
        const int narrow = boxBounds(render(scene)).width();
        QVERIFY2(narrow < wide * 0.8 && narrow > wide * 0.5, qPrintable(QStringLiteral("%1 %2").arg(wide).arg(narrow)));
    }

    // Axes stay put while the box turns; where they pass in front of the box they are drawn over it.
    void axesOutsideAndInFrontOfTheBox() {
        AttitudeScene scene;
        scene.turnAbsolute({30, 40, 50});
        const QImage image = render(scene);
        const QColor xAxis = image.pixelColor(AttitudeScene::project({2.7F, 0, 0}, kView).toPoint());
        QVERIFY(xAxis.red() > 150 && xAxis.green() < 100);
        scene.reset();
        const QImage front = render(scene);
        const QColor zAxis = front.pixelColor(AttitudeScene::project({0, 0, 1.3F}, kView).toPoint());
        QVERIFY(zAxis.blue() > 150 && zAxis.red() < 100);
    }

    // A wide window keeps the box's size by the smaller side.
    void smallerSideSetsTheScale() {
        AttitudeScene scene;
        const int square = boxBounds(render(scene)).width();
        const int wide = boxBounds(render(scene, {800, 400})).width();
        QVERIFY(std::abs(square - wide) <= 2);
    }
};

}  // namespace korven::monitors::imu::test

QTEST_MAIN(korven::monitors::imu::test::AttitudeSceneTest)
#include "AttitudeSceneTest.moc"
