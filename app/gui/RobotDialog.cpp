/*
 * Compares the bus of one port with a robot file, creates such a file from the bus, or plans and
 * then writes what brings the bus in line with it. Bus work is a job that run() hands to a worker,
 * with a bus and a cancellable progress callback; the job leaves widgets and members alone and
 * posts closures that update them. A job ends through done(), which puts the worker aside and
 * makes the dialog idle again. worker_, file_ and plan_ together decide which buttons work.
 * write() needs a plan stored by plan(), and openFile() and check() discard it.
 */
#include "RobotDialog.h"

#include "app/settings/KorvenSettings.h"
#include "app/settings/OutputFile.h"
#include "app/util/ProductVersion.h"
#include "ops/device/LibraryPort.h"
#include "ops/discovery/LinePort.h"
#include "ops/workers/DiscoveryWorker.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <map>
#include <exception>

namespace korven::gui {
namespace {

using ops::RobotState;

// The bar has a fixed range and progress() scales each job's own count to it, so jobs with
// different numbers of steps need no range of their own.
constexpr int kProgressSteps = 1000;
// The order must match the header labels set in the constructor. kColumns is the number of
// columns, so a new column goes before it.
enum Column { kId, kJoint, kModel, kState, kDetail, kColumns };

// The port the dialog took from the window, opened for each piece of work as it needs it.
class WindowRobotBus final : public ops::RobotBus {
public:
    explicit WindowRobotBus(std::string path) : path_(std::move(path)) {}
    // The line is a local, so it is given up when this returns or when work throws; work must not
    // keep the probe beyond the call. The exception ends the whole job, and run() shows its text
    // in the status line.
    void onLine(std::uint32_t rate, const LineWork& work) override {
        const auto line = discovery::LinePort::open(path_, rate);
        if (!line) throw ops::RobotBusError("Cannot open " + path_ + " (missing, in use, or not a serial port).");
        work(line->probe());
    }
    // Same pattern as onLine(), but through the library port, where open() supplies the reason for
    // a failure itself.
    void onDevices(int generation, std::uint32_t rate, const DeviceWork& work) override {
        std::string error;
        const auto port = ops::LibraryPort::open(generation, path_, rate, kDefaultTimeoutOffset, error);
        if (!port) throw ops::RobotBusError(error);
        work(*port, {});
    }

private:
    std::string path_;
};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a state is added. A value outside the enumeration gives an empty text.
QString StateText(RobotState s) {
    switch (s) {
        case RobotState::Ok: return "OK";
        case RobotState::Differs: return "Settings differ";
        case RobotState::Missing: return "Missing";
        case RobotState::OtherModel: return "Another model";
        case RobotState::OtherRate: return "Another rate";
        case RobotState::OtherProtocol: return "Another protocol";
        case RobotState::Conflict: return "Two at one ID";
        case RobotState::Unread: return "Not read";
        case RobotState::NotInFile: return "Not in the file";
    }
    return {};
}

// Light tints, so that the text stays dark and readable on every one: green as the file has it, amber for
// what an apply can put right, red for what it cannot, blue for a device the file does not name.
QColor StateColour(RobotState s) {
    switch (s) {
        case RobotState::Ok: return QColor(0xd8, 0xf0, 0xd8);
        case RobotState::Differs:
        case RobotState::OtherRate: return QColor(0xfb, 0xec, 0xc4);
        case RobotState::NotInFile: return QColor(0xdd, 0xe6, 0xf4);
        // Missing, OtherModel, OtherProtocol, Conflict and Unread land here; a state added later
        // is red too until it gets a case of its own.
        default: return QColor(0xf6, 0xd2, 0xd2);
    }
}

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// "3 OK, 1 missing, 2 not in the file": the rows of each state, in the order of the states.
QString Tally(const std::vector<ops::RobotEntry>& entries) {
    // The map sorts by enumerator, which gives the order of the parts. Only states that occur get
    // an entry, so a part such as "0 missing" cannot appear.
    std::map<RobotState, int> count;
    for (const ops::RobotEntry& e : entries) ++count[e.state];
    QStringList parts;
    for (const auto& [state, n] : count) parts << QString("%1 %2").arg(n).arg(state == RobotState::Ok ? StateText(state) : StateText(state).toLower());
    return parts.join(", ");
}

// One line of the plan or of the report; empty parts are left out. With ID 3, model "M", action
// "set", item "Rate", from "1", to "2" and no result it gives "ID 3 (M): set Rate: 1 -> 2"; a
// result would follow in square brackets.
QString StepLine(const ops::RobotStep& s) {
    // Model and action go into one arg() call, which replaces both places at once, so a "%3"
    // inside the model text is not taken for the place of the action.
    QString line = QString("ID %1 (%2): %3").arg(s.id).arg(Qs(s.model), Qs(s.action));
    if (!s.item.empty()) line += " " + Qs(s.item);
    if (!s.from.empty() || !s.to.empty()) line += ": " + Qs(s.from) + " -> " + Qs(s.to);
    if (!s.result.empty()) line += "  [" + Qs(s.result) + "]";
    return line;
}

}  // namespace

RobotDialog::RobotDialog(const QString& portName, const QString& portPath, QWidget* parent)
    : QDialog(parent), portName_(portName), portPath_(portPath) {
    setObjectName("RobotDialog");
    setWindowTitle("Robot");
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    FileLabel = new QLabel("No robot file", this);
    FileLabel->setObjectName("FileLabel");
    FileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(FileLabel, 1);
    OpenButton = new QPushButton("Open...", this);
    OpenButton->setObjectName("OpenButton");
    OpenButton->setToolTip("Open a robot file and check the bus against it");
    NewButton = new QPushButton("New from Bus...", this);
    NewButton->setObjectName("NewButton");
    NewButton->setToolTip("Find the devices on the port and write a robot file of what is there");
    top->addWidget(OpenButton);
    top->addWidget(NewButton);
    layout->addLayout(top);

    auto* second = new QHBoxLayout;
    second->addWidget(new QLabel("Port: " + portName, this));
    second->addStretch(1);
    auto* searchLabel = new QLabel("Search:", this);
    SearchComboBox = new QComboBox(this);
    SearchComboBox->setObjectName("SearchComboBox");
    // search() goes by the index of these entries, so their order must change together with it.
    SearchComboBox->addItem("Whole bus, common rates");
    SearchComboBox->addItem("Whole bus, every rate");
    SearchComboBox->addItem("Only where the file's devices are");
    SearchComboBox->setAccessibleName("Search");
    SearchComboBox->setToolTip("The whole bus also finds the devices the file does not name; looking only where "
                               "the file's devices are is quicker");
    searchLabel->setBuddy(SearchComboBox);
    CheckButton = new QPushButton("Check", this);
    CheckButton->setObjectName("CheckButton");
    ApplyButton = new QPushButton("Apply...", this);
    ApplyButton->setObjectName("ApplyButton");
    ApplyButton->setToolTip("Read the devices and show what would be written; nothing is written yet");
    second->addWidget(searchLabel);
    second->addWidget(SearchComboBox);
    second->addWidget(CheckButton);
    second->addWidget(ApplyButton);
    layout->addLayout(second);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, kProgressSteps);
    ProgressBar->setAccessibleName("Progress");
    layout->addWidget(ProgressBar);
    StatusLabel = new QLabel("Open a robot file, or make one from the bus.", this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setWordWrap(true);
    layout->addWidget(StatusLabel);

    auto* split = new QSplitter(Qt::Vertical, this);
    DeviceTable = new QTreeWidget(split);
    DeviceTable->setObjectName("DeviceTable");
    DeviceTable->setAccessibleName("Devices of the robot file");
    DeviceTable->setRootIsDecorated(false);
    DeviceTable->setHeaderLabels({"ID", "Joint", "Model", "State", "Detail"});
    DeviceTable->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DeviceTable->header()->setStretchLastSection(true);
    DeviceTable->setToolTip("Double-click a device that answers to open it in the main window");
    DetailsView = new QPlainTextEdit(split);
    DetailsView->setObjectName("DetailsView");
    DetailsView->setAccessibleName("Details");
    DetailsView->setReadOnly(true);
    DetailsView->setPlaceholderText("The settings that differ, the plan of an apply and its report show here.");
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    auto* buttons = new QDialogButtonBox(this);
    CancelButton = buttons->addButton("Close", QDialogButtonBox::RejectRole);
    CancelButton->setObjectName("CancelButton");
    layout->addWidget(buttons);

    // These defaults can be replaced after construction, because the click handlers look the
    // members up at each call. An empty result means that the user chose nothing.
    chooseOpenFile = [](QWidget* p, const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(p, caption, {}, filter);
    };
    chooseSaveFile = [](QWidget* p, const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(p, caption, "robot.yaml", filter);
    };
    connect(OpenButton, &QPushButton::clicked, this, [this] { openClicked(); });
    connect(NewButton, &QPushButton::clicked, this, [this] { newClicked(); });
    connect(CheckButton, &QPushButton::clicked, this, [this] { check(); });
    // One button does both stages: without a stored plan it makes one, with a stored plan it
    // carries it out. enableButtons() keeps the caption in step with this test.
    connect(ApplyButton, &QPushButton::clicked, this, [this] { plan_ ? write() : plan(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(DeviceTable, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
    connect(DeviceTable, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { showDetails(item); });
    // With no file and no worker yet, this leaves Check and Apply disabled.
    enableButtons();
    resize(720, 520);
}

// Jobs and posted closures capture this, so both workers go first, while the members and widgets
// they use still exist.
RobotDialog::~RobotDialog() {
    worker_.reset();
    retired_.reset();
}

// Escape and the window's close box arrive here as well as the button, so the dialog cannot be
// closed in the middle of a job: the first request cancels, and a later one, once the job has
// ended, closes.
void RobotDialog::reject() {
    // Cancel ends the work under way (an apply between two writes, with its report); then it closes.
    if (running()) {
        // This only asks. The job notices at its next progress call, and the dialog stays busy
        // until done() has run, which also enables the button again.
        worker_->cancel();
        StatusLabel->setText("Stopping...");
        CancelButton->setEnabled(false);
        return;
    }
    QDialog::reject();
}

// Derives the state of the buttons from worker_, file_ and plan_. It has to run after a change to
// any of them; run() and done() call it for that reason.
void RobotDialog::enableButtons() {
    const bool idle = !running();
    OpenButton->setEnabled(idle);
    NewButton->setEnabled(idle);
    SearchComboBox->setEnabled(idle);
    CheckButton->setEnabled(idle && file_);
    // Without a plan the button needs only a file. With one, the plan must also be writable: no
    // stop and something in it.
    ApplyButton->setEnabled(idle && file_ && (!plan_ || (!plan_->stop && !plan_->empty())));
    ApplyButton->setText(plan_ ? "Write" : "Apply...");
    CancelButton->setText(idle ? "Close" : "Cancel");
    CancelButton->setEnabled(true);
}

// Index 0 searches the common rates, index 1 all of them, and index 2 the common rates with
// onlyNamed set. It reads a widget, so jobs are given the result by value instead of calling it.
ops::RobotSearch RobotDialog::search() const {
    ops::RobotSearch s;
    s.discovery.rates = SearchComboBox->currentIndex() == 1 ? discovery::RateChoice::All : discovery::RateChoice::Common;
    s.onlyNamed = SearchComboBox->currentIndex() == 2;
    return s;
}

void RobotDialog::openClicked() {
    const QString path = chooseOpenFile(this, "Open Robot File", "Robot files (*.yaml *.yml);;All files (*)");
    if (!path.isEmpty()) openFile(path);
}

void RobotDialog::newClicked() {
    const QString path = chooseSaveFile(this, "New Robot File from the Bus", "Robot files (*.yaml *.yml)");
    if (!path.isEmpty()) createFromBus(path);
}

// True means only that the file was read. The check started at the end is still under way then,
// and its outcome comes with finished().
bool RobotDialog::openFile(const QString& path) {
    if (running()) return false;
    try {
        // When reading throws, the assignment does not happen: the previous file, its path and a
        // plan made from it stay in use, and only the status line changes.
        file_ = ops::ReadRobotFile(path.toStdString());
    } catch (const ops::RobotFileError& e) {
        StatusLabel->setText(Qs(e.what()));
        StatusLabel->setStyleSheet("color: #a00000");
        return false;
    }
    path_ = path;
    // A plan belongs to the file it was made from, so it must not outlive the change of file.
    plan_.reset();
    FileLabel->setText(QFileInfo(path).fileName() + QString("  (%1 devices)").arg(file_->devices.size()));
    FileLabel->setToolTip(path);
    emit fileOpened(path);
    check();
    return true;
}

void RobotDialog::createFromBus(const QString& path) {
    if (running()) return;
    // Asked before the search, so that an unusable path is reported at once and not after the
    // whole bus has been gone through.
    if (const auto problem = OutputPathProblem(path.toStdString())) {
        StatusLabel->setText(Qs(*problem));
        StatusLabel->setStyleSheet("color: #a00000");
        return;
    }
    const ops::RobotSearch s = search();
    const std::string port = portName_.toStdString();
    const std::string target = path.toStdString();
    run("Finding the devices on the bus...", [this, s, port, target, path](ops::RobotBus& bus, const ops::StepProgress& p,
                                                                            ops::DiscoveryWorker& w) {
        // A cancelled search returns before anything is written, so no file is made from half a
        // bus.
        ops::RobotInit init = ops::InitRobot(bus, s, p);
        if (init.stopped) {
            w.post([this] { done("Cancelled: no file was written."); });
            return;
        }
        init.file.writer = WriterText();
        init.file.port = port;
        WriteOutputFile(target, ops::FormatRobotFile(init.file));
        QString notes;
        for (const std::string& n : init.notes) notes += Qs(n) + "\n";
        // The count and the notes are captured by value, because init belongs to the job and may
        // be gone when the closure runs.
        w.post([this, path, notes, n = init.file.devices.size()] {
            done(QString("Wrote %1 devices to %2.").arg(n).arg(QFileInfo(path).fileName()));
            DetailsView->setPlainText(notes);
            // Opened once this step of the worker is over: the check starts a worker of its own.
            QTimer::singleShot(0, this, [this, path] { openFile(path); });
        });
    });
}

void RobotDialog::check() {
    if (running() || !file_) return;
    // A plan rests on an earlier reading of the bus. Dropping it turns the button back to
    // "Apply...", so that a new plan has to be read before a write.
    plan_.reset();
    // The job gets its own copy of the file, so the worker thread does not touch file_.
    const auto file = std::make_shared<const ops::RobotFile>(*file_);
    const ops::RobotSearch s = search();
    run("Checking the bus...", [this, file, s](ops::RobotBus& bus, const ops::StepProgress& p, ops::DiscoveryWorker& w) {
        ops::RobotCheckResult r = ops::CheckRobot(bus, *file, s, p);
        if (r.stopped) {
            w.post([this] { done("Cancelled."); });
            return;
        }
        // Has to be asked before the entries are moved out of r below.
        const bool matches = r.matches();
        w.post([this, entries = std::move(r.entries), matches]() mutable {
            showEntries(std::move(entries));
            // The tally uses entries_, since showEntries() has just taken over the contents of the
            // local vector.
            done(matches ? QString("The bus matches the file.") : "The bus differs from the file: " + Tally(entries_) + ".");
        });
    });
}

// Reads the devices and, if there is something to write, stores the plan for write(). On every
// other outcome plan_ stays null and the button keeps making plans.
void RobotDialog::plan() {
    if (running() || !file_) return;
    plan_.reset();
    const auto file = std::make_shared<const ops::RobotFile>(*file_);
    const ops::RobotSearch s = search();
    run("Reading the devices for the plan...", [this, file, s](ops::RobotBus& bus, const ops::StepProgress& p,
                                                             ops::DiscoveryWorker& w) {
        // Shared, so that the closure can hand the same plan on to plan_ and from there to the job
        // of write() without copying it.
        auto planned = std::make_shared<ops::RobotApplyPlan>(ops::PlanRobot(bus, *file, s, p));
        w.post([this, planned] {
            if (planned->check.stopped) {
                done("Cancelled.");
                return;
            }
            // The entries are copied here, not moved, because the plan is kept whole for
            // ApplyRobot().
            showEntries(planned->check.entries);
            QString text = "The plan (nothing is written yet):\n";
            for (const ops::RobotStep& step : planned->steps) text += StepLine(step) + "\n";
            if (planned->steps.empty()) text += "Nothing to do.\n";
            DetailsView->setPlainText(text);
            // The table and the steps are already on show, so the user can see the conflict, but
            // the plan is not stored and cannot be written.
            if (planned->stop) {
                done("Nothing can be written: two or more devices answer at an ID of the file. Separate them first.", true);
                return;
            }
            // Asked apart from steps.empty() above: a plan can have nothing to write and still
            // count refused devices, which the message then mentions.
            if (planned->empty()) {
                done(planned->refused > 0 ? QString("Nothing to write; %1 refused.").arg(planned->refused)
                                          : QString("Nothing to write: the bus matches the file."));
                return;
            }
            // Must come before done(), whose enableButtons() turns the button into "Write" when it
            // finds a plan.
            plan_ = planned;
            done(QString("The plan is below%1. Press Write to carry it out.")
                     .arg(planned->refused > 0 ? QString(" (%1 refused)").arg(planned->refused) : QString()));
        });
    });
}

void RobotDialog::write() {
    if (running() || !file_ || !plan_) return;
    const auto file = std::make_shared<const ops::RobotFile>(*file_);
    // Taking the plan out of plan_ makes it good for one write only; the next one needs a new plan
    // from a new reading. From here the job holds it.
    const std::shared_ptr<ops::RobotApplyPlan> planned = std::exchange(plan_, nullptr);
    const bool over3m = search().over3m;
    DetailsView->setPlainText("Writing:\n");
    run("Writing...", [this, file, planned, over3m](ops::RobotBus& bus, const ops::StepProgress& p, ops::DiscoveryWorker& w) {
        const ops::RobotApplyReport report = ops::ApplyRobot(bus, *file, *planned, over3m, p, [&](const ops::RobotStep& s) {
            // The step is turned into text here, on the worker's side, so the closure that runs
            // later does not depend on the reference.
            w.post([this, line = StepLine(s)] { DetailsView->appendPlainText(line); });
        });
        // Three devices done, one refused and a cancel give "3 devices set up, 1 refused. Stopped
        // between two writes."
        QString summary = QString("%1 devices set up, %2 refused").arg(report.done).arg(report.refused);
        if (report.failed()) summary += ", a write or its verification failed";
        summary += report.stopped ? ". Stopped between two writes." : ".";
        QString failures;
        for (const std::string& f : report.failures) failures += Qs(f) + "\n";
        w.post([this, summary, failures, failed = report.failed()] {
            if (!failures.isEmpty()) DetailsView->appendPlainText(failures);
            DetailsView->appendPlainText(summary);
            done(summary, failed);
            // Put off until this closure has returned: check() calls run(), which destroys
            // retired_, and that is the worker whose step this still is. The report stays in the
            // details, as a check changes only the table and the status line.
            QTimer::singleShot(0, this, [this] { check(); });  // what the bus is now
        });
    });
}

// Starts a job on a new worker. The callers make sure that none is running. The job must post
// done() on every path that does not throw, or running() stays true and the dialog remains busy.
void RobotDialog::run(const QString& what, Job job) {
    // The worker of the previous job is destroyed here, which is why run() must not be called from
    // within one of its steps.
    retired_.reset();
    StatusLabel->setText(what);
    StatusLabel->setStyleSheet({});
    ProgressBar->setValue(0);
    const std::string path = portPath_.toStdString();
    worker_ = std::make_unique<ops::DiscoveryWorker>([this, path, job = std::move(job)](ops::DiscoveryWorker& w) {
        WindowRobotBus bus(path);
        // One second back, so that the very first step passes the 50 ms test and is shown at once.
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const ops::StepProgress progress = [&](std::size_t index, std::size_t count, const std::string& step) {
            // Checked on each call, before the throttle, so that a cancel is not held up by it.
            // False tells the operation to stop.
            if (w.cancelFlag().load()) return false;
            const auto now = std::chrono::steady_clock::now();
            // At most one post in 50 ms keeps a fast job from flooding the dialog with updates.
            // Steps in between are dropped, perhaps the last one too; done() fills the bar in any
            // case.
            if (now - last >= std::chrono::milliseconds(50)) {
                last = now;
                // The text is converted to a copy, since step is only a reference. this-> is
                // needed because the local callback hides the method of the same name.
                w.post([this, index, count, text = Qs(step)] { this->progress(index, count, text); });
            }
            return true;
        };
        // A failure derived from std::exception ends the job like any other outcome: done() shows
        // its text in red and frees the dialog. Nothing is shown from this thread itself.
        try {
            job(bus, progress, w);
        } catch (const std::exception& e) {
            w.post([this, why = Qs(e.what())] { done(why, true); });
        }
    });
    // Comes after worker_ is set, because running() tests that pointer; this disables the inputs
    // and turns Close into Cancel before the job begins.
    enableButtons();
    worker_->start();
}

void RobotDialog::progress(std::size_t index, std::size_t count, const QString& what) {
    // The product is formed before the division, so 3 of 8 gives 3000 / 8 = 375 and not 0. An
    // index beyond count is held at the full bar, and a count of zero leaves the bar where it is.
    if (count > 0) ProgressBar->setValue(static_cast<int>(kProgressSteps * std::min(index, count) / count));
    StatusLabel->setText(what.left(1).toUpper() + what.mid(1) + "...");
}

// The move leaves worker_ null, so running() is already false for enableButtons() and for the
// slots of finished(). A slot called directly by that signal is still inside the worker's step and
// must put off any new work, as the zero timers in write() and createFromBus() do.
void RobotDialog::done(const QString& outcome, bool failed) {
    // This runs as one of the worker's own steps: the worker is put aside, not destroyed here.
    if (worker_) retired_ = std::move(worker_);
    ProgressBar->setValue(kProgressSteps);
    StatusLabel->setText(outcome);
    StatusLabel->setStyleSheet(failed ? "color: #a00000" : "");
    enableButtons();
    emit finished();
}

// Rebuilds the table from the result of a check or a plan. It needs file_, and the indices in
// expected refer to its devices; they fit because openFile() refuses to replace the file while a
// job runs.
void RobotDialog::showEntries(std::vector<ops::RobotEntry> entries) {
    entries_ = std::move(entries);
    DeviceTable->clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ops::RobotEntry& e = entries_[i];
        // An entry without an expected device must have a found one, because ID and model are
        // taken from there.
        const ops::RobotDevice* d = e.expected ? &file_->devices[*e.expected] : nullptr;
        auto* item = new QTreeWidgetItem(DeviceTable);
        item->setText(kId, QString::number(d ? d->id : e.found->id));
        item->setText(kJoint, d ? Qs(d->joint) : QString());
        item->setText(kModel, Qs(d ? d->modelName : e.found->name));
        item->setText(kState, StateText(e.state));
        const QString detail = Qs(ops::EntryDetail(*file_, e));
        // One differing setting reads "1 setting differs", three read "3 settings differ"; the
        // settings themselves go into the tip.
        item->setText(kDetail, e.state == RobotState::Differs
                                   ? QString("%1 setting%2 differ%3").arg(e.differing.size())
                                         .arg(e.differing.size() == 1 ? "" : "s").arg(e.differing.size() == 1 ? "s" : "")
                                   : detail);
        // The row carries its index into entries_, which showDetails() and choose() read back. It
        // holds only until the next showEntries(), which replaces the rows along with the entries.
        item->setData(kId, Qt::UserRole, static_cast<int>(i));
        QString tip = detail;
        if (e.state == RobotState::Differs) {
            tip.clear();
            for (const ops::RowComparison& c : e.differing)
                tip += Qs(c.caption) + ": " + Qs(c.deviceText) + " on the device, " + Qs(c.wantedText) + " in the file\n";
            // Removes the line break after the last setting, which would show as an empty line in
            // the tip.
            tip.chop(1);
        }
        for (int c = 0; c < kColumns; ++c) {
            item->setBackground(c, StateColour(e.state));
            // Set together with the light background, so that a dark theme's pale text does not
            // end up on it.
            item->setForeground(c, QColor(Qt::black));
            item->setToolTip(c, tip);
        }
    }
}

void RobotDialog::showDetails(QTreeWidgetItem* item) {
    // The item is null when the table has no current row; the plan or report in the details is
    // then left standing.
    if (!item || !file_) return;
    const auto i = static_cast<std::size_t>(item->data(kId, Qt::UserRole).toInt());
    if (i >= entries_.size()) return;
    const ops::RobotEntry& e = entries_[i];
    QString text;
    if (e.expected) text += Qs(file_->devices[*e.expected].name()) + ": " + StateText(e.state) + "\n";
    else text += StateText(e.state) + "\n";
    if (e.state == RobotState::Differs) {
        for (const ops::RowComparison& c : e.differing)
            text += "  " + Qs(c.caption) + ": " + Qs(c.deviceText) + " on the device, " + Qs(c.wantedText) + " in the file\n";
    } else {
        text += "  " + Qs(ops::EntryDetail(*file_, e)) + "\n";
    }
    DetailsView->setPlainText(text);
}

// Does nothing during a job, which may be using the port that the window would need for the
// device.
void RobotDialog::choose(QTreeWidgetItem* item) {
    if (!item || running()) return;
    const auto i = static_cast<std::size_t>(item->data(kId, Qt::UserRole).toInt());
    if (i >= entries_.size()) return;
    const ops::RobotEntry& e = entries_[i];
    // A row can be opened only when one device was found there and its model is known; a missing
    // device or two at one ID get the message instead.
    if (!e.found || e.found->conflict || !e.found->model) {
        StatusLabel->setText("No single device answers for this row: nothing to open.");
        return;
    }
    // A copy, so that the values sent last do not depend on entries_ staying unchanged while slots
    // of accept() run. The dialog is closed first, and then the window hears of the choice.
    const discovery::DiscoveredDevice d = *e.found;
    accept();
    emit deviceChosen(d.protocol, d.rate, d.id);
}

}  // namespace korven::gui
