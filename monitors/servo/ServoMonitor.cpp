/*
 * Plots a servo's goal and present values as rolling series and lets a wheel move its goal through
 * a background jog thread. Turning the held wheel reads the goal register under the bus lock,
 * stores the goal and a scaled deflection in the form's fields, and starts the thread. The
 * thread's two callbacks then carry those fields, the limits and the control mode into its
 * context. Sampling runs separately, from the memory image alone. Both activities call back into
 * the form, so they must stop before it is destroyed.
 */
#include "monitors/servo/ServoMonitor.h"

#include "bus/binding/BusAccess.h"
#include "monitors/charts/RollingChart.h"
#include "monitors/servo/JogPass.h"
#include "monitors/servo/JogWheel.h"
#include "monitors/servo/Protocol2Servo.h"
#include "monitors/servo/ServoSample.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace korven::monitors {
namespace {

constexpr std::int32_t kWidestJogGoal = -251000;  // the PRO tables' goal position range
constexpr int kPanelMargin = 8;

}  // namespace

TForm2::TForm2(MonitorHost& host, QWidget* parent) : TMonitorForm(host, "Dynamixel", {350, 340}, parent) {
    Chart1 = new RollingChart(kPointsKept, this, RollingChart::LegendSide::Top);
    Chart1->setLeftAxis(-100, 100, 9, "%.0f");
    // The order of these calls fixes the series indices: addSample plots to 0 through 5 by number,
    // and index 0 is the one retitled when the control mode changes.
    Chart1->addSeries(kGoalPositionTitle, QColor(255, 0, 0));
    Chart1->addSeries("Present Position", QColor(0, 160, 0));
    Chart1->addSeries("Present Speed", QColor(255, 200, 0));
    Chart1->addSeries("Present Load", QColor(0, 0, 255));
    Chart1->addSeries("Present Current", QColor(200, 0, 200));
    Chart1->addSeries("Present PWM", QColor(0, 170, 170));  // Protocol 2.0 servos only
    setChart(Chart1);

    // Wide enough for the widest goal the jog shows: a PRO position of six digits and its sign.
    const int labelWidth = fontMetrics().horizontalAdvance(QString::fromStdString(*JogLabel(mdJoint, kWidestJogGoal)));
    // A label 60 pixels wide needs 60 + 2 * 8 = 76, so the floor of 80 applies; one of 70 pixels
    // gives a panel of 86.
    QVBoxLayout* panel = layoutWithRightPanel(Chart1, std::max(80, labelWidth + 2 * kPanelMargin));
    Label1 = new QLabel("Jog", this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumWidth(labelWidth);
    panel->addWidget(Label1);
    auto* wheelRow = new QGridLayout;
    auto* plus = new QLabel("+", this);
    auto* zero = new QLabel("0", this);
    auto* minus = new QLabel("-", this);
    wheelRow->addWidget(plus, 0, 0, Qt::AlignTop | Qt::AlignRight);
    wheelRow->addWidget(zero, 1, 0, Qt::AlignVCenter | Qt::AlignRight);
    wheelRow->addWidget(minus, 2, 0, Qt::AlignBottom | Qt::AlignRight);
    AdvSmoothJogWheel1 = new JogWheel(this);
    // Spanning all three rows lines the wheel's top, middle and bottom up with the "+", "0" and
    // "-" marks.
    wheelRow->addWidget(AdvSmoothJogWheel1, 0, 1, 3, 1);
    panel->addLayout(wheelRow, 1);

    connect(AdvSmoothJogWheel1, &JogWheel::mousePressed, this, [this] { AdvSmoothJogWheel1MouseDown(); });
    connect(AdvSmoothJogWheel1, &JogWheel::mouseReleased, this, [this] { AdvSmoothJogWheel1MouseUp(); });
    connect(AdvSmoothJogWheel1, &JogWheel::valueChanged, this,
            [this](double v) { AdvSmoothJogWheel1ValueChanged(v); });
}

TForm2::~TForm2() {
    // The jog and trend callbacks capture this form, so both are ended while its members still
    // exist.
    StopJog();
    StopTrend();
}

// Identifies the servo from the memory image on each call, so a change of selection is picked up
// without any cached state. A null facts pointer sends modeOf and limitsOf to the group rules
// instead of the Protocol 2.0 ones.
TForm2::Servo TForm2::currentServo() {
    MonitorHost& h = host();
    const std::uint16_t model = WhoAreYou(h.VARNEL_VER(), h.DXMemoryMap(), h.FactoryDefault());
    const ServoGroup group = ServoGroupOf(h.VARNEL_VER(), model);
    return {group, model, ServoFactsOf(h.VARNEL_VER(), model)};
}

TDXCtrlMode TForm2::modeOf(const Servo& s) {
    if (s.facts != nullptr) return Protocol2Mode(*s.facts, host().DXMemoryMap());
    // The namespace qualifier is needed because the member function of the same name hides the
    // free one; limitsOf has the same need.
    return monitors::CurrentDXMode(s.group, host().DXMemoryMap());
}

JogLimits TForm2::limitsOf(const Servo& s) {
    if (s.facts != nullptr) return Protocol2JogLimits(*s.facts, host().DXMemoryMap(), host().MemMapInfo());
    return monitors::SetJogLimits(s.group, host().MemMapInfo());
}

TDXCtrlMode TForm2::CurrentDXMode() { return modeOf(currentServo()); }

// The stored limits scale the chart samples as well as bounding the jog, so a refresh here affects
// both.
void TForm2::SetJogLimits() { limits_ = limitsOf(currentServo()); }

void TForm2::AdvSmoothJogWheel1MouseDown() { wmd = true; }

// The held flag drops before the wheel is reset, so a valueChanged raised by the reset takes the
// handler's early exit and clears jogvalue.
void TForm2::AdvSmoothJogWheel1MouseUp() {
    wmd = false;
    AdvSmoothJogWheel1->setValue(0);
}

// Runs only while the port is active, editing is allowed and the wheel is held; otherwise the
// deflection becomes 0. The goal is read back from the servo first, so the jog starts from what
// the register holds and not from an earlier value.
void TForm2::AdvSmoothJogWheel1ValueChanged(double value) {
    MonitorHost& h = host();
    if (!h.comactive() || !h.DoEdit() || !wmd) {
        jogvalue = 0;
        return;
    }
    const Servo servo = currentServo();
    const ServoGroup group = servo.group;
    const TDXCtrlMode mode = modeOf(servo);
    if (const auto title = GoalSeriesTitle(mode)) Chart1->setSeriesTitle(0, QString::fromStdString(*title));
    const auto reg = JogGoalRegister(mode, group, servo.model);
    if (!reg) return;
    const BusEntries& bus = h.busEntries();
    const auto id = static_cast<std::uint8_t>(h.TargetID());
    std::uint32_t raw = 0;
    bool ok = false;
    {
        // The jog thread is given this same lock. The scope ends right after the read, so the lock
        // is free again before the label changes and the thread starts.
        BusLockHold hold(h.busLock());
        std::uint16_t status = 0;
        if (reg->width == GoalRegister::Width::Word) {
            std::uint16_t w = 0;
            ok = bus.ReadWordData != nullptr && bus.ReadWordData(h.devid(), id, reg->address, &w, &status) != 0;
            raw = w;
        } else {
            ok = ReadBlock4(bus, h.devid(), id, reg->address, raw, status) != 0;
        }
    }
    // After a failed read the stored goals and deflection keep their previous values and no thread
    // is started.
    if (!ok) return;
    const std::int32_t goal = DecodeGoal(mode, group, raw);
    if (mode == mdWheel)
        nowsp = goal;
    else if (mode == mdTorque)
        nowtrq = goal;
    else
        nowpos = goal;
    if (const auto text = JogLabel(mode, goal)) Label1->setText(QString::fromStdString(*text));
    // The wheel's share of a full turn, as the deflection that crosses this servo's range in about 5 s.
    jogvalue = value * FullDeflection(mode, limitsOf(servo)) / JogWheel::kMaximum;
    StartJog();
}

// Recomputes the limits before copying them, then seeds the context from the goals the wheel
// handler last read. Speed and torque are narrowed to 16 bits, while position keeps its full
// width.
void TForm2::jogInitialStep(TJogContext& c) {
    SetJogLimits();
    c.limits = limits_;
    c.devid = host().devid();
    c.jog = SeedJog(nowpos, To16(nowsp), To16(nowtrq));
}

// Refreshes the thread's inputs from the form, so releasing the wheel, changing the deflection or
// selecting another servo takes effect without a restart. It also sets a label, so it has to run
// on the thread that owns the widgets.
void TForm2::jogStateStep(TJogContext& c) {
    MonitorHost& h = host();
    c.id = h.TargetID();
    c.comactive = h.comactive();
    c.jog.value = jogvalue;
    c.jog.goalpos = nowpos;
    c.jog.goalsp = To16(nowsp);
    c.jog.goaltrq = To16(nowtrq);
    const Servo servo = currentServo();
    c.group = servo.group;
    c.model = servo.model;
    c.jog.CtrlMode = modeOf(servo);
    c.limits = limits_;
    // These are the context's own running values, not the form's fields of the same names, which
    // change only when the wheel handler reads a goal.
    const std::int32_t shown = c.jog.CtrlMode == mdWheel    ? c.jog.nowsp
                               : c.jog.CtrlMode == mdTorque ? c.jog.nowtrq
                                                            : c.jog.nowpos;
    if (const auto text = JogLabel(c.jog.CtrlMode, shown)) Label1->setText(QString::fromStdString(*text));
    c.jog.jogmousedown = wmd;
    c.doedit = h.DoEdit();
}

// Keeps at most one jog thread. A running one is left alone, since jogStateStep hands it the new
// deflection; a terminated one is joined and replaced.
void TForm2::StartJog() {
    if (ThreadJog_ != nullptr) {
        if (!ThreadJog_->terminated()) return;
        StopJog();
    }
    JogSteps steps;
    steps.initial = [this](TJogContext& c) { jogInitialStep(c); };
    steps.state = [this](TJogContext& c) { jogStateStep(c); };
    steps.bus = host().busEntries();
    steps.lock = &host().busLock();
    ThreadJog_ = std::make_unique<TThreadJog>(std::move(steps));
}

// Requests the end, waits for it, and only then moves the pointer out, so ThreadJog_ is already
// null while the thread object is being destroyed. Calling it with no thread does nothing.
void TForm2::StopJog() {
    if (ThreadJog_ == nullptr) return;
    ThreadJog_->requestTerminate();
    ThreadJog_->waitFor();
    const auto gone = std::move(ThreadJog_);
}

// An exception while reading the image yields a sample of zeros instead of ending the trend. The
// mode keeps whatever was determined before the throw, so a goal of 0 may still be plotted.
void TForm2::addSample() {
    ServoSample s;
    TDXCtrlMode mode = mdnone;
    bool protocol2 = false;
    try {
        const Servo servo = currentServo();
        mode = modeOf(servo);
        protocol2 = servo.facts != nullptr;
        s = protocol2 ? Protocol2SampleOf(*servo.facts, mode, host().DXMemoryMap(), limits_)
                      : ServoSampleOf(servo.group, mode, host().DXMemoryMap(), limits_);
    } catch (...) {
        s = {};
    }
    const double x = xaxis;
    // Without a goal value for the mode the first series gets no point at this x, while the
    // present values are still plotted.
    if (const auto goal = GoalSeriesValue(mode, s)) Chart1->addPoint(0, x, *goal);
    Chart1->addPoint(1, x, s.presentPosition);
    Chart1->addPoint(2, x, s.presentSpeed);
    Chart1->addPoint(3, x, s.presentLoad);
    Chart1->addPoint(4, x, s.presentCurrent);
    if (protocol2) Chart1->addPoint(5, x, s.presentPwm);
}

// At the nominal 10 ms per sample, the 200 points the chart keeps cover about 2 s.
TrendSteps TForm2::trendSteps() {
    ChartCadence cadence;
    cadence.period = std::chrono::milliseconds(10);
    cadence.order = TrendSteps::Order::SleepThenHandOver;
    cadence.repaintEvery = kRepaintEvery;
    cadence.refreshAfterLoop = true;
    return chartTrendSteps(cadence, [this](TTrendContext&) { addSample(); });
}

void TForm2::FormCloseQuery() {
    StopJog();
    TMonitorForm::FormCloseQuery();
}

void TForm2::FormHide() {
    StopJog();
    TMonitorForm::FormHide();
}

// The jog stops first so that jogStateStep cannot write a value over the neutral label. The title
// is restored because the last mode may have changed it to speed or torque.
void TForm2::hiddenByUpdate() {
    StopJog();
    Label1->setText("Jog:");
    Chart1->setSeriesTitle(0, kGoalPositionTitle);
}

}  // namespace korven::monitors
