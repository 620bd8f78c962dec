// korven-vbus as a process: publishing and cleaning up its link, the control socket, and refusing bad
// command lines.

#include "BusClient.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korven::vbus::test {
namespace {

namespace fs = std::filesystem;

// The build passes the folder in as KORVEN_BIN_DIR, so the tests run the program just built and
// not one found through PATH.
const std::string kProgram = std::string(KORVEN_BIN_DIR) + "/korven-vbus";

// A running korven-vbus with its standard output and error captured.
class VbusProcess {
public:
    // Forks and executes the program with `runtime` as its XDG_RUNTIME_DIR. The variable is set in
    // the child only, so the test process keeps its own environment.
    VbusProcess(const std::vector<std::string>& args, const fs::path& runtime) {
        int out[2];
        int err[2];
        // Close-on-exec keeps the pipe ends from leaking into the program. The copies dup2 makes
        // on descriptors 1 and 2 do not inherit the flag, so they stay open there.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execv(kProgram.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent has closed its write ends by now. Otherwise reads from these pipes would
        // never see end of file, even after the child is gone.
        out_ = out[0];
        err_ = err[0];
    }
    // Kills and reaps a child that wait() has not collected, so a failed assertion leaves no
    // process behind. Once reaped, the process ID may belong to something else, which is why
    // `exited_` guards the kill.
    ~VbusProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // The next line of standard output, or empty after `timeout`.
    std::string line(std::chrono::milliseconds timeout = 5000ms) {
        // One deadline covers the whole call, so output that arrives in pieces without a newline
        // does not extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // The buffer is searched before the pipe is read, because one read may bring several
            // lines. If the link and the terminal path arrive together, the first call returns the
            // link and the second finds the path here without polling.
            if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
                std::string l = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            // The check on `left` has to come first: poll takes a negative timeout as "wait
            // without limit".
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            std::array<char, 256> chunk{};
            const ssize_t n = ::read(out_, chunk.data(), chunk.size());
            // End of file or a read error also gives an empty string. Text without a closing
            // newline stays in the buffer and is not returned.
            if (n <= 0) return {};
            buffered_.append(chunk.data(), static_cast<std::size_t>(n));
        }
    }

    // Waits for the exit and returns the status code (-1 when killed by a signal or still running).
    int wait(std::chrono::milliseconds timeout = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop looks again
        // every 10 ms until the deadline.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            ::usleep(10000);
        }
        // The child is reaped at this point, and the destructor must not signal or wait for its ID
        // again.
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads standard error to end of file, which comes when the program has closed its end, so the
    // call blocks for as long as the process runs. Call it after wait(), or in the message of an
    // assertion about a program that failed to start.
    std::string errors() {
        std::string text;
        std::array<char, 512> chunk{};
        ssize_t n;
        while ((n = ::read(err_, chunk.data(), chunk.size())) > 0) text.append(chunk.data(), static_cast<std::size_t>(n));
        return text;
    }

    void signal(int sig) { ::kill(pid_, sig); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool exited_ = false;
    std::string buffered_;
};

// A connection to the control socket; -1 when it cannot be made.
int Connect(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One control-socket conversation: sends a line and reads the answer up to its "ok" / "error" line.
std::string Control(const fs::path& socket, const std::string& line) {
    const int fd = Connect(socket);
    if (fd < 0) return "connect failed";
    const std::string text = line + "\n";
    // MSG_NOSIGNAL turns a connection closed by the bus into an error return; without it SIGPIPE
    // would end the whole test program.
    [[maybe_unused]] const auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string answer;
    std::array<char, 4096> chunk{};
    // The end of an answer is recognised by its text, so the loop does not depend on the bus
    // closing the connection.
    while (answer.find("ok\n") == std::string::npos && answer.find("error: ") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // The three seconds start anew with each chunk. On a timeout, whatever has arrived is
        // returned, and the caller's comparison fails with that text.
        if (::poll(&p, 1, 3000) <= 0) break;
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        answer.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

// Gives each test an empty runtime folder of its own. `folder` is where the program is expected to
// publish; it is not created here, so a test that plants files in it beforehand has to create it
// first.
class VbusExecutable : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = fs::temp_directory_path() / ("vbus-exe-" + std::to_string(::getpid()));
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        folder = runtime / "korven" / "vbus";
    }
    void TearDown() override { fs::remove_all(runtime); }

    fs::path runtime;
    fs::path folder;
};

TEST_F(VbusExecutable, PublishesItsLinkAndRemovesItOnSignal) {
    // Both signals must lead to the same orderly exit: status 0, with the link and the control
    // socket gone.
    for (const int sig : {SIGTERM, SIGINT}) {
        VbusProcess vbus({"--name", "rig", "--device", "AX-12:1:1:1"}, runtime);
        // The program prints the link first and the pseudo-terminal second, and a test has to take
        // the lines in that order.
        const std::string link = vbus.line();
        const std::string pty = vbus.line();
        ASSERT_EQ(link, (folder / "rig").string()) << vbus.errors();
        ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0U);
        EXPECT_EQ(fs::read_symlink(link), pty);
        EXPECT_TRUE(fs::exists(folder / "rig.ctl"));

        // Opening the published link rather than the terminal path shows that the link leads to a
        // working bus.
        BusClient client(link);
        EXPECT_TRUE(client.call1(1, protocol::instr::kPing));

        vbus.signal(sig);
        EXPECT_EQ(vbus.wait(), 0);
        // symlink_status looks at the link itself. Plain exists() follows it, so a link left
        // behind would pass as removed once its terminal is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_FALSE(fs::exists(folder / "rig.ctl"));
    }
}

TEST_F(VbusExecutable, ControlSocketChangesTheBusAndEndsIt) {
    // Both devices have ID 1 but speak different protocols. The commands below must therefore tell
    // them apart by the pair of ID and protocol version.
    VbusProcess vbus({"--device", "AX-12:1:1:1", "--device", "XL-320:1:3:2"}, runtime);
    const std::string link = vbus.line();
    // Without --name the bus is called vbus0.
    ASSERT_EQ(link, (folder / "vbus0").string()) << vbus.errors();
    vbus.line();
    const fs::path ctl = folder / "vbus0.ctl";
    BusClient client(link);

    // Each listed line is the device argument with the model number in place of the name, followed
    // by the name. "AX-12:1:1:1" thus comes back as "12:1:1:1 AX-12".
    EXPECT_EQ(Control(ctl, "list"), "12:1:1:1 AX-12\n350:1:3:2 XL-320\nok\n");
    EXPECT_EQ(Control(ctl, "fault 1 1 drop"), "ok\n");
    // Silence is the expected result, so a short timeout keeps the test quick. The next call shows
    // that the protocol 2 device at the same ID is untouched by the fault.
    EXPECT_FALSE(client.call1(1, protocol::instr::kPing, {}, 150ms));
    EXPECT_TRUE(client.call2(1, protocol::instr::kPing));
    EXPECT_EQ(Control(ctl, "fault 1 1 none"), "ok\n");
    EXPECT_TRUE(client.call1(1, protocol::instr::kPing));

    EXPECT_EQ(Control(ctl, "remove 1 2"), "ok\n");
    EXPECT_FALSE(client.call2(1, protocol::instr::kPing, {}, 150ms));
    EXPECT_EQ(Control(ctl, "add MX-28:3:1:1"), "ok\n");
    EXPECT_TRUE(client.call1(3, protocol::instr::kPing));
    // No device has ID 9, so the command must be answered with an error and not ignored.
    EXPECT_EQ(Control(ctl, "remove 9 1").rfind("error: ", 0), 0U);
    // An overlong line gets an answer of its own, and the "quit" that follows shows the bus still
    // serves new connections.
    EXPECT_EQ(Control(ctl, std::string(600, 'x')), "error: line too long\n");

    // The answer to "quit" has to be sent before the program ends.
    EXPECT_EQ(Control(ctl, "quit"), "ok\n");
    EXPECT_EQ(vbus.wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(VbusExecutable, TakesDevicesFromAFileAndTheDemoSet) {
    const fs::path file = runtime / "bus.txt";
    // The first line is a comment and must be skipped; the second uses the same device syntax as
    // --device.
    std::ofstream(file) << "# one servo\nAX-18:4:1:1\n";
    // The devices of both options end up on one bus: ID 4 comes from the file, while the broadcast
    // below reaches the demo set.
    VbusProcess vbus({"--file", file.string(), "--demo"}, runtime);
    const std::string link = vbus.line();
    ASSERT_FALSE(link.empty()) << vbus.errors();
    vbus.line();
    BusClient client(link);
    EXPECT_TRUE(client.call1(4, protocol::instr::kPing));
    // A broadcast ping is answered by every protocol 2 device at the client's rate, so the number
    // of replies counts them. The device from the file speaks protocol 1 and is not among them.
    client.send(protocol::p2::EncodeInstruction(protocol::kBroadcastId, protocol::instr::kPing, {}));
    // The THERMCAM (ID 200) answers in its turn, some 600 ms after the XL-320 (ID 1).
    EXPECT_EQ(client.receiveAll(ProtocolVersion::V2, 900ms).size(), 3U)
        << "XL-320, XM430-W350 and THERMCAM answer at 1 Mbit/s";
}

TEST_F(VbusExecutable, OneBusPerNameAndStaleLinksAreReplaced) {
    fs::create_directories(folder);
    // A dangling link, such as a bus that was killed leaves behind. The terminal number is high
    // enough that nothing is expected there.
    fs::create_symlink("/dev/pts/99999", folder / "vbus0");
    VbusProcess first({"--device", "AX-12:1:1:1"}, runtime);
    const std::string link = first.line();
    ASSERT_EQ(link, (folder / "vbus0").string()) << first.errors();
    const std::string pty = first.line();
    EXPECT_EQ(fs::read_symlink(link), pty);

    // Neither process is given a name, so both want vbus0. The second must give up with status 1,
    // which is distinct from the 2 for bad arguments.
    VbusProcess second({"--device", "AX-12:1:1:1"}, runtime);
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.errors().find("already running"), std::string::npos);
    EXPECT_EQ(fs::read_symlink(link), pty) << "the running bus keeps its link";
}

// Eight clients that connect and say nothing, and one that sends commands and never reads the answers,
// hold nobody up: the next client is answered, and SIGTERM still ends the bus.
TEST_F(VbusExecutable, NoClientHoldsTheControlSocket) {
    VbusProcess vbus({"--device", "AX-12:1:1:1"}, runtime);
    ASSERT_FALSE(vbus.line().empty()) << vbus.errors();
    const fs::path socket = folder / "vbus0.ctl";
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) idle.push_back(Connect(socket));
    // Must be answered while the eight silent connections are still open; they are closed only
    // afterwards.
    EXPECT_NE(Control(socket, "list").find("ok\n"), std::string::npos);
    for (const int fd : idle) ::close(fd);

    const int flood = Connect(socket);
    ASSERT_GE(flood, 0);
    std::string lines;
    // One batch is 4000 lines of 5 bytes, or 20,000 bytes, and 50 rounds offer up to 1,000,000
    // bytes whose answers are never read.
    for (int i = 0; i < 4000; ++i) lines += "list\n";
    for (int round = 0; round < 50; ++round) {
        // As much as the socket takes: the bus reads on while its answers pile up unread.
        std::size_t sent = 0;
        while (sent < lines.size()) {
            // MSG_DONTWAIT makes a full socket return an error at once. A blocking send could hang
            // the test if the bus stopped reading this client.
            const ssize_t n = ::send(flood, lines.data() + sent, lines.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        // A batch cut short means the socket takes no more, so further rounds would add nothing.
        if (sent < lines.size()) break;
    }
    EXPECT_NE(Control(socket, "list").find("ok\n"), std::string::npos);
    // The flooding connection is still open here, so the shutdown has to succeed with unread
    // answers outstanding.
    vbus.signal(SIGTERM);
    EXPECT_EQ(vbus.wait(), 0);
    ::close(flood);
}

// A name that is another bus's published file is refused, and a link found where the bus publishes its
// adapter latency is replaced, never written through.
TEST_F(VbusExecutable, PublishedFilesAreNeitherNamesNorFollowed) {
    // The name ends in ".latency", the ending a bus uses for its own latency file, and counts as a
    // bad argument.
    VbusProcess clash({"--name", "h3q.latency", "--device", "AX-12:1:1:1"}, runtime);
    EXPECT_EQ(clash.wait(), 2);

    fs::create_directories(folder);
    const fs::path victim = runtime / "victim";
    std::ofstream(victim) << "x\n";
    // Set up before the start, so the bus finds a link in the very place where it wants to write.
    // Had it followed the link, "2" would end up in `victim`.
    fs::create_symlink(victim, folder / "h3q.latency");
    VbusProcess bus({"--name", "h3q", "--latency", "2", "--device", "AX-12:1:1:1"}, runtime);
    // Waiting for the first line makes sure the bus is up before the files are inspected.
    ASSERT_EQ(bus.line(), (folder / "h3q").string()) << bus.errors();
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "x");
    // The published name must now be a regular file that holds the value given to --latency.
    EXPECT_FALSE(fs::is_symlink(folder / "h3q.latency"));
    std::ifstream published(folder / "h3q.latency");
    std::getline(published, text);
    EXPECT_EQ(text, "2");
}

TEST_F(VbusExecutable, BadArgumentsExitWithStatusTwo) {
    // In order: an unknown option, a name with a slash, a device without its protocol version, an
    // ID that does not fit, an unknown fault, a missing file and an option without its value.
    const std::vector<std::vector<std::string>> cases = {
        {"--unknown"}, {"--name", "no/slash"}, {"--device", "AX-12:1:1"}, {"--device", "AX-12:300:1:1"},
        {"--device", "AX-12:1:1:1:fault=often"}, {"--file", "/nonexistent"}, {"--device"},
    };
    for (const auto& args : cases) {
        VbusProcess vbus(args, runtime);
        EXPECT_EQ(vbus.wait(), 2) << args.front();
        // Safe to read to the end because wait() has already seen the exit. Messages must start
        // with the program's name.
        EXPECT_EQ(vbus.errors().rfind("korven-vbus: ", 0), 0U);
    }
    // Most cases name no bus and would have used vbus0, so its absence shows that arguments are
    // checked before anything is published.
    EXPECT_FALSE(fs::exists(folder / "vbus0"));

    VbusProcess help({"--help"}, runtime);
    EXPECT_EQ(help.line().rfind("Usage: korven-vbus", 0), 0U);
    EXPECT_EQ(help.wait(), 0);
}

}  // namespace
}  // namespace korven::vbus::test
