/*
 * Checks that a settings write either takes effect completely or leaves the old file byte for
 * byte, by breaking it on purpose. A fault hook called at stages of the write kills the process or
 * throws, and a file-size limit makes the write itself fail. Faults that end or restrict the
 * process run in a forked child, while the parent inspects the shared folder afterwards. The hook
 * is global to the process, so the fixture clears it after each test.
 */
#include "tests/support/TempDir.h"

#include "app/settings/AtomicFile.h"
#include "app/settings/IniErrors.h"
#include "app/settings/IniGT.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

using namespace korven;
using korven::testsupport::ReadText;
using korven::testsupport::TempDir;
using korven::testsupport::WriteText;

namespace {

// The comment line and the odd spacing of keys matter: comparing with this text also shows that
// nothing outside the written key was touched.
constexpr const char* kOriginal = "; hand-written\n[SYS]\nID=5\nBAUD=57143\n";

// Temporary files are recognised by ".tmp-" anywhere in the name, so their full naming scheme does
// not matter here.
std::vector<std::string> TempFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) names.push_back(name);
    }
    return names;
}

TAtomicWriteStage gKillAt = TAtomicWriteStage::TempPartlyWritten;

// SIGKILL cannot be caught, so neither destructors nor cleanup code run, as in a real sudden death
// of the writer.
void KillSelfAt(TAtomicWriteStage stage) {
    if (stage == gKillAt) ::raise(SIGKILL);
}

void ThrowWhenComplete(TAtomicWriteStage stage) {
    if (stage == TAtomicWriteStage::TempComplete) throw std::runtime_error("disk gone");
}

// Runs body in a child process and returns its wait status.
template <class Body>
int InChild(Body body) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, which skips destructors; otherwise its copy of the fixture
    // would delete the folder the parent still needs. Variables and hooks set in the body stay in
    // the child.
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class AtomicWrite : public ::testing::Test {
protected:
    AtomicWrite() {
        WriteText(file(), kOriginal);
        ini.setFileName(file().string());
    }
    ~AtomicWrite() override { SetAtomicWriteFaultHook(nullptr); }
    std::filesystem::path file() const { return dir / "KORVEN.INI"; }

    TempDir dir;
    TIniGT ini;
};

}  // namespace

// A writer killed at any point of the write leaves the complete old file; the next writer
// clears the temporary file it left.
TEST_F(AtomicWrite, WriterKilledMidWriteLeavesTheOldFile) {
    // Both rounds use the same file, so each must end with the content it started from.
    for (const TAtomicWriteStage stage : {TAtomicWriteStage::TempPartlyWritten, TAtomicWriteStage::TempComplete}) {
        const int status = InChild([&] {
            gKillAt = stage;
            SetAtomicWriteFaultHook(&KillSelfAt);
            ini.WriteStr("SYS", "COM", std::string(256 * 1024, 'x'));
        });
        // A child that got through the write would exit normally, so this also proves that the
        // hook was reached.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        EXPECT_EQ(ReadText(file()), kOriginal);
        // Exactly one in the second round too, since the write at the end of the first has cleared
        // the earlier leftover.
        EXPECT_EQ(TempFilesIn(dir.path()).size(), 1U);
        EXPECT_EQ(ini.ReadInt("SYS", "ID", 0), 5);

        ini.WriteInt("SYS", "ID", 6);
        EXPECT_TRUE(TempFilesIn(dir.path()).empty());
        EXPECT_EQ(ini.ReadInt("SYS", "ID", 0), 6);
        // Puts ID back to 5, so the next round can compare with the original text again.
        ini.WriteInt("SYS", "ID", 5);
    }
}

// A write that fails for lack of room (the file-size limit) reports the failure, keeps the old
// file and leaves no temporary file behind.
TEST_F(AtomicWrite, FailedTempWriteKeepsTheOldFile) {
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 1024 bytes returns an error instead of killing the
        // child. The 64 KiB value is well past it, and the limit ends with the child.
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            ini.WriteStr("SYS", "COM", std::string(64 * 1024, 'x'));
        } catch (const TIniWriteError&) {
            ::_exit(42);
        }
    });
    // 42 means that the expected exception was caught; a write that wrongly succeeded would give
    // 0.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(ReadText(file()), kOriginal);
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

TEST_F(AtomicWrite, ErrorBeforeTheRenameKeepsTheOldFile) {
    SetAtomicWriteFaultHook(&ThrowWhenComplete);
    // The hook's exception reaches the caller, and unlike a kill it lets the writer remove its
    // temporary file.
    EXPECT_THROW(ini.WriteInt("SYS", "ID", 9), std::runtime_error);
    EXPECT_EQ(ReadText(file()), kOriginal);
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

TEST_F(AtomicWrite, KeepsPermissionsAndSymbolicLinks) {
    // Replacing a file puts a new one in its place, so the mode has to be carried over
    // deliberately.
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ini.WriteInt("SYS", "ID", 6);
    EXPECT_EQ(std::filesystem::status(file()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A settings file reached through a link is rewritten where the link points.
    const std::filesystem::path link = dir / "link.ini";
    std::filesystem::create_symlink(file(), link);
    TIniGT viaLink;
    viaLink.setFileName(link.string());
    viaLink.WriteInt("SYS", "ID", 7);
    // A rename onto the link itself would have turned it into a regular file and left the target
    // at 6.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 0), 7);
}
