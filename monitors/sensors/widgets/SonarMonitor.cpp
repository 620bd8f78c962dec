/*
 * Charts the distance word and ties a vertical scroll bar to the detect level held in the device.
 * Samples come from the host's memory image, while the level is read and written by direct bus
 * calls under the bus lock. The trend's initial step reads the level and places the bar; after
 * that, moving the bar writes a level back.
 */
#include "SonarMonitor.h"

#include "monitors/charts/RollingChart.h"
#include "monitors/sensors/DetectLevelSlider.h"
#include "monitors/sensors/SonarTraces.h"
#include "monitors/traces/widgets/TraceChart.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korven::monitors {

using namespace sensors;

TForm4::TForm4(MonitorHost& host, QWidget* parent) : TMonitorForm(host, "SONAR3", {350, 340}, parent) {
    const SeriesLayout distance[] = {sonarDistanceLayout()};
    Chart1 = newTraceChart(static_cast<int>(kSonarPoints), distance, sonarAxis(), this);
    setChart(Chart1);

    QVBoxLayout* panel = layoutWithRightPanel(Chart1, 78);
    ScrollBar1 = new QScrollBar(Qt::Vertical, this);
    ScrollBar1->setRange(0, kSliderMaxPosition);
    ScrollBar1->setPageStep(0);
    ScrollBar1->setValue(kSliderInitialPosition);
    panel->addWidget(new QLabel("1023", this), 0, Qt::AlignHCenter);
    panel->addWidget(ScrollBar1, 1, Qt::AlignHCenter);
    panel->addWidget(new QLabel("0", this), 0, Qt::AlignHCenter);
    // Connected after setValue, so placing the bar at its initial position does not reach the
    // handler.
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm4::ScrollBar1Change);
}

TForm4::~TForm4() { StopTrend(); }

TrendSteps TForm4::trendSteps() {
    ChartCadence cadence;
    cadence.period = std::chrono::milliseconds(kSonarSampleMs);
    cadence.order = TrendSteps::Order::HandOverThenSleep;
    TrendSteps steps = chartTrendSteps(cadence, [this](TTrendContext&) { addSample(); });
    steps.initial = [this](TTrendContext&) { seedSlider(); };
    return steps;
}

void TForm4::seedSlider() {
    const BusEntries& bus = host().busEntries();
    std::uint16_t level = 0;
    std::uint16_t status = 0;
    bool read = false;
    if (bus.ReadWordData != nullptr) {
        // The hold ends with this block, before the bar moves: moving it can run ScrollBar1Change,
        // which takes the same lock.
        BusLockHold hold(host().busLock());
        read = bus.ReadWordData(host().devid(), static_cast<std::uint8_t>(host().TargetID()), kDetectLevelAddress,
                                &level, &status) != 0;
    }
    ScrollBar1->setEnabled(read);
    // The thread exists by now, so a moved bar writes its level back (a level beyond 1023 as 1023).
    if (read) ScrollBar1->setValue(sliderPositionForLevel(level));
}

void TForm4::ScrollBar1Change(int position) {
    // Without a running trend the bar moves freely and nothing is written; the next start places
    // it from the device again.
    if (!TrendRunning()) return;
    const BusEntries& bus = host().busEntries();
    if (bus.WriteWordData == nullptr) return;
    std::uint16_t status = 0;
    BusLockHold hold(host().busLock());
    // A failed write is not reported.
    bus.WriteWordData(host().devid(), static_cast<std::uint8_t>(host().TargetID()), kDetectLevelAddress,
                      detectLevelAt(position), &status);
}

void TForm4::addSample() {
    try {
        Chart1->addPoint(0, xaxis, sonarSample(host().DXMemoryMap().bytes));
    } catch (...) {
    }
}

}  // namespace korven::monitors
