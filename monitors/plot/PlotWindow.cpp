/*
 * Plots chosen memory items of one device over time, with an optional CSV recording alongside.
 * plot() fixes the items, model and ID and starts the clock; after that each takeSample() call
 * decodes the items from the host's memory image into the sample buffer, writes a row if a
 * recording is open, and marks the plot dirty. Drawing is kept apart from sampling: a 125 ms timer
 * redraws when something new has arrived, and a 250 ms timer checks that the selected device still
 * fits the plot and lets the recorder flush. Once stopped_ is set, by an empty item list, an
 * unsuitable device or closing, samples are ignored until plot() runs again with items.
 */
#include "PlotWindow.h"

#include "app/widgets/Dialogs.h"
#include "catalogue/ModelTable.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <span>

namespace korven::monitors {
namespace {

// Traces take these by index modulo eight, so the ninth trace has the colour of the first.
const QColor kColours[] = {QColor(0, 90, 200),  QColor(210, 40, 40),  QColor(0, 150, 60),  QColor(230, 130, 0),
                           QColor(130, 50, 170), QColor(0, 160, 170), QColor(120, 90, 40), QColor(200, 0, 140)};

// Gives an empty string when the user cancels, which the callers take as "do nothing".
QString defaultChooser(QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

// Minutes come from an integer division, so a window should be a whole number of them: 300 reads
// "5 min", but 90 would read "1 min".
QString windowText(int seconds) { return seconds < 60 ? QString("%1 s").arg(seconds) : QString("%1 min").arg(seconds / 60); }

// A range on round steps (1, 2 or 5 times a power of ten) that holds [lo, hi], and its tick count.
struct NiceRange {
    double min = 0;
    double max = 0;
    // Counts both ends: 0 to 20 in steps of 5 has 5 ticks.
    int ticks = 0;
};
// Aims at about four steps over the span and rounds the step up to 1, 2, 5 or 10 times a power of
// ten. For 3 to 17 the span is 14, a quarter of it 3.5, so the step is 5 and the range 0 to 20
// with 5 ticks. When lo equals hi, a span of at least 1 is made up, which also keeps the logarithm
// away from zero.
NiceRange niceRange(double lo, double hi) {
    const double span = hi > lo ? hi - lo : std::max(1.0, std::abs(hi) * 0.1);
    const double rough = span / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double unit = rough / power;
    const double step = (unit <= 1 ? 1 : unit <= 2 ? 2 : unit <= 5 ? 5 : 10) * power;
    double from = std::floor(lo / step) * step;
    double to = std::ceil(hi / step) * step;
    // Happens when lo and hi are the same value and it lies on a step. For 100 and 100 the step is
    // 5 and both ends round to 100, so the range opens to 95 to 105; without this the axis would
    // have no height.
    if (to <= from) {
        from -= step;
        to += step;
    }
    return {from, to, static_cast<int>(std::lround((to - from) / step)) + 1};
}

QString itemTitle(const ops::WatchItem& it) {
    const QString caption = QString::fromStdString(it.caption);
    return it.unit.empty() ? caption : caption + " (" + QString::fromStdString(it.unit) + ")";
}

}  // namespace

// The buffer starts with no series, so that redraw() has something to ask before the first plot()
// puts in one sized for its items.
PlotWindow::PlotWindow(MonitorHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), buffer_(std::make_unique<ops::SampleBuffer>(0, 600.0)) {
    setObjectName("PlotWindow");
    setWindowTitle("Plot");
    // Closing deletes the window, so it has to live on the heap and a pointer kept elsewhere goes
    // stale after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    chooseFile = defaultChooser;
    buildControls();
    drawTimer_ = new QTimer(this);
    drawTimer_->setInterval(125);
    connect(drawTimer_, &QTimer::timeout, this, [this] {
        // Pause holds back this timer alone: samples keep gathering, and the time window,
        // Normalised and trace boxes still redraw when used.
        if (dirty_ && !PauseButton->isChecked()) redraw();
    });
    drawTimer_->start();
    stateTimer_ = new QTimer(this);
    stateTimer_->setInterval(250);
    connect(stateTimer_, &QTimer::timeout, this, [this] {
        checkState();
        recorder_.flushIfDue();
    });
    stateTimer_->start();
    resize(780, 500);
}

// Covers a window destroyed without being closed first. A failed close shows no message here,
// unlike in stopRecording().
PlotWindow::~PlotWindow() { recorder_.close(); }

void PlotWindow::buildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* statusRow = new QHBoxLayout;
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setAccessibleName("Status");
    StartAutoUpdateButton = new QPushButton("Start Auto Update", this);
    StartAutoUpdateButton->setObjectName("StartAutoUpdateButton");
    StartAutoUpdateButton->setVisible(false);
    connect(StartAutoUpdateButton, &QPushButton::clicked, this, [this] {
        host_.startAutoUpdate();
        checkState();
    });
    statusRow->addWidget(StatusLabel, 1);
    statusRow->addWidget(StartAutoUpdateButton);
    layout->addLayout(statusRow);

    auto* bar = new QHBoxLayout;
    auto* windowLabel = new QLabel("Time Window", this);
    WindowComboBox = new QComboBox(this);
    WindowComboBox->setObjectName("WindowComboBox");
    WindowComboBox->setAccessibleName("Time Window");
    windowLabel->setBuddy(WindowComboBox);
    // The seconds travel as item data, which windowSeconds() reads back; the text is for display.
    for (const int s : kWindows) WindowComboBox->addItem(windowText(s), s);
    WindowComboBox->setCurrentIndex(1);
    // Connected after the list is filled and preselected, because both change the current index
    // and redraw() would then reach for axes that are not built yet.
    connect(WindowComboBox, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    PauseButton = new QPushButton("Pause", this);
    PauseButton->setObjectName("PauseButton");
    PauseButton->setCheckable(true);
    // Releasing the button catches up at once with the samples taken during the pause.
    connect(PauseButton, &QPushButton::toggled, this, [this](bool on) {
        if (!on) redraw();
    });
    NormalisedCheckBox = new QCheckBox("Normalised", this);
    NormalisedCheckBox->setObjectName("NormalisedCheckBox");
    NormalisedCheckBox->setToolTip("Each trace scaled into its own range over the time window");
    connect(NormalisedCheckBox, &QCheckBox::toggled, this, [this] { redraw(); });
    RawCheckBox = new QCheckBox("Raw Values", this);
    RawCheckBox->setObjectName("RawCheckBox");
    RawCheckBox->setToolTip("Record the raw values in place of the engineering values");
    RecordButton = new QPushButton("Record...", this);
    RecordButton->setObjectName("RecordButton");
    connect(RecordButton, &QPushButton::clicked, this, [this] { recordClick(); });
    SavePictureButton = new QPushButton("Save Picture...", this);
    SavePictureButton->setObjectName("SavePictureButton");
    connect(SavePictureButton, &QPushButton::clicked, this, [this] { savePictureClick(); });
    bar->addWidget(windowLabel);
    bar->addWidget(WindowComboBox);
    bar->addWidget(PauseButton);
    bar->addWidget(NormalisedCheckBox);
    bar->addStretch(1);
    bar->addWidget(RawCheckBox);
    bar->addWidget(RecordButton);
    bar->addWidget(SavePictureButton);
    layout->addLayout(bar);

    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    view_ = new QChartView(chart_, this);
    view_->setObjectName("PlotChartView");
    view_->setRenderHint(QPainter::Antialiasing, false);
    view_->setRubberBand(QChartView::NoRubberBand);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // follow a hovering mouse. Both this and the filter go on the viewport because that is the
    // widget of a graphics view that gets the mouse.
    view_->viewport()->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);
    layout->addWidget(view_, 1);
    axisX_ = new QValueAxis(chart_);
    axisX_->setTitleText("Time (s)");
    axisX_->setLabelFormat("%.0f");
    // Dynamic ticks lie at the anchor plus multiples of the interval that redraw() picks for the
    // window length.
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(0);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    // Shared by all traces in normalised mode, where it takes the place of the unit axes.
    axisNormal_ = new QValueAxis(chart_);
    axisNormal_->setTitleText("% of range");
    axisNormal_->setRange(0, 100);
    axisNormal_->setLabelFormat("%.0f");
    chart_->addAxis(axisNormal_, Qt::AlignLeft);
    axisNormal_->setVisible(false);
    // A child of the chart, so its coordinates are the chart's own, the same ones plotArea() and
    // mapToPosition() use in showCursorAt().
    cursorLine_ = new QGraphicsLineItem(chart_);
    cursorLine_->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    cursorLine_->setZValue(20);
    cursorLine_->hide();

    legend_ = new QWidget(this);
    legend_->setObjectName("PlotLegend");
    new QGridLayout(legend_);
    legend_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(legend_);
    CursorLabel = new QLabel("Point at the plot to read the values at a moment.", this);
    CursorLabel->setObjectName("CursorLabel");
    CursorLabel->setAccessibleName("Cursor Values");
    CursorLabel->setWordWrap(true);
    CursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(CursorLabel);
}

// Starts over with new items. The recording ends first, since its columns belong to the old items.
// Items, buffer and chart lines must then be replaced together, because redraw() and takeSample()
// use one index for all three. An empty list leaves the plot stopped, and checkState() shows a
// hint on how to choose items.
void PlotWindow::plot(std::vector<ops::WatchItem> items) {
    stopRecording();
    items_ = std::move(items);
    model_ = host_.MemMapInfo().deviceType;
    id_ = host_.TargetID();
    buffer_ = std::make_unique<ops::SampleBuffer>(items_.size(), static_cast<double>(kWindows[std::size(kWindows) - 1]));
    samplesTaken_ = 0;
    stopped_ = items_.empty();
    cursorT_.reset();
    // Time zero of the plot: sample times and the bottom axis count from here.
    clock_.start();
    buildChart();
    setWindowTitle(QString("Plot - %1 ID %2").arg(modelName()).arg(id_));
    checkState();
    redraw();
}

// Removing a series or an axis from the chart hands its ownership back, hence the deletes.
// Deleting a check box also takes it out of the grid and drops its connection, whose handler holds
// a pointer to the deleted series.
void PlotWindow::buildChart() {
    for (Line& l : lines_) {
        chart_->removeSeries(l.series);
        delete l.series;
        delete l.box;
    }
    lines_.clear();
    for (QValueAxis* a : unitAxes_) {
        chart_->removeAxis(a);
        delete a;
    }
    unitAxes_.clear();
    std::vector<std::string> units;
    auto* grid = static_cast<QGridLayout*>(legend_->layout());
    // Items fill the grid row by row: with five items there are three columns, and the fifth
    // (index 4) lands in row 1, column 1.
    const int columns = items_.size() > 4 ? 3 : 2;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const ops::WatchItem& it = items_[i];
        // Items with the same unit share an axis, and units and unitAxes_ grow in step, so an
        // index into one fits the other. Units V, A, V give two axes, V on the left and A on the
        // right, with the third item on the first axis; further axes go on alternating sides.
        const auto u = std::find(units.begin(), units.end(), it.unit);
        QValueAxis* axis = nullptr;
        if (u == units.end()) {
            units.push_back(it.unit);
            axis = new QValueAxis(chart_);
            axis->setTitleText(it.unit.empty() ? QString("value") : QString::fromStdString(it.unit));
            axis->setLabelFormat("%g");
            chart_->addAxis(axis, unitAxes_.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
            unitAxes_.push_back(axis);
        } else {
            axis = unitAxes_[static_cast<std::size_t>(u - units.begin())];
        }
        Line line;
        line.series = new QLineSeries(chart_);
        line.series->setName(itemTitle(it));
        const QColor colour = kColours[i % std::size(kColours)];
        line.series->setPen(QPen(colour, 1));  // thin lines take the fast path of the painter
        chart_->addSeries(line.series);
        line.series->attachAxis(axisX_);
        line.series->attachAxis(axis);
        line.axis = axis;
        line.box = new QCheckBox(itemTitle(it), legend_);
        // Checked before the signal is connected, so that building the legend does not redraw a
        // half-built chart.
        line.box->setChecked(true);
        line.box->setAccessibleName(itemTitle(it));
        QPixmap swatch(14, 4);
        swatch.fill(colour);
        line.box->setIcon(QIcon(swatch));
        line.box->setIconSize(swatch.size());
        // The handler keeps the series pointer and not the address of the Line, which moves when
        // lines_ grows.
        QLineSeries* s = line.series;
        connect(line.box, &QCheckBox::toggled, this, [this, s](bool on) {
            s->setVisible(on);
            redraw();
        });
        grid->addWidget(line.box, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        lines_.push_back(line);
    }
    // New series start on their unit axes even in normalised mode; the redraw() that follows in
    // plot() moves them over.
    for (QValueAxis* a : unitAxes_) a->setVisible(!NormalisedCheckBox->isChecked());
}

// A model missing from the table is named by its number.
QString PlotWindow::modelName() const {
    const std::string_view name = LookupModelName(model_);
    return name.empty() ? QString("model %1").arg(model_) : QString::fromUtf8(name.data(), static_cast<int>(name.size()));
}

double PlotWindow::windowSeconds() const { return WindowComboBox->currentData().toDouble(); }

// Called four times a second by way of checkState(), so the widgets are touched only when
// something differs. A note left by endRecording() stays as a second line under whatever the state
// is.
void PlotWindow::setStatus(const QString& state, bool offerAutoUpdate) {
    const QString text = recordingNote_.isEmpty() ? state : state + "\n" + recordingNote_;
    if (StatusLabel->text() != text) StatusLabel->setText(text);
    if (StartAutoUpdateButton->isVisible() != offerAutoUpdate) StartAutoUpdateButton->setVisible(offerAutoUpdate);
}

// Ends sampling until the next plot(). With stopped_ set, checkState() returns early, so the
// reason given here stays on show.
void PlotWindow::stop(const QString& why) {
    stopped_ = true;
    stopRecording();
    setStatus(why, false);
}

// Compares the host's selection with the plotted device and sets the status line. It runs on the
// 250 ms timer, after button clicks, and from takeSample() when the selection has changed.
void PlotWindow::checkState() {
    if (stopped_) {
        if (items_.empty()) setStatus("No numeric items to plot: select their rows in the grid and choose Plot.", false);
        return;
    }
    const WorkingTable& table = host_.MemMapInfo();
    if (host_.TargetID() != id_ || table.deviceType != model_) {
        const std::string_view other = LookupModelName(table.deviceType);
        const QString otherName = other.empty() ? QString("model %1").arg(table.deviceType)
                                                : QString::fromUtf8(other.data(), static_cast<int>(other.size()));
        // A different model always stops the plot, even under the same ID. A new ID of the same
        // model carries on only if the host's table still holds the plotted items.
        if (table.deviceType != model_ || !ops::TableHoldsItems(table, items_)) {
            stop(QString("Stopped: the selected device, ID %1 (%2), is not of the plotted model (%3).")
                     .arg(host_.TargetID())
                     .arg(otherName, modelName()));
            return;
        }
        // Another device of the same model: its items go on from an empty plot.
        const bool wasRecording = recording();
        stopRecording();
        id_ = host_.TargetID();
        buffer_->clear();
        // Clock and buffer restart together, so that times in the buffer never run backwards. The
        // recording has to be over by then, because recordStart_ counts on the old clock.
        clock_.restart();
        setWindowTitle(QString("Plot - %1 ID %2").arg(modelName()).arg(id_));
        if (wasRecording) RecordButton->setToolTip("The recording ended when another device was selected.");
        redraw();
    }
    // Not a stop: the traces and an open recording stay as they are and go on when samples come
    // again.
    if (!host_.AssignedMMThreadAutUpdate()) {
        setStatus("Auto update is off: nothing new is plotted until it runs.", true);
        return;
    }
    setStatus(QString("%1 ID %2: %3 item%4 from the auto update%5")
                  .arg(modelName())
                  .arg(id_)
                  .arg(items_.size())
                  .arg(items_.size() == 1 ? "" : "s")
                  .arg(recording() ? QString(", recording to ") + QFileInfo(QString::fromStdString(recorder_.path())).fileName()
                                   : QString()),
              false);
}

// Takes one value per item from the host's current image, all under one time stamp. The trace is
// not drawn here; the dirty flag leaves that to the draw timer, however fast samples arrive.
void PlotWindow::takeSample() {
    if (stopped_) return;
    // Checked here as well as on the timer, so that a sample from a newly selected device does not
    // join the old device's trace. After checkState() the plot is either stopped or emptied and
    // following the new ID.
    if (host_.TargetID() != id_ || host_.MemMapInfo().deviceType != model_) {
        checkState();
        if (stopped_) return;
    }
    const TDXAXRXMemoryMap& image = host_.DXMemoryMap();
    // Read after the device check, which may have restarted the clock.
    const double t = static_cast<double>(clock_.nsecsElapsed()) * 1e-9;
    values_.resize(items_.size());
    const bool rec = recorder_.isOpen();
    if (rec) texts_.resize(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const ops::WatchItem& it = items_[i];
        // Every item must lie inside the image: address plus width may not pass its end.
        const std::span<const std::uint8_t> bytes(image.bytes.data() + it.address, static_cast<std::size_t>(it.width));
        values_[i] = it.value(bytes);
        if (rec) texts_[i] = it.numberText(bytes, RawCheckBox->isChecked());
    }
    buffer_->add(t, values_);
    // Rows count time from the start of the recording: begun at 12.5 s on the plot's clock, a
    // sample at 12.75 s is written with 0.25.
    if (rec) recorder_.writeRow(t - recordStart_, texts_);
    ++samplesTaken_;
    dirty_ = true;
}

// Rebuilds every trace, the axes and the cursor from the buffer for the chosen time window. It may
// be called at any time after the controls are built, with or without new samples.
void PlotWindow::redraw() {
    dirty_ = false;
    const double span = windowSeconds();
    // The window stands at 0 until it is full and rolls after that: with 30 s chosen, a latest
    // sample at 12 s shows 0 to 30 and one at 45 s shows 15 to 45.
    const double end = std::max(buffer_->latest(), span);
    const double from = end - span;
    axisX_->setRange(from, end);
    // Ticks on whole multiples of a step that suits the window, so that they stay put as the plot rolls.
    axisX_->setTickInterval(span <= 10 ? 2 : span <= 30 ? 5 : span <= 60 ? 10 : span <= 120 ? 20 : span <= 300 ? 60 : 120);
    const bool normal = NormalisedCheckBox->isChecked();
    axisNormal_->setVisible(normal);
    std::vector<std::optional<std::pair<double, double>>> unitRange(unitAxes_.size());
    for (std::size_t s = 0; s < lines_.size(); ++s) {
        Line& line = lines_[s];
        // Moves the trace to the other axis only after the mode has changed, which shows in the
        // axes it is attached to.
        if (normal != (line.series->attachedAxes().contains(axisNormal_))) {
            line.series->detachAxis(normal ? line.axis : axisNormal_);
            line.series->attachAxis(normal ? axisNormal_ : line.axis);
        }
        const auto& pts = buffer_->points(s);
        const std::size_t first = buffer_->firstAtOrAfter(s, from);
        const std::size_t count = pts.size() - first;
        const auto range = buffer_->range(s, from);
        double lo = range ? range->first : 0.0;
        double scale = 1.0;
        // Maps the trace's own range within the window to 0..100: from 20 to 70 the scale is 2,
        // and 30 is drawn at 20. A flat trace has no range to divide by; its scale of 0 marks it
        // to be drawn at 50.
        if (normal) scale = range && range->second > range->first ? 100.0 / (range->second - range->first) : 0.0;
        const auto y = [&](double v) { return normal ? (scale == 0.0 ? 50.0 : (v - lo) * scale) : v; };
        scratch_.clear();
        if (count <= static_cast<std::size_t>(kShownPoints)) {
            for (std::size_t i = first; i < pts.size(); ++i) scratch_.append(QPointF(pts[i].t, y(pts[i].v)));
        } else {
            // Thinned: the lowest and highest value of each time slice, in time order.
            const double slice = span / (kShownPoints / 2);
            // A slice begins at the first sample not yet used, so gaps in time cost no empty
            // slices, and it always takes in at least that sample, so the loop moves on. With two
            // points at most from each slice, the total stays near kShownPoints and short peaks
            // still show.
            std::size_t i = first;
            while (i < pts.size()) {
                const double sliceEnd = pts[i].t + slice;
                std::size_t lowAt = i, highAt = i;
                for (; i < pts.size() && pts[i].t < sliceEnd; ++i) {
                    if (pts[i].v < pts[lowAt].v) lowAt = i;
                    if (pts[i].v > pts[highAt].v) highAt = i;
                }
                const std::size_t a = std::min(lowAt, highAt), b = std::max(lowAt, highAt);
                scratch_.append(QPointF(pts[a].t, y(pts[a].v)));
                // In a flat slice both indices stay on the first sample, and one point is enough.
                if (b != a) scratch_.append(QPointF(pts[b].t, y(pts[b].v)));
            }
        }
        // Swaps all points in one change, where appending them singly would notify the chart for
        // each one.
        line.series->replace(scratch_);
        // Hidden traces do not stretch the shared axis, which is why switching a check box
        // redraws. In normalised mode the unit axes are out of sight and keep their ranges.
        if (!normal && range && line.series->isVisible()) {
            const std::size_t a =
                static_cast<std::size_t>(std::find(unitAxes_.begin(), unitAxes_.end(), line.axis) - unitAxes_.begin());
            auto& r = unitRange[a];
            r = r ? std::pair{std::min(r->first, range->first), std::max(r->second, range->second)} : *range;
        }
    }
    for (std::size_t a = 0; a < unitAxes_.size(); ++a) {
        unitAxes_[a]->setVisible(!normal);
        // An axis with no visible samples in the window keeps the range it had.
        if (!unitRange[a]) continue;
        // Set only when the round range changes: each change lays the axis out anew, which costs more
        // than drawing the traces.
        const NiceRange r = niceRange(unitRange[a]->first, unitRange[a]->second);
        QValueAxis* axis = unitAxes_[a];
        if (axis->tickCount() != r.ticks) axis->setTickCount(r.ticks);
        if (axis->min() != r.min || axis->max() != r.max) axis->setRange(r.min, r.max);
    }
    // The chosen moment stays fixed while the plot rolls, so its line has to move along with the
    // axis.
    if (cursorT_) showCursorAt(*cursorT_);
}

// Remembers the moment and lists the value of each item there, hidden traces included; items
// without a value at that time are left out.
void PlotWindow::showCursorAt(double t) {
    cursorT_ = t;
    QStringList parts;
    for (std::size_t s = 0; s < items_.size(); ++s) {
        const auto v = buffer_->valueAt(s, t);
        if (!v) continue;
        const ops::WatchItem& it = items_[s];
        parts << QString("%1 %2%3")
                     .arg(QString::fromStdString(it.caption))
                     .arg(QString::fromStdString(it.formatValue(*v)))
                     .arg(it.unit.empty() ? QString() : " " + QString::fromStdString(it.unit));
    }
    CursorLabel->setText(parts.isEmpty() ? QString("At %1 s: no samples yet.").arg(t, 0, 'f', 3)
                                         : QString("At %1 s: %2").arg(t, 0, 'f', 3).arg(parts.join("; ")));
    if (!lines_.empty()) {
        const QRectF area = chart_->plotArea();
        // Any series would do for the mapping, since they all share the time axis and only x is
        // used.
        const qreal x = chart_->mapToPosition(QPointF(t, 0), lines_.front().series).x();
        if (x >= area.left() && x <= area.right()) {
            cursorLine_->setLine(x, area.top(), x, area.bottom());
            cursorLine_->show();
        } else {
            // The moment has rolled out of the window; the label still gives its values.
            cursorLine_->hide();
        }
    }
}

// Moves the cursor on hover or click inside the plot area. The position goes from viewport to
// scene to chart to axis value, and the last step needs a series, hence the test for lines. The
// event is passed on, so the view handles it as usual.
bool PlotWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && !lines_.empty() &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)) {
        const QPointF scene = view_->mapToScene(static_cast<QMouseEvent*>(event)->position().toPoint());
        const QPointF inChart = chart_->mapFromScene(scene);
        if (chart_->plotArea().contains(inChart)) showCursorAt(chart_->mapToValue(inChart, lines_.front().series).x());
    }
    return QWidget::eventFilter(watched, event);
}

// One button starts and stops. A new recording needs items and a running plot, and changes nothing
// if the file choice is cancelled or the file fails to open.
void PlotWindow::recordClick() {
    if (recording()) {
        stopRecording();
        checkState();
        return;
    }
    if (items_.empty() || stopped_) return;
    QString path = chooseFile(this, "Record", "CSV files (*.csv);;All files (*)");
    if (path.isEmpty()) return;
    // A name without a suffix gets one: "run" becomes "run.csv", while "run.txt" is kept.
    if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
    std::vector<ops::CsvColumn> columns;
    for (const ops::WatchItem& it : items_) columns.push_back({modelName().toStdString(), id_, it.caption, it.unit});
    std::string error;
    if (!recorder_.open(path.toStdString(), columns, RawCheckBox->isChecked(), error)) {
        gui::ShowWarning(this, QString("The recording cannot start: %1.").arg(QString::fromStdString(error)));
        return;
    }
    recordStart_ = static_cast<double>(clock_.nsecsElapsed()) * 1e-9;
    recordingNote_.clear();
    // Locked while recording, because takeSample() reads this box for every row and a change would
    // mix raw and engineering values in one file.
    RawCheckBox->setEnabled(false);
    RecordButton->setText("Stop Recording");
    RecordButton->setToolTip(QString());
    checkState();
}

// Does nothing when no recording is open, so callers need not ask first.
void PlotWindow::stopRecording() {
    if (!recorder_.isOpen()) return;
    // Taken before the close, for the message if closing reports a failure.
    const std::string path = recorder_.path();
    const bool ok = recorder_.close();
    RecordButton->setText("Record...");
    RawCheckBox->setEnabled(true);
    if (!ok) gui::ShowWarning(this, QString("Writing %1 failed: the recording is incomplete.").arg(QString::fromStdString(path)));
}

// Ends a recording for a reason the user should see. The reason stays in the status line and the
// button's tool tip until the next recording starts.
void PlotWindow::endRecording(const QString& why) {
    if (!recording()) return;
    const QString file = QFileInfo(QString::fromStdString(recorder_.path())).fileName();
    stopRecording();
    recordingNote_ = QString("The recording to %1 stopped: %2").arg(file, why);
    RecordButton->setToolTip(recordingNote_);
    checkState();
}

// Saves the chart view as it looks on screen, with the cursor line if it shows; the check boxes
// and the value label lie outside that view and are not in the picture.
void PlotWindow::savePictureClick() {
    QString path = chooseFile(this, "Save Picture", "PNG images (*.png)");
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".png";
    if (!view_->grab().save(path, "PNG")) gui::ShowWarning(this, QString("The picture cannot be written to %1.").arg(path));
}

// The recording ends while the window still exists, so that a failure can be reported over it.
// Setting stopped_ makes takeSample() ignore samples that arrive between the close and the
// deletion.
void PlotWindow::closeEvent(QCloseEvent* event) {
    stopRecording();
    stopped_ = true;
    QWidget::closeEvent(event);
}

}  // namespace korven::monitors
