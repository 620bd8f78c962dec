#pragma once
// The servo monitor (`TForm2`, "Dynamixel"): charts the selected servo's goal and present values in
// percent of their ranges and drives its goal with the jog wheel, by the servo's control mode.

#include "catalogue/servo/ServoFacts.h"
#include "monitors/MonitorWindow.h"
#include "monitors/servo/JogThread.h"
#include "monitors/servo/ServoRules.h"

#include <QLabel>

#include <cstdint>
#include <memory>

namespace korven::monitors {

class JogWheel;

class TForm2 : public TMonitorForm {
    Q_OBJECT
public:
    explicit TForm2(MonitorHost& host, QWidget* parent = nullptr);
    ~TForm2() override;

    static constexpr int kPointsKept = 200;
    static constexpr int kRepaintEvery = 5;

    // The control mode of the servo in the main window's image (its model identified anew).
    TDXCtrlMode CurrentDXMode();
    // Recomputes the jog limits from the main window's working table.
    void SetJogLimits();
    const JogLimits& jogLimits() const { return limits_; }

    // The jog wheel's handlers.
    void AdvSmoothJogWheel1MouseDown();
    void AdvSmoothJogWheel1MouseUp();
    void AdvSmoothJogWheel1ValueChanged(double value);

    void StartJog();
    void StopJog();
    bool JogRunning() const { return ThreadJog_ != nullptr; }
    const TThreadJog* ThreadJog() const { return ThreadJog_.get(); }

    RollingChart* Chart1 = nullptr;
    QLabel* Label1 = nullptr;
    JogWheel* AdvSmoothJogWheel1 = nullptr;

    // The goals the wheel handler last read, and the deflection while held.
    std::int32_t nowpos = 0;
    std::int32_t nowsp = 0;
    std::int32_t nowtrq = 0;
    double jogvalue = 0;
    bool wmd = false;

protected:
    TrendSteps trendSteps() override;
    void prepareButton2Click() override { SetJogLimits(); }
    void FormCloseQuery() override;
    void FormHide() override;
    void hiddenByUpdate() override;

private:
    // The selected servo: its group, model number and, for the Protocol 2.0 group, its facts.
    struct Servo {
        ServoGroup group = ServoGroup::None;
        std::uint16_t model = 0;
        const ServoModel* facts = nullptr;
    };
    Servo currentServo();
    TDXCtrlMode modeOf(const Servo& s);
    JogLimits limitsOf(const Servo& s);
    void addSample();
    void jogInitialStep(TJogContext& c);
    void jogStateStep(TJogContext& c);

    JogLimits limits_;
    std::unique_ptr<TThreadJog> ThreadJog_;
};

}  // namespace korven::monitors
