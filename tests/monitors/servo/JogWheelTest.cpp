// The jog wheel's steps: a click 1 toward the half clicked, a drag 2 per step of travel, a mouse-wheel
// notch 10, the range ends, and the spring back on release and after a mouse-wheel turn.
#include "monitors/servo/JogWheel.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace korven::monitors::servo::test {

class JogWheelTest : public QObject {
    Q_OBJECT
private slots:
    void steps() {
        JogWheel w;
        w.resize(34, 160);
        w.show();
        QSignalSpy pressed(&w, &JogWheel::mousePressed);
        QSignalSpy changed(&w, &JogWheel::valueChanged);

        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(17, 20));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(w.value(), 1.0);  // upper half: up
        QTest::mouseMove(&w, QPoint(17, 20 - 3 * JogWheel::kPixelsPerStep));
        QCOMPARE(w.value(), 7.0);
        QTest::mouseMove(&w, QPoint(17, 20 + 400 * JogWheel::kPixelsPerStep));
        QCOMPARE(w.value(), -100.0);  // the range end
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(17, 20));
        QCOMPARE(w.value(), 0.0);  // springs back
        QCOMPARE(changed.last().at(0).toDouble(), 0.0);

        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(17, 150));
        QCOMPARE(w.value(), -1.0);  // lower half: down
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(17, 150));

        QWheelEvent notch(QPointF(17, 80), w.mapToGlobal(QPointF(17, 80)), {}, QPoint(0, 240), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &notch);
        QCOMPARE(w.value(), 20.0);  // two notches
        // A click right after a turn starts from rest, not from the turned deflection.
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(17, 20));
        QCOMPARE(w.value(), 1.0);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(17, 20));
        QCOMPARE(w.value(), 0.0);
    }

    // A mouse-wheel turn springs back once the wheel rests, as a released drag does.
    void wheelTurnSpringsBack() {
        JogWheel w;
        w.resize(34, 160);
        w.show();
        QSignalSpy changed(&w, &JogWheel::valueChanged);
        QWheelEvent notch(QPointF(17, 80), w.mapToGlobal(QPointF(17, 80)), {}, QPoint(0, -120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &notch);
        QCOMPARE(w.value(), -10.0);
        QTRY_COMPARE_WITH_TIMEOUT(w.value(), 0.0, 5 * JogWheel::kWheelRestMs);
        QCOMPARE(changed.last().at(0).toDouble(), 0.0);

        // Turned while held: the drag goes on from there and the release springs back.
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(17, 20));
        QApplication::sendEvent(&w, &notch);
        QCOMPARE(w.value(), -9.0);
        QTest::mouseMove(&w, QPoint(17, 20 - 2 * JogWheel::kPixelsPerStep));
        QCOMPARE(w.value(), -5.0);
        QTest::qWait(2 * JogWheel::kWheelRestMs);
        QCOMPARE(w.value(), -5.0);  // held: no spring back before the release
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(17, 20));
        QCOMPARE(w.value(), 0.0);
    }
};

}  // namespace korven::monitors::servo::test

QTEST_MAIN(korven::monitors::servo::test::JogWheelTest)
#include "JogWheelTest.moc"
