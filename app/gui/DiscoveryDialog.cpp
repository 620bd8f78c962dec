/*
 * Searches a port for devices on a worker and lets the user pick one of them. The first showing
 * starts a search; its job posts the plan, devices, progress and outcome back as steps that update
 * the widgets. found_ and the rows of ResultList are filled and cleared together, since each row
 * holds an index into found_. A search that ends by itself goes through done(), which sets the
 * worker aside in retired_, while stop() cancels and destroys it at once.
 */
#include "DiscoveryDialog.h"

#include "bus/ports/PortNames.h"
#include "catalogue/ModelTable.h"
#include "ops/discovery/LinePort.h"
#include "ops/workers/DiscoveryWorker.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>

namespace korven::gui {

namespace {

using namespace korven::discovery;

// The bar counts in thousandths of the search: a fraction of 0.25 becomes 250.
constexpr int kProgressSteps = 1000;

// The name is read up to its terminating zero, so ProtocolName() must give zero-terminated text.
QString ProtocolText(int generation) { return QString::fromUtf8(ProtocolName(generation).data()); }

}  // namespace

DiscoveryDialog::DiscoveryDialog(const QString& portName, const QString& portPath, QWidget* parent)
    : QDialog(parent), portName_(portName), portPath_(portPath) {
    setObjectName("DiscoveryDialog");
    setWindowTitle("Find Devices");
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Port: " + portName, this));
    top->addStretch(1);
    auto* ratesLabel = new QLabel("Rates:", this);
    RatesComboBox = new QComboBox(this);
    RatesComboBox->setObjectName("RatesComboBox");
    RatesComboBox->addItem("Common rates");
    // start() goes by position, where index 1 means every rate, so the order of these two items
    // matters.
    RatesComboBox->addItem("Every rate");
    RatesComboBox->setAccessibleName("Rates");
    ratesLabel->setBuddy(RatesComboBox);
    SearchButton = new QPushButton("Search", this);
    SearchButton->setObjectName("SearchButton");
    top->addWidget(ratesLabel);
    top->addWidget(RatesComboBox);
    top->addWidget(SearchButton);
    layout->addLayout(top);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, kProgressSteps);
    ProgressBar->setAccessibleName("Search progress");
    layout->addWidget(ProgressBar);
    PlanLabel = new QLabel(this);
    PlanLabel->setObjectName("PlanLabel");
    PlanLabel->setWordWrap(true);
    layout->addWidget(PlanLabel);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    layout->addWidget(StatusLabel);

    ResultList = new QTreeWidget(this);
    ResultList->setObjectName("ResultList");
    ResultList->setAccessibleName("Devices found");
    ResultList->setRootIsDecorated(false);
    ResultList->setHeaderLabels({"Protocol", "Rate", "ID", "Model", "Name", "Conflict"});
    ResultList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ResultList->setToolTip("Double-click a device to open the port at its protocol and rate and read it");
    layout->addWidget(ResultList, 1);

    auto* buttons = new QDialogButtonBox(this);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    CancelButton->setObjectName("CancelButton");
    layout->addWidget(buttons);

    connect(SearchButton, &QPushButton::clicked, this, [this] { start(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(ResultList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
    resize(560, 380);
}

// The job holds `this`, so the worker is stopped before the members it uses go away.
DiscoveryDialog::~DiscoveryDialog() { stop(); }

void DiscoveryDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog can be shown again, for instance after being hidden; without this flag that would
    // clear the results and search anew.
    if (shownOnce_) return;
    shownOnce_ = true;
    start();
}

void DiscoveryDialog::reject() {
    // Cancel ends a running search first; once nothing runs it closes the dialog.
    if (running()) {
        // stop() has already destroyed the worker when done() runs, so done() finds nothing to set
        // aside and just resets the controls. The cancelled job posts no outcome that could
        // replace "Cancelled."
        stop();
        done("Cancelled.");
        return;
    }
    QDialog::reject();
}

// Must not be called from a step the worker posted, as it destroys the worker that is running that
// step.
void DiscoveryDialog::stop() {
    if (worker_) {
        worker_->cancel();
        worker_.reset();
    }
    retired_.reset();
}

void DiscoveryDialog::start() {
    if (running()) return;
    // A worker left from the last search is destroyed here, outside its own steps.
    retired_.reset();
    ResultList->clear();
    found_.clear();
    ProgressBar->setValue(0);
    StatusLabel->setText("Searching...");
    PlanLabel->clear();
    SearchButton->setEnabled(false);
    RatesComboBox->setEnabled(false);
    CancelButton->setText("Cancel");
    DiscoveryOptions options;
    options.rates = RatesComboBox->currentIndex() == 1 ? RateChoice::All : RateChoice::Common;
    const std::string path = portPath_.toStdString();

    // The options and path are copied into the job, which outlives this call.
    worker_ = std::make_unique<ops::DiscoveryWorker>([this, options, path](ops::DiscoveryWorker& w) {
        const auto port = LinePort::open(path, CommonRates().front());
        if (!port) {
            // A network port's server tells why; a local port's reasons are the usual few.
            const std::string why = ports::NetworkOpenFailure(path);
            const QString reason =
                why.empty() ? QString(" (missing, in use, or not a serial port)") : ": " + QString::fromStdString(why);
            w.post([this, reason] { done("Cannot open " + portName_ + reason + "."); });
            return;
        }
        Discovery discovery(port->probe(), options);
        const QString plan = "Plan: " + QString::fromStdString(discovery.planText()) + ".";
        w.post([this, plan] { PlanLabel->setText(plan); });
        // Starting one second back lets the first progress report through the 50 ms limit below.
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const DiscoveryResult result = discovery.run(
            w.cancelFlag(), [&](const DiscoveredDevice& d) { w.post([this, d] { add(d); }); },
            [&](const DiscoveryProgress& p) {
                const auto now = std::chrono::steady_clock::now();
                // Reports closer than 50 ms to the last one shown are dropped, so the dialog is
                // not flooded with steps. After one at 0 ms, one at 20 ms is dropped and one at 60
                // ms passes. A finished fraction of 1.0 is let through regardless.
                if (now - last < std::chrono::milliseconds(50) && p.fraction < 1.0) return;
                last = now;
                w.post([this, p] { progress(p); });
            });
        // Whoever cancelled has already dealt with the dialog, so nothing more is posted.
        if (result.cancelled) return;
        // done() looks for the leading "Done" to fill the bar, so that word must stay; a lost port
        // leaves the bar where it stopped.
        const QString outcome = result.portLost ? QString("The port was lost during the search.")
                                                : QString("Done: %1 found.").arg(result.devices.size());
        w.post([this, outcome] { done(outcome); });
    });
    worker_->start();
}

void DiscoveryDialog::add(const DiscoveredDevice& d) {
    found_.push_back(d);
    auto* item = new QTreeWidgetItem(ResultList);
    item->setText(0, ProtocolText(d.protocol));
    item->setText(1, QString::number(d.rate));
    item->setText(2, QString::number(d.id));
    item->setText(3, d.model ? QString::number(*d.model) : QString("-"));
    item->setText(4, QString::fromStdString(d.name));
    item->setText(5, d.conflict ? "two or more devices" : "");
    // The row remembers its device's place in found_, 0 for the first, and choose() looks it up
    // there.
    item->setData(0, Qt::UserRole, static_cast<int>(found_.size() - 1));
    if (d.conflict) {
        for (int c = 0; c < 6; ++c) item->setForeground(c, QColor(Qt::red));
        item->setToolTip(0, "Several devices answer as this ID: connect them one at a time to give them IDs");
    }
}

void DiscoveryDialog::progress(const DiscoveryProgress& p) {
    ProgressBar->setValue(static_cast<int>(p.fraction * kProgressSteps));
    // A report whose step has reached the number of steps moves the bar but leaves the text alone.
    if (p.step < p.steps)
        StatusLabel->setText(QString("%1 bit/s, protocol %2").arg(p.rate).arg(p.family == Family::P1 ? "1.0" : "2.0"));
}

void DiscoveryDialog::done(const QString& outcome) {
    // This runs as one of the worker's own steps: the worker is put aside, not destroyed here.
    if (worker_) retired_ = std::move(worker_);
    if (outcome.startsWith("Done")) ProgressBar->setValue(kProgressSteps);
    StatusLabel->setText(outcome);
    SearchButton->setEnabled(true);
    RatesComboBox->setEnabled(true);
    CancelButton->setText("Close");
    // Sent at the end of a search, with the dialog still open; QDialog::finished(int) is the
    // separate signal for closing.
    emit finished();
}

void DiscoveryDialog::choose(QTreeWidgetItem* item) {
    // No choice is taken during a search, because the worker still has the port that the window
    // would open.
    if (!item || running()) return;
    const auto index = static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt());
    // An ID that several devices answer at cannot be opened as one device, so its row does
    // nothing.
    if (index >= found_.size() || found_[index].conflict) return;
    const DiscoveredDevice d = found_[index];
    // accept() comes first: its result code keeps DiscoveryActions from restoring the old state,
    // which is then still in taken_ when deviceChosen arrives and the auto update flag is read
    // from it.
    accept();
    emit deviceChosen(d.protocol, d.rate, d.id);
}

}  // namespace korven::gui
