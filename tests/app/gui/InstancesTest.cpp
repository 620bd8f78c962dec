// Running copies as real processes: two copies handing a port over and back, a second start from the same
// path, the stop signals closing the window through its close steps, and a start without a bus library.

#include "SessionTestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace korven;
using namespace korven::gui::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<korven::testsupport::ChildProcess> startHost(const TestEnvironment& env, const std::string& copy) {
    const fs::path config = env.config / copy;
    fs::create_directories(config);
    return std::make_unique<korven::testsupport::ChildProcess>(
        BinDir() + "/korven_session_host",
        std::vector<std::string>{"--sysfs", env.devices.sys.string(), "--dev", env.devices.dev.string()},
        std::vector<std::string>{"XDG_CONFIG_HOME=" + config.string()});
}

// Sends `command` and returns the first report that starts with `prefix`.
QString ask(korven::testsupport::ChildProcess& p, const std::string& command, const std::string& prefix) {
    if (!p.writeLine(command)) return "(input closed)";
    const auto line = p.readUntil(prefix, 10s);
    return line ? QString::fromStdString(*line) : QString("(no \"%1\" report)").arg(QString::fromStdString(prefix));
}

bool waitFor(const fs::path& p, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        if (fs::exists(p, ec) && !fs::is_empty(p, ec)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace

class InstancesTest : public QObject {
    Q_OBJECT
private slots:
    void twoCopiesHandAPortOverAndBack();
    void secondStartAndStopSignal_data();
    void secondStartAndStopSignal();
    void startWithoutBusLibraryEnds();
};

void InstancesTest::twoCopiesHandAPortOverAndBack() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "hand");
    QVERIFY(bus.started());
    auto a = startHost(env, "a");
    auto b = startHost(env, "b");
    QVERIFY(a->readUntil("ready", 20s));
    QVERIFY(b->readUntil("ready", 20s));
    QCOMPARE(ask(*a, "select hand", "selected"), QString("selected hand"));
    QCOMPARE(ask(*b, "select hand", "selected"), QString("selected hand"));

    // A holds the port.
    QCOMPARE(ask(*a, "open", "opened"), QString("opened hand"));

    // B's user opens it: A lets it go, B opens it.
    QCOMPARE(ask(*b, "open", "opened"), QString("opened hand"));
    for (const auto& skipped : b->skipped()) QVERIFY2(skipped.rfind("dialog", 0) != 0, skipped.c_str());
    QCOMPARE(QString::fromStdString(a->readUntil("closed", 5s).value_or("")), QString("closed hand"));
    QCOMPARE(ask(*a, "state", "state"), QString("state closed [Remote]hand Close"));

    // B's user closes it: A takes it back.
    QCOMPARE(ask(*b, "close", "closed"), QString("closed hand"));
    QCOMPARE(QString::fromStdString(a->readUntil("opened", 5s).value_or("")), QString("opened hand"));
    QCOMPARE(ask(*a, "state", "state"), QString("state open [Remote]hand Open"));
    QCOMPARE(ask(*b, "state", "state"), QString("state closed []"));

    // A's user closes it with the button: nobody reopens it.
    QCOMPARE(ask(*a, "close", "closed"), QString("closed hand"));
    QTest::qWait(500);
    QCOMPARE(ask(*a, "state", "state"), QString("state closed []"));
    QCOMPARE(ask(*b, "state", "state"), QString("state closed []"));

    QVERIFY(a->writeLine("quit") && b->writeLine("quit"));
    QCOMPARE(a->waitExit(10s), std::optional<int>(0));
    QCOMPARE(b->waitExit(10s), std::optional<int>(0));
}

void InstancesTest::secondStartAndStopSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int{SIGTERM};
    QTest::newRow("SIGHUP") << int{SIGHUP};
}

void InstancesTest::secondStartAndStopSignal() {
    QFETCH(int, signal);
    TestEnvironment env;
    const std::string program = BinDir() + "/korven-configurator";
    korven::testsupport::ChildProcess first(program, {}, {});
    QVERIFY(first.started());
    // The window has been made once it has joined the port-sharing channel.
    QVERIFY(waitFor(env.runtime / "TarvixCOMSharing", 20s));

    korven::testsupport::ChildProcess second(program, {}, {});
    QCOMPARE(second.waitExit(10s), std::optional<int>(0));
    QVERIFY(!first.waitExit(200ms));
    QVERIFY(!env.iniExists());

    first.signal(signal);
    QCOMPARE(first.waitExit(10s), std::optional<int>(0));
    // The close steps ran: the settings are written.
    QCOMPARE(env.iniValue("SYS", "PROTOCOL VERSION"), std::optional<std::string>("1"));
    QCOMPARE(env.iniValue("SYS", "INTERVALTIME"), std::optional<std::string>("50"));
    QVERIFY(env.iniValue("FORM", "POS.X"));
}

void InstancesTest::startWithoutBusLibraryEnds() {
    TestEnvironment env;
    const fs::path alone = env.root / "alone";
    fs::create_directories(alone);
    fs::copy_file(BinDir() + "/korven-configurator", alone / "korven-configurator");
    korven::testsupport::ChildProcess p((alone / "korven-configurator").string(), {}, {});
    QCOMPARE(p.waitExit(20s), std::optional<int>(1));
    QVERIFY(!env.iniExists());
}

QTEST_GUILESS_MAIN(InstancesTest)
#include "InstancesTest.moc"
