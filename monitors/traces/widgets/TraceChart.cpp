/*
 * Turns layout tables into a configured rolling chart. newTraceChart creates the widget, adds the
 * series, then sets the left axis; the two later steps can also be applied to an existing chart.
 * New series are numbered after those already in the chart, and the legend groups depend on that
 * numbering.
 */
#include "TraceChart.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>

#include <string_view>
#include <vector>

namespace korven::monitors {
namespace {

constexpr TColor kDefaultColours[] = {0xFF0000, 0x0080FF, 0x808080, 0x00C0C0};  // blue, orange, grey, olive
constexpr qreal kPointerSize = 3;

}  // namespace

QColor qColorOf(TColor c) {
    const Rgb rgb = rgbOf(c);
    return QColor(rgb.r, rgb.g, rgb.b);
}

void addTraces(RollingChart& chart, std::span<const SeriesLayout> layouts) {
    const int first = chart.seriesCount();
    std::size_t nextDefault = 0;
    std::string_view group;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const SeriesLayout& l = layouts[i];
        // A group's legend entry heads its members.
        if (!l.group.empty() && l.group != group) {
            // Members are named by index before their series exist, so the numbers are predicted:
            // with 2 series already in the chart, table rows 1 and 2 become 3 and 4.
            std::vector<int> members;
            for (std::size_t k = 0; k < layouts.size(); ++k)
                if (layouts[k].group == l.group) members.push_back(first + static_cast<int>(k));
            chart.addGroup(QString::fromUtf8(l.group.data(), static_cast<qsizetype>(l.group.size())), members);
        }
        // A new entry opens when the group differs from the previous row's, so the rows of one
        // group need to be adjacent in the table.
        group = l.group;
        // Rows with a colour of their own do not use up a default; the fifth row without one wraps
        // round to blue.
        const TColor colour =
            l.colour ? *l.colour : kDefaultColours[nextDefault++ % std::size(kDefaultColours)];
        const int index = chart.addSeries(QString::fromUtf8(l.title.data(), static_cast<qsizetype>(l.title.size())),
                                          qColorOf(colour));
        if (!l.pointers) continue;
        if (auto* line = qobject_cast<QLineSeries*>(chart.chart()->series().at(index))) {
            line->setPointsVisible(true);
            line->setMarkerSize(kPointerSize);
        }
    }
}

void applyAxis(RollingChart& chart, const AxisLayout& axis) {
    chart.setLeftAxis(axis.min, axis.max, 6, "%.0f");
    // The system turns labels counter-clockwise; Qt measures the angle clockwise.
    for (QAbstractAxis* a : chart.chart()->axes(Qt::Vertical)) a->setLabelsAngle(-axis.labelAngle);
}

RollingChart* newTraceChart(int pointsKept, std::span<const SeriesLayout> layouts, const AxisLayout& axis,
                            QWidget* parent) {
    auto* chart = new RollingChart(pointsKept, parent);
    addTraces(*chart, layouts);
    applyAxis(*chart, axis);
    return chart;
}

}  // namespace korven::monitors
