// Process start: one instance per executable path; the main window, then the six monitor windows.
#include "MainWindow.h"
#include "MonitorWindows.h"
#include "instance/SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = write(gSignalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korven Configurator");

    korven::SingleInstance guard;
    if (guard.Start() == korven::SingleInstance::TStartResult::srAlreadyRunning) return 0;

    // Diagnostic lines of the bus operations go nowhere.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::fclose(stdout);

    std::unique_ptr<korven::gui::TForm1> main;
    try {
        main = std::make_unique<korven::gui::TForm1>();
    } catch (...) {
        return 1;  // the stored generation's bus library cannot be bound
    }
    auto form2 = std::make_unique<korven::monitors::TForm2>();
    auto form3 = std::make_unique<korven::monitors::TForm3>();
    auto form4 = std::make_unique<korven::monitors::TForm4>();
    auto form6 = std::make_unique<korven::monitors::TForm6>();
    auto form7 = std::make_unique<korven::monitors::TForm7>();
    auto form8 = std::make_unique<korven::monitors::TForm8>();
    main->setMonitorWindows({form2.get(), form3.get(), form4.get(), form6.get(), form7.get(), form8.get()});

    QObject::connect(&guard, &korven::SingleInstance::raiseRequested, main.get(), [w = main.get()] {
        w->showNormal();
        w->raise();
        w->activateWindow();
    });

    // The end of the user's session and SIGTERM/SIGHUP close the window through its close steps.
    std::unique_ptr<QSocketNotifier> stopSignals;
    if (pipe(gSignalPipe) == 0) {
        stopSignals = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(stopSignals.get(), &QSocketNotifier::activated, main.get(), [w = main.get()] {
            char c;
            [[maybe_unused]] const auto n = read(gSignalPipe[0], &c, 1);
            w->close();
            QApplication::quit();
        });
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
    }
    QObject::connect(&app, &QApplication::aboutToQuit, main.get(), [w = main.get()] {
        if (!w->closeStepsDone()) w->close();
    });

    main->show();
    const int rc = QApplication::exec();
    main.reset();
    return rc;
}
