// The "Bus Log" command: the packet log window of the open port. It is made with the window and traces
// every port from its opening, so that the packets before the window is first shown are there.

#include "MainWindow.h"
#include "monitors/buslog/BusLogWindow.h"

namespace korven::gui {

void TForm1::BusLogDeleter::operator()(monitors::BusLogWindow* w) const { delete w; }

void TForm1::buildBusLog() {
    SpTBXPopupMenu1->addSeparator();
    ActionBusLog = SpTBXPopupMenu1->addAction("Bus Log");
    ActionBusLog->setObjectName("ActionBusLog");
    connect(ActionBusLog, &QAction::triggered, this, [this] { showBusLog(); });
    busLog_.reset(new monitors::BusLogWindow());
    connect(this, &TForm1::portOpened, this, [this] { busLog_->portOpened(bus_.entries(), devid, VARNEL_VER); });
    connect(this, &TForm1::portClosed, this, [this] { busLog_->portClosed(); });
}

void TForm1::showBusLog() {
    if (!busLogShownOnce_) {
        busLogShownOnce_ = true;
        busLog_->placeBeside(*this);
    }
    busLog_->show();
    busLog_->raise();
    busLog_->activateWindow();
}

}  // namespace korven::gui
