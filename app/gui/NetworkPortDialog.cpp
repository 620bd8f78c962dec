/*
 * Builds a network port name from a scheme, a host and a port number, and lets the user accept it
 * once it is well formed. A change to one of the three fields runs check, which puts the name
 * together with portName, has it examined and sets the label and the Add button from the result.
 * The caller reads portName after the dialog was accepted.
 */
#include "NetworkPortDialog.h"

#include "bus/ports/PortNames.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korven::gui {

NetworkPortDialog::NetworkPortDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("NetworkPortDialog");
    setWindowTitle("Add Network Port");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("A bus adapter on another machine, served by ser2net or a server like it.", this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    SchemeComboBox = new QComboBox(this);
    SchemeComboBox->setObjectName("SchemeComboBox");
    // The second argument is the scheme that portName puts in front of the host, so it must stay a
    // scheme the port name rules accept.
    SchemeComboBox->addItem("RFC 2217 (the rate is set from here)", "rfc2217");
    SchemeComboBox->addItem("Raw TCP (the rate is fixed at the server)", "tcp");
    form->addRow("Protocol", SchemeComboBox);
    HostEdit = new QLineEdit(this);
    HostEdit->setObjectName("HostEdit");
    HostEdit->setPlaceholderText("robot.local, 192.168.1.20 or fd00::2");
    form->addRow("Host", HostEdit);
    PortSpinBox = new QSpinBox(this);
    PortSpinBox->setObjectName("PortSpinBox");
    PortSpinBox->setRange(1, 65535);
    PortSpinBox->setValue(2217);
    form->addRow("Port", PortSpinBox);
    layout->addLayout(form);

    NameLabel = new QLabel(this);
    NameLabel->setObjectName("NameLabel");
    NameLabel->setWordWrap(true);
    NameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(NameLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    OkButton->setText("Add");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(SchemeComboBox, &QComboBox::currentIndexChanged, this, [this] { check(); });
    connect(HostEdit, &QLineEdit::textChanged, this, [this] { check(); });
    connect(PortSpinBox, &QSpinBox::valueChanged, this, [this] { check(); });
    // Run once by hand, as no field has changed yet: with the host still empty, Add starts
    // disabled and the label asks for a host.
    check();
    resize(420, sizeHint().height());
}

QString NetworkPortDialog::portName() const {
    QString host = HostEdit->text().trimmed();
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    if (host.contains(':')) host = "[" + host + "]";  // an IPv6 address
    return SchemeComboBox->currentData().toString() + "://" + host + ":" + QString::number(PortSpinBox->value());
}

void NetworkPortDialog::check() {
    // An empty host is told apart from a malformed one, so that an untouched dialog shows a hint
    // and not an error.
    const bool empty = HostEdit->text().trimmed().isEmpty();
    const std::string problem = ports::PortNameProblem(portName().toStdString());
    OkButton->setEnabled(!empty && problem.empty());
    if (empty) NameLabel->setText("Give the host the server runs on.");
    else if (!problem.empty()) NameLabel->setText(QString::fromStdString(problem) + ".");
    else NameLabel->setText("Listed as " + portName() + " after the local ports.");
}

}  // namespace korven::gui
