#pragma once
// Copies a monitor's trace tables into its rolling chart: series with their titles, colours and pointers,
// legend groups (each group's entry heading its members), and the fixed left axis.

#include "monitors/charts/RollingChart.h"
#include "monitors/traces/TraceLayout.h"

#include <QColor>

#include <span>

namespace korven::monitors {

QColor qColorOf(TColor c);

// Adds the series in order (their chart indices follow the table's); series without a colour of their own
// take the next of a few distinct defaults.
void addTraces(RollingChart& chart, std::span<const SeriesLayout> layouts);

void applyAxis(RollingChart& chart, const AxisLayout& axis);

// A rolling chart of `pointsKept` points per series with these traces on this axis.
RollingChart* newTraceChart(int pointsKept, std::span<const SeriesLayout> layouts, const AxisLayout& axis,
                            QWidget* parent);

}  // namespace korven::monitors
