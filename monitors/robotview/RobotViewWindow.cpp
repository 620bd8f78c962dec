/*
 * Shows the state of many devices in one table, read by a worker that exists only while there is
 * an open port and at least one device to read. start() gathers the port's data and the device
 * IDs, from the robot file if one is set and otherwise from the device list, and hands them to the
 * worker; its callbacks bring back the CSV columns, the rows of each refresh and the results of
 * torque and reboot actions. A running worker keeps the setup it was given, so any change of
 * devices goes through stop() and then start(). stop() also ends a recording, but leaves the last
 * rows in the table.
 */
#include "RobotViewWindow.h"

#include "app/widgets/Dialogs.h"
#include "ops/robot/RobotFile.h"
#include "ops/workers/RobotViewWorker.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korven::monitors {

namespace {

using ops::ColumnOf;
using Field = ops::DashboardField;

QString defaultChooser(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, "Record", QString(), "CSV files (*.csv);;All files (*)");
}

// An interval of 0 means no fixed pace; 100 reads "Every 100 ms".
QString intervalText(int ms) { return ms == 0 ? QString("As fast as the bus allows") : QString("Every %1 ms").arg(ms); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Opening widths of the columns, in characters of the table's font.
constexpr int kColumnChars[ops::kRobotViewColumns] = {4, 12, 13, 10, 24, 12, 12, 12, 12, 9, 11, 20};

}  // namespace

// The controls come first: showState() at the end needs the status label and the model that
// buildControls() makes.
RobotViewWindow::RobotViewWindow(RobotViewHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host) {
    setObjectName("RobotViewWindow");
    setWindowTitle("Robot View");
    chooseFile = defaultChooser;
    buildControls();
    flushTimer_ = new QTimer(this);
    flushTimer_->setInterval(250);
    // Runs all the time but does nothing without an open recording. A failed flush ends the
    // recording at once instead of at the next row.
    connect(flushTimer_, &QTimer::timeout, this, [this] {
        if (recorder_.isOpen() && !recorder_.flushIfDue()) stopRecording();
    });
    flushTimer_->start();
    relist_ = new QTimer(this);
    // Collects bursts of device list changes: each start() of a running timer begins the 500 ms
    // again. Changes at 0, 200 and 400 ms give one restart, at 900 ms.
    relist_->setSingleShot(true);
    relist_->setInterval(500);
    connect(relist_, &QTimer::timeout, this, [this] {
        // Asked again here because the window may have been hidden, or a robot file set, since the
        // timer was started.
        if (!isVisible() || robotFile_) return;
        stop();
        start();
    });
    showState();
}

// With a robot file the devices come from the file, so changes of the list do not matter. A hidden
// window needs nothing either, as showEvent() reads the list afresh.
void RobotViewWindow::deviceListChanged() {
    if (isVisible() && !robotFile_) relist_->start();
}

// The worker goes first because its callbacks hold this window and write to the recorder. The
// recorder is closed directly, not through stopRecording(), so no warning box can open from a
// window being destroyed.
RobotViewWindow::~RobotViewWindow() {
    worker_.reset();
    recorder_.close();
}

void RobotViewWindow::buildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* bar = new QHBoxLayout;
    ActionTorqueOffAll = new QAction("Torque Off All", this);
    ActionTorqueOffAll->setObjectName("ActionTorqueOffAll");
    ActionTorqueOffAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    ActionTorqueOffAll->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionTorqueOffAll);
    connect(ActionTorqueOffAll, &QAction::triggered, this, [this] { torqueOffAll(); });
    TorqueOffAllButton = new QPushButton(ActionTorqueOffAll->text(), this);
    TorqueOffAllButton->setObjectName("TorqueOffAllButton");
    TorqueOffAllButton->setToolTip(QString("Switch torque off on every device in one packet (%1)")
                                       .arg(ActionTorqueOffAll->shortcut().toString(QKeySequence::NativeText)));
    TorqueOffAllButton->setStyleSheet("QPushButton { font-weight: bold; color: rgb(170, 0, 0); }");
    // The button only triggers the action, so click and shortcut take the same path.
    connect(TorqueOffAllButton, &QPushButton::clicked, ActionTorqueOffAll, &QAction::trigger);
    TorqueOnButton = new QPushButton("Torque On", this);
    TorqueOnButton->setObjectName("TorqueOnButton");
    TorqueOnButton->setToolTip("Switch torque on on the chosen rows' devices");
    connect(TorqueOnButton, &QPushButton::clicked, this, [this] { torqueOnChosen(); });
    RebootButton = new QPushButton("Reboot Faulted...", this);
    RebootButton->setObjectName("RebootButton");
    RebootButton->setToolTip("Restart the devices in a hardware error (their errors are listed first)");
    connect(RebootButton, &QPushButton::clicked, this, [this] { rebootFaulted(); });
    auto* intervalLabel = new QLabel("Refresh", this);
    IntervalComboBox = new QComboBox(this);
    IntervalComboBox->setObjectName("IntervalComboBox");
    IntervalComboBox->setAccessibleName("Refresh");
    intervalLabel->setBuddy(IntervalComboBox);
    for (const int ms : kIntervals) IntervalComboBox->addItem(intervalText(ms), ms);
    connect(IntervalComboBox, &QComboBox::currentIndexChanged, this, [this] {
        // Without a worker nothing is lost: start() reads the combo box when it makes the next
        // one.
        if (worker_) worker_->setIntervalMs(IntervalComboBox->currentData().toInt());
    });
    RecordButton = new QPushButton("Record...", this);
    RecordButton->setObjectName("RecordButton");
    RecordButton->setToolTip("Record every row to a CSV file at each refresh the window shows");
    connect(RecordButton, &QPushButton::clicked, this, [this] { recordClick(); });
    bar->addWidget(TorqueOffAllButton);
    bar->addWidget(TorqueOnButton);
    bar->addWidget(RebootButton);
    bar->addStretch(1);
    bar->addWidget(intervalLabel);
    bar->addWidget(IntervalComboBox);
    bar->addWidget(RecordButton);
    layout->addLayout(bar);

    model_ = new RobotViewModel(this);
    Table = new QTableView(this);
    Table->setObjectName("RobotViewTable");
    Table->setModel(model_);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setAlternatingRowColors(true);
    Table->setWordWrap(false);
    Table->setTextElideMode(Qt::ElideRight);
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->horizontalHeader()->setStretchLastSection(true);
    const int charWidth = Table->fontMetrics().horizontalAdvance('0');
    // With a digit 8 pixels wide, a column of 4 characters opens at 4 * 8 + 12 = 44 pixels.
    for (std::size_t c = 0; c < ops::kRobotViewColumns; ++c)
        Table->setColumnWidth(static_cast<int>(c), kColumnChars[c] * charWidth + 12);
    Table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Table, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = Table->indexAt(at);
        if (!index.isValid()) return;
        QMenu* menu = cellMenu(index.row(), index.column());
        // popup() returns at once, so the menu must delete itself; as a child of the window it
        // would otherwise stay until the window goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(Table->viewport()->mapToGlobal(at));
    });
    connect(Table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { selectRowDevice(index.row()); });
    // The selection model exists only once setModel() has been called, so this connection has to
    // come after it.
    connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateButtons(); });
    layout->addWidget(Table, 1);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setAccessibleName("Status");
    StatusLabel->setWordWrap(true);
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(StatusLabel);

    // Wide enough for every column but the joint names (shown with a robot file), tall enough for 16 rows.
    Table->setColumnHidden(static_cast<int>(ColumnOf(ops::RobotViewColumn::Joint)), true);
    int width = 24;
    for (std::size_t c = 0; c < ops::kRobotViewColumns; ++c)
        if (!Table->isColumnHidden(static_cast<int>(c))) width += Table->columnWidth(static_cast<int>(c));
    // Uses the row height set above: a font 16 pixels high gives rows of 22 and a window 21 * 22 =
    // 462 pixels high.
    resize(width, 21 * (Table->fontMetrics().height() + 6));
    updateButtons();
}

// Keeps the file's devices that fit the port's protocol generation and rate, and notes the others
// for the status text. A rate of 0 in the file fits any port rate. The comparison is made here,
// with the port as it is now, and start() does not repeat it.
void RobotViewWindow::setRobotFile(const ops::RobotFile& file) {
    joints_.clear();
    notes_.clear();
    for (const ops::RobotDevice& d : file.devices) {
        if (d.generation != host_.generation() || (d.rate != 0 && d.rate != host_.rate())) {
            notes_.push_back(d.name() + " is on another protocol or rate than the port");
            continue;
        }
        joints_.emplace_back(d.id, d.joint);
    }
    // Set before start(), which chooses between joints_ and the device list by this flag.
    robotFile_ = true;
    if (isVisible()) {
        // start() does nothing while a worker runs, so the old one has to be stopped for the new
        // devices to be read.
        stop();
        start();
    }
}

void RobotViewWindow::clearRobotFile() {
    robotFile_ = false;
    joints_.clear();
    notes_.clear();
    if (isVisible()) {
        stop();
        start();
    }
}

// Makes the worker, or leaves the window without one when the port is closed or there are no
// devices. Does nothing if one is already running. The note about the last action is cleared in
// either of the other cases.
void RobotViewWindow::start() {
    if (worker_) return;
    actionNote_.clear();
    if (host_.devid() == 0) {
        // stop() leaves the old rows in place; they are removed here so that the status text does
        // not count them as stopped devices.
        model_->setRows({});
        showState();
        return;
    }
    ops::RobotViewSetup setup;
    setup.bus = host_.busEntries();
    setup.handle = host_.devid();
    setup.generation = host_.generation();
    setup.over3m = host_.over3m();
    setup.rate = host_.rate();
    setup.intervalMs = IntervalComboBox->currentData().toInt();
    if (robotFile_) {
        for (const auto& [id, joint] : joints_) setup.devices.push_back({id, joint});
    } else {
        // In this mode the notes come only from the worker's ready callback, so those of the
        // previous run are dropped. With a robot file they also hold what setRobotFile() found,
        // and stay.
        notes_.clear();
        for (const int id : host_.listedDevices()) setup.devices.push_back({id, {}});
    }
    if (setup.devices.empty()) {
        model_->setRows({});
        showState();
        return;
    }
    ops::RobotViewCallbacks callbacks;
    callbacks.ready = [this](std::vector<ops::CsvColumn> columns, std::vector<std::string> leftOut) {
        ready(std::move(columns), std::move(leftOut));
    };
    callbacks.refreshed = [this](const std::vector<ops::RobotViewRow>& rows, double seconds, long long n) {
        refreshed(rows, seconds, n);
    };
    callbacks.actionDone = [this](const ops::RobotViewActionResult& r) { actionDone(r); };
    // The rate is measured afresh for each worker, from refresh 0 at second 0.
    rate_ = 0;
    rateFrom_ = 0;
    rateRefreshes_ = 0;
    lastRefreshes_ = 0;
    // Takes over setup and callbacks, so both must be complete by now.
    worker_ = std::make_unique<ops::RobotViewWorker>(host_.busLock(), std::move(setup), std::move(callbacks));
    showState();
}

// Ends the reading and any recording. The worker goes first, so no further rows are asked for
// while the file is closed and stopRecording() has no worker to tell. The buttons and the status
// come last because both depend on worker_ being empty.
void RobotViewWindow::stop() {
    if (!worker_) return;
    worker_.reset();
    stopRecording();
    updateButtons();
    showState();
}

// Without a worker this is the count at the last refresh shown, until start() sets it to 0 for a
// new one.
long long RobotViewWindow::refreshes() const { return worker_ ? worker_->refreshes() : lastRefreshes_; }

// The columns make recording possible; the Record button follows at the next updateButtons(), once
// there are rows too. The reasons for devices left out are added to the notes already there.
void RobotViewWindow::ready(std::vector<ops::CsvColumn> columns, std::vector<std::string> leftOut) {
    columns_ = std::move(columns);
    for (std::string& why : leftOut) notes_.push_back(std::move(why));
    showState();
}

// Takes one refresh: the rows, the worker's time in seconds and its count of refreshes so far.
void RobotViewWindow::refreshed(const std::vector<ops::RobotViewRow>& rows, double seconds, long long n) {
    model_->setRows(rows);
    // The joint column shows only when a robot file names joints.
    const bool joints = std::any_of(rows.begin(), rows.end(), [](const ops::RobotViewRow& r) { return !r.joint.empty(); });
    const int jointColumn = static_cast<int>(ColumnOf(ops::RobotViewColumn::Joint));
    // True when the column's state is the wrong one: hidden with joints to show, or shown without
    // any.
    if (Table->isColumnHidden(jointColumn) == joints) Table->setColumnHidden(jointColumn, !joints);
    lastSeconds_ = seconds;
    lastRefreshes_ = n;
    // Averages over at least one second to keep the figure steady. From refresh 0 at 0 s to
    // refresh 10 at 1.25 s gives 10 / 1.25 = 8.0 per second, and the next span starts there.
    if (seconds - rateFrom_ >= 1.0) {
        rate_ = static_cast<double>(n - rateRefreshes_) / (seconds - rateFrom_);
        rateFrom_ = seconds;
        rateRefreshes_ = n;
    }
    // A refresh for which CsvValues() gives nothing is left out of the file and the recording goes
    // on; a failed write ends it. Times in the file count from the start of the recording.
    if (recorder_.isOpen())
        if (const auto values = ops::CsvValues(rows); values && !recorder_.writeRow(seconds - recordStart_, *values))
            stopRecording();
    updateButtons();
    showState();
}

// Turns a result into one sentence under the status. Failed IDs take precedence over the bare
// status code, which is shown only when no device is named: IDs 3 and 7 give "Torque on failed for
// ID 3, 7."
void RobotViewWindow::actionDone(const ops::RobotViewActionResult& r) {
    using Kind = ops::RobotViewActionResult::Kind;
    const QString what = r.kind == Kind::TorqueOff ? "Torque off for all" : r.kind == Kind::TorqueOn ? "Torque on" : "Reboot";
    if (r.ok) {
        actionNote_ = QString("%1: sent in %2 packet%3.").arg(what).arg(r.packets).arg(r.packets == 1 ? "" : "s");
    } else if (!r.failed.empty()) {
        QStringList ids;
        for (const int id : r.failed) ids << QString::number(id);
        actionNote_ = QString("%1 failed for ID %2.").arg(what, ids.join(", "));
    } else {
        actionNote_ = QString("%1 could not be sent (status %2).").arg(what).arg(r.status);
    }
    showState();
    // Sent after the label is updated, so a receiver already finds the new text there.
    emit actionFinished();
}

// Acts at once, without a question and whatever rows are chosen. When there is no worker to send
// it, the window says so instead of ignoring the click. The outcome arrives later in actionDone().
void RobotViewWindow::torqueOffAll() {
    if (!worker_) {
        actionNote_ = "Torque off for all: no devices are read (the port is closed or the window hidden).";
        showState();
        return;
    }
    worker_->torqueOffAll();
}

// selectedRows() gives one index per row, in no promised order, so the IDs are sorted.
std::vector<int> RobotViewWindow::chosenIds() const {
    std::vector<int> ids;
    for (const QModelIndex& index : Table->selectionModel()->selectedRows())
        ids.push_back(model_->rows()[static_cast<std::size_t>(index.row())].id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void RobotViewWindow::torqueOnChosen() {
    const std::vector<int> ids = chosenIds();
    if (!worker_ || ids.empty()) return;
    worker_->torqueOn(ids);
}

// Lists the rows marked rebootable with their errors, asks, and then restarts exactly the IDs
// listed in the question, even if the table has changed meanwhile.
void RobotViewWindow::rebootFaulted() {
    if (!worker_) return;
    std::vector<int> ids;
    QStringList lines;
    for (const ops::RobotViewRow& row : model_->rows()) {
        if (!row.rebootable) continue;
        ids.push_back(row.id);
        const QString name = row.joint.empty() ? Q(row.model) : Q(row.model) + ", " + Q(row.joint);
        // The two texts go in with a single arg() call, so a percent sign followed by a digit in a
        // name is not taken for a place to fill.
        lines << QString("ID %1 (%2): %3").arg(row.id).arg(name, Q(row.hardwareError));
    }
    if (ids.empty()) return;
    // One ID reads "Reboot the device in a hardware error?", three read "Reboot the 3 devices in a
    // hardware error?".
    const QString text = QString("Reboot %1 in a hardware error?\n\n%2")
                             .arg(ids.size() == 1 ? QString("the device") : QString("the %1 devices").arg(ids.size()))
                             .arg(lines.join("\n"));
    if (gui::ConfirmOkCancel(this, text,
                             gui::Consequence{"They restart: their joints go limp until torque is switched on again."}) !=
        gui::dbOK)
        return;
    // Checked a second time: events run while the question is open, and a change of the device
    // list can have stopped the worker by then.
    if (worker_) worker_->reboot(ids);
}

// Starts a recording, or ends the running one. Starting needs the columns from ready(), which
// become the file's columns.
void RobotViewWindow::recordClick() {
    if (recorder_.isOpen()) {
        stopRecording();
        showState();
        return;
    }
    if (columns_.empty()) return;
    QString path = chooseFile(this);
    if (path.isEmpty()) return;
    // Only a name without any suffix is extended: "run1" becomes "run1.csv", while "run1.txt"
    // stays.
    if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
    std::string error;
    if (!recorder_.open(path.toStdString(), columns_, false, error)) {
        gui::ShowWarning(this, QString("The recording cannot start: %1.").arg(Q(error)));
        return;
    }
    // Makes the last refresh shown time 0: if that was at 12.5 s, a row at 12.75 s is written with
    // 0.25.
    recordStart_ = lastSeconds_;
    // Asked of the worker only for the length of a recording; stopRecording() takes it back.
    if (worker_) worker_->setNumbers(true);
    RecordButton->setText("Stop Recording");
    showState();
}

// Can be called at any time, as it returns at once when nothing is being recorded. The path is
// taken before closing because the warning names it.
void RobotViewWindow::stopRecording() {
    if (!recorder_.isOpen()) return;
    const std::string path = recorder_.path();
    const bool ok = recorder_.close();
    if (worker_) worker_->setNumbers(false);
    RecordButton->setText("Record...");
    // Shown last, since the box waits for the user: by then the button and the worker are already
    // back to normal.
    if (!ok) gui::ShowWarning(this, QString("Writing %1 failed: the recording is incomplete.").arg(Q(path)));
}

// Builds the menu of one cell without showing it; the caller shows it and sees to its deletion. A
// cell outside the table still gives a menu, with plotting disabled.
QMenu* RobotViewWindow::cellMenu(int row, int column) {
    auto* menu = new QMenu(this);
    menu->setObjectName("RobotViewCellMenu");
    const auto& rows = model_->rows();
    const bool valid = row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 &&
                       column < static_cast<int>(ops::kRobotViewColumns);
    const int address = valid ? rows[static_cast<std::size_t>(row)].addresses[static_cast<std::size_t>(column)] : -1;
    const std::string_view caption = valid ? ops::RobotViewCaption(static_cast<std::size_t>(column)) : std::string_view();
    QAction* plot = menu->addAction(QString("Plot %1 of ID %2")
                                        .arg(QString::fromUtf8(caption.data(), static_cast<int>(caption.size())))
                                        .arg(valid ? rows[static_cast<std::size_t>(row)].id : 0));
    plot->setObjectName("ActionPlotCell");
    // A negative address means the cell has no item to plot. Mode and hardware error are left out
    // even when they have an address.
    plot->setEnabled(address >= 0 && column != static_cast<int>(ColumnOf(Field::Mode)) &&
                     column != static_cast<int>(ColumnOf(Field::HardwareError)));
    // Keeps the position, not the row itself, because a refresh can replace the rows while the
    // menu is open. plotCell() checks the position again for the same reason.
    connect(plot, &QAction::triggered, this, [this, row, column] { plotCell(row, column); });
    QAction* record = menu->addAction(recording() ? "Stop Recording" : "Record All Rows to CSV...");
    record->setObjectName("ActionRecordRows");
    record->setEnabled(recording() || !columns_.empty());
    connect(record, &QAction::triggered, this, [this] { recordClick(); });
    return menu;
}

void RobotViewWindow::plotCell(int row, int column) {
    const auto& rows = model_->rows();
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 || column >= static_cast<int>(ops::kRobotViewColumns))
        return;
    const ops::RobotViewRow& r = rows[static_cast<std::size_t>(row)];
    const int address = r.addresses[static_cast<std::size_t>(column)];
    if (address >= 0) host_.plotItem(r.id, address);
}

void RobotViewWindow::selectRowDevice(int row) {
    const auto& rows = model_->rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    host_.selectDevice(rows[static_cast<std::size_t>(row)].id);
}

// Called at each refresh and each change of selection, so a button is touched only when its state
// really changes. All depend on a worker with rows, except that Record stays enabled during a
// recording so that it can be ended.
void RobotViewWindow::updateButtons() {
    const bool any = worker_ != nullptr && model_->rowCount() > 0;
    const bool chosen = any && Table->selectionModel()->hasSelection();
    if (TorqueOnButton->isEnabled() != chosen) TorqueOnButton->setEnabled(chosen);
    const bool faulted = any && std::any_of(model_->rows().begin(), model_->rows().end(),
                                            [](const ops::RobotViewRow& r) { return r.rebootable; });
    if (RebootButton->isEnabled() != faulted) RebootButton->setEnabled(faulted);
    const bool recordable = recording() || (any && !columns_.empty());
    if (RecordButton->isEnabled() != recordable) RecordButton->setEnabled(recordable);
}

QString RobotViewWindow::statusText() const {
    QStringList parts;
    if (host_.devid() == 0) {
        parts << "The port is closed: open it to see its devices.";
    } else if (!worker_ && model_->rowCount() == 0) {
        parts << (robotFile_ ? QString("None of the robot file's devices is on this port.")
                             : QString("No devices: scan the bus to list them."));
    } else if (worker_ && model_->rowCount() == 0) {
        parts << "Reading the devices...";
    } else {
        const int n = model_->rowCount();
        parts << QString("%1 device%2").arg(n).arg(n == 1 ? "" : "s");
        if (rate_ > 0) parts.back() += QString(", %1 refreshes/s").arg(rate_, 0, 'f', 1);
        // Replaces the whole part, so the rate of the worker that has ended is not shown as if it
        // were current.
        if (!worker_) parts.back() = QString("%1 device%2, stopped").arg(n).arg(n == 1 ? "" : "s");
    }
    if (recorder_.isOpen()) parts << "recording to " + QFileInfo(Q(recorder_.path())).fileName();
    QString text = parts.join(", ");
    // The full stop is added here, so notes are stored without one.
    for (const std::string& note : notes_) text += "\n" + Q(note) + ".";
    if (!actionNote_.isEmpty()) text += "\n" + actionNote_;
    return text;
}

void RobotViewWindow::showState() {
    const QString text = statusText();
    if (StatusLabel->text() != text) StatusLabel->setText(text);
}

// Places the window beside the main window the first time only; later it reappears where the user
// left it. Each showing starts the reading again with the port and devices of that moment.
void RobotViewWindow::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        if (QWidget* main = host_.mainWidget()) move(main->frameGeometry().topLeft() + QPoint(40, 40));
    }
    QWidget::showEvent(event);
    start();
}

// A hidden window reads nothing from the bus, and its recording ends too.
void RobotViewWindow::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

// The hide event that follows a close calls stop() again, which then finds no worker and returns.
void RobotViewWindow::closeEvent(QCloseEvent* event) {
    stop();
    QWidget::closeEvent(event);
}

}  // namespace korven::monitors
