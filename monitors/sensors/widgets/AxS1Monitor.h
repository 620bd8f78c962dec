#pragma once
// The AX-S1 monitor: the module's infrared, light and sound readings from the memory image, charted
// every 10 ms over the last 200 samples.

#include "monitors/MonitorWindow.h"

namespace korven::monitors {

class TForm3 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm3(MonitorHost& host, QWidget* parent = nullptr);
    // Stops the thread while the steps it runs can still reach this window.
    ~TForm3() override;

    RollingChart* Chart1 = nullptr;

protected:
    TrendSteps trendSteps() override;

private:
    void addSample();
};

}  // namespace korven::monitors
