/*
 * Collects the IDs, the starting ID and an optional new rate, then runs commissioning on a worker
 * and shows its outcome. start() checks the input on the dialog's side and hands the worker a job
 * holding copies of the options and the port path. The job touches no widget itself: it posts
 * steps that set the status, add rows through assigned() and finish through ended(). A non-null
 * worker_ is what counts as running, and ended() clears that by moving the worker to retired_,
 * where it waits to be destroyed by the next start() or the destructor.
 */
#include "AssignDialog.h"

#include "catalogue/ModelTable.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "ops/discovery/LinePort.h"
#include "ops/discovery/IdList.h"
#include "ops/workers/DiscoveryWorker.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace korven::gui {

namespace {

using namespace korven::discovery;

}  // namespace

// Building the dialog opens no port. The protocol and rate are kept as passed in, so every run of
// this dialog uses them whatever the window shows later.
AssignDialog::AssignDialog(const QString& portName, const QString& portPath, int generation, std::uint32_t rate,
                           QWidget* parent)
    : QDialog(parent), portName_(portName), portPath_(portPath), generation_(generation), rate_(rate) {
    setObjectName("AssignDialog");
    setWindowTitle("Assign IDs");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString("Plug in one new device at a time on %1 (%2, %3 bit/s).")
                                     .arg(portName, QString::fromUtf8(ProtocolName(generation).data()))
                                     .arg(rate),
                                 this));
    auto* form = new QFormLayout;
    IdsEdit = new QLineEdit("2-20", this);
    IdsEdit->setObjectName("IdsEdit");
    IdsEdit->setAccessibleName("IDs to give");
    FromSpinBox = new QSpinBox(this);
    FromSpinBox->setObjectName("FromSpinBox");
    // The top ID is 253 for generation 1 and 252 for the others. start() works out the same limit
    // for the ID list, so the two must change together.
    FromSpinBox->setRange(0, generation == 1 ? 253 : 252);
    FromSpinBox->setValue(1);
    FromSpinBox->setAccessibleName("ID new devices answer at");
    NewRateComboBox = new QComboBox(this);
    NewRateComboBox->setObjectName("NewRateComboBox");
    // A rate that is not listed can be typed, so start() has to check the text. "(keep)" must stay
    // the first item, because start() recognises it by index 0.
    NewRateComboBox->setEditable(true);
    NewRateComboBox->addItems({"(keep)", "9600", "57600", "115200", "1000000", "2000000", "3000000", "4000000"});
    // The generation's faster rates (4.5, 6 and 10.5 Mbit/s under the PRO, P and Y series).
    for (const std::uint32_t fast : GenerationRates(generation))
        if (fast > 4000000) NewRateComboBox->addItem(QString::number(fast));
    NewRateComboBox->setAccessibleName("New rate");
    form->addRow("IDs to give:", IdsEdit);
    form->addRow("From ID:", FromSpinBox);
    form->addRow("New rate:", NewRateComboBox);
    layout->addLayout(form);

    StartButton = new QPushButton("Start", this);
    StartButton->setObjectName("StartButton");
    layout->addWidget(StartButton);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setWordWrap(true);
    layout->addWidget(StatusLabel);
    AssignedList = new QTreeWidget(this);
    AssignedList->setObjectName("AssignedList");
    AssignedList->setAccessibleName("Assigned devices");
    AssignedList->setRootIsDecorated(false);
    AssignedList->setHeaderLabels({"ID", "Model", "Name", "Rate"});
    AssignedList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(AssignedList, 1);
    auto* buttons = new QDialogButtonBox(this);
    CloseButton = buttons->addButton("Close", QDialogButtonBox::RejectRole);
    CloseButton->setObjectName("CloseButton");
    layout->addWidget(buttons);

    connect(StartButton, &QPushButton::clicked, this, [this] { start(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
    resize(460, 380);
}

// The worker's job and its posted steps hold `this`, so the worker is told to cancel and both
// pointers are dropped here, while the widgets still exist.
AssignDialog::~AssignDialog() {
    if (worker_) worker_->cancel();
    worker_.reset();
    retired_.reset();
}

// The button's text follows what reject() does at that moment: it closes with the inputs on and
// stops the run with them off.
void AssignDialog::setInputsEnabled(bool on) {
    IdsEdit->setEnabled(on);
    FromSpinBox->setEnabled(on);
    NewRateComboBox->setEnabled(on);
    StartButton->setEnabled(on);
    CloseButton->setText(on ? "Close" : "Stop");
}

void AssignDialog::reject() {
    // While it runs the button stops it (between devices); afterwards it closes the dialog.
    if (running()) {
        // This is just a request. running() stays true, and the dialog open, until ended()
        // arrives; a further press closes it after that.
        worker_->cancel();
        StatusLabel->setText("Stopping after the device in hand...");
        return;
    }
    QDialog::reject();
}

// The checks run in the order list, starting ID, new rate. A failed one changes the status text
// and returns before a worker exists, so the user can correct the input and press Start again.
void AssignDialog::start() {
    if (running()) return;
    // The worker of the run before can go now, because this is not one of its steps.
    retired_.reset();
    const int highest = generation_ == 1 ? 253 : 252;
    CommissioningOptions options;
    options.generation = generation_;
    options.rate = rate_;
    options.from = FromSpinBox->value();
    options.timeout = timeout;
    const auto ids = ParseIds(IdsEdit->text().toStdString(), highest);
    if (!ids || ids->empty()) {
        StatusLabel->setText(QString("The IDs must be like 2-20 or 5,7,9, each from 0 to %1.").arg(highest));
        return;
    }
    // A device given the starting ID would go on answering there and be taken for the next new
    // one. The defaults 2-20 and 1 pass; 1-20 with 1 is refused.
    if (std::find(ids->begin(), ids->end(), options.from) != ids->end()) {
        StatusLabel->setText("The IDs to give must not hold the ID new devices answer at.");
        return;
    }
    options.ids = *ids;
    // Typing into an editable combo box leaves its index alone, so the text is compared too. With
    // 57600 typed over "(keep)" the index is still 0, but the text differs and is read as a rate.
    // If both match, newRate is left untouched.
    if (NewRateComboBox->currentIndex() != 0 || NewRateComboBox->currentText() != NewRateComboBox->itemText(0)) {
        bool ok = false;
        const uint rate = NewRateComboBox->currentText().toUInt(&ok);
        if (!ok || rate < 200 || rate > 10500000) {
            StatusLabel->setText("The new rate must be from 200 to 10500000 bit/s.");
            return;
        }
        options.newRate = rate;
    }
    // From here on it is ended() that turns the inputs back on, so each way out of the job must
    // post it.
    setInputsEnabled(false);
    const std::string path = portPath_.toStdString();
    // Options and path are captured by value because start() returns while the job is still
    // running.
    worker_ = std::make_unique<ops::DiscoveryWorker>([this, options, path](ops::DiscoveryWorker& w) {
        const auto port = LinePort::open(path, options.rate);
        // A port that does not open is reported as a Failed result, so it takes the same way
        // through ended(), which adds "0 assigned." to the message.
        if (!port) {
            CommissioningResult failed;
            failed.end = CommissioningResult::End::Failed;
            failed.message = "cannot open the port (missing, in use, or not a serial port)";
            w.post([this, failed] { ended(failed); });
            return;
        }
        CommissioningEvents events;
        const int from = options.from;
        // The callbacks may hold `w` by reference, as they are used during the job. The steps they
        // post run later and so carry copies.
        events.waiting = [&w, this, from] {
            w.post([this, from] { StatusLabel->setText(QString("Waiting for a device at ID %1...").arg(from)); });
        };
        events.notice = [&w, this](const std::string& text) {
            w.post([this, text] { StatusLabel->setText(QString::fromStdString(text)); });
        };
        events.assigned = [&w, this](const AssignedDevice& d) { w.post([this, d] { assigned(d); }); };
        const CommissioningResult result = RunCommissioning(port->probe(), options, w.cancelFlag(), events);
        w.post([this, result] { ended(result); });
    });
    // The worker is stored before it starts, so ended() finds it in worker_ however quickly the
    // job finishes.
    worker_->start();
}

// The column order matters outside this dialog: DiscoveryActions reads columns 0, 2 and 3 to list
// the devices in the window.
void AssignDialog::assigned(const AssignedDevice& d) {
    auto* item = new QTreeWidgetItem(AssignedList);
    item->setText(0, QString::number(d.id));
    item->setText(1, QString::number(d.model));
    item->setText(2, QString::fromStdString(d.name));
    item->setText(3, QString::number(d.rate));
}

void AssignDialog::ended(const CommissioningResult& r) {
    if (worker_) retired_ = std::move(worker_);  // this runs as one of its steps: destroyed later
    const QString count = QString("%1 assigned.").arg(r.assigned.size());
    // Failed lands in the default branch, where the result's own message is shown before the
    // count.
    switch (r.end) {
    case CommissioningResult::End::ListUsedUp: StatusLabel->setText("Done: every ID of the list is given. " + count); break;
    case CommissioningResult::End::TimedOut: StatusLabel->setText("No new device came: " + count); break;
    case CommissioningResult::End::Cancelled: StatusLabel->setText("Stopped: " + count); break;
    default: StatusLabel->setText(QString::fromStdString(r.message) + ". " + count); break;
    }
    setInputsEnabled(true);
    // This is the dialog's own signal without arguments, sent when a run ends. It hides
    // QDialog::finished(int), which tells that the dialog closed, so listeners must name the one
    // they mean.
    emit finished();
}

}  // namespace korven::gui
