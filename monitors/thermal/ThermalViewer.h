#pragma once
// The thermal camera viewer (`TForm8`, caption "IOBOX2"): the THERMCAM's 80 x 60 frame from the main
// window's memory image in false colour, scaled to the window, with its two temperatures, the value range
// and a colour bar of the palette. Frames are rendered ten times a second in steps the polling thread
// waits for; the work itself is the widget-free frame step, this window only shows its results.

#include "monitors/MonitorWindow.h"
#include "monitors/thermal/FrameStep.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <memory>

namespace korven::monitors {

class ThermalImageView;

class TForm8 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm8(MonitorHost& host, QWidget* parent = nullptr);
    ~TForm8() override;

    static constexpr int kTopPanelHeight = 65;

    QWidget* Panel1 = nullptr;      // the top panel, a drag surface
    QComboBox* ComboBox1 = nullptr;  // palette
    QComboBox* ComboBox2 = nullptr;  // resampler
    QCheckBox* CheckBox1 = nullptr;  // "Normal"
    QCheckBox* CheckBox2 = nullptr;  // "Sequential"
    QLabel* Label1 = nullptr;        // "AUX"
    QLabel* LabelAuxTemp = nullptr;
    QLabel* Label3 = nullptr;        // "FPA"
    QLabel* LabelFPATemp = nullptr;
    QLabel* Label2 = nullptr;        // top of the range
    QLabel* Label4 = nullptr;        // bottom of the range
    QLabel* Label5 = nullptr;        // activity indicator
    ThermalImageView* Image32 = nullptr;
    QLabel* Image321 = nullptr;      // the colour bar, 16 x 128, over the picture's left edge
    QAction* TBItem1 = nullptr;      // "&Save Image"

    // Both check boxes: "Sequential" only together with "Normal".
    void CheckBox1Click();
    void CheckBox2Click();
    // Runs the save dialog and saves on OK; a failed save is reported with its reason. The item is
    // enabled once the first frame is shown.
    void TBItem1Click();
    // The save once the dialog named the file: a failure is shown with its reason.
    void saveImageAs(const QString& file);
    // Writes the 80 x 60 frame last shown (not the scaled view) as a BMP; false when there is none yet or
    // the file cannot be written, with the path and the reason in `reason`.
    bool saveImage(const QString& file, QString* reason = nullptr) const;

protected:
    TrendSteps trendSteps() override;
    void prepareButton2Click() override;
    void shownByUpdate() override;

private:
    thermal::FrameChoices choices() const;
    void showColourBar(const thermal::ThermalFrameStep& step);
    void frameStep(thermal::ThermalFrameStep& step, TTrendContext& ctx);
};

}  // namespace korven::monitors
