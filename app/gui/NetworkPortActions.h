#pragma once
// The network ports of the window: the "Add Network Port..." entry at the end of the port box and its
// dialog, the ports added (remembered in the settings file, listed after the local ports) and "Forget
// Network Port" for the one selected; while a network port is open, its round trip in the status bar;
// when its line ends, the port is closed as a vanished local port is and a notice in the status bar offers
// to reconnect.

#include "bus/ports/PortEntry.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTimer;

namespace korven {
class TIniGT;
}

namespace korven::gui {

class TForm1;

class NetworkPortActions : public QObject {
    Q_OBJECT
public:
    // The entry's text in the port box.
    static const QString kAddEntryText;

    explicit NetworkPortActions(TForm1& window);

    void load(const TIniGT& ini);
    // False when the list could not be written.
    bool save(TIniGT& ini) const;

    // The remembered ports as rows of the port list, in the order added.
    std::vector<ports::PortEntry> entries() const;
    const std::vector<std::string>& remembered() const { return remembered_; }
    // Remembers `name` (a well-formed network port name), lists it and selects it; false when it names none.
    bool add(const QString& name);
    // Forgets the selected port when it is a network port that is not open.
    void forgetSelected();
    // The add entry was chosen in the port box: the dialog, then the port it gives is added.
    void showAddDialog();
    // The port list was filled again: the add entry goes at its end.
    void listRefreshed();

    // The window opened or closed its port.
    void portOpened();
    void portClosed();
    // Looks at the open network line now (also done every half second): when it ended, the port is closed
    // and the reconnect notice shown.
    void checkLine();

    QAction* ActionNetworkPortForget = nullptr;
    QLabel* RoundTripLabel = nullptr;
    QLabel* ReconnectLabel = nullptr;
    QPushButton* ReconnectButton = nullptr;

private:
    void reconnect();
    void hideNotice();

    TForm1& w_;
    std::vector<std::string> remembered_;
    QTimer* watch_ = nullptr;
    QString openName_;       // the network port open now, empty when none
    QString reconnectName_;  // the port the reconnect notice offers
    int lastSelection_ = -1;
    bool stored_ = false;  // the settings file held network ports when it was read  // the port box's choice before the add entry was picked
};

}  // namespace korven::gui
