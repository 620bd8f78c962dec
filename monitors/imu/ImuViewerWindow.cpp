/*
 * Connects the timer to the scene: showing the window starts the ticks, each tick turns the box by
 * the attitude read from the host's image, and FormHide stops them.
 */
#include "monitors/imu/ImuViewerWindow.h"

#include "monitors/imu/Attitude.h"

#include <QDebug>
#include <QVBoxLayout>

namespace korven::monitors {

TForm6::TForm6(MonitorHost& host, QWidget* parent)
    : TMonitorForm(host, "KB-301 9dof", {350, 340}, parent), view(new imu::AttitudeView(this)) {
    Button2->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    resize(400, 400);
    HiTimer1.setInterval(50);
    HiTimer1.setOnTimer([this] { HiTimer1Timer(); });
    // A failing tick must not stop the viewer; the trace goes where the program's diagnostics go.
    connect(&HiTimer1, &imu::THiTimer::tickFailed, this,
            [](const QString& message) { qWarning().noquote() << "KB-301 9dof:" << message; });
}

void TForm6::HiTimer1Timer() {
    // Asked anew on each tick, so a changed generation takes effect at the next one. If the image
    // is too short, readAttitude throws before the scene is touched and the box keeps its last
    // orientation.
    const imu::ImuLayout layout = imu::layoutOfGeneration(host().VARNEL_VER());
    view->scene().turnAbsolute(imu::sceneTurn(imu::readAttitude(host().DXMemoryMap().bytes, layout)));
    view->update();
}

void TForm6::showEvent(QShowEvent* e) {
    HiTimer1.setEnabled(true);
    TMonitorForm::showEvent(e);
}

void TForm6::FormHide() {
    HiTimer1.setEnabled(false);
    view->scene().reset();
    TMonitorForm::FormHide();
}

}  // namespace korven::monitors
