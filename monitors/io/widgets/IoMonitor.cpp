/*
 * Charts the 36 IO traces from the host's memory image. The base form runs the steps trendSteps()
 * returns, and these call addSample(), which turns the image into one point for each trace.
 */
#include "IoMonitor.h"

#include "monitors/charts/RollingChart.h"
#include "monitors/io/IoTraces.h"
#include "monitors/traces/widgets/TraceChart.h"

namespace korven::monitors {

using namespace io;

TForm7::TForm7(MonitorHost& host, QWidget* parent) : TMonitorForm(host, "IOBOX2", {250, 200}, parent) {
    Chart1 = newTraceChart(static_cast<int>(kIoPoints), ioSeriesLayouts(), ioAxis(), this);
    // The digital traces are steps, and the analogue ones steps at the auto update's pace.
    Chart1->setSkipFlatRunInteriors(true);
    setChart(Chart1);
    layoutWithRightPanel(Chart1, 78);
}

TForm7::~TForm7() { StopTrend(); }

TrendSteps TForm7::trendSteps() {
    ChartCadence cadence;
    cadence.period = std::chrono::milliseconds(kIoSampleMs);
    cadence.order = TrendSteps::Order::SleepThenHandOver;
    cadence.repaintEvery = static_cast<int>(kIoRepaintEvery);
    cadence.refreshAfterLoop = true;
    return chartTrendSteps(cadence, [this](TTrendContext&) { addSample(); });
}

// Puts the x position back to 0 after the base handling, so samples added later start at the left
// again.
void TForm7::FormCloseQuery() {
    TMonitorForm::FormCloseQuery();
    xaxis = 0;
}

// The whole sample is taken before the first point is added, and its points share one x.
void TForm7::addSample() {
    const IoSample s = ioSample(host().DXMemoryMap().bytes);
    for (std::size_t i = 0; i < kIoSeriesCount; ++i) Chart1->addPoint(static_cast<int>(i), xaxis, s.values[i]);
}

}  // namespace korven::monitors
