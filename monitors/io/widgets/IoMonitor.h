#pragma once
// The IO module monitor: the IOBOX2's twelve analogue inputs and twelve digital inputs and outputs from
// the memory image, charted every 5 ms over the last 400 samples and repainted every 10th sample. The
// legend hides or shows a single trace or the whole "ADV", "DIN" or "DOUT" group.

#include "monitors/MonitorWindow.h"

namespace korven::monitors {

class TForm7 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm7(MonitorHost& host, QWidget* parent = nullptr);
    // Stops the thread while the steps it runs can still reach this window.
    ~TForm7() override;

    RollingChart* Chart1 = nullptr;

protected:
    TrendSteps trendSteps() override;
    void FormCloseQuery() override;

private:
    void addSample();
};

}  // namespace korven::monitors
