#pragma once
// The SONAR3 monitor: the measured distance charted every 10 ms over the last 200 samples, and a slider
// that sets the sensor's detect level on the device while the monitor runs (seeded from the device at
// each start; disabled when that read fails).

#include "monitors/MonitorWindow.h"

#include <QScrollBar>

namespace korven::monitors {

class TForm4 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm4(MonitorHost& host, QWidget* parent = nullptr);
    // Stops the thread while the steps it runs can still reach this window.
    ~TForm4() override;

    RollingChart* Chart1 = nullptr;
    // Position 0 (top) stands for detect level 1023, position 1023 (bottom) for 0.
    QScrollBar* ScrollBar1 = nullptr;

    void ScrollBar1Change(int position);

protected:
    TrendSteps trendSteps() override;

private:
    void seedSlider();
    void addSample();
};

}  // namespace korven::monitors
