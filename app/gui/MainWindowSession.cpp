// The serial port session: open, close, rate changes, the port list and its refresh, the terminator; and
// their wiring.
#include "app/widgets/Dialogs.h"
#include "MainWindow.h"
#include "NetworkPortActions.h"
#include "PlatformLinks.h"
#include "SettingsBackupActions.h"
#include "SpinMenuItem.h"

#include "app/util/Rounding.h"
#include "bus/adapter/LatencyRules.h"
#include "bus/ports/PortEventText.h"
#include "bus/ports/PortListRules.h"
#include "bus/ports/PortOpenDiagnosis.h"
#include "bus/ports/PortNames.h"
#include "bus/sharing/WaitKeepingEventLoop.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

namespace korven::gui {
namespace {

QColor vclGreen() { return QColor(0, 128, 0); }
QColor vclLime() { return QColor(0, 255, 0); }

// The length goes along because a string_view need not end in a zero byte.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A rate text as the box holds it: a 32-bit signed integer, or nothing.
std::optional<std::int32_t> integerText(const QString& s) {
    bool ok = false;
    // Blanks around the number are allowed. Empty text, "57.6" or a value past 2147483647 such as
    // 3000000000 clears ok, so the caller gets nothing rather than 0.
    const int v = s.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// The margins an entry of the port list keeps around its text, both sides together.
int PortListTextMargins(const QWidget* list) {
    // With a focus margin of 2 pixels this gives 2 * (2 + 1) = 6.
    return 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
}

}  // namespace

bool TForm1::comactive() {
    // Handle 0 stands for no open port, so the library is not asked about it; a call that throws
    // counts as inactive too.
    if (devid == 0 || !bus_.loaded()) return false;
    try {
        return bus_.entries().Active(devid) != 0;
    } catch (...) {
        return false;
    }
}

QString TForm1::selectedPortName() const {
    const int i = ComboPortNum->currentIndex();
    return i >= 0 ? ComboPortNum->itemText(i) : QString();
}

int TForm1::FindPortItem(const QString& name) const { return ports::FindPortItem(listedPorts_, name.toStdString()); }

// Looks for COM, the name taken at the last open attempt, which may differ from what the box has
// selected now.
bool TForm1::PortStillListed() const { return ports::PortStillListed(listedPorts_, COM.toStdString()); }

void TForm1::RefreshPortList() {
    const QString remembered = selectedPortName();
    auto* model = qobject_cast<QStandardItemModel*>(ComboPortNum->model());
    const QSignalBlocker block(ComboPortNum);
    model->removeRows(0, model->rowCount());
    model->setColumnCount(2);
    listedPorts_.clear();
    try {
        listedPorts_ = platform_->listPorts();
    } catch (...) {
    }
    // The network ports the user added follow the local ones.
    for (ports::PortEntry& p : networkPorts->entries()) listedPorts_.push_back(std::move(p));
    // Each text's width as the list shows it: in the list's font, with the margins an entry keeps around it.
    const QFontMetrics fm(ComboPortNum->view()->font());
    const int margins = PortListTextMargins(ComboPortNum->view());
    std::vector<int> nameWidths;
    std::vector<int> descriptionWidths;
    for (const ports::PortEntry& p : listedPorts_) {
        auto* name = new QStandardItem(text(p.name));
        name->setData(text(p.path), Qt::UserRole);
        name->setData(p.isVirtual, Qt::UserRole + 1);
        QString desc = text(p.description);
        desc.replace('|', ' ');
        auto* d = new QStandardItem(desc);
        d->setBackground(QColor(0xDC, 0xFB, 0xD1));  // the description column's shade (BGR 13761756)
        model->appendRow({name, d});
        nameWidths.push_back(fm.horizontalAdvance(name->text()) + margins);
        descriptionWidths.push_back(fm.horizontalAdvance(desc) + margins);
    }
    const ports::PortColumnWidths widths = ports::ComputePortColumnWidths(nameWidths, descriptionWidths);
    if (auto* view = qobject_cast<QTreeView*>(ComboPortNum->view())) {
        view->setColumnWidth(0, widths.first);
        view->setColumnWidth(1, widths.second);
        view->setMinimumWidth(widths.dropDown);
    }
    ComboPortNum->setCurrentIndex(ports::SelectionAfterRefresh(listedPorts_, remembered.toStdString()));
    networkPorts->listRefreshed();
}

void TForm1::selectDefaultPort() { ComboPortNum->setCurrentIndex(ports::defaultPortChoice(listedPorts_)); }

void TForm1::deviceChangeNotice() {
    // A running timer is left alone, so a burst of notices ends in one refresh, timed from the
    // first of them.
    if (!Timer1->isActive()) Timer1->start();
}

void TForm1::Timer1Timer() {
    // Stopped before the work, so the timer fires once per start and a notice that comes during
    // the refresh can start it again.
    Timer1->stop();
    try {
        RefreshPortList();
        const ports::RefreshFollowUp f =
            ports::FollowUpRefresh(listedPorts_, ComboPortNum->currentIndex(), PortOpenButton->isChecked(),
                                   COM.toStdString(), !OldPortNum.isEmpty());
        if (f.closeOpenPort) {
            // The label is written after the close, since ActionPortCloseExecute resets it.
            ActionPortClose->trigger();
            Label12->setText(text(f.portEventText));
        } else {
            if (!OldPortNum.isEmpty()) OldPortNum = COM;
            ComboPortNum->setCurrentIndex(f.selection);
        }
    } catch (...) {
    }
}

void TForm1::sendPortNotice(int kind, const QString& name) {
    // A network port is shared the server's way: it answers a second client itself.
    if (name.isEmpty() || ports::IsNetworkPortName(name.toStdString())) return;
    platform_->sendPortNotice(kind, name);
    // The window goes on serving its peers and timers; the user's input waits, so that no command of the
    // user runs in the middle of the one that waits.
    if (kind == 0) WaitKeepingEventLoop(kPortOpenNoticeWait, QEventLoop::ExcludeUserInputEvents);
}

void TForm1::checkAdapterLatency(const QString& name) {
    if (ports::IsNetworkPortName(name.toStdString())) return;  // its line measures what the network adds
    std::uint32_t latest = 0;
    if (const auto latency = platform_->adapterLatency(name)) {
        latest = static_cast<std::uint32_t>(std::max(latency->latencyMs, 0));
        if (adapter::LatencyIsLarge(latest)) {
            ShowInfo(this, QString::fromStdString(adapter::LargeLatencyMessage(latest)));
            platform_->showAdapterProperties(name, *latency);
        }
    }
    // The user may have lowered the timer meanwhile; a reading that fails keeps the one before.
    if (const auto again = platform_->adapterLatency(name))
        latest = static_cast<std::uint32_t>(std::max(again->latencyMs, 0));
    TBXSETimeoutOffset->setValue(adapter::TimeoutOffsetAfterLatency(TBXSETimeoutOffset->value(), latest));
}

void TForm1::ActionPortOpenExecute() {
    devid = 0;
    Label12->setText(text(ports::kPortEventCleared));
    StatusPanel0->clear();
    if (ActionScanStop->isEnabled()) ActionScanStop->trigger();
    ActionAutoUpdateStop->trigger();

    QString whyNot;  // why the port did not open, for the status hint
    const int sel = ComboPortNum->currentIndex();
    if (sel >= 0) {
        const QString name = ComboPortNum->itemText(sel);
        const QString path = ComboPortNum->itemData(sel, Qt::UserRole).toString();
        COM = name;
        const auto rate = integerText(BaudrateComboBox->currentText());
        if (!rate) {
            // A rate text that is not a number stops the open with a conversion error report.
            ShowError(this, "'" + BaudrateComboBox->currentText() + "' is not a valid integer value");
            PortOpenButton->setChecked(false);  // the click put it down; nothing is open
            return;
        }
        COMUserBaudrate = static_cast<std::uint32_t>(*rate);
        sendPortNotice(0, name);
        // The window was closed while the peers were given their time: nothing is left to open with.
        if (closeDone_) {
            PortOpenButton->setChecked(false);
            return;
        }
        try {
            checkAdapterLatency(name);
            // A negative rate opens nothing (it would reach the library as a huge unsigned rate).
            if (bus_.loaded() && *rate >= 0) {
                const QByteArray p = path.toLocal8Bit();
                devid = bus_.entries().OpenPort(p.constData(), COMUserBaudrate);
                if (devid == 0)
                    whyNot = name + ": " + text(ports::diagnosePortOpen(p.toStdString(), COMUserBaudrate).reason);
            }
        } catch (...) {
            devid = 0;
        }
    }
    if (devid != 0) {
        bindPortButton(ActionPortCloseButton);
        PortOpenButton->setChecked(true);
        enablePanel1Children(true);
        ComboPortNum->setEnabled(false);
        SetCommIndicator("", vclLime());
        updateActionEnables();
        bus_.entries().SetTimeOutOffset(devid, static_cast<std::int32_t>(RoundHalfAway(TBXSETimeoutOffset->value())));
        StatusPanel1->setValue(0);
        DeviceListColumnListBox->clear();
        answers_.reset();
        ClearDeviceImage();
        DoEdit = false;
        OldPortNum = COM;
        updateMonitors();
        emit portOpened(COM);
    } else {
        ActionPortClose->trigger();
        StatusPanel0->setText(whyNot);
        StatusPanel0->setToolTip(whyNot);
        ShowWarning(this, "Cannot open COM port.");
    }
}

void TForm1::ActionPortCloseExecute() {
    busLock_.releaseHoldOfCurrentThread();
    if (settingsBackup) settingsBackup->stop();
    Label12->setText(text(ports::kPortEventCleared));
    try {
        ActionAutoUpdateStop->trigger();
        bindPortButton(ActionPortOpenButton);
        platform_->notePortClosing(comactive());
        if (ActionScanStop->isEnabled()) ActionScanStop->trigger();
        emit portClosing();
        const VarnelHandle h = devid;
        devid = 0;
        if (h != 0 && bus_.loaded()) bus_.entries().ClosePort(h);
        if (ComboPortNum->currentIndex() >= 0) sendPortNotice(1, selectedPortName());
        if (ActionScanStop->isEnabled()) ActionScanStop->trigger();
        PortOpenButton->setChecked(false);
        enablePanel1Children(false);
        ComboPortNum->setEnabled(true);
        SetCommIndicator("", vclGreen());
        ScanButton->setChecked(false);
        ActionDXReadAll->setEnabled(true);
        answers_.reset();
        showAnswerState();
        updateMonitors();
        emit portClosed(COM);
    } catch (...) {
    }
}

void TForm1::ActionPortCloseButtonExecute() {
    busLock_.releaseHoldOfCurrentThread();
    if (ActionScanStop->isEnabled()) ActionScanStop->trigger();
    ActionAutoUpdateStop->trigger();
    // The policy has to learn that the user asked for this close before ActionPortClose runs and
    // reports through notePortClosing.
    platform_->noteUserClosing();
    ActionPortClose->trigger();
}

bool TForm1::changecombaud(std::uint32_t r) {
    std::uint32_t old = COMUserBaudrate;
    bool result = true;
    if (r != old) {
        deviceEpoch_.advance();  // an auto-update read at the old rate is older than this
        result = false;
        if (r >= 200 && r <= SysMaxBaudrate && comactive()) {
            try {
                result = bus_.entries().SetBaudrate(devid, r) != 0;
            } catch (...) {
                result = false;
            }
        }
    }
    if (result) {
        old = r;
    } else {
        COMUserBaudrate = old;
        if (comactive()) bus_.entries().SetBaudrate(devid, old);
    }
    COMUserBaudrate = old;
    settingBaudText_ = true;
    BaudrateComboBox->setEditText(QString::number(old));
    settingBaudText_ = false;
    return result;
}

void TForm1::BaudrateComboBoxExit() {
    // With no active port the text just stays in the box, and the next open reads it.
    if (!comactive()) return;
    const auto v = integerText(BaudrateComboBox->currentText());
    if (!v) {
        // Not a rate: the box shows the rate in force again.
        changecombaud(COMUserBaudrate);
        return;
    }
    // In 64 bits a negative entry stays negative beside the unsigned rate; compared in 32 bits, -1
    // would equal 4294967295.
    const std::int64_t wanted = *v;
    if (wanted == COMUserBaudrate) return;
    const std::uint32_t previous = COMUserBaudrate;
    if (wanted >= 0 && changecombaud(static_cast<std::uint32_t>(wanted))) {
        ClearDeviceImage();
        DoEdit = false;
    } else {
        ShowWarning(this, QString("Cannot change baudrate to %1[bps].").arg(wanted));
        // A negative entry never reached changecombaud, so this call is what puts the old rate
        // back in the box.
        changecombaud(previous);
    }
}

void TForm1::setTimeoutOffsetItem(double value) { TBXSETimeoutOffset->setValue(value); }
void TForm1::setAutoUpdateIntervalItem(double value) { TBXSETAutoUpdateInterval->setValue(value); }
double TForm1::timeoutOffsetValue() const { return TBXSETimeoutOffset->value(); }
double TForm1::autoUpdateIntervalValue() const { return TBXSETAutoUpdateInterval->value(); }

void TForm1::connectSession() {
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(BaudrateComboBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!settingBaudText_) BaudrateComboBoxExit();
    });
    connect(BaudrateComboBox, &QComboBox::activated, this, [this](int) {
        if (!settingBaudText_) BaudrateComboBoxExit();
    });
    // The triggered signal, unlike toggled, does not come from setChecked, so showing the state in
    // the menu below does not write it back.
    connect(TerminatorSpTBXItem, &QAction::triggered, this, [this](bool on) {
        TerminatorSpTBXItem->setEnabled(platform_->writeTerminator(on));
    });
    // Read afresh at each opening of the menu; without an answer the item is disabled and keeps
    // its last check mark.
    connect(SpTBXPopupMenu1, &QMenu::aboutToShow, this, [this] {
        const auto state = platform_->readTerminator();
        TerminatorSpTBXItem->setEnabled(state.has_value());
        if (state) TerminatorSpTBXItem->setChecked(*state);
    });
}

}  // namespace korven::gui
