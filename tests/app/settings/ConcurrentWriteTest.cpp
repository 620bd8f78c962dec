/*
 * Runs several writers on one settings file at once and checks that no update is lost and no read
 * is torn. Each writer adds keys of its own, so a read-modify-write that overlapped another would
 * show up as missing keys. The same load runs once with threads and once with forked processes,
 * because a lock inside one process would not protect against another.
 */
#include "tests/support/TempDir.h"

#include "app/settings/IniGT.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace korven;
using korven::testsupport::TempDir;

namespace {

constexpr int kWriters = 4;
constexpr int kKeysEach = 25;

std::string KeyOf(int writer, int i) { return "W" + std::to_string(writer) + "K" + std::to_string(i); }

// Expects 4 * 25 = 100 keys. Stored values run from 0 to 24, so the default -1 can only mean a
// lost key.
void ExpectEveryKey(const TIniGT& ini) {
    const auto keys = ini.ReadSection("SYS");
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(kWriters * kKeysEach));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kKeysEach; ++i) EXPECT_EQ(ini.ReadInt("SYS", KeyOf(w, i), -1), i) << KeyOf(w, i);
    }
}

}  // namespace

// Threads writing through one shared component and through components of their own lose no
// key of one another.
TEST(ConcurrentWrite, ThreadsKeepEachOthersKeys) {
    TempDir dir;
    TIniGT shared;
    shared.setFileName((dir / "KORVEN.INI").string());
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // The writer number is captured by value, since the loop changes it while threads run.
        threads.emplace_back([&, w] {
            TIniGT own;
            own.setFileName(shared.FileName());
            // Writers 0 and 2 use the shared component, 1 and 3 their own, so both kinds of
            // contention occur in one run.
            TIniGT& ini = (w % 2 == 0) ? shared : own;
            for (int i = 0; i < kKeysEach; ++i) ini.WriteInt("SYS", KeyOf(w, i), i);
        });
    }
    for (std::thread& t : threads) t.join();
    ExpectEveryKey(shared);
}

TEST(ConcurrentWrite, ProcessesKeepEachOthersKeys) {
    TempDir dir;
    TIniGT ini;
    ini.setFileName((dir / "KORVEN.INI").string());
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        // _exit keeps the child from running the TempDir destructor, which would remove the folder
        // under its siblings.
        if (pid == 0) {
            TIniGT own;
            own.setFileName(ini.FileName());
            for (int i = 0; i < kKeysEach; ++i) own.WriteInt("SYS", KeyOf(w, i), i);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectEveryKey(ini);
}

// A reader never sees a half-written file: while a writer swaps a large value between two
// texts, every read returns one of them whole.
TEST(ConcurrentWrite, ReadersSeeWholeFiles) {
    TempDir dir;
    TIniGT ini;
    ini.setFileName((dir / "KORVEN.INI").string());
    // The two texts differ in letter and in length, so a mixture or a cut-off value equals
    // neither.
    const std::string a(200 * 1024, 'a');
    const std::string b(100 * 1024, 'b');
    // Stored before the writer starts, so the first read already finds a value; "missing" would
    // count as torn.
    ini.WriteStr("SYS", "BIG", a);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 40; ++i) ini.WriteStr("SYS", "BIG", (i % 2 == 0) ? b : a);
        done = true;
    });
    int reads = 0;
    int torn = 0;
    while (!done) {
        const std::string v = ini.ReadStr("SYS", "BIG", "missing");
        if (v != a && v != b) ++torn;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}
