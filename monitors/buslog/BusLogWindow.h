#pragma once
// "Bus Log": every packet of the open port as it happens, with its time, direction, ID, instruction,
// decoded summary, error bits, round trip and the part of the program that sent it; Pause, Clear,
// filters and Save as CSV. The trace runs from the moment a port opens, shown or not, into the store's
// ring of the last packets, so that what just happened can be looked at when the window is opened.

#include "BusLogModel.h"
#include "BusLogStore.h"
#include "bus/binding/BusLibrary.h"
#include "bus/trace/CaptionBook.h"
#include "bus/trace/TraceRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

namespace korven::gui {
class WindowMover;
}

namespace korven::monitors {

class BusLogWindow : public QWidget {
    Q_OBJECT
public:
    explicit BusLogWindow(QWidget* parent = nullptr);
    ~BusLogWindow() override;

    // The port the window traces while it is shown (the entries must stay bound until portClosed()).
    void portOpened(const BusEntries& bus, VarnelHandle handle, int generation);
    void portClosed();

    // Writes the rows the filters let through as CSV, replacing the file whole (a failed write leaves the
    // old file as it was); false, with the reason in `failure`, when it cannot be written.
    bool saveCsv(const QString& path, QString* failure = nullptr) const;
    // "Save as CSV...": the file chosen (empty: cancelled), written, a failure shown.
    void saveClick();
    // The file chooser of "Save as CSV..."; tests put their own in.
    std::function<QString(QWidget* parent)> chooseFile;
    // Sized to fit the screen of `owner` and placed beside it, on the screen.
    void placeBeside(const QWidget& owner);
    // Takes what was recorded into the table now (the window does it ten times a second).
    void refreshNow();

    BusLogModel& model() { return *model_; }
    const BusLogStore& store() const { return store_; }
    bool tracing() const { return recorder_ != nullptr && recorder_->attached(); }

    QPushButton* PauseButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QSpinBox* IdFilter = nullptr;
    QComboBox* InstructionFilter = nullptr;
    QCheckBox* ErrorsOnly = nullptr;
    QPushButton* SaveButton = nullptr;
    QLabel* StateLabel = nullptr;
    QTableView* Table = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void attach();
    void detach();
    void applyFilters();
    void record(trace::TraceRecord&& r);
    void updateState();

    BusLogStore store_;
    BusLogModel* model_ = nullptr;
    QTimer* refresh_ = nullptr;
    const BusEntries* bus_ = nullptr;
    VarnelHandle handle_ = 0;
    int generation_ = 1;
    std::mutex captionsMutex_;
    std::unique_ptr<trace::CaptionBook> captions_;
    std::unique_ptr<trace::TraceRecorder> recorder_;
    bool noTrace_ = false;
    gui::WindowMover* mover_ = nullptr;
};

}  // namespace korven::monitors
