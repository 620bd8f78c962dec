// The rolling chart: the window of kept points, points held back while automatic repaint is off, and
// the legend's check boxes for series and groups.
#include "monitors/charts/RollingChart.h"

#include <QCheckBox>
#include <QTest>

namespace korven::monitors::charts::test {

class RollingChartTest : public QObject {
    Q_OBJECT
private slots:
    void keepsTheLastPointsAndFollowsThemOnTheBottomAxis() {
        RollingChart c(200);
        const int a = c.addSeries("A", Qt::red);
        // 450 points go into a window of 200, so x = 0 to 249 fall out and index 0 is then the
        // point at x = 250. The axis spans the kept points, 250 to 449.
        for (int x = 0; x < 450; ++x) c.addPoint(a, x, x % 7);
        QCOMPARE(c.pointCount(a), 200);
        QCOMPARE(c.pointAt(a, 0).x(), 250.0);
        QCOMPARE(c.shownPointCount(a), 200);
        QCOMPARE(c.xMin(), 250.0);
        QCOMPARE(c.xMax(), 449.0);
        c.clear();
        QCOMPARE(c.pointCount(a), 0);
        QCOMPARE(c.shownPointCount(a), 0);
    }

    // The two counts part here: pointCount takes in a point as soon as it is added, while
    // shownPointCount moves only when the points reach the plot, which now takes a refresh.
    void withAutomaticRepaintOffPointsWaitForTheRefresh() {
        RollingChart c(400);
        const int a = c.addSeries("A", Qt::red);
        c.setAutoRepaint(false);
        for (int x = 0; x < 9; ++x) c.addPoint(a, x, 1);
        QCOMPARE(c.pointCount(a), 9);
        QCOMPARE(c.shownPointCount(a), 0);
        c.refresh();
        QCOMPARE(c.shownPointCount(a), 9);
    }

    void legendBoxesHideAndShowSeriesAndGroups() {
        RollingChart c(10);
        const int a0 = c.addSeries("ADV0", Qt::red);
        const int a1 = c.addSeries("ADV1", Qt::green);
        const int d0 = c.addSeries("DIN0", Qt::blue);
        c.addGroup("ADV", {a0, a1});
        c.show();
        QCheckBox* adv = nullptr;
        QCheckBox* din0 = nullptr;
        // The boxes are found by their text, so a group's box carries the group's name and a
        // single series' box its title.
        for (QCheckBox* b : c.findChildren<QCheckBox*>()) {
            if (b->text() == "ADV") adv = b;
            if (b->text() == "DIN0") din0 = b;
        }
        // QVERIFY leaves the test on failure, so the clicks below never go through a null pointer.
        QVERIFY(adv != nullptr && din0 != nullptr);
        // DIN0 is hidden first and stays hidden through both clicks on ADV, which shows that a
        // group's box switches its own members and no other series.
        din0->click();
        QVERIFY(!c.seriesVisible(d0));
        QVERIFY(c.seriesVisible(a0));
        adv->click();
        QVERIFY(!c.seriesVisible(a0) && !c.seriesVisible(a1));
        QVERIFY(!c.groupVisible("ADV"));
        adv->click();
        QVERIFY(c.seriesVisible(a0) && c.seriesVisible(a1));
        QVERIFY(!c.seriesVisible(d0));
        // The index from addSeries still names the series after its title changes.
        c.setSeriesTitle(a0, "Goal Speed");
        QCOMPARE(c.seriesTitle(a0), QString("Goal Speed"));
    }
};

}  // namespace korven::monitors::charts::test

QTEST_MAIN(korven::monitors::charts::test::RollingChartTest)
#include "RollingChartTest.moc"
