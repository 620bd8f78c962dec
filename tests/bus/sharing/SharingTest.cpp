// Port sharing between real processes: each peer is a running korven_sharing_peer with its own channel
// member, policy and stand-in port; the test process plays the user (commands on the peers' input) and,
// where needed, a misbehaving channel member (raw sockets).

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"
#include "bus/instance/LocalSocket.h"

namespace korven::sharing::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korven::testsupport::ChildProcess;

struct Peer {
    std::unique_ptr<ChildProcess> process;
    fs::path socket;

    ChildProcess* operator->() const { return process.get(); }

    std::string State() {
        process->writeLine("state");
        return process->readUntil("state ").value_or("(no answer)");
    }
};

class PortSharing : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/korven-sharing-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        fs::create_directory(runtime_ / "ports");
    }
    void TearDown() override {
        peers_.clear();
        std::error_code ec;
        fs::remove_all(runtime_, ec);
    }

    Peer& StartPeer(std::chrono::milliseconds timeout = 2000ms) {
        Peer peer;
        peer.process = std::make_unique<ChildProcess>(
            std::string(KORVEN_BIN_DIR) + "/korven_sharing_peer",
            std::vector<std::string>{"--ports", (runtime_ / "ports").string(), "--timeout-ms",
                                     std::to_string(timeout.count())},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_.string()});
        EXPECT_TRUE(peer->started());
        const std::optional<std::string> ready = peer->readUntil("ready ");
        EXPECT_TRUE(ready.has_value()) << "peer did not start";
        if (ready) peer.socket = ready->substr(6);
        peers_.push_back(std::move(peer));
        return peers_.back();
    }

    fs::path Channel() const { return runtime_ / "TarvixCOMSharing"; }

    fs::path runtime_;
    std::deque<Peer> peers_;  // references stay valid as peers are added
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs the sequence of one hand-over and back between A, which holds ttyX, and B, which wants it.
TEST_F(PortSharing, TwoInstancesHandAPortOverAndBack) {
    Peer& a = StartPeer();
    Peer& b = StartPeer();
    a->writeLine("select ttyX");
    b->writeLine("select ttyX");
    a->writeLine("open");
    ASSERT_TRUE(a->readUntil("opened ttyX"));
    ASSERT_TRUE(b->readUntil("notice 0 ttyX"));  // B, idle, hears A's open notice and does nothing
    EXPECT_EQ(b.State(), "state active=0 old=0 remote=0 label=[]");

    // 1-3: B announces; A gives the port up (its own close notice goes to B while B still waits on A)
    // before B's open; B's open succeeds, so A really let the port go first.
    b->writeLine("open");
    ASSERT_TRUE(a->readUntil("notice 0 ttyX"));
    ASSERT_TRUE(a->readUntil("label [Remote]ttyX Close"));
    EXPECT_TRUE(Contains(a->skipped(), "sent 1 1 2/2"));  // B answered A while B itself was waiting on A
    EXPECT_TRUE(Contains(a->skipped(), "closed ttyX"));
    ASSERT_TRUE(b->readUntil("opened ttyX"));
    EXPECT_TRUE(Contains(b->skipped(), "sent 0 1 2/2"));
    EXPECT_EQ(a.State(), "state active=0 old=1 remote=1 label=[Remote]ttyX Close");

    // 4-5: B's user closes; A takes the port back and says so. A's open notice reaches B while B is
    // still sending, so B ignores it.
    b->writeLine("close");
    ASSERT_TRUE(b->readUntil("closed ttyX"));
    EXPECT_TRUE(Contains(b->skipped(), "sent 1 1 2/2"));
    ASSERT_TRUE(a->readUntil("notice 1 ttyX"));
    ASSERT_TRUE(a->readUntil("label [Remote]ttyX Open"));
    EXPECT_TRUE(Contains(a->skipped(), "sent 0 1 2/2"));
    EXPECT_TRUE(Contains(a->skipped(), "opened ttyX"));
    EXPECT_EQ(a.State(), "state active=1 old=1 remote=0 label=[Remote]ttyX Open");
    const std::string bState = b.State();
    EXPECT_TRUE(bState.starts_with("state active=0 ")) << bState;
    EXPECT_TRUE(bState.find("remote=0") != std::string::npos) << bState;
    for (const std::string& line : b->skipped()) EXPECT_FALSE(line.starts_with("notice")) << line;

    // A's user closes with the button: B gets the notice but nothing is reopened anywhere.
    a->writeLine("close");
    ASSERT_TRUE(a->readUntil("closed ttyX"));
    ASSERT_TRUE(b->readUntil("notice 1 ttyX"));
    EXPECT_EQ(b.State(), bState);
    EXPECT_TRUE(a.State().starts_with("state active=0 "));
}

TEST_F(PortSharing, AMemberAloneReachesOnlyItsOwnHandler) {
    Peer& a = StartPeer();
    a->writeLine("send 5 hello");
    ASSERT_TRUE(a->readUntil("notice 5 hello"));  // delivered to itself, before SendData returns
    ASSERT_TRUE(a->readUntil("sent 5 1 1/1"));
    // A port notice detaches the handler: its own announcement is ignored.
    a->writeLine("select ttyA");
    a->writeLine("open");
    ASSERT_TRUE(a->readUntil("opened ttyA"));
    EXPECT_EQ(a->skipped(), std::vector<std::string>{"sent 0 1 1/1"});
}

TEST_F(PortSharing, SimultaneousSendsDoNotBlockEachOther) {
    Peer& a = StartPeer();
    Peer& b = StartPeer();
    a->writeLine("send 4 from-a");
    b->writeLine("send 4 from-b");
    ASSERT_TRUE(a->readUntil("sent 4 1 2/2"));
    ASSERT_TRUE(b->readUntil("sent 4 1 2/2"));
    a->writeLine("state");
    b->writeLine("state");
    ASSERT_TRUE(a->readUntil("state "));
    ASSERT_TRUE(b->readUntil("state "));
}

TEST_F(PortSharing, StaleSocketFilesAreRemovedOthersLeftAlone) {
    Peer& a = StartPeer();
    // A socket whose process has gone: bound, never listened, its descriptor closed.
    const fs::path stale = Channel() / "999999-1-deadbeef.sock";
    {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        stale.native().copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        ASSERT_EQ(::bind(fd.get(), static_cast<sockaddr*>(static_cast<void*>(&addr)), sizeof(addr)), 0);
    }
    ASSERT_TRUE(IsSocketFile(stale));
    const fs::path plain = Channel() / "plain.sock";
    { std::ofstream(plain) << "not a socket"; }

    a->writeLine("send 2 x");
    ASSERT_TRUE(a->readUntil("sent 2 1 1/1"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(plain));
    EXPECT_TRUE(fs::exists(a.socket));
}

// A member that is alive but never answers (stopped) is skipped after the bounded wait, and the
// hand-over between the others still happens; once resumed, it copes with the messages that waited.
TEST_F(PortSharing, AMemberThatNeverAnswersIsSkipped) {
    Peer& a = StartPeer(700ms);
    Peer& b = StartPeer(2000ms);  // outwaits A, whose handler itself waits for C
    Peer& c = StartPeer(700ms);
    a->writeLine("select ttyX");
    b->writeLine("select ttyX");
    a->writeLine("open");
    ASSERT_TRUE(a->readUntil("opened ttyX"));
    c->signal(SIGSTOP);
    b->writeLine("open");
    ASSERT_TRUE(a->readUntil("label [Remote]ttyX Close"));
    EXPECT_TRUE(Contains(a->skipped(), "sent 1 1 2/3"));
    ASSERT_TRUE(b->readUntil("opened ttyX"));
    EXPECT_TRUE(Contains(b->skipped(), "sent 0 1 2/3"));
    c->signal(SIGCONT);
    const std::string cState = c.State();
    EXPECT_TRUE(cState.starts_with("state active=0")) << cState;
    EXPECT_TRUE(IsSocketFile(c.socket));  // a slow member is not mistaken for a stale one
}

// ---- Misbehaving members, played by the test process ----

struct RawReply {
    bool acknowledged = false;
    bool closed = false;  // the member closed the connection
};

std::vector<std::uint8_t> Frame(std::uint32_t kind, std::uint32_t size, const std::string& bytes) {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t v : {kind, size})
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Sends `bytes` to the member at `socket`, optionally ends the sending side, and reads the reply.
RawReply SendRaw(const fs::path& socket, const std::vector<std::uint8_t>& bytes, bool endSending) {
    UniqueFd fd;
    RawReply reply;
    if (ConnectLocal(socket, fd) != TConnectOutcome::coConnected) return reply;
    std::size_t done = 0;
    while (done < bytes.size()) {
        pollfd p{fd.get(), POLLOUT, 0};
        if (::poll(&p, 1, 5000) <= 0) return reply;
        const ssize_t n = ::send(fd.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;  // the member may drop us before all was sent
        done += static_cast<std::size_t>(n);
    }
    if (endSending) ::shutdown(fd.get(), SHUT_WR);
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return reply;
    std::uint8_t answer = 0;
    const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
    reply.acknowledged = n == 1 && answer == 0x06;
    reply.closed = n <= 0;
    return reply;
}

TEST_F(PortSharing, GarbageAndOversizeMessagesDropTheConnectionOnly) {
    Peer& a = StartPeer(500ms);
    std::vector<std::uint8_t> noise(64);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 250);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool endSending;
    } cases[] = {
        {"header cut short", {1, 2, 3}, true},
        {"size over the limit", Frame(0, 64 * 1024 + 1, std::string(64 * 1024 + 1, 'z')), false},
        {"size far over the limit", Frame(0, 0xFFFFFFFFu, ""), false},
        {"body cut short", Frame(0, 100, "only ten.."), true},
        {"nothing at all (dropped after the time-out)", {}, false},
        {"noise", noise, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RawReply reply = SendRaw(a.socket, c.bytes, c.endSending);
        EXPECT_FALSE(reply.acknowledged);
        EXPECT_TRUE(reply.closed);
    }
    // Well-formed edge messages are served: text without its NUL, the largest size allowed.
    EXPECT_TRUE(SendRaw(a.socket, Frame(7, 5, "ttyQQ"), false).acknowledged);
    ASSERT_TRUE(a->readUntil("notice 7 ttyQQ"));
    for (const std::string& line : a->skipped()) EXPECT_FALSE(line.starts_with("notice")) << line;
    EXPECT_TRUE(SendRaw(a.socket, Frame(8, 64 * 1024, std::string(64 * 1024, 'y')), false).acknowledged);
    ASSERT_TRUE(a->readUntil("notice 8 yyyy"));
    EXPECT_TRUE(a.State().starts_with("state active=0"));
}

TEST_F(PortSharing, AMessageOverTheLimitIsNotSent) {
    Peer& a = StartPeer();
    Peer& b = StartPeer();
    a->writeLine("sendsize 65537");
    ASSERT_TRUE(a->readUntil("sent 0 0 0/0"));
    a->writeLine("sendsize 65536");
    ASSERT_TRUE(a->readUntil("sent 0 1 2/2"));
    ASSERT_TRUE(b->readUntil("notice 0 xxxx"));
    for (const std::string& line : b->skipped()) EXPECT_FALSE(line.starts_with("notice")) << line;
}

// A process of another user that reaches a member's socket is not served.
TEST_F(PortSharing, AnotherUsersConnectionIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Peer& a = StartPeer();
    // Open the way to the socket for everyone; only the credential check stands in between.
    ASSERT_EQ(::chmod(runtime_.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(Channel().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(a.socket.c_str(), 0666), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        const RawReply reply = SendRaw(a.socket, Frame(3, 1, "z"), false);
        ::_exit(reply.acknowledged ? 1 : reply.closed ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    a->writeLine("send 9 sync");
    ASSERT_TRUE(a->readUntil("notice 9 sync"));
    for (const std::string& line : a->skipped()) EXPECT_FALSE(line.starts_with("notice 3")) << line;
}

}  // namespace
}  // namespace korven::sharing::test
