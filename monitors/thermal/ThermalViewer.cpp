/*
 * The thermal viewer's window: it builds the controls, supplies the steps of the trend loop and
 * saves the picture. trendSteps creates a ThermalFrameStep for each run; its initial step draws
 * the colour bar, and each sample passes through frameStep, which reads the device's memory and
 * the controls, lets the step render, and copies the results into labels and picture. Range and
 * palette state live in that step object, so a new run starts with a fresh range. Saving uses the
 * frame held by the picture view.
 */
#include "monitors/thermal/ThermalViewer.h"

#include "monitors/thermal/BmpWriter.h"
#include "monitors/thermal/Palettes.h"
#include "monitors/thermal/ThermalImageView.h"

#include "app/widgets/Dialogs.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include <string>

namespace korven::monitors {
namespace {

constexpr int kBarWidth = thermal::ThermalFrameStep::kBarWidth;
// The height of the bar as shown, 128, not the 256 rows it is drawn with.
constexpr int kBarHeight = thermal::ThermalFrameStep::kBarViewHeight;
constexpr auto kFramePeriod = std::chrono::milliseconds(100);
constexpr auto kPauseAfterLoop = std::chrono::milliseconds(200);

// A right-aligned value label as wide as the widest text it shows.
QLabel* valueLabel(const QString& text, const QString& widest, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(widest));
    return l;
}
const QString kWidestTemperature = "655.35";  // a word / 100
const QString kWidestRangeEnd = "65535";

}  // namespace

TForm8::TForm8(MonitorHost& host, QWidget* parent) : TMonitorForm(host, "IOBOX2", {250, 311}, parent) {
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(kTopPanelHeight);

    ComboBox1 = new QComboBox(Panel1);
    // Entries are added in table order, so the list position can be used directly as the palette
    // index.
    for (const thermal::Palette& p : thermal::Palettes())
        ComboBox1->addItem(QString::fromUtf8(p.name.data(), static_cast<qsizetype>(p.name.size())));
    // The palette at index 1, the same default as in FrameChoices.
    ComboBox1->setCurrentIndex(1);
    ComboBox2 = new QComboBox(Panel1);
    for (int k = 0; k < thermal::kKernelCount; ++k) {
        // Going through KernelAt keeps the list positions equal to the kernel numbers that the
        // frame step receives.
        const std::string_view name = thermal::KernelName(thermal::KernelAt(k));
        ComboBox2->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    ComboBox2->setCurrentIndex(0);
    for (QComboBox* c : {ComboBox1, ComboBox2}) {
        c->setFocusPolicy(Qt::NoFocus);
        // The labels below set the panel's least width; the lists take what the window gives them.
        c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A small minimum of its own keeps the long palette names from setting the least width of
        // the window.
        c->setMinimumWidth(c->fontMetrics().horizontalAdvance("Box") + 24);
    }
    CheckBox1 = new QCheckBox("Normal", Panel1);
    CheckBox2 = new QCheckBox("Sequential", Panel1);
    Label1 = new QLabel("AUX", Panel1);
    LabelAuxTemp = valueLabel("0.00", kWidestTemperature, Panel1);
    Label3 = new QLabel("FPA", Panel1);
    LabelFPATemp = valueLabel("0.00", kWidestTemperature, Panel1);
    Label2 = valueLabel("0.00", kWidestRangeEnd, Panel1);
    Label4 = valueLabel("0.00", kWidestRangeEnd, Panel1);
    Label5 = new QLabel("\\", Panel1);
    Label5->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A fixed width in a fixed-pitch font keeps the neighbouring columns still while the
    // indicator's character changes.
    Label5->setFixedWidth(Label5->fontMetrics().horizontalAdvance('M') + 4);
    Label5->setAlignment(Qt::AlignCenter);

    // Three rows: the controls; then the temperatures with the range's top above its bottom. Every
    // column's least width adds up to less than the window's smallest, so no text is cut there; the
    // combo boxes take what a wider window gives.
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    grid->addWidget(Button2, 0, 0);
    grid->addWidget(ComboBox1, 0, 1, 1, 2);
    grid->addWidget(ComboBox2, 0, 3, 1, 2);
    grid->addWidget(CheckBox1, 1, 0);
    grid->addWidget(Label1, 1, 1);
    grid->addWidget(LabelAuxTemp, 1, 2);
    grid->addWidget(Label2, 1, 3);
    grid->addWidget(Label5, 1, 4);
    grid->addWidget(CheckBox2, 2, 0);
    grid->addWidget(Label3, 2, 1);
    grid->addWidget(LabelFPATemp, 2, 2);
    grid->addWidget(Label4, 2, 3);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);

    Image32 = new ThermalImageView(this);
    TBItem1 = new QAction("&Save Image", Image32);
    TBItem1->setEnabled(false);  // until there is a frame to save
    Image32->addAction(TBItem1);
    Image32->setContextMenuPolicy(Qt::ActionsContextMenu);

    // A child of the picture and not part of the layout, so the bar lies over the picture's top
    // left corner.
    Image321 = new QLabel(Image32);
    Image321->setFixedSize(kBarWidth, kBarHeight);
    // Black shows in the bar's place until the first pixmap is set.
    Image321->setAutoFillBackground(true);
    QPalette black = Image321->palette();
    black.setColor(QPalette::Window, Qt::black);
    Image321->setPalette(black);
    Image321->move(0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Image32, 1);
    addDragSurface(Panel1);
    resize(400, kTopPanelHeight + 300);

    // Connected after the controls have their starting values, so building the window triggers
    // none of these handlers.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    connect(TBItem1, &QAction::triggered, this, [this] { TBItem1Click(); });
}

// The trend steps capture this and use the controls, so the trend is stopped here, before the
// members and child widgets go away.
TForm8::~TForm8() { StopTrend(); }

// Keeps the rule that "Sequential" cannot be on without "Normal". Clearing CheckBox2 calls back
// here through CheckBox2Click; the second pass changes nothing, so no further signal follows.
void TForm8::CheckBox1Click() {
    if (!CheckBox1->isChecked()) CheckBox2->setChecked(false);
}

// Ticking "Sequential" while "Normal" is off is undone at once by the same rule.
void TForm8::CheckBox2Click() { CheckBox1Click(); }

void TForm8::prepareButton2Click() {
    // A new thread with none existing starts with "Normal" off: the range starts inverted until switched.
    const bool noneAfterStop = Button2->text() == "Start" || !TrendRunning();
    // The order of the tests matters: DoEdit is called only when no trend will be left running and
    // the port is active.
    if (noneAfterStop && host().comactive() && host().DoEdit()) CheckBox1->setChecked(false);
}

void TForm8::shownByUpdate() { Button2->setText("Start"); }

// Read anew for each frame, so a changed palette, kernel or check box takes effect with the next
// one.
thermal::FrameChoices TForm8::choices() const {
    return {ComboBox1->currentIndex(), ComboBox2->currentIndex(), CheckBox1->isChecked(), CheckBox2->isChecked()};
}

void TForm8::showColourBar(const thermal::ThermalFrameStep& step) {
    Image321->setPixmap(QPixmap::fromImage(step.colourBarView()));
}

TrendSteps TForm8::trendSteps() {
    // The frame context lives with the thread: made when it starts, freed with it.
    auto step = std::make_shared<thermal::ThermalFrameStep>();
    TrendSteps s;
    s.period = kFramePeriod;
    s.order = TrendSteps::Order::SleepThenHandOver;
    s.waitForSample = true;
    // Both lambdas share ownership of the step object, which lives until the last copy of them is
    // gone.
    s.initial = [this, step](TTrendContext&) {
        step->begin(ComboBox1->currentIndex());
        showColourBar(*step);
    };
    s.sample = [this, step](TTrendContext& ctx) { frameStep(*step, ctx); };
    s.afterLoopPause = kPauseAfterLoop;
    return s;
}

// Copies the results of one frame into the controls. The range labels show the limits from before
// this frame, so they trail the picture by one.
void TForm8::frameStep(thermal::ThermalFrameStep& step, TTrendContext& ctx) {
    const thermal::FrameLabels l = step.step(host().DXMemoryMap().bytes, choices());
    Label2->setText(l.upper);
    Label4->setText(l.lower);
    LabelAuxTemp->setText(l.aux);
    LabelFPATemp->setText(l.fpa);
    // Redrawn only on a change, which spares a pixmap conversion ten times a second.
    if (l.colourBarChanged) showColourBar(step);
    // With "Normal" off the character is null and the label keeps its last one.
    if (!l.activity.isNull()) Label5->setText(l.activity);
    Image32->setFrame(step.frame(), l.kernel);
    // Asks the view, as its frame is the one a save writes.
    TBItem1->setEnabled(!Image32->frame().isNull());
    stopWhenAutoUpdateEnded(ctx);
}

void TForm8::TBItem1Click() {
    QFileDialog dialog(this, QString(), QString(), "bitmap image file (*.bmp)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("bmp");
    // Leaves the question before overwriting switched on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // Cancelling ends here without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    saveImageAs(dialog.selectedFiles().constFirst());
}

void TForm8::saveImageAs(const QString& file) {
    QString reason;
    if (!saveImage(file, &reason)) gui::ShowError(this, reason);
}

// Writes the 80 x 60 frame, not the stretched picture on screen. reason may be null and is set on
// failure only.
bool TForm8::saveImage(const QString& file, QString* reason) const {
    std::string why;
    if (thermal::WriteBmp(Image32->frame(), file.toStdString(), &why)) return true;
    if (reason != nullptr) *reason = QString::fromStdString(why);
    return false;
}

}  // namespace korven::monitors
