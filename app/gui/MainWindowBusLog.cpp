// The "Bus Log" command: the packet log window of the open port, created when first asked for.

#include "MainWindow.h"
#include "monitors/buslog/BusLogWindow.h"

namespace korven::gui {

void TForm1::BusLogDeleter::operator()(monitors::BusLogWindow* w) const { delete w; }

void TForm1::buildBusLog() {
    SpTBXPopupMenu1->addSeparator();
    ActionBusLog = SpTBXPopupMenu1->addAction("Bus Log");
    ActionBusLog->setObjectName("ActionBusLog");
    connect(ActionBusLog, &QAction::triggered, this, [this] { showBusLog(); });
    connect(this, &TForm1::portOpened, this, [this] {
        if (busLog_) busLog_->portOpened(bus_.entries(), devid, VARNEL_VER);
    });
    connect(this, &TForm1::portClosed, this, [this] {
        if (busLog_) busLog_->portClosed();
    });
}

void TForm1::showBusLog() {
    if (!busLog_) {
        busLog_.reset(new monitors::BusLogWindow());
        if (devid != 0) busLog_->portOpened(bus_.entries(), devid, VARNEL_VER);
    }
    busLog_->show();
    busLog_->raise();
    busLog_->activateWindow();
}

}  // namespace korven::gui
