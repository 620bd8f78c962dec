// A program started the way the application starts: it takes the single-instance guard of its own
// executable path first. Prints "first <identity>" and then "raise" for each later start from the same
// path, or "second" and ends with status 3 when another instance runs from that path. Ends when its
// standard input closes or reads "quit".

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "bus/instance/SingleInstance.h"

namespace {

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    korven::SingleInstance guard;
    switch (guard.start()) {
    case korven::SingleInstance::TStartResult::srAlreadyRunning:
        Print("second " + guard.lastError());
        return 3;
    case korven::SingleInstance::TStartResult::srUnguarded:
        Print("unguarded " + guard.lastError());
        break;
    case korven::SingleInstance::TStartResult::srFirst:
        Print("first " + guard.identity());
        break;
    }
    QObject::connect(&guard, &korven::SingleInstance::raiseRequested, [] { Print("raise"); });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char chunk[256];
        const ssize_t n = ::read(0, chunk, sizeof(chunk));
        if (n <= 0 || std::string(chunk, static_cast<std::size_t>(n)).find("quit") != std::string::npos) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
