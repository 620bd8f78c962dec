// korven-vbus: simulated bus devices behind a pseudo-terminal (see cli/CommandLine.h for the options).

#include "app/util/ProductVersion.h"
#include "common/VirtualBusDirectory.h"
#include "common/VirtualBusLatency.h"
#include "vbus/bus/SimulationClock.h"
#include "vbus/bus/VirtualBus.h"
#include "vbus/cli/VbusCommandLine.h"
#include "vbus/control/ControlSocket.h"
#include "vbus/pty/PtyServer.h"
#include "vbus/publish/BusLink.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

// Returns the exit status once an ending signal has come. The objects are built in order of
// dependence and destroyed in reverse, so the control socket and the clock go before the bus they
// refer to.
int Run(const korven::vbus::Options& options) {
    using namespace korven::vbus;
    // The ending signals are taken by sigwait below; every thread started from here on blocks them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    // A new thread inherits the mask of its creator, so this has to come before the server, clock
    // and control socket are built. Otherwise a signal could end the process in another thread,
    // and the cleanup after sigwait would not run.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // Writing to a peer that has gone then fails with EPIPE and does not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::filesystem::path folder;
    std::string error;
    if (!korven::EnsureVirtualBusDirectory(folder, error)) {
        std::cerr << "korven-vbus: " << error << "\n";
        return 1;
    }

    VirtualBus bus(options.devices);
    PtyServer server(bus, std::chrono::milliseconds(options.latencyMs), !options.tap.empty());
    auto link = BusLink::Publish(folder, options.name, server.slavePath(), error);
    if (!link) {
        std::cerr << "korven-vbus: " << error << "\n";
        return 1;
    }
    std::error_code stale;
    // A latency file left by an earlier bus of this name would give a false value, so it is
    // removed when no latency is set.
    if (options.latencyMs == 0) std::filesystem::remove(korven::VirtualBusLatencyFile(link->path()), stale);
    if (options.latencyMs > 0 && !korven::WriteVirtualBusLatency(link->path(), static_cast<std::uint32_t>(options.latencyMs))) {
        std::cerr << "korven-vbus: cannot publish the adapter latency beside " << link->path().string() << "\n";
        return 1;
    }
    std::unique_ptr<BusLink> tapLink;
    if (!options.tap.empty()) {
        tapLink = BusLink::Publish(folder, options.tap, server.tapPath(), error);
        if (!tapLink) {
            std::cerr << "korven-vbus: " << error << "\n";
            return 1;
        }
    }
    SimulationClock clock(bus);
    // The callback sends SIGTERM to the process itself. As the signal is blocked, it stays pending
    // until sigwait takes it, so this ending shares the cleanup of an outside one.
    ControlSocket control(bus, folder / (options.name + std::string(korven::kControlSocketSuffix)),
                          [] { ::kill(::getpid(), SIGTERM); });

    std::cout << link->path().string() << "\n" << server.slavePath() << "\n";
    if (tapLink) std::cout << tapLink->path().string() << "\n" << server.tapPath() << "\n";
    // The main thread waits next, so paths left in a buffered pipe would not reach a reader until
    // exit.
    std::cout.flush();

    int signal = 0;
    while (sigwait(&ending, &signal) != 0) {
    }
    // The file goes while the name is still locked, so a successor's latency file cannot be
    // removed by mistake.
    if (options.latencyMs > 0) {
        std::error_code ignored;
        std::filesystem::remove(korven::VirtualBusLatencyFile(link->path()), ignored);
    }
    link->remove();
    if (tapLink) tapLink->remove();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = korven::vbus::ParseCommandLine(args, error);
    if (!options) {
        std::cerr << "korven-vbus: " << error << "\nTry 'korven-vbus --help'.\n";
        // Status 2 marks a bad command line; failures while starting or running give 1.
        return 2;
    }
    if (options->help) {
        std::cout << korven::vbus::UsageText();
        return 0;
    }
    if (options->version) {
        std::cout << korven::VersionLine("korven-vbus");
        return 0;
    }
    try {
        return Run(*options);
    } catch (const std::exception& e) {
        std::cerr << "korven-vbus: " << e.what() << "\n";
        return 1;
    }
}
