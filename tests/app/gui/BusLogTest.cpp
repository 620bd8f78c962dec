// The "Bus Log" window against the demo virtual bus: a scan, a Read All and an auto update appear as
// rows as they happen, named by the part that sent them; filters, Clear, Save as CSV, the port closing,
// and the ring that keeps the last packets in constant room.
#include "WindowHarness.h"
#include "monitors/buslog/BusLogWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

using namespace korven;
using namespace korven::gui::test;

namespace {

// The rows of the table as "dir id instruction | summary | origin".
QStringList Rows(monitors::BusLogWindow& log) {
    QStringList out;
    const auto& m = log.model();
    for (int r = 0; r < m.rowCount(); ++r) {
        const auto cell = [&](int c) { return m.index(r, c).data().toString(); };
        out << cell(monitors::BusLogModel::Direction) + " " + cell(monitors::BusLogModel::Id) + " " +
                   cell(monitors::BusLogModel::Instruction) + " | " + cell(monitors::BusLogModel::Summary) + " | " +
                   cell(monitors::BusLogModel::Origin);
    }
    return out;
}

bool AnyRow(monitors::BusLogWindow& log, const QString& part) {
    log.refreshNow();
    for (const QString& r : Rows(log))
        if (r.contains(part)) return true;
    return false;
}

}  // namespace

class BusLogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }
    void cleanupTestCase() { bus_.reset(); }

    void scanReadAllAndAutoUpdateAppearAsTheyHappen() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000, 10));
        h->ActionBusLog->trigger();
        monitors::BusLogWindow* log = h->busLogWindow();
        QVERIFY(log != nullptr && log->isVisible());
        QVERIFY(log->tracing());
        QCOMPARE(log->windowTitle(), QString("Bus Log"));

        // A scan: its pings, from the scan.
        h.answer = [](const gui::DialogRequest&) { return gui::dbOK; };
        h->ScanButton->click();
        QVERIFY(WaitFor([&] { return AnyRow(*log, "-> 1 ping | ping | scan"); }, 60000));
        h->ScanButton->click();
        QVERIFY(!h->scanRunning());

        // Read All of the AX-12 at ID 1: the request and its reply, with the round trip.
        h->SetIDComboBox->setValue(1);
        h->ActionDXReadAll->trigger();
        QVERIFY(WaitFor([&] { return AnyRow(*log, "<- 1 status | read 0 +50 -> 50 bytes | Read All"); }, 10000));

        // Auto update: its reads, named by their item once the model is known.
        h->ActionAutoUpdateStart->trigger();
        QVERIFY(h->AssignedMMThreadAutUpdate());
        QVERIFY(WaitFor([&] { return AnyRow(*log, "| auto update"); }, 10000));
        h->ActionAutoUpdateStop->trigger();
        log->refreshNow();
        const QStringList rows = Rows(*log);
        QVERIFY(!rows.isEmpty());
        const auto& m = log->model();
        const int last = m.rowCount() - 1;
        QVERIFY(!m.index(last, monitors::BusLogModel::Time).data().toString().isEmpty());

        // Filters: one ID, one instruction, only faults.
        log->IdFilter->setValue(1);
        for (const QString& r : Rows(*log)) QVERIFY2(r.contains(" 1 "), qPrintable(r));
        log->InstructionFilter->setCurrentText("ping");
        QVERIFY(!Rows(*log).isEmpty());
        for (const QString& r : Rows(*log)) QVERIFY2(r.startsWith("-> 1 ping"), qPrintable(r));
        log->IdFilter->setValue(-1);
        log->InstructionFilter->setCurrentIndex(0);
        log->ErrorsOnly->setChecked(true);
        for (const QString& r : Rows(*log)) QVERIFY2(!r.contains("Read All") || r.startsWith("!!"), qPrintable(r));
        log->ErrorsOnly->setChecked(false);
        QCOMPARE(Rows(*log).size(), rows.size());

        // Save as CSV: a header and one line per row shown.
        const QString csv = QDir::temp().filePath(QString("buslog-%1.csv").arg(QCoreApplication::applicationPid()));
        QVERIFY(log->saveCsv(csv));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.front(), QString("time_us,direction,id,instruction,summary,errors,round_trip_us,outcome,origin,bytes"));
        QCOMPARE(lines.size(), rows.size() + 1);
        f.remove();

        if (const QByteArray dir = qgetenv("KORVEN_SCREENSHOT_DIR"); !dir.isEmpty())
            log->grab().save(QString::fromLocal8Bit(dir) + "/buslog.png");

        // Pause holds the table; Clear empties it; closing the port ends the trace.
        log->PauseButton->setChecked(true);
        log->ClearButton->click();
        QCOMPARE(log->model().rowCount(), 0);
        h->ActionPortClose->trigger();
        QVERIFY(!log->tracing());
        QVERIFY(log->StateLabel->text().startsWith("Port closed."));
    }

    // The log holds what happened before it was first opened: it records from the moment the port opens.
    // Save as CSV replaces the file whole or not at all, and says why it could not: a file too large for
    // the disk (a file-size limit stands in for a full disk) leaves the old file as it was, with no
    // half-written file beside it; a device that is full ends with the error shown.
    void recordsFromThePortOpeningAndSavesWhole() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000, 10));
        h->SetIDComboBox->setValue(1);
        h->ActionDXReadAll->trigger();
        h->ActionBusLog->trigger();
        monitors::BusLogWindow* log = h->busLogWindow();
        QVERIFY(log->isVisible());
        QVERIFY2(Rows(*log).join("\n").contains("<- 1 status | read 0 +50 -> 50 bytes | Read All"),
                 qPrintable(Rows(*log).join("\n")));

        QTemporaryDir dir;
        const QString old = dir.filePath("log.csv");
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the saved log\n");
        f.close();
        log->chooseFile = [&](QWidget*) { return old; };
        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = saved;
        tiny.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        h.dialogs.clear();
        log->SaveButton->click();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QCOMPARE(h.dialogs.size(), std::size_t{1});
        QCOMPARE(h.dialogs[0].caption, QString("ERROR"));
        QVERIFY2(h.dialogs[0].text.startsWith("Cannot write " + old + ": "), qPrintable(h.dialogs[0].text));
        QCOMPARE(log->StateLabel->text(), h.dialogs[0].text);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the saved log\n"));
        f.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"log.csv"});

        log->chooseFile = [](QWidget*) { return QString("/dev/full"); };
        h.dialogs.clear();
        log->SaveButton->click();
        QCOMPARE(h.dialogs.size(), std::size_t{1});
        QCOMPARE(h.dialogs[0].text, QString("Cannot write /dev/full: ") + std::strerror(ENOSPC) + ".");

        // Written whole when it can be.
        log->chooseFile = [&](QWidget*) { return old; };
        h.dialogs.clear();
        log->SaveButton->click();
        QVERIFY(h.dialogs.empty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("time_us,direction,"));
    }

    // The store keeps the newest rows in a ring of fixed size; the table lets go of the oldest.
    void ringKeepsTheLastRows() {
        monitors::BusLogStore store(5);
        monitors::BusLogModel model(store);
        std::vector<trace::TraceLine> lines(12);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i].timeUs = 1000 + i;
            lines[i].summary = "packet " + std::to_string(i);
            lines[i].bytes.assign(100, 0xAA);
        }
        store.append({lines.begin(), lines.begin() + 4});
        model.refresh();
        QCOMPARE(model.rowCount(), 4);
        store.append({lines.begin() + 4, lines.end()});
        model.refresh();
        QCOMPARE(store.first(), std::uint64_t{7});
        QCOMPARE(store.end(), std::uint64_t{12});
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.index(0, monitors::BusLogModel::Summary).data().toString(), QString("packet 7"));
        QCOMPARE(model.index(4, monitors::BusLogModel::Summary).data().toString(), QString("packet 11"));
        QCOMPARE(store.rows(0, 12).front().bytes.size(), monitors::BusLogStore::kKeptBytes);
        QCOMPARE(store.rows(0, 12).front().byteCount, 100u);
    }

private:
    std::unique_ptr<VirtualBusProcess> bus_;
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    // With KORVEN_SCREENSHOT_DIR the log is shown and grabbed on a real display (Xvfb).
    if (!qEnvironmentVariableIsEmpty("KORVEN_SCREENSHOT_DIR") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    BusLogTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "BusLogTest.moc"
