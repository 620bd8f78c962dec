#pragma once
// What every monitor window shares: shown beside the main window for the model that needs it, hidden
// (its sampling stopped, its chart emptied) otherwise; the Start/Stop button and the life of its polling
// thread; dragging by the client area and staying on the virtual screen. A window keeps no settings.
//
// A chart window supplies its thread's steps (trendSteps(), usually built with chartTrendSteps()) and
// registers its chart (setChart()); the rest is done here. In outline:
//
//   TForm7::TForm7(MonitorHost& host, QWidget* parent) : TMonitorForm(host, "IOBOX2", {250, 200}, parent) {
//       Chart1 = new RollingChart(400, this);           // series, groups, left axis ...
//       setChart(Chart1);
//       layoutWithRightPanel(Chart1, 78);
//   }
//   TForm7::~TForm7() { StopTrend(); }                  // before the window's own fields go
//   TrendSteps TForm7::trendSteps() {
//       return chartTrendSteps({std::chrono::milliseconds(5), TrendSteps::Order::SleepThenHandOver, 10, true},
//                              [this](TTrendContext&) { /* read host().DXMemoryMap(), Chart1->addPoint(...) at xaxis */ });
//   }
//
// Windows with an initial step set `initial` on the steps returned; a window whose thread waits for its
// samples sets `waitForSample`. A window whose steps use its own fields stops its thread in its own
// destructor.

#include "monitors/MonitorHost.h"
#include "monitors/TrendThread.h"

#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace korven::gui {
class WindowMover;
}

namespace korven::monitors {

class RollingChart;

// How a chart window samples and repaints.
struct ChartCadence {
    std::chrono::milliseconds period{10};
    TrendSteps::Order order = TrendSteps::Order::SleepThenHandOver;
    // 0: the chart repaints itself on every point; N: points gather with automatic repaint off and the
    // chart is refreshed when `refcnt` is a multiple of N.
    int repaintEvery = 0;
    // After the loop: pause 100 ms, switch automatic repaint on and refresh once.
    bool refreshAfterLoop = false;
};

class TMonitorForm : public QWidget {
    Q_OBJECT
public:
    TMonitorForm(MonitorHost& host, const QString& caption, QSize minimum, QWidget* parent = nullptr);
    ~TMonitorForm() override;

    using QWidget::update;
    // Called by the main window (`org`) after each table selection and on its close: with `en` set and
    // `org` visible the window is shown right beside `org` (a window already visible is neither moved
    // nor shown again); otherwise a visible window is hidden, which stops its threads.
    void update(QWidget* org, bool en);

    // The Start/Stop button ("Start" or "Stop") and its click.
    QPushButton* Button2 = nullptr;
    void Button2Click();

    // Creates the polling thread if none exists.
    void StartTrend();
    // Stops the polling thread (waiting for it while serving its waited-for steps) and frees it.
    void StopTrend();
    // A thread object exists (running, or stopped by itself and kept until the next click or hide).
    bool TrendRunning() const { return thread_ != nullptr; }
    const TThreadTrend* ThreadTrend() const { return thread_.get(); }

    // X of the next sample; 0 after a hide.
    std::int32_t xaxis = 0;

protected:
    MonitorHost& host() const { return host_; }

    // The thread's steps; leaving `sample` empty means the window has no polling thread.
    virtual TrendSteps trendSteps() { return {}; }
    // Sample steps of a chart window: `addPoints` reads the image and adds this sample's points at X =
    // `xaxis`; around it the repaint cadence, `xaxis` + 1 and the self-stop.
    TrendSteps chartTrendSteps(const ChartCadence& cadence, std::function<void(TTrendContext&)> addPoints);
    // The self-stop: when the main window's auto update is not running, shows "Start" and tells the
    // step's thread to end. True when it did.
    bool stopWhenAutoUpdateEnded(TTrendContext& ctx);

    // First thing Button2Click does (the servo monitor recomputes its jog limits).
    virtual void prepareButton2Click() {}
    // The user closes the window (it is then hidden): stops the thread.
    virtual void FormCloseQuery();
    // The window is hidden: stops the thread, shows "Start", empties the chart, `xaxis` := 0.
    virtual void FormHide();
    // After update() showed or hid the window.
    virtual void shownByUpdate() {}
    virtual void hiddenByUpdate() {}

    // The chart FormHide empties and the cadence repaints.
    void setChart(RollingChart* chart) { chart_ = chart; }
    RollingChart* chart() const { return chart_; }
    // Lays the window out as `content` filling it with a panel of `panelWidth` pixels on the right that
    // holds Button2 at its top; returns the panel's layout for further controls. Both are drag surfaces.
    // A chart as `content` sets the size the window opens with (its series and legend added before).
    QVBoxLayout* layoutWithRightPanel(QWidget* content, int panelWidth);
    // Pressing the left button on `surface` and moving drags the whole window.
    void addDragSurface(QWidget* surface);

    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    MonitorHost& host_;
    std::unique_ptr<TThreadTrend> thread_;
    RollingChart* chart_ = nullptr;
    gui::WindowMover* mover_ = nullptr;  // keeps the window on the virtual screen when the user moves it
};

}  // namespace korven::monitors
