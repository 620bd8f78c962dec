/*
 * Keeps a list of remembered network ports, shows it through the port box and watches the one that
 * is open. Changes go to remembered_ first and then through the window's refill of the box, after
 * which listRefreshed has to put the add entry back at the end. Opening a network port sets
 * openName_ and starts a timer; checkLine then either updates the round trip or closes the port
 * and shows the reconnect notice. An empty openName_ means there is nothing to watch.
 */
#include "NetworkPortActions.h"

#include "MainWindow.h"
#include "NetworkPortDialog.h"

#include "bus/ports/RememberedNetworkPorts.h"
#include "app/widgets/Dialogs.h"
#include "bus/binding/LineFacts.h"
#include "bus/ports/NetworkPortEntry.h"
#include "bus/ports/PortNames.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>

namespace korven::gui {

const QString NetworkPortActions::kAddEntryText = "Add Network Port...";

namespace {

// How often the open network line is looked at: its round trip for the status bar, and whether it ended.
constexpr int kLineWatchMs = 500;

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

NetworkPortActions::NetworkPortActions(TForm1& window) : QObject(&window), w_(window) {
    setObjectName("NetworkPortActions");
    RoundTripLabel = new QLabel(w_.HTMLStatusBar1);
    RoundTripLabel->setObjectName("RoundTripLabel");
    RoundTripLabel->setToolTip("What the network adds to every reply, measured on the line and added to each "
                               "reply window as an adapter's latency is");
    ReconnectLabel = new QLabel(w_.HTMLStatusBar1);
    ReconnectLabel->setObjectName("ReconnectLabel");
    ReconnectLabel->setWordWrap(true);
    ReconnectLabel->setStyleSheet("color: rgb(160, 80, 0);");
    ReconnectButton = new QPushButton("Reconnect", w_.HTMLStatusBar1);
    ReconnectButton->setObjectName("ReconnectButton");
    ReconnectButton->setToolTip("Open the network port again");
    w_.HTMLStatusBar1->addPermanentWidget(RoundTripLabel);
    w_.HTMLStatusBar1->addPermanentWidget(ReconnectLabel, 1);
    w_.HTMLStatusBar1->addPermanentWidget(ReconnectButton);
    RoundTripLabel->hide();
    hideNotice();
    connect(ReconnectButton, &QPushButton::clicked, this, [this] { reconnect(); });

    ActionNetworkPortForget = new QAction("Forget Network Port", this);
    ActionNetworkPortForget->setObjectName("ActionNetworkPortForget");
    ActionNetworkPortForget->setToolTip("Take the selected network port off the port list");
    connect(ActionNetworkPortForget, &QAction::triggered, this, [this] { forgetSelected(); });
    w_.ComboPortNum->setContextMenuPolicy(Qt::ActionsContextMenu);
    w_.ComboPortNum->addAction(ActionNetworkPortForget);

    // The add entry is never left selected: the previous choice comes back, and when the user picked it,
    // the dialog opens.
    const auto isAddEntry = [this](int index) {
        // The text alone is not enough: the add row is appended without UserRole data, so a row
        // that carries such data is not taken for it.
        return index >= 0 && w_.ComboPortNum->itemText(index) == kAddEntryText &&
               !w_.ComboPortNum->itemData(index, Qt::UserRole).isValid();
    };
    // This signal also comes when code moves the selection, so lastSelection_ follows each change
    // to a row other than the add entry, including -1 for no row.
    connect(w_.ComboPortNum, &QComboBox::currentIndexChanged, this, [this, isAddEntry](int index) {
        if (!isAddEntry(index)) {
            lastSelection_ = index;
            ActionNetworkPortForget->setEnabled(ports::IsNetworkPortName(w_.selectedPortName().toStdString()));
            return;
        }
        // Without the blocker the step back would run this slot again. With row 2 selected and the
        // add entry at row 5, picking row 5 leaves lastSelection_ at 2, and the box returns to 2.
        const QSignalBlocker block(w_.ComboPortNum);
        w_.ComboPortNum->setCurrentIndex(lastSelection_);
    });
    // Unlike currentIndexChanged, activated comes from the user's choice alone, so code that moves
    // the selection opens no dialog. The zero timer starts the modal dialog from the event loop,
    // once the box has finished handling the choice.
    connect(w_.ComboPortNum, &QComboBox::activated, this, [this, isAddEntry](int index) {
        if (isAddEntry(index)) QTimer::singleShot(0, this, [this] { showAddDialog(); });
    });

    watch_ = new QTimer(this);
    watch_->setInterval(kLineWatchMs);
    connect(watch_, &QTimer::timeout, this, [this] { checkLine(); });
    connect(&w_, &TForm1::portOpened, this, [this] { portOpened(); });
    connect(w_.ActionPortClose, &QAction::triggered, this, [this] { portClosed(); });
}

void NetworkPortActions::load(const TIniGT& ini) {
    remembered_ = ports::ReadNetworkPorts(ini);
    // Remembered so that save still writes the list after the user has forgotten the last port;
    // otherwise the old entries would stay in the file and return at the next load.
    stored_ = !remembered_.empty();
}

bool NetworkPortActions::save(TIniGT& ini) const {
    // A file that never had a network port gets no list.
    if (remembered_.empty() && !stored_) return true;
    return ports::WriteNetworkPorts(ini, remembered_);
}

std::vector<ports::PortEntry> NetworkPortActions::entries() const {
    std::vector<ports::PortEntry> rows;
    for (const std::string& name : remembered_) rows.push_back(ports::NetworkPortEntry(name));
    return rows;
}

void NetworkPortActions::listRefreshed() {
    auto* model = qobject_cast<QStandardItemModel*>(w_.ComboPortNum->model());
    if (model == nullptr) return;
    auto* entry = new QStandardItem(kAddEntryText);
    QFont italic = entry->font();
    italic.setItalic(true);
    entry->setFont(italic);
    entry->setToolTip("A bus served over the network (rfc2217:// or tcp://)");
    // Appended without a word: a list that was empty would otherwise select its first row.
    const int selection = w_.ComboPortNum->currentIndex();
    {
        const QSignalBlocker block(w_.ComboPortNum);
        model->appendRow({entry, new QStandardItem()});
        // In a box that had no rows the selection is -1, and this puts it back after the append
        // has moved it to row 0.
        w_.ComboPortNum->setCurrentIndex(selection);
    }
    // The blocker kept the constructor's slot from running, so its two effects, the remembered row
    // and the state of the forget action, are brought up to date here.
    lastSelection_ = selection;
    ActionNetworkPortForget->setEnabled(ports::IsNetworkPortName(w_.selectedPortName().toStdString()));
}

bool NetworkPortActions::add(const QString& name) {
    const std::string port = name.toStdString();
    if (!ports::IsNetworkPortName(port) || !ports::PortNameProblem(port).empty()) return false;
    // The order matters: the list is changed, then the box is refilled from it, and then the new
    // row can be found and selected.
    remembered_ = ports::WithNetworkPort(remembered_, port);
    w_.RefreshPortList();
    w_.ComboPortNum->setCurrentIndex(w_.FindPortItem(name));
    return true;
}

void NetworkPortActions::forgetSelected() {
    const QString name = w_.selectedPortName();
    // The open port stays on the list, as reconnect looks its row up in the box if the line is
    // lost.
    if (!ports::IsNetworkPortName(name.toStdString()) || name == openName_) return;
    remembered_ = ports::WithoutNetworkPort(remembered_, name.toStdString());
    w_.RefreshPortList();
}

void NetworkPortActions::showAddDialog() {
    NetworkPortDialog dialog(&w_);
    if (dialog.exec() == QDialog::Accepted) add(dialog.portName());
}

void NetworkPortActions::portOpened() {
    const QString name = w_.selectedPortName();
    if (!ports::IsNetworkPortName(name.toStdString())) return;
    // Set before checkLine, which returns at once while the name is empty. The direct call shows
    // the round trip without waiting for the first 500 ms tick.
    openName_ = name;
    hideNotice();
    checkLine();
    watch_->start();
}

void NetworkPortActions::portClosed() {
    watch_->stop();
    openName_.clear();
    RoundTripLabel->hide();
}

void NetworkPortActions::checkLine() {
    if (openName_.isEmpty()) return;
    // Read before the port is closed below, while the line's entry can still tell why it ended.
    const LineFacts facts = LineFactsOf(w_.busEntries(), w_.devid);
    if (w_.comactive()) {
        if (facts.roundTrip) {
            RoundTripLabel->setText("Round trip " + Text(RoundTripText(*facts.roundTrip)));
            RoundTripLabel->show();
        }
        return;
    }
    // Ended as a vanished local port does: the port closes (workers stop), the window stays usable.
    const QString name = openName_;
    // The trigger runs portClosed, which stops the timer and clears openName_; the notice below
    // therefore uses the copy in name.
    w_.ActionPortClose->trigger();
    w_.Label12->setText("[Network] " + name + " Close");
    const QString why = facts.fault.empty() ? QString("the connection ended") : Text(facts.fault);
    ReconnectLabel->setText("Lost " + name + ": " + why + ".");
    ReconnectLabel->setToolTip(ReconnectLabel->text());
    ReconnectLabel->show();
    ReconnectButton->show();
    reconnectName_ = name;
}

void NetworkPortActions::reconnect() {
    const int i = w_.FindPortItem(reconnectName_);
    // The port has been taken off the list since the notice appeared, so there is nothing left to
    // offer.
    if (i < 0) {
        hideNotice();
        return;
    }
    // Selected before the open action, since portOpened takes the name of the port from the
    // selection.
    w_.ComboPortNum->setCurrentIndex(i);
    w_.ActionPortOpen->trigger();
    // When the open fails the notice stays, so the user can try again.
    if (w_.comactive()) hideNotice();
}

void NetworkPortActions::hideNotice() {
    ReconnectLabel->clear();
    ReconnectLabel->hide();
    ReconnectButton->hide();
}

}  // namespace korven::gui
