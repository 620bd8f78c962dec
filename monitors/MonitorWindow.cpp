#include "MonitorWindow.h"

#include "util/ScreenPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace korven::monitors {

TMonitorForm::TMonitorForm(const QString& caption, QSize minimum, QWidget* parent)
    : QWidget(parent, Qt::Tool) {
    setWindowTitle(caption);
    setMinimumSize(minimum);
    auto* layout = new QVBoxLayout(this);
    Button2 = new QPushButton("Start", this);
    Button2->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(Button2, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (Button2->text() == "Start") StopTrend();
        if (TrendRunning())
            StopTrend();
        else
            StartTrend();
        Button2->setText(TrendRunning() ? "Stop" : "Start");
    });
}

void TMonitorForm::update(QWidget* org, bool en) {
    try {
        if (en && org != nullptr && org->isVisible()) {
            if (isVisible()) return;
            const QRect g = org->frameGeometry();
            move(g.left() + g.width(), g.top());
            show();
            emit shownBesideMain();
        } else if (isVisible()) {
            hide();
            emit hiddenByMain();
        }
    } catch (...) {
    }
}

void TMonitorForm::hideEvent(QHideEvent* e) {
    StopTrend();
    Button2->setText("Start");
    QWidget::hideEvent(e);
}

void TMonitorForm::closeEvent(QCloseEvent* e) {
    StopTrend();
    e->accept();
}

void TMonitorForm::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (clamping_) return;
    const QScreen* s = screen();
    if (s == nullptr) return;
    const QRect v = s->virtualGeometry();
    const QRect f = frameGeometry();
    const TRect r = ClampMovingRect({f.left(), f.top(), f.left() + f.width(), f.top() + f.height()},
                                    {v.left(), v.top(), v.left() + v.width(), v.top() + v.height()}, 10);
    if (r.Left != f.left() || r.Top != f.top()) {
        clamping_ = true;
        move(r.Left, r.Top);
        clamping_ = false;
    }
}

}  // namespace korven::monitors
