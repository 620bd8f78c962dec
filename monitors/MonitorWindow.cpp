#include "MonitorWindow.h"

#include "app/widgets/WindowMover.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace korven::monitors {

TMonitorForm::TMonitorForm(const QString& caption, QSize minimum, QWidget* parent)
    : QWidget(parent, Qt::Tool), mover_(new gui::WindowMover(*this, {})) {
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
            mover_->place({g.left() + g.width(), g.top()});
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

}  // namespace korven::monitors
