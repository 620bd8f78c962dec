/*
 * Keeps the devices heard for one protocol generation and shows them as a line in the status bar
 * with a switch button. Each call of heard() extends the list and rewrites both widgets from it;
 * clear() empties the list and hides them, and runs at construction and when one of the three
 * protocol menu items fires. The button goes through those same menu items, so a switch made here
 * also clears the notice before the port is opened again.
 */
#include "GenerationNotice.h"

#include "MainWindow.h"

#include "catalogue/ModelTable.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

namespace korven::gui {

GenerationNotice::GenerationNotice(TForm1& window) : QObject(&window), w_(window) {
    setObjectName("GenerationNotice");
    NoticeLabel = new QLabel(w_.HTMLStatusBar1);
    NoticeLabel->setObjectName("GenerationNoticeLabel");
    NoticeLabel->setWordWrap(true);
    NoticeLabel->setStyleSheet("color: rgb(160, 80, 0);");
    SwitchButton = new QPushButton(w_.HTMLStatusBar1);
    SwitchButton->setObjectName("GenerationSwitchButton");
    w_.HTMLStatusBar1->addPermanentWidget(NoticeLabel, 1);
    w_.HTMLStatusBar1->addPermanentWidget(SwitchButton);
    connect(SwitchButton, &QPushButton::clicked, this, [this] { switchProtocol(); });
    for (QAction* item : {w_.SpTBXItem1, w_.SpTBXItem2, w_.SpTBXItem3})
        connect(item, &QAction::triggered, this, [this] { clear(); });
    clear();
}

void GenerationNotice::heard(const DeviceListRow& row, int generation) {
    // The list holds one generation at a time: a device of another one drops the names gathered so
    // far.
    if (generation != generation_) devices_.clear();
    generation_ = generation;
    const std::string device = row.model + " (ID " + row.id + ")";
    // Model and ID together identify a device, so a repeated answer adds nothing, while the same
    // model at another ID counts as a second device.
    if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) devices_.push_back(device);
    QString names;
    for (const std::string& d : devices_) names += (names.isEmpty() ? "" : ", ") + QString::fromStdString(d);
    const QString protocol = QString::fromUtf8(ProtocolName(generation).data());
    NoticeLabel->setText(QString("Heard %1 of \"%2\": %3")
                             .arg(devices_.size() == 1 ? QString("a device") : QString("%1 devices").arg(devices_.size()))
                             .arg(protocol, names));
    SwitchButton->setText("Switch to " + protocol);
    SwitchButton->setToolTip("Bind the " + protocol + " library and open the port again, then scan");
    NoticeLabel->setVisible(true);
    SwitchButton->setVisible(true);
}

void GenerationNotice::clear() {
    generation_ = 0;
    devices_.clear();
    NoticeLabel->clear();
    NoticeLabel->setVisible(false);
    SwitchButton->setVisible(false);
}

void GenerationNotice::switchProtocol() {
    // Copied first, because triggering the menu item below runs clear(), which sets generation_ to
    // 0 before the last line compares it.
    const int generation = generation_;
    if (generation != 2 && generation != 3) return;
    if (w_.scanRunning()) w_.ActionScanStop->trigger();
    // Read before the trigger closes the port. The port is opened again only if it was open here,
    // the switch took effect and nothing has opened it since.
    const bool wasOpen = w_.comactive();
    (generation == 2 ? w_.SpTBXItem2 : w_.SpTBXItem3)->trigger();  // closes the port, as the menu does
    if (wasOpen && w_.VARNEL_VER == generation && !w_.comactive()) w_.ActionPortOpen->trigger();
}

}  // namespace korven::gui
