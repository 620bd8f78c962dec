// A running copy of the main window driven through its standard input, for the tests of two copies
// that hand a port over. It hosts the real window with its real platform services; commands come one per
// line and are carried out the way the user's clicks are:
//   select NAME   choose a port entry          -> "selected NAME" or "missing NAME"
//   open, close   press the port button        -> (the window's own reports below)
//   state         -> "state open|closed LABEL"  (LABEL: the port-event text)
//   popup menu    open the left panel's popup menu; popup ports: drop the port list down (for a look)
//   scan N        press Scan Start, and Scan Stop once N devices are listed -> "scanned COUNT"
//   pick ROW      click the device list's row (0 first)  -> "picked ID"
//   id N          the ID box set to N                    -> "id N"
//   readall       Read All                               -> "read"
//   grab FILE     the window as shown, saved as PNG      -> "grabbed WIDTHxHEIGHT"
//   robotview FILE  "Robot View" opened, saved as PNG after two seconds of refreshes -> "grabbed WIDTHxHEIGHT"
//   quit          close the window and end
// Reports: "ready" once shown, "opened NAME" / "closed NAME" at each open and close of the port, and
// "dialog CAPTION: TEXT" for each message dialog (answered with OK).
// Options: --sysfs DIR --dev DIR (the device tree whose ports are listed), --baud RATE (the port's rate).

#include "app/widgets/Dialogs.h"
#include "app/gui/MainWindow.h"
#include "app/gui/NetworkPortDialog.h"
#include "app/gui/RobotViewActions.h"
#include "monitors/robotview/RobotViewWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QScreen>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

void Print(const QString& line) {
    QString flat = line;
    flat.replace('\n', "\\n");
    std::fputs((flat.toStdString() + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korven::gui::TForm1Options options;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--sysfs") options.sysfsRoot = args[i + 1].toStdString();
        if (args[i] == "--dev") options.devRoot = args[i + 1].toStdString();
        if (args[i] == "--baud") options.startBaud = args[i + 1].toStdString();
    }
    korven::gui::SetDialogResponder([](const korven::gui::DialogRequest& r) {
        Print("dialog " + r.caption + ": " + r.text);
        return static_cast<int>(korven::gui::dbOK);
    });
    korven::gui::TForm1 w(options);
    QObject::connect(&w, &korven::gui::TForm1::portOpened, [](const QString& n) { Print("opened " + n); });
    QObject::connect(&w, &korven::gui::TForm1::portClosed, [](const QString& n) { Print("closed " + n); });
    w.show();

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    int scanWanted = 0;  // devices a running "scan N" waits for; 0: none
    std::function<void()> runPending;
    const auto endScan = [&] {
        if (scanWanted == 0) return;
        const int listed = w.DeviceListColumnListBox->topLevelItemCount();
        if (listed < scanWanted && w.scanRunning()) return;
        scanWanted = 0;
        if (w.scanRunning()) w.ScanButton->click();
        Print("scanned " + QString::number(listed));
        runPending();
    };
    QObject::connect(w.DeviceListColumnListBox->model(), &QAbstractItemModel::rowsInserted, &w, endScan,
                     Qt::QueuedConnection);
    QObject::connect(w.ScanButton, &QAbstractButton::toggled, &w, endScan, Qt::QueuedConnection);
    runPending = [&] {
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const QString line = QString::fromStdString(pending.substr(0, nl)).trimmed();
            pending.erase(0, nl + 1);
            if (line.startsWith("select ")) {
                const QString name = line.mid(7);
                const int i = w.FindPortItem(name);
                if (i >= 0) w.ComboPortNum->setCurrentIndex(i);
                Print((i >= 0 ? "selected " : "missing ") + name);
            } else if (line == "open") {
                if (!w.PortOpenButton->isChecked()) w.PortOpenButton->click();
            } else if (line == "close") {
                if (w.PortOpenButton->isChecked()) w.PortOpenButton->click();
            } else if (line == "state") {
                Print(QString("state ") + (w.comactive() ? "open " : "closed ") + w.Label12->text());
            } else if (line == "popup menu") {
                w.SpTBXPopupMenu1->popup(w.Panel1->mapToGlobal(QPoint(20, 200)));
            } else if (line == "popup ports") {
                w.ComboPortNum->showPopup();
            } else if (line.startsWith("scan ")) {
                scanWanted = std::max(1, line.mid(5).toInt());
                w.ScanButton->click();
                return;  // goes on when the devices are listed or the scan ends
            } else if (line.startsWith("pick ")) {
                QTreeWidgetItem* row = w.DeviceListColumnListBox->topLevelItem(line.mid(5).toInt());
                if (row != nullptr) {
                    w.DeviceListColumnListBox->setCurrentItem(row);
                    w.DeviceListColumnListBoxClick();
                }
                Print(row != nullptr ? "picked " + row->text(0) : "missing row");
            } else if (line.startsWith("id ")) {
                w.SetIDComboBox->setValue(line.mid(3).toInt());
                Print("id " + QString::number(w.SetIDComboBox->value()));
            } else if (line == "readall") {
                w.ActionDXReadAll->trigger();
                Print("read");
            } else if (line.startsWith("grab ")) {
                const QPixmap shot = w.grab();
                const bool saved = shot.save(line.mid(5), "PNG");
                Print(saved ? QString("grabbed %1x%2").arg(shot.width()).arg(shot.height()) : "not saved");
            } else if (line.startsWith("dialogshot ")) {
                // The "Add Network Port..." dialog as it opens, with a host typed in.
                korven::gui::NetworkPortDialog dialog(&w);
                dialog.HostEdit->setText("robot.local");
                dialog.show();
                QApplication::processEvents();
                const QPixmap shot = dialog.grab();
                const bool saved = shot.save(line.mid(11), "PNG");
                Print(saved ? QString("grabbed %1x%2").arg(shot.width()).arg(shot.height()) : "not saved");
            } else if (line.startsWith("screenshot ")) {
                const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
                const bool saved = shot.save(line.mid(11), "PNG");
                Print(saved ? QString("grabbed %1x%2").arg(shot.width()).arg(shot.height()) : "not saved");
            } else if (line.startsWith("robotview ")) {
                w.robotView->ActionRobotView->trigger();
                QEventLoop settle;
                QTimer::singleShot(2000, &settle, &QEventLoop::quit);
                settle.exec();
                const QPixmap shot = w.robotView->window()->grab();
                const bool saved = shot.save(line.mid(10), "PNG");
                Print(saved ? QString("grabbed %1x%2").arg(shot.width()).arg(shot.height()) : "not saved");
            } else if (line == "quit") {
                w.close();
                QApplication::quit();
                return;
            }
        }
        input.setEnabled(true);
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof(chunk));
        if (n <= 0) {
            input.setEnabled(false);
            w.close();
            QApplication::quit();
            return;
        }
        pending.append(chunk, static_cast<std::size_t>(n));
        // One command at a time: the next is read only when this one is done.
        input.setEnabled(false);
        runPending();
    });
    Print("ready");
    return QApplication::exec();
}
