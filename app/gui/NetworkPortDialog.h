#pragma once
// "Add Network Port...": a bus served over the network, as a scheme (RFC 2217, where the tool sets the
// rate, or raw TCP, where the server keeps its rate), a host (name, IPv4 address or IPv6 address) and a
// port number. OK is offered only for a name the tool can open.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace korven::gui {

class NetworkPortDialog : public QDialog {
    Q_OBJECT
public:
    explicit NetworkPortDialog(QWidget* parent = nullptr);

    // "rfc2217://HOST:PORT" or "tcp://HOST:PORT" (an IPv6 address in brackets).
    QString portName() const;

    QComboBox* SchemeComboBox = nullptr;
    QLineEdit* HostEdit = nullptr;
    QSpinBox* PortSpinBox = nullptr;
    QLabel* NameLabel = nullptr;  // the name as it will be listed, or what is wrong with it
    QPushButton* OkButton = nullptr;

private:
    void check();
};

}  // namespace korven::gui
