/*
 * Builds the AX-S1 chart from the trace table and adds one point per series on each trend step.
 * Series are created in table order and the sample's values are added by the same index, so the
 * table and axS1Sample must agree on that order.
 */
#include "AxS1Monitor.h"

#include "monitors/charts/RollingChart.h"
#include "monitors/sensors/AxS1Traces.h"
#include "monitors/traces/widgets/TraceChart.h"

namespace korven::monitors {

using namespace sensors;

TForm3::TForm3(MonitorHost& host, QWidget* parent) : TMonitorForm(host, "AX-S1", {350, 340}, parent) {
    std::array<SeriesLayout, kAxS1SeriesCount> layouts;
    for (std::size_t i = 0; i < kAxS1SeriesCount; ++i) layouts[i] = axS1Traces()[i].layout;
    Chart1 = newTraceChart(static_cast<int>(kAxS1Points), layouts, axS1Axis(), this);
    setChart(Chart1);
    layoutWithRightPanel(Chart1, 78);
}

TForm3::~TForm3() { StopTrend(); }

TrendSteps TForm3::trendSteps() {
    ChartCadence cadence;
    cadence.period = std::chrono::milliseconds(kAxS1SampleMs);
    cadence.order = TrendSteps::Order::HandOverThenSleep;
    return chartTrendSteps(cadence, [this](TTrendContext&) { addSample(); });
}

void TForm3::addSample() {
    // Repainting waits until the whole sample is in, so it costs one redraw; the switch back on is
    // reached after a failed addition too.
    Chart1->setAutoRepaint(false);
    const auto values = axS1Sample(host().DXMemoryMap().bytes);
    // A failing addition abandons the rest of this sample only.
    try {
        for (std::size_t i = 0; i < kAxS1SeriesCount; ++i) Chart1->addPoint(static_cast<int>(i), xaxis, values[i]);
    } catch (...) {
    }
    Chart1->setAutoRepaint(true);
    Chart1->refresh();
}

}  // namespace korven::monitors
