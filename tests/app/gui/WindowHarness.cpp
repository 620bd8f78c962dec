#include "WindowHarness.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>

namespace korven::gui::test {

void PrepareEnvironment() {
    static QTemporaryDir root;  // lives until the process ends
    const QString runtime = root.path() + "/run";
    const QString config = root.path() + "/config";
    // Qt expects a runtime folder that only its owner can enter, so the mode is set explicitly
    // instead of being left to the umask.
    QDir().mkpath(runtime);
    QDir().mkpath(config);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) { return QTest::qWaitFor(pred, timeoutMs); }

WindowHarness::WindowHarness(WindowSetup setup) {
    const QString folder = config_.path() + "/Tarvix/KORVEN";
    QDir().mkpath(folder);
    QFile ini(folder + "/KORVEN.INI");
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ini.write(QString("[SYS]\nPROTOCOL VERSION=%1\nOVER3M=%2\nSysWrite=%3\nID=1\n")
                      .arg(setup.generation)
                      .arg(setup.over3m ? 1 : 0)
                      .arg(setup.sysWrite ? 1 : 0)
                      .toLocal8Bit());
        ini.close();
    }
    gui::SetDialogResponder([this](const gui::DialogRequest& r) {
        dialogs.push_back({r.caption, r.text, r.detail, r.defaultButton});
        if (answer) return answer(r);
        return r.caption == "INFORMATION" || r.caption == "WARNING" || r.caption == "ERROR" ? int(gui::dbOK)
               : r.text.contains("max baudrate")                                              ? int(gui::dbNo)
                                                                                              : int(gui::dbOK);
    });
    gui::TForm1Options o;
    o.settingsEnvironment = TSettingsEnvironment{config_.path().toStdString(), ""};
    o.busLibraryFolder = KORVEN_BIN_DIR;
    o.platformServices = false;
    window_ = std::make_unique<gui::TForm1>(o);
    window_->show();
    window_->setTimeoutOffsetItem(0);
    QObject::connect(window_->BaudrateComboBox, &QComboBox::editTextChanged, window_.get(), [this](const QString& t) {
        bool ok = false;
        const unsigned r = t.toUInt(&ok);
        if (ok && (rates.empty() || rates.back() != r)) rates.push_back(r);
    });
}

WindowHarness::~WindowHarness() {
    // The responder captures this object, so it stays installed while the window closes and is
    // removed before the members go.
    window_->close();
    window_.reset();
    gui::SetDialogResponder({});
}

bool WindowHarness::openPort(const VirtualBusProcess& bus, std::uint32_t rate, int timeoutOffsetMs) {
    gui::TForm1& w = *window_;
    w.RefreshPortList();
    int index = -1;
    // Matches either the shown name or the link path in the item data; with several matches the
    // last one wins.
    for (int i = 0; i < w.ComboPortNum->count(); ++i) {
        if (w.ComboPortNum->itemText(i).toStdString() == bus.name() ||
            w.ComboPortNum->itemData(i, Qt::UserRole).toString().toStdString() == bus.linkPath())
            index = i;
    }
    if (index < 0) return false;
    w.ComboPortNum->setCurrentIndex(index);
    w.BaudrateComboBox->setEditText(QString::number(rate));
    w.setTimeoutOffsetItem(timeoutOffsetMs);
    w.ActionPortOpen->trigger();
    // Setting the rate above also reaches the listener, so the list restarts here and holds only
    // changes made after opening.
    rates.clear();
    return w.comactive();
}

bool WindowHarness::sawDialog(const QString& text) const { return dialog(text) != nullptr; }

const WindowHarness::Seen* WindowHarness::dialog(const QString& text) const {
    for (const Seen& s : dialogs)
        if (s.text == text) return &s;
    return nullptr;
}

std::vector<std::string> WindowHarness::deviceList() const {
    std::vector<std::string> out;
    const QTreeWidget* list = window_->DeviceListColumnListBox;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list->topLevelItem(i);
        out.push_back((it->text(0) + " " + it->text(1) + " " + it->text(2)).toStdString());
    }
    return out;
}

int WindowHarness::gridRowOf(int address) const {
    const WorkingTable& t = window_->MemMapInfo();
    if (address < 0 || address >= t.size()) return -1;
    return t.rows[static_cast<std::size_t>(address)].realrow;
}

void WindowHarness::editCell(int address, const QString& text) {
    const int row = gridRowOf(address);
    window_->SGGetEditorType(row);
    window_->SGEditCellDone(row, text);
}

std::string WindowHarness::valueText(int address) {
    const int r = gridRowOf(address);
    // Covers both -1 for an unknown address and row 0.
    if (r < 1) return {};
    return window_->SG->tableModel().texts().text(r);
}

}  // namespace korven::gui::test
