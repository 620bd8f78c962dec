#pragma once
// A rolling line chart: each series keeps at most `pointsKept` points (the oldest goes first), the left
// axis is fixed, the bottom axis follows the points held, zoom and pan are off. A legend beside the plot
// has a check box per series (and per named group of series) that hides or shows it.
//
// Repaint: with automatic repaint on, every added point shows at once; with it off, points gather here
// and show at the next refresh() (a window that repaints every Nth sample adds with it off and calls
// refresh() on its cadence).

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <deque>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QLineSeries;
class QValueAxis;
class QScrollArea;
class QGridLayout;

namespace korven::monitors {

class RollingChart : public QWidget {
    Q_OBJECT
public:
    // Where the legend sits: a column right of the plot (scrolls when long), or rows above it with as
    // many entries a row as the width takes (for a few series in a narrow window).
    enum class LegendSide { Right, Top };

    explicit RollingChart(int pointsKept, QWidget* parent = nullptr, LegendSide side = LegendSide::Right);
    ~RollingChart() override;

    // Adds a line series with its legend entry; returns its index (0, 1, ... in the order added).
    int addSeries(const QString& title, const QColor& colour);
    // A legend entry that hides or shows the listed series as a whole.
    void addGroup(const QString& name, const std::vector<int>& members);
    // Fixed left axis; labels printed with a printf format ("%.0f" shows "0").
    void setLeftAxis(double min, double max, int tickCount = 5, const QString& labelFormat = "%.0f");

    void addPoint(int series, double x, double y);
    // Empties every series.
    void clear();
    void setAutoRepaint(bool on);
    bool autoRepaint() const { return autoRepaint_; }
    // Points inside a run of equal values change nothing in a line drawn without markers; a chart of
    // many step-like traces may leave them out of the plot (points held and the X range stay whole).
    void setSkipFlatRunInteriors(bool on) { skipFlatRunInteriors_ = on; }
    // Shows the points added since the last refresh.
    void refresh();

    int seriesCount() const { return static_cast<int>(lines_.size()); }
    QString seriesTitle(int series) const;
    void setSeriesTitle(int series, const QString& title);
    bool seriesVisible(int series) const;
    void setSeriesVisible(int series, bool visible);
    bool groupVisible(const QString& name) const;
    void setGroupVisible(const QString& name, bool visible);
    // Points held (added, shown or not yet shown).
    int pointCount(int series) const;
    QPointF pointAt(int series, int index) const;
    // Points the plot shows now (what the last refresh left on screen).
    int shownPointCount(int series) const;
    int pointsKept() const { return pointsKept_; }
    // The bottom axis range shown.
    double xMin() const;
    double xMax() const;

    // The size to open with: the plot at least as large as the legend (beside it: as wide; above it: as
    // high, the entries folded into two rows) and wide enough for five-digit sample numbers under it; a
    // long legend beside the plot is cut to a readable height and scrolls.
    QSize openingSize() const;

    // The plot area, for windows that let the user drag them by it.
    QWidget* plotSurface() const;
    QChart* chart() const { return chart_; }

private:
    struct Line {
        QLineSeries* series = nullptr;
        std::deque<QPointF> points;
        bool dirty = false;
        QCheckBox* box = nullptr;
    };
    struct Group {
        QString name;
        std::vector<int> members;
        QCheckBox* box = nullptr;
    };
    void showLine(Line& line);
    void updateBottomAxis();
    QCheckBox* legendEntry(const QString& text, const QColor& colour);
    void arrangeLegend();
    void resizeEvent(QResizeEvent* e) override;

    int pointsKept_;
    bool autoRepaint_ = true;
    bool skipFlatRunInteriors_ = false;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    LegendSide side_;
    std::vector<QCheckBox*> legendBoxes_;
    int legendColumns_ = 0;
    QGridLayout* legendLayout_ = nullptr;
    QScrollArea* legendScroll_ = nullptr;
    std::vector<Line> lines_;
    std::vector<Group> groups_;
    QList<QPointF> scratch_;
};

}  // namespace korven::monitors
