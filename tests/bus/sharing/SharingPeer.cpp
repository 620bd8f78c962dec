// A running instance reduced to its port-sharing part, for the tests: a channel member with the main
// window's policy and a stand-in serial port. The port is a lock on the file <port folder>/<name>, so
// only one process at a time can hold it, as with a real serial port.
//
// Commands on standard input, one a line:
//   select NAME      the selected port entry ("" for none: "select")
//   open             the port-open action (open notice, 300 ms wait, open)
//   close            the user's close button
//   send KIND TEXT   a raw message from the channel, handler left attached
//   sendsize N       a raw message of N bytes
//   state            prints the port state and the two flags
//   quit
// Events on standard output: "ready <socket>", "notice <kind> <text>", "label <text>", "opened <name>",
// "open-failed <name>", "closed <name>", "sent <kind> <0|1> <answered>/<reached>",
// "state ...".

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/UniqueFd.h"
#include "bus/sharing/PortSharingPolicy.h"
#include "bus/sharing/SendData.h"
#include "bus/sharing/WaitKeepingEventLoop.h"

namespace {

using korven::UniqueFd;
using korven::PortSharingPolicy;
using korven::TPortNoticeKind;
using korven::TRemoteAction;
using korven::TSendData;

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// "sent <kind> <result> <answered>/<reached>"
void PrintSent(std::uint32_t kind, bool result, const TSendData& channel) {
    const TSendData::TDeliveryCount count = channel.lastDelivery();
    Print("sent " + std::to_string(kind) + " " + std::to_string(result) + " " + std::to_string(count.answered) +
          "/" + std::to_string(count.reached));
}

class FakeWindow {
public:
    FakeWindow(std::filesystem::path portFolder, std::chrono::milliseconds timeout)
        : portFolder_(std::move(portFolder)), input_(0, QSocketNotifier::Read) {
        channel_.setPeerTimeout(timeout);
        channel_.setUniqueName("TarvixCOMSharing");
        channel_.setOnMessage([this](TSendData& sender) { OnMessage(sender); });
        if (!channel_.listen()) {
            Print("error " + channel_.lastError());
            std::exit(2);
        }
        Print("ready " + channel_.socketPath().string());
        QObject::connect(&input_, &QSocketNotifier::activated, [this] { ReadInput(); });
    }

private:
    bool PortActive() const { return port_.valid(); }

    bool OpenFakePort(const std::string& name) {
        UniqueFd fd(::open((portFolder_ / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
        port_ = std::move(fd);
        return true;
    }

    // The main window's port-open action.
    void PortOpen() {
        label_ = "[]";
        if (mine_.empty()) {
            PortClose();
            Print("open-failed");
            return;
        }
        PrintSent(0, PortSharingPolicy::sendNotice(channel_, TPortNoticeKind::pnOpening, mine_), channel_);
        korven::WaitKeepingEventLoop(korven::kPortOpenNoticeWait);
        if (OpenFakePort(mine_)) {
            Print("opened " + mine_);
        } else {
            PortClose();
            Print("open-failed " + mine_);
        }
    }

    // The main window's port-close action.
    void PortClose() {
        label_ = "[]";
        policy_.portClosing(PortActive());
        port_.Reset();
        if (!mine_.empty()) {
            PrintSent(1, PortSharingPolicy::sendNotice(channel_, TPortNoticeKind::pnClosed, mine_), channel_);
        }
        Print("closed " + mine_);
    }

    void OnMessage(TSendData& sender) {
        // Long texts are cut: a line must never fill the pipe the test reads at its own pace.
        const std::string text = sender.Str();
        Print("notice " + std::to_string(sender.DataKind()) + " " +
              (text.size() <= 64 ? text : text.substr(0, 64) + "... (" + std::to_string(text.size()) + " bytes)"));
        const korven::TRemoteDecision decision = policy_.onNotice(sender.DataKind(), sender.Str(), mine_, PortActive());
        if (decision.action == TRemoteAction::raClosePort) PortClose();
        if (decision.action == TRemoteAction::raOpenPort) PortOpen();
        if (decision.action != TRemoteAction::raNone) {
            label_ = decision.label;
            Print("label " + label_);
        }
    }

    void ReadInput() {
        char chunk[1024];
        const ssize_t n = ::read(0, chunk, sizeof(chunk));
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
            input_.setEnabled(false);
            pending_.push_back("quit");
        } else {
            text_.append(chunk, static_cast<std::size_t>(n));
            for (auto nl = text_.find('\n'); nl != std::string::npos; nl = text_.find('\n')) {
                pending_.push_back(text_.substr(0, nl));
                text_.erase(0, nl + 1);
            }
        }
        // Commands run one at a time: an open waits with the event loop running, and input read
        // meanwhile waits its turn.
        if (busy_) return;
        busy_ = true;
        while (!pending_.empty()) {
            const std::string line = pending_.front();
            pending_.pop_front();
            run(line);
        }
        busy_ = false;
    }

    void run(const std::string& line) {
        const std::string command = line.substr(0, line.find(' '));
        const std::string rest = line.size() > command.size() ? line.substr(command.size() + 1) : std::string();
        if (command == "select") {
            mine_ = rest;
        } else if (command == "open") {
            PortOpen();
        } else if (command == "close") {
            policy_.userClosing();
            PortClose();
        } else if (command == "send") {
            const std::string number = rest.substr(0, rest.find(' '));
            const auto kind = static_cast<std::uint32_t>(std::stoul(number));
            channel_.setDataKind(kind);
            channel_.setStr(rest.size() > number.size() ? rest.substr(number.size() + 1) : std::string());
            PrintSent(kind, channel_.SendData(), channel_);
        } else if (command == "sendsize") {
            channel_.SendMemory().assign(std::stoul(rest), 'x');
            PrintSent(channel_.DataKind(), channel_.SendData(), channel_);
        } else if (command == "state") {
            Print("state active=" + std::to_string(PortActive()) + " old=" + std::to_string(policy_.OldPortOpen()) +
                  " remote=" + std::to_string(policy_.RemotePortCloseAction()) + " label=" + label_);
        } else if (command == "quit") {
            QCoreApplication::quit();
        }
    }

    std::filesystem::path portFolder_;
    TSendData channel_;
    PortSharingPolicy policy_;
    UniqueFd port_;
    std::string mine_;
    std::string label_ = "[]";
    QSocketNotifier input_;
    std::string text_;
    std::deque<std::string> pending_;
    bool busy_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::filesystem::path portFolder = std::filesystem::temp_directory_path();
    std::chrono::milliseconds timeout = TSendData::kDefaultPeerTimeout;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--ports") portFolder = argv[i + 1];
        if (option == "--timeout-ms") timeout = std::chrono::milliseconds(std::stol(argv[i + 1]));
    }
    FakeWindow window(portFolder, timeout);
    return QCoreApplication::exec();
}
