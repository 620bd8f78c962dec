/*
 * Runs the shared life of a monitor window: showing it beside another window, starting and
 * stopping its polling thread, and resetting it when hidden. The button click starts the auto
 * update and then the thread, whose steps add points, repaint at the chosen cadence and advance
 * xaxis. A step that finds the auto update gone only asks its thread to end; the thread object
 * stays until StopTrend() waits for it and frees it. Hiding, closing and destruction all pass
 * through StopTrend(), which does nothing when no thread is held.
 */
#include "monitors/MonitorWindow.h"

#include "monitors/charts/RollingChart.h"

#include "app/widgets/WindowMover.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QThread>
#include <QVBoxLayout>

namespace korven::monitors {

TMonitorForm::TMonitorForm(MonitorHost& host, const QString& caption, QSize minimum, QWidget* parent)
    : QWidget(parent, Qt::Tool), host_(host), mover_(new gui::WindowMover(*this, {})) {
    setWindowTitle(caption);
    setMinimumSize(minimum);
    Button2 = new QPushButton("Start", this);
    Button2->setFocusPolicy(Qt::NoFocus);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TMonitorForm::~TMonitorForm() { StopTrend(); }

void TMonitorForm::update(QWidget* org, bool en) {
    try {
        if (en && org != nullptr && org->isVisible()) {
            if (isVisible()) return;
            const QRect g = org->frameGeometry();
            // Left plus width is the first pixel beyond the frame: a frame at 100 that is 800 wide
            // puts this window at 900.
            mover_->place({g.left() + g.width(), g.top()});
            show();
            shownByUpdate();
        } else if (isVisible()) {
            // hide() delivers hideEvent() at once, so FormHide() has already stopped the thread
            // and emptied the chart when hiddenByUpdate() runs.
            hide();
            hiddenByUpdate();
        }
    } catch (...) {
    }
}

void TMonitorForm::Button2Click() {
    prepareButton2Click();
    // A thread that ended itself has set the button to "Start" but is still held. Freeing it here
    // lets this one click start a new thread instead of merely clearing the old one.
    if (Button2->text() == "Start") StopTrend();
    if (!host_.comactive() || !host_.DoEdit()) {
        StopTrend();
    } else if (thread_ == nullptr) {
        // The auto update is started first because a sample that finds none running ends its own
        // thread.
        host_.startAutoUpdate();
        StartTrend();
        QThread::msleep(100);
    } else if (thread_->terminated()) {
        StopTrend();
        host_.startAutoUpdate();
        StartTrend();
    } else {
        StopTrend();
    }
    // The caption follows the thread actually held, so a window whose steps have no sample keeps
    // showing "Start".
    Button2->setText(thread_ != nullptr ? "Stop" : "Start");
}

void TMonitorForm::StartTrend() {
    if (thread_ != nullptr) return;
    TrendSteps steps = trendSteps();
    if (steps.sample) thread_ = std::make_unique<TThreadTrend>(std::move(steps));
}

void TMonitorForm::StopTrend() {
    if (thread_ == nullptr) return;
    // The request must come before the wait, or a thread that is still polling would have no
    // reason to finish.
    thread_->requestTerminate();
    thread_->waitFor();
    const auto gone = std::move(thread_);  // the reference is cleared before the thread is freed
}

TrendSteps TMonitorForm::chartTrendSteps(const ChartCadence& cadence,
                                         std::function<void(TTrendContext&)> addPoints) {
    TrendSteps s;
    s.period = cadence.period;
    s.order = cadence.order;
    const int every = cadence.repaintEvery;
    // The steps capture this window, so the thread must be stopped before the window or anything
    // addPoints uses is destroyed.
    s.sample = [this, every, add = std::move(addPoints)](TTrendContext& ctx) {
        if (chart_ != nullptr && every > 0) chart_->setAutoRepaint(false);
        add(ctx);
        // With repaintEvery 10 the chart is redrawn at counts 20, 30 and so on; points added
        // between them stay undrawn until then.
        if (chart_ != nullptr && every > 0 && ctx.refcnt.load(std::memory_order_relaxed) % static_cast<unsigned>(every) == 0) {
            chart_->setAutoRepaint(true);
            chart_->refresh();
            chart_->setAutoRepaint(false);
        }
        ++xaxis;
        stopWhenAutoUpdateEnded(ctx);
    };
    // Shows the points gathered since the last refresh: with a cadence of 10 and an end at count
    // 27, those after 20 would otherwise stay undrawn.
    if (cadence.refreshAfterLoop) {
        s.afterLoopPause = std::chrono::milliseconds(100);
        s.afterLoop = [this](TTrendContext&) {
            if (chart_ == nullptr) return;
            chart_->setAutoRepaint(true);
            chart_->refresh();
        };
    }
    return s;
}

bool TMonitorForm::stopWhenAutoUpdateEnded(TTrendContext& ctx) {
    if (host_.AssignedMMThreadAutUpdate()) return false;
    Button2->setText("Start");
    if (ctx.Self != nullptr) ctx.Self->requestTerminate();
    return true;
}

void TMonitorForm::FormCloseQuery() { StopTrend(); }

void TMonitorForm::FormHide() {
    // The thread stops before the chart and xaxis are reset, so no late sample can add a point or
    // move xaxis off 0.
    StopTrend();
    Button2->setText("Start");  // nothing runs while hidden; the next showing offers Start
    if (chart_ != nullptr) chart_->clear();
    xaxis = 0;
}

QVBoxLayout* TMonitorForm::layoutWithRightPanel(QWidget* content, int panelWidth) {
    auto* panel = new QWidget(this);
    panel->setFixedWidth(panelWidth);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(6, 6, 6, 6);
    panelLayout->addWidget(Button2, 0, Qt::AlignHCenter | Qt::AlignTop);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content != nullptr) {
        layout->addWidget(content, 1);
        auto* rc = qobject_cast<RollingChart*>(content);
        // An event filter sees only events sent to the widget it is installed on, so for a chart
        // it goes on the plot surface rather than the chart around it.
        addDragSurface(rc != nullptr ? rc->plotSurface() : content);
        // Opened at the chart's own size (never below the least size), not squeezed to the least size.
        if (rc != nullptr) {
            const QSize chartSize = rc->openingSize();
            // With a 78-pixel panel and a minimum of 250 by 200, a 400 by 200 chart opens at 478
            // by 200, while a 150 by 100 chart gives 228 by 100 and is raised to the minimum.
            resize(QSize(chartSize.width() + panelWidth, chartSize.height()).expandedTo(minimumSize()));
        }
    } else {
        layout->addStretch(1);
    }
    layout->addWidget(panel, 0);
    addDragSurface(panel);
    return panelLayout;
}

void TMonitorForm::addDragSurface(QWidget* surface) {
    if (surface != nullptr) surface->installEventFilter(mover_);
}

void TMonitorForm::hideEvent(QHideEvent* e) {
    // A hide the window system makes on its own (a minimised desktop) is not the window's hide.
    if (!e->spontaneous()) FormHide();
    QWidget::hideEvent(e);
}

// Accepting the close makes Qt hide the window, so FormHide() normally follows; its second
// StopTrend() then finds no thread and returns.
void TMonitorForm::closeEvent(QCloseEvent* e) {
    FormCloseQuery();
    e->accept();
}

}  // namespace korven::monitors
