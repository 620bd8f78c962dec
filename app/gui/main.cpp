// Process start: one instance per executable path; the main window, then the six monitor windows.
#include "MainWindow.h"
#include "MonitorHostAdapter.h"
#include "StartOptions.h"
#include "monitors/MonitorWindows.h"
#include "bus/instance/SingleInstance.h"
#include "app/util/ProductVersion.h"

#include <QApplication>
#include <QSocketNotifier>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <span>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onStopSignal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const auto n = write(gSignalPipe[1], &c, 1);
    errno = saved;
}

// --help and --version need no display: they are answered before the window system is reached. Nothing
// when the arguments ask for something else, or hold the window system's own options.
std::optional<int> AnswerWithoutDisplay(int argc, char* argv[]) {
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    const bool asked = std::any_of(args.begin(), args.end(), [](const char* a) {
        return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 || std::strcmp(a, "--version") == 0;
    });
    if (!asked) return std::nullopt;
    QCoreApplication core(argc, argv);
    QString error;
    const auto start = korven::gui::parseStartOptions(QCoreApplication::arguments(), error);
    if (!start || (!start->help && !start->version)) return std::nullopt;
    if (start->help) {
        std::fputs(qPrintable(korven::gui::startOptionsUsage()), stdout);
        return 0;
    }
    std::fputs(korven::VersionLine("korven-configurator").c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const auto answered = AnswerWithoutDisplay(argc, argv)) return *answered;
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromUtf8(korven::ProductVersionText().data(),
                                                          static_cast<qsizetype>(korven::ProductVersionText().size())));
    QApplication::setApplicationName("Korven Configurator");

    QString error;
    const auto start = korven::gui::parseStartOptions(QApplication::arguments(), error);
    if (!start) {
        std::fprintf(stderr, "korven-configurator: %s\n", qPrintable(error));
        return 2;
    }
    if (start->help) {
        std::fputs(qPrintable(korven::gui::startOptionsUsage()), stdout);
        return 0;
    }
    if (start->version) {
        std::fputs(korven::VersionLine("korven-configurator").c_str(), stdout);
        return 0;
    }
    korven::gui::TForm1Options options;
    options.startPort = start->port;
    options.startBaud = start->baud;

    korven::SingleInstance guard;
    if (guard.start() == korven::SingleInstance::TStartResult::srAlreadyRunning) return 0;

    // Diagnostic lines of the bus operations go nowhere.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::fclose(stdout);

    std::unique_ptr<korven::gui::TForm1> main;
    try {
        main = std::make_unique<korven::gui::TForm1>(std::move(options));
    } catch (...) {
        return 1;  // the stored generation's bus library cannot be bound
    }
    // The monitors see the main window through the host; both outlive them.
    korven::gui::MonitorHostAdapter host(*main);
    auto form2 = std::make_unique<korven::monitors::TForm2>(host);
    auto form3 = std::make_unique<korven::monitors::TForm3>(host);
    auto form4 = std::make_unique<korven::monitors::TForm4>(host);
    auto form6 = std::make_unique<korven::monitors::TForm6>(host);
    auto form7 = std::make_unique<korven::monitors::TForm7>(host);
    auto form8 = std::make_unique<korven::monitors::TForm8>(host);
    main->setMonitorWindows({form2.get(), form3.get(), form4.get(), form6.get(), form7.get(), form8.get()});

    QObject::connect(&guard, &korven::SingleInstance::raiseRequested, main.get(), [w = main.get()] {
        w->showNormal();
        w->raise();
        w->activateWindow();
    });

    // SIGTERM, SIGHUP and SIGINT close the window through its close steps (settings written, port
    // released); the handler only wakes the event loop.
    std::unique_ptr<QSocketNotifier> stopSignals;
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        stopSignals = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(stopSignals.get(), &QSocketNotifier::activated, main.get(), [w = main.get()] {
            char drained[64];
            while (read(gSignalPipe[0], drained, sizeof(drained)) > 0) {
            }
            w->close();
            QApplication::quit();
        });
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &sa, nullptr);
    }
#ifndef QT_NO_SESSIONMANAGER
    // The end of the user's session: the session may end, and the window closes through its close steps.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, main.get(),
        [w = main.get()](QSessionManager&) {
            if (!w->closeStepsDone()) w->close();
        },
        Qt::DirectConnection);
#endif
    QObject::connect(&app, &QApplication::aboutToQuit, main.get(), [w = main.get()] {
        if (!w->closeStepsDone()) w->close();
    });

    main->show();
    const int rc = QApplication::exec();
    // The monitors go first: their threads' steps read the main window.
    main->setMonitorWindows({});
    form8.reset();
    form7.reset();
    form6.reset();
    form4.reset();
    form3.reset();
    form2.reset();
    main.reset();
    return rc;
}
