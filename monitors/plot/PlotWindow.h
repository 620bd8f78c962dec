#pragma once
// The "Plot" window: chosen items of the selected device drawn over time in engineering units, from the
// images the auto update already reads (it adds no bus traffic and never takes the bus lock). Each unit
// has its own axis, or every trace is scaled into its own range (normalised view). A legend of check boxes,
// a time window of 10 s to 10 min, pause, a cursor read-out, recording to CSV and saving a picture.

#include "monitors/MonitorHost.h"
#include "ops/watch/CsvRecorder.h"
#include "ops/watch/SampleBuffer.h"
#include "ops/watch/WatchItem.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;

namespace korven::monitors {

class PlotWindow : public QWidget {
    Q_OBJECT
public:
    // Time windows offered, in seconds.
    static constexpr int kWindows[] = {10, 30, 60, 120, 300, 600};
    // Points a trace shows at most: longer windows are thinned to the lowest and highest value of each slice.
    static constexpr int kShownPoints = 800;

    explicit PlotWindow(MonitorHost& host, QWidget* parent = nullptr);
    ~PlotWindow() override;

    // Plots these items of the selected device (the table and target ID the host holds now).
    void plot(std::vector<ops::WatchItem> items);

    // One sample from the image the auto update has just stored (called on the window thread).
    void takeSample();

    // The file chooser of "Record..." and "Save Picture..."; tests put their own in. Empty: cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;
    FileChooser chooseFile;

    // --- controls ---
    QLabel* StatusLabel = nullptr;
    QPushButton* StartAutoUpdateButton = nullptr;
    QComboBox* WindowComboBox = nullptr;
    QPushButton* PauseButton = nullptr;
    QCheckBox* NormalisedCheckBox = nullptr;
    QCheckBox* RawCheckBox = nullptr;
    QPushButton* RecordButton = nullptr;
    QPushButton* SavePictureButton = nullptr;
    QLabel* CursorLabel = nullptr;

    void recordClick();
    void savePictureClick();
    // Ends a running recording for a reason the window shows with its state (until the next recording).
    void endRecording(const QString& why);
    QString recordingNote() const { return recordingNote_; }
    // The cursor read-out at a time (seconds since the plot started).
    void showCursorAt(double t);

    const std::vector<ops::WatchItem>& items() const { return items_; }
    int deviceId() const { return id_; }
    bool stopped() const { return stopped_; }
    bool recording() const { return recorder_.isOpen(); }
    const ops::SampleBuffer& samples() const { return *buffer_; }
    long long samplesTaken() const { return samplesTaken_; }
    QLineSeries* series(int i) const { return lines_[static_cast<std::size_t>(i)].series; }
    QCheckBox* legendBox(int i) const { return lines_[static_cast<std::size_t>(i)].box; }
    QChart* chart() const { return chart_; }
    QChartView* chartView() const { return view_; }
    // Redraws now (the window also redraws on its own cadence).
    void redraw();
    // Checks the auto update and the selected device (also done on a timer).
    void checkState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Line {
        QLineSeries* series = nullptr;
        QValueAxis* axis = nullptr;  // the axis of its unit
        QCheckBox* box = nullptr;
    };
    void buildControls();
    void buildChart();
    void stop(const QString& why);
    void stopRecording();
    void setStatus(const QString& text, bool offerAutoUpdate);
    double windowSeconds() const;
    QString modelName() const;

    MonitorHost& host_;
    std::vector<ops::WatchItem> items_;
    std::uint16_t model_ = 0;
    int id_ = -1;
    bool stopped_ = true;
    std::unique_ptr<ops::SampleBuffer> buffer_;
    ops::CsvRecorder recorder_;
    QElapsedTimer clock_;
    long long samplesTaken_ = 0;
    double recordStart_ = 0;
    bool dirty_ = false;
    std::vector<double> values_;
    std::vector<std::optional<std::string>> texts_;

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisNormal_ = nullptr;
    std::vector<QValueAxis*> unitAxes_;
    std::vector<Line> lines_;
    QWidget* legend_ = nullptr;
    QGraphicsLineItem* cursorLine_ = nullptr;
    std::optional<double> cursorT_;
    QTimer* drawTimer_ = nullptr;
    QTimer* stateTimer_ = nullptr;
    QList<QPointF> scratch_;
    QString recordingNote_;  // why the last recording ended, when it had to
};

}  // namespace korven::monitors
