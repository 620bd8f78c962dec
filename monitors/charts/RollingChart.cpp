/*
 * Draws several lines over a shared bottom axis that rolls with the newest points, beside or below
 * a legend of check boxes that show and hide them. addPoint() stores points in a bounded queue per
 * line and marks the line dirty. With automatic repaint on, that line is redrawn at once;
 * otherwise the points wait for refresh(), which updates all dirty lines together. The queues hold
 * the full data, while the Qt series may receive a thinned copy. Check boxes and the visibility
 * setters update each other with signals blocked, so neither sets off the other again.
 */
#include "RollingChart.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace korven::monitors {

RollingChart::RollingChart(int pointsKept, QWidget* parent, LegendSide side)
    : QWidget(parent), pointsKept_(std::max(1, pointsKept)), side_(side) {
    chart_ = new QChart();
    chart_->legend()->hide();  // the check-box legend beside the plot takes its place
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->setBackgroundRoundness(0);
    axisX_ = new QValueAxis(chart_);
    axisX_->setLabelFormat("%.0f");
    axisX_->setRange(0, 1);
    // Round sample numbers under the grid lines however far the window has rolled.
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(0);
    // A quarter of the window, but at least 1, since a small window would otherwise give an
    // interval of zero. With 200 points kept, the ticks fall on multiples of 50, so a window from
    // 137 to 336 shows 150, 200, 250 and 300.
    axisX_->setTickInterval(std::max(1, pointsKept_ / 4));
    axisY_ = new QValueAxis(chart_);
    axisY_->setLabelFormat("%.0f");
    // Both axes must belong to the chart before addSeries() can attach a line to them.
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);

    view_ = new QChartView(chart_, this);  // the view owns the chart
    view_->setRubberBand(QChartView::NoRubberBand);
    view_->setInteractive(false);
    view_->setFrameShape(QFrame::NoFrame);
    // Every refresh moves every line and the bottom axis: one full repaint is cheaper than tracking parts.
    view_->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view_->setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);

    auto* legend = new QWidget;
    legendLayout_ = new QGridLayout(legend);
    legendLayout_->setContentsMargins(4, 4, 4, 4);
    legendLayout_->setHorizontalSpacing(8);
    legendLayout_->setVerticalSpacing(1);
    legendLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    legendScroll_ = new QScrollArea(this);
    legendScroll_->setWidget(legend);
    legendScroll_->setWidgetResizable(true);
    legendScroll_->setFrameShape(QFrame::NoFrame);
    legendScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    legendScroll_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    QBoxLayout* layout = nullptr;
    if (side_ == LegendSide::Right) {
        layout = new QHBoxLayout(this);
        layout->addWidget(view_, 1);
        layout->addWidget(legendScroll_, 0);
    } else {
        legendScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        legendScroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        layout = new QVBoxLayout(this);
        layout->addWidget(legendScroll_, 0);
        layout->addWidget(view_, 1);
    }
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

RollingChart::~RollingChart() = default;

QCheckBox* RollingChart::legendEntry(const QString& text, const QColor& colour) {
    auto* box = new QCheckBox(text);
    box->setChecked(true);
    box->setFocusPolicy(Qt::NoFocus);
    if (colour.isValid()) {
        QPixmap swatch(14, 4);
        swatch.fill(colour);
        box->setIcon(QIcon(swatch));
        box->setIconSize(swatch.size());
    }
    legendBoxes_.push_back(box);
    // No real layout has 0 columns, so this forces arrangeLegend() past its early return. Without
    // it, a new box that leaves the column count unchanged would never enter the grid.
    legendColumns_ = 0;
    arrangeLegend();
    return box;
}

// Lays the boxes out row by row, in one column on the right or in as many equal columns as fit the
// width at the top.
void RollingChart::arrangeLegend() {
    int columns = 1;
    if (side_ == LegendSide::Top) {
        int widest = 1;
        for (const QCheckBox* b : legendBoxes_) widest = std::max(widest, b->sizeHint().width());
        const int spacing = legendLayout_->horizontalSpacing();
        // n columns need n widths and n - 1 gaps, so one gap is added to the available width
        // before dividing. The 8 is the left and right margins. At width 500, with a widest box of
        // 90 and gaps of 8, this gives 500 / 98, so 5 columns.
        columns = std::max(1, (width() - 8 + spacing) / (widest + spacing));
    }
    // Resizing calls this repeatedly, and the grid is rebuilt only when the column count changes.
    if (columns == legendColumns_) return;
    legendColumns_ = columns;
    for (QCheckBox* b : legendBoxes_) legendLayout_->removeWidget(b);
    for (std::size_t i = 0; i < legendBoxes_.size(); ++i) {
        const int n = static_cast<int>(i);
        legendLayout_->addWidget(legendBoxes_[i], n / columns, n % columns);
    }
    // Applies the new grid now, so that the size hints read below describe it and not the previous
    // arrangement.
    legendLayout_->activate();
    if (side_ == LegendSide::Right)
        legendScroll_->setFixedWidth(legendScroll_->widget()->sizeHint().width() + 4);
    else
        legendScroll_->setFixedHeight(legendScroll_->widget()->sizeHint().height());
}

void RollingChart::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (side_ == LegendSide::Top) arrangeLegend();
}

// Returns the index by which the other methods address the line. The check box's handler captures
// it too, so lines must keep their positions in lines_.
int RollingChart::addSeries(const QString& title, const QColor& colour) {
    const int index = seriesCount();
    Line line;
    line.series = new QLineSeries(chart_);
    line.series->setName(title);
    line.series->setColor(colour);
    chart_->addSeries(line.series);
    line.series->attachAxis(axisX_);
    line.series->attachAxis(axisY_);
    line.box = legendEntry(title, colour);
    connect(line.box, &QCheckBox::toggled, this, [this, index](bool on) { setSeriesVisible(index, on); });
    lines_.push_back(std::move(line));
    return index;
}

// The members are series indexes, and setGroupVisible() skips those out of range. The group's box
// switches its members, but switching a member alone does not change the group's box.
void RollingChart::addGroup(const QString& name, const std::vector<int>& members) {
    Group g{name, members, legendEntry(name, QColor())};
    QFont bold = g.box->font();
    bold.setBold(true);
    g.box->setFont(bold);
    connect(g.box, &QCheckBox::toggled, this, [this, name](bool on) { setGroupVisible(name, on); });
    groups_.push_back(std::move(g));
}

void RollingChart::setLeftAxis(double min, double max, int tickCount, const QString& labelFormat) {
    axisY_->setRange(min, max);
    axisY_->setTickCount(tickCount);
    axisY_->setLabelFormat(labelFormat);
}

// An unknown series is ignored here, whereas the accessors below use at() and throw. The oldest
// points fall out first: with 3 kept, x values 1, 2, 3, 4 leave 2, 3, 4.
void RollingChart::addPoint(int series, double x, double y) {
    if (series < 0 || series >= seriesCount()) return;
    Line& line = lines_[static_cast<std::size_t>(series)];
    line.points.emplace_back(x, y);
    while (static_cast<int>(line.points.size()) > pointsKept_) line.points.pop_front();
    line.dirty = true;
    if (autoRepaint_) {
        showLine(line);
        updateBottomAxis();
    }
}

void RollingChart::clear() {
    for (Line& line : lines_) {
        line.points.clear();
        line.series->clear();
        line.dirty = false;
    }
    axisX_->setRange(0, 1);
}

// Switching it on draws nothing by itself. Points already waiting appear with the next point of
// their line or the next refresh().
void RollingChart::setAutoRepaint(bool on) { autoRepaint_ = on; }

void RollingChart::showLine(Line& line) {
    if (!line.dirty) return;
    scratch_.clear();
    scratch_.reserve(static_cast<qsizetype>(line.points.size()));
    const std::size_t n = line.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& p = line.points[i];
        // Drops points whose two neighbours have the same y, which leaves the drawn line
        // unchanged. For y values 5, 5, 5, 5, 7 the points 0, 3 and 4 remain. The first and last
        // points always stay, so the line keeps its full extent.
        if (skipFlatRunInteriors_ && i > 0 && i + 1 < n && line.points[i - 1].y() == p.y() &&
            line.points[i + 1].y() == p.y())
            continue;
        scratch_.append(p);
    }
    line.series->replace(scratch_);
    line.dirty = false;
}

// Takes each line's first and last point as its extremes, so points have to arrive with x not
// decreasing. Hidden lines count as well.
void RollingChart::updateBottomAxis() {
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (const Line& line : lines_) {
        if (line.points.empty()) continue;
        lo = std::min(lo, line.points.front().x());
        hi = std::max(hi, line.points.back().x());
    }
    // Still true when no line has points, as the limits then keep their starting values; the axis
    // is left as it was.
    if (lo > hi) return;
    // A single x value would give a range of no width, so a lone point at 42 shows 42 to 43.
    if (hi <= lo) hi = lo + 1;
    axisX_->setRange(lo, hi);
}

void RollingChart::refresh() {
    // Emptied first, the series skip the geometry pass a new bottom range would give their old points
    // (that pass, repeated for every series, halved the IO monitor's budget).
    for (Line& line : lines_)
        if (line.dirty) line.series->clear();
    // Works from the stored points, which emptying the Qt series leaves untouched. Running it
    // before the lines are refilled means the new points are placed against the final range.
    updateBottomAxis();
    for (Line& line : lines_) showLine(line);
}

QString RollingChart::seriesTitle(int series) const {
    return lines_.at(static_cast<std::size_t>(series)).series->name();
}

void RollingChart::setSeriesTitle(int series, const QString& title) {
    Line& line = lines_.at(static_cast<std::size_t>(series));
    line.series->setName(title);
    line.box->setText(title);
}

bool RollingChart::seriesVisible(int series) const {
    return lines_.at(static_cast<std::size_t>(series)).series->isVisible();
}

void RollingChart::setSeriesVisible(int series, bool visible) {
    Line& line = lines_.at(static_cast<std::size_t>(series));
    line.series->setVisible(visible);
    // The box's toggled signal leads back to this method, so it is silenced while the box is
    // brought into step.
    const QSignalBlocker quiet(line.box);
    line.box->setChecked(visible);
}

// Reports the group's own box, not the state of its members, and gives false for an unknown name.
bool RollingChart::groupVisible(const QString& name) const {
    for (const Group& g : groups_)
        if (g.name == name) return g.box->isChecked();
    return false;
}

void RollingChart::setGroupVisible(const QString& name, bool visible) {
    for (Group& g : groups_) {
        if (g.name != name) continue;
        for (int m : g.members)
            if (m >= 0 && m < seriesCount()) setSeriesVisible(m, visible);
        const QSignalBlocker quiet(g.box);
        g.box->setChecked(visible);
    }
}

int RollingChart::pointCount(int series) const {
    return static_cast<int>(lines_.at(static_cast<std::size_t>(series)).points.size());
}

// Index 0 is the oldest point still kept, so the same index names a newer point once the queue
// starts to roll.
QPointF RollingChart::pointAt(int series, int index) const {
    return lines_.at(static_cast<std::size_t>(series)).points.at(static_cast<std::size_t>(index));
}

// Counts what was last handed to Qt. It can be below pointCount() while points wait for a refresh
// or when flat runs are thinned.
int RollingChart::shownPointCount(int series) const {
    return static_cast<int>(lines_.at(static_cast<std::size_t>(series)).series->count());
}

double RollingChart::xMin() const { return axisX_->min(); }
double RollingChart::xMax() const { return axisX_->max(); }

// Suggests a first size from font metrics and the legend's entries, so it is meaningful once all
// series and groups have been added.
QSize RollingChart::openingSize() const {
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const int leftAxis = fm.horizontalAdvance("-1000") + 3 * line;  // its labels and the chart's margins
    const int bottomAxis = 3 * line;
    const int plotWidth = 6 * fm.horizontalAdvance("00000");
    const int plotHeight = 12 * line;
    int widest = 1;
    int rowHeight = 0;
    for (const QCheckBox* b : legendBoxes_) {
        widest = std::max(widest, b->sizeHint().width());
        rowHeight = std::max(rowHeight, b->sizeHint().height());
    }
    rowHeight += legendLayout_->verticalSpacing();
    const int entries = static_cast<int>(legendBoxes_.size());
    const QMargins m = legendLayout_->contentsMargins();
    if (side_ == LegendSide::Right) {
        const int legendWidth = legendScroll_->widget()->sizeHint().width() + 4;
        const int legendHeight = entries * rowHeight + m.top() + m.bottom();
        // The height follows the legend between 15 and 32 text lines. With 16-pixel lines that is
        // 240 to 512 pixels, and a longer legend scrolls.
        const int height = std::clamp(legendHeight, plotHeight + bottomAxis, 32 * line);
        return {leftAxis + std::max(plotWidth, legendWidth) + legendWidth, height};
    }
    const int spacing = legendLayout_->horizontalSpacing();
    // Plans the top legend as at most two rows: 7 entries give 4 columns, and rounding up (7 + 3)
    // / 4 gives 2 rows.
    const int columns = std::max(1, (entries + 1) / 2);
    const int legendWidth = columns * (widest + spacing) - spacing + m.left() + m.right();
    const int legendHeight = ((entries + columns - 1) / columns) * rowHeight + m.top() + m.bottom();
    return {std::max(legendWidth, leftAxis + plotWidth), legendHeight + std::max(legendHeight, plotHeight) + bottomAxis};
}

QWidget* RollingChart::plotSurface() const { return view_->viewport(); }

}  // namespace korven::monitors
