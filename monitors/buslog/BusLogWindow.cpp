/*
 * Records the open port's packets on the bus threads and shows them on the window thread, with the
 * store as the only meeting point. A recorder hands each record to record(), which decodes it into
 * lines and appends them to the store; a timer that runs while the window is visible makes the
 * model take the new rows. Pausing or hiding therefore stops only the table, not the recording.
 * The recorder's callback uses the window's fields, so detach() has to come before the port, the
 * generation or the window itself changes or goes.
 */
#include "BusLogWindow.h"

#include "app/settings/OutputFile.h"
#include "app/widgets/Dialogs.h"
#include "app/widgets/WindowMover.h"

#include <QFileDialog>
#include <QScreen>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korven::monitors {

namespace {

// Each text is both the combo's caption and, unchanged, the value put into the filter, so
// rewording a caption also changes what is filtered for.
const char* const kInstructions[] = {"ping",      "read",       "write",     "reg write", "action",
                                     "factory reset", "reboot", "sync read", "sync write", "bulk read",
                                     "bulk write", "system write", "status"};

// Turns a stored row back into a trace line for the CSV writer. The row's -1 means "none" and must
// leave the field unset: cast blindly, an ID of -1 would become 255 and a round trip of -1 would
// become 4294967295 us. The bytes are the ones the store kept, at most 64.
trace::TraceLine LineOf(const BusLogRow& r) {
    trace::TraceLine l;
    l.timeUs = r.timeUs;
    l.direction = r.direction;
    l.outcomeOnly = r.outcomeOnly;
    if (r.id >= 0) l.id = static_cast<std::uint8_t>(r.id);
    l.instruction = r.instruction;
    l.summary = r.summary;
    l.errors = r.errors;
    if (r.roundTripUs >= 0) l.roundTripUs = static_cast<std::uint32_t>(r.roundTripUs);
    l.outcome = r.outcome;
    l.origin = r.origin;
    l.bytes = r.bytes;
    return l;
}

}  // namespace

BusLogWindow::BusLogWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("BusLogWindow");
    setWindowTitle("Bus Log");
    model_ = new BusLogModel(store_, this);

    PauseButton = new QPushButton("Pause", this);
    PauseButton->setObjectName("PauseButton");
    PauseButton->setCheckable(true);
    ClearButton = new QPushButton("Clear", this);
    ClearButton->setObjectName("ClearButton");
    IdFilter = new QSpinBox(this);
    IdFilter->setObjectName("IdFilter");
    IdFilter->setAccessibleName("ID filter");
    // The minimum, -1, is displayed as "All IDs", and applyFilters() turns it into a filter
    // without an ID.
    IdFilter->setRange(-1, 254);
    IdFilter->setSpecialValueText("All IDs");
    IdFilter->setValue(-1);
    IdFilter->setPrefix("");
    InstructionFilter = new QComboBox(this);
    InstructionFilter->setObjectName("InstructionFilter");
    InstructionFilter->setAccessibleName("Instruction filter");
    // The empty data string is the filter's "every instruction".
    InstructionFilter->addItem("All instructions", QString());
    for (const char* i : kInstructions) InstructionFilter->addItem(i, QString(i));
    ErrorsOnly = new QCheckBox("Only errors", this);
    ErrorsOnly->setObjectName("ErrorsOnly");
    SaveButton = new QPushButton("Save as CSV...", this);
    SaveButton->setObjectName("SaveButton");
    StateLabel = new QLabel(this);
    StateLabel->setObjectName("StateLabel");

    auto* bar = new QHBoxLayout();
    bar->addWidget(PauseButton);
    bar->addWidget(ClearButton);
    bar->addSpacing(12);
    auto* idLabel = new QLabel("ID", this);
    idLabel->setBuddy(IdFilter);
    bar->addWidget(idLabel);
    bar->addWidget(IdFilter);
    bar->addWidget(InstructionFilter);
    bar->addWidget(ErrorsOnly);
    bar->addStretch(1);
    bar->addWidget(SaveButton);

    Table = new QTableView(this);
    Table->setObjectName("Table");
    Table->setModel(model_);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setWordWrap(false);
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 4);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Table->horizontalHeader()->setStretchLastSection(true);
    const int digit = Table->fontMetrics().horizontalAdvance('0');
    // Widths in digits, in the order of BusLogModel::Column: with 7-pixel digits the time column
    // gets 12 * 7 = 84 pixels. The loop runs to ColumnCount, so a new column needs an entry here
    // too.
    const int widths[] = {12, 4, 10, 12, 44, 18, 15, 10};
    for (int c = 0; c < BusLogModel::ColumnCount; ++c) Table->setColumnWidth(c, widths[c] * digit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Table, 1);
    layout->addWidget(StateLabel);
    // The columns add up to 125 digits; the rest leaves room for the scroll bar and the stretched
    // last column.
    resize(140 * digit, 480);

    refresh_ = new QTimer(this);
    // Only sets the pace; showEvent() starts the timer and hideEvent() stops it.
    refresh_->setInterval(100);
    connect(refresh_, &QTimer::timeout, this, [this] {
        if (!PauseButton->isChecked()) refreshNow();
    });
    connect(ClearButton, &QPushButton::clicked, this, [this] {
        // The store is emptied first, because restart() begins again from the store's first row.
        store_.clear();
        model_->restart();
        updateState();
    });
    connect(IdFilter, &QSpinBox::valueChanged, this, [this] { applyFilters(); });
    connect(InstructionFilter, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(ErrorsOnly, &QCheckBox::toggled, this, [this] { applyFilters(); });
    chooseFile = [](QWidget* owner) {
        return QFileDialog::getSaveFileName(owner, "Save as CSV", QString(), "CSV files (*.csv)");
    };
    connect(SaveButton, &QPushButton::clicked, this, [this] { saveClick(); });
    mover_ = new gui::WindowMover(*this, {});
    updateState();
}

void BusLogWindow::saveClick() {
    const QString path = chooseFile(this);
    if (path.isEmpty()) return;
    QString failure;
    if (saveCsv(path, &failure)) return;
    StateLabel->setText(failure);
    gui::ShowError(this, failure);
}

void BusLogWindow::placeBeside(const QWidget& owner) {
    const QScreen* screen = owner.screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    // Room for the frame and the screen's margin on either side.
    constexpr int kRoom = 2 * (gui::WindowMover::kPlacementMargin + 30);
    // Only ever shrinks the window: a size that already fits is kept.
    resize(std::min(width(), room.width() - kRoom), std::min(height(), room.height() - kRoom));
    const QRect o = owner.frameGeometry();
    // QRect::right() is the last pixel inside, so + 1 is the first one beyond the frame: left 100
    // and width 800 give 899, and the window goes to 900.
    mover_->place({o.right() + 1, o.top()});
}

// Ends the callbacks while the store, the captions and their mutex still exist.
BusLogWindow::~BusLogWindow() { detach(); }

// Detaching first matters twice: attach() does nothing while a trace is running, and record()
// reads `generation_` without a lock, so it may change only when no recorder is attached.
void BusLogWindow::portOpened(const BusEntries& bus, VarnelHandle handle, int generation) {
    detach();
    bus_ = &bus;
    handle_ = handle;
    generation_ = generation;
    attach();
    updateState();
}

// The rows stay in the store, so the last packets can still be looked at and saved after the port
// has closed.
void BusLogWindow::portClosed() {
    detach();
    bus_ = nullptr;
    handle_ = 0;
    updateState();
}

void BusLogWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refresh_->start();
    // Catches up at once with what was recorded while hidden, rather than after the first timer
    // tick.
    if (!PauseButton->isChecked()) refreshNow();
    updateState();
}

// Hidden, the window stops drawing; the trace goes on while the port is open.
void BusLogWindow::hideEvent(QHideEvent* e) {
    refresh_->stop();
    QWidget::hideEvent(e);
}

void BusLogWindow::attach() {
    if (bus_ == nullptr || handle_ == 0 || tracing()) return;
    {
        std::lock_guard lock(captionsMutex_);
        // A fresh book for each attach, so nothing learnt from the previous port's packets carries
        // over.
        captions_ = std::make_unique<trace::CaptionBook>(generation_);
    }
    // Generations 2 and 3 both map to 2 here; record() must pass the same value when it decodes.
    recorder_ = std::make_unique<trace::TraceRecorder>(generation_ == 1 ? 1 : 2,
                                                       [this](trace::TraceRecord&& r) { record(std::move(r)); });
    // A failed attach drops the recorder, so tracing() is false and the status line says that
    // there is no trace.
    noTrace_ = !recorder_->attach(*bus_, handle_);
    if (noTrace_) recorder_.reset();
}

// Must not be called with `captionsMutex_` held: the transaction waited for may be in record(),
// which takes that mutex.
void BusLogWindow::detach() {
    if (recorder_) recorder_->detach();  // waits for a transaction in progress
    recorder_.reset();
}

void BusLogWindow::record(trace::TraceRecord&& r) {
    // On the thread of the transaction: decoding here keeps the window's own work to taking rows.
    std::vector<trace::TraceLine> lines;
    {
        // Guards the caption book only; the lock is released before the store, which has its own
        // mutex, is touched.
        std::lock_guard lock(captionsMutex_);
        lines = trace::LinesOf(r, generation_ == 1 ? 1 : 2, captions_.get());
    }
    // Lines that name no sender are shown as coming from "window".
    for (trace::TraceLine& l : lines)
        if (l.origin.empty()) l.origin = "window";
    store_.append(lines);
}

void BusLogWindow::refreshNow() {
    QScrollBar* bar = Table->verticalScrollBar();
    // Has to be read before the refresh, since new rows raise the maximum. The table follows the
    // newest packet only if it was at its end; a user who has scrolled up keeps their place.
    const bool atEnd = bar->value() >= bar->maximum();
    model_->refresh();
    if (atEnd) Table->scrollToBottom();
    updateState();
}

void BusLogWindow::applyFilters() {
    BusLogFilter f;
    if (IdFilter->value() >= 0) f.id = IdFilter->value();
    f.instruction = InstructionFilter->currentData().toString().toStdString();
    f.onlyFaults = ErrorsOnly->isChecked();
    model_->setFilter(f);
    updateState();
}

// A closed port takes precedence over a missing trace, and either replaces the counts. The kept
// count is a difference of sequence numbers: after 250,000 rows in a ring of 100,000, 250,000 -
// 150,000 = 100,000.
void BusLogWindow::updateState() {
    QString text;
    if (bus_ == nullptr || handle_ == 0)
        text = "Port closed.";
    else if (noTrace_)
        text = "No trace available: the bus library has no packet trace.";
    else
        text = QString("%1 packets shown, %2 kept (at most %3).")
                   .arg(model_->rowCount())
                   .arg(store_.end() - store_.first())
                   .arg(store_.capacity());
    if (PauseButton->isChecked()) text += " Paused.";
    StateLabel->setText(text);
}

// Saves the rows the table currently lists, so while paused later packets are left out. A listed
// row that the ring has since overwritten is skipped, because with() does not call the lambda for
// it. The store is locked for one row at a time, which lets the bus threads append in between, and
// the file is written only once the whole text is built.
bool BusLogWindow::saveCsv(const QString& path, QString* failure) const {
    std::string content = trace::CsvHeader() + '\n';
    for (int row = 0; row < model_->rowCount(); ++row)
        store_.with(model_->sequenceOf(row), [&](const BusLogRow& r) { content += trace::CsvLine(LineOf(r)) + '\n'; });
    try {
        WriteOutputFile(path.toStdString(), content);
        return true;
    } catch (const OutputFileError& e) {
        if (failure != nullptr) *failure = QString::fromStdString(e.what()) + ".";
        return false;
    }
}

}  // namespace korven::monitors
