// The single-instance guard between real processes started from real paths: copies of a small program
// that takes the guard of its own executable path.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"
#include "bus/instance/LocalSocket.h"
#include "bus/instance/SingleInstance.h"

namespace korven::instance::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korven::testsupport::ChildProcess;

// Each test works with two copies of the peer program, at root_/a/korven and root_/b/korven, and
// with one runtime folder that all the started processes share. A difference between the copies
// can therefore come only from their paths.
class SingleInstanceStart : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/korven-instance-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "run");
        exeA_ = Install("a");
        exeB_ = Install("b");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Makes a real copy: a symbolic link would resolve to the same executable and count as the
    // same instance.
    fs::path Install(const std::string& folder) {
        const fs::path target = root_ / folder / "korven";
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(KORVEN_BIN_DIR) / "korven_instance_peer", target);
        return target;
    }

    // The runtime folder is passed to the child only, which keeps its socket below root_ and
    // leaves the environment of the test process alone. It does not wait for the guard, so the
    // tests read the child's first line before they rely on it.
    std::unique_ptr<ChildProcess> start(const fs::path& exe) {
        return std::make_unique<ChildProcess>(exe.string(), std::vector<std::string>{},
                                              std::vector<std::string>{"XDG_RUNTIME_DIR=" + (root_ / "run").string()});
    }

    fs::path root_, exeA_, exeB_;
};

TEST_F(SingleInstanceStart, ASecondStartFromTheSamePathRaisesTheFirstAndEnds) {
    auto first = start(exeA_);
    // Waiting for this line settles who is first; without it the two processes would race for the
    // guard.
    const std::optional<std::string> line = first->readLine();
    ASSERT_TRUE(line && line->starts_with("first ")) << line.value_or("(nothing)");
    EXPECT_EQ(line->substr(6), SingleInstance::identityOf(exeA_));

    auto second = start(exeA_);
    // Status 3 is what the peer returns when an instance is already running. The bare "second "
    // after it means that lastError() was empty.
    EXPECT_EQ(second->waitExit(10s), 3);
    EXPECT_EQ(second->readLine(), "second ");
    EXPECT_EQ(first->readLine(), "raise");

    // A symbolic link resolves to the same executable: the same instance.
    fs::create_symlink(exeA_, root_ / "link");
    auto viaLink = start(root_ / "link");
    EXPECT_EQ(viaLink->waitExit(10s), 3);
    EXPECT_EQ(first->readLine(), "raise");
}

TEST_F(SingleInstanceStart, CopiesFromOtherPathsRunSideBySide) {
    auto a = start(exeA_);
    auto b = start(exeB_);
    const auto lineA = a->readLine();
    const auto lineB = b->readLine();
    ASSERT_TRUE(lineA && lineA->starts_with("first ")) << lineA.value_or("(nothing)");
    ASSERT_TRUE(lineB && lineB->starts_with("first ")) << lineB.value_or("(nothing)");
    // The lines carry the identities, so this compares the identities of the two paths.
    EXPECT_NE(*lineA, *lineB);
    // No value means the process was still running when the 200 ms were over.
    EXPECT_FALSE(a->waitExit(200ms).has_value());
    EXPECT_FALSE(b->waitExit(200ms).has_value());
    a->writeLine("quit");
    b->writeLine("quit");
    EXPECT_EQ(a->waitExit(), 0);
    EXPECT_EQ(b->waitExit(), 0);
}

TEST_F(SingleInstanceStart, AnInstanceThatCrashedIsTakenOver) {
    auto crashed = start(exeA_);
    ASSERT_TRUE(crashed->readUntil("first "));
    // SIGKILL cannot be caught, so the peer gets no chance to remove its socket.
    crashed->signal(SIGKILL);
    ASSERT_TRUE(crashed->waitExit().has_value());
    // The probe is never started; it only supplies the identity that is part of the socket's name.
    SingleInstance probe(exeA_);
    const fs::path socket = root_ / "run" / ("korven-" + probe.identity() + ".sock");
    ASSERT_TRUE(IsSocketFile(socket));  // left behind

    auto next = start(exeA_);
    ASSERT_TRUE(next->readUntil("first "));
    // Shows that the new instance really answers on the socket and did not merely find the old
    // file.
    auto again = start(exeA_);
    EXPECT_EQ(again->waitExit(10s), 3);
    EXPECT_EQ(next->readLine(), "raise");

    // A clean end removes the socket.
    next->writeLine("quit");
    EXPECT_EQ(next->waitExit(), 0);
    EXPECT_FALSE(fs::exists(socket));
}

TEST_F(SingleInstanceStart, GarbageOnTheInstanceSocketIsIgnored) {
    auto first = start(exeA_);
    ASSERT_TRUE(first->readUntil("first "));
    SingleInstance probe(exeA_);
    const fs::path socket = root_ / "run" / ("korven-" + probe.identity() + ".sock");
    // Another word, a short fragment without a line end, 4096 bytes without a line end, and a
    // connection that sends nothing.
    for (const std::string& garbage : {std::string("hello\n"), std::string("rai"), std::string(4096, 'r'), std::string()}) {
        UniqueFd fd;
        ASSERT_EQ(ConnectLocal(socket, fd), TConnectOutcome::coConnected);
        (void)::send(fd.get(), garbage.data(), garbage.size(), MSG_NOSIGNAL);
    }
    auto second = start(exeA_);
    EXPECT_EQ(second->waitExit(10s), 3);
    // The first instance is ended before its output is collected, so the loop below reads to the
    // end and would also find a raise caused by the garbage.
    first->writeLine("quit");
    EXPECT_EQ(first->waitExit(), 0);
    std::vector<std::string> lines;
    while (const auto line = first->readLine()) lines.push_back(*line);
    EXPECT_EQ(lines, std::vector<std::string>{"raise"});  // the second start's, none for the garbage
}

}  // namespace
}  // namespace korven::instance::test
