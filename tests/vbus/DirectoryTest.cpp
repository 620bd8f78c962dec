// The runtime folder of virtual buses and the listing the port list relies on.

#include "common/VirtualBusDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace korven::vbus::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own runtime folder, named after the process ID, with XDG_RUNTIME_DIR pointing
// at it. SetUp removes what an earlier run with the same ID may have left.
class BusDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vbus-dir-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        ::chmod(root.c_str(), 0700);
        // Copied into a string because setenv may invalidate the pointer getenv returned. An empty
        // `saved` means the variable was unset, and TearDown unsets it again.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved = old;
        ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    }
    void TearDown() override {
        if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(root);
    }
    fs::path root;
    std::optional<std::string> saved;
};

TEST_F(BusDirectory, FollowsTheRuntimeFolderOrFallsBackToTmp) {
    EXPECT_EQ(VirtualBusDirectory(), root / "korven" / "vbus");
    // The fallback carries the effective user ID, so for user 1000 it is /tmp/korven-1000/vbus. A
    // relative path, a missing folder and an unset variable must all lead there.
    const fs::path fallback = fs::path("/tmp") / ("korven-" + std::to_string(::geteuid())) / "vbus";
    ::setenv("XDG_RUNTIME_DIR", "relative/path", 1);
    EXPECT_EQ(VirtualBusDirectory(), fallback);
    ::setenv("XDG_RUNTIME_DIR", (root / "missing").c_str(), 1);
    EXPECT_EQ(VirtualBusDirectory(), fallback);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(VirtualBusDirectory(), fallback);
}

TEST_F(BusDirectory, CreatedPrivateAndTightened) {
    // The parent exists beforehand with mode 0755, so the call has to tighten an existing folder
    // as well as create the missing one below it.
    fs::create_directories(root / "korven");
    ::chmod((root / "korven").c_str(), 0755);
    fs::path dir;
    std::string error;
    ASSERT_TRUE(EnsureVirtualBusDirectory(dir, error)) << error;
    EXPECT_EQ(dir, root / "korven" / "vbus");
    for (const fs::path& p : {root / "korven", dir}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        // The mask keeps the setuid, setgid and sticky bits in the comparison, so 0700 must match
        // exactly.
        EXPECT_EQ(st.st_mode & 07777, 0700U) << p;
    }
}

TEST_F(BusDirectory, RefusesAFolderOfAnotherUserOrALink) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    fs::create_directories(root / "korven" / "vbus");
    // Only root may give a folder away, hence the skip above. The ID 4242 just has to differ from
    // root's.
    ASSERT_EQ(::chown((root / "korven" / "vbus").c_str(), 4242, 4242), 0);
    fs::path dir;
    std::string error;
    EXPECT_FALSE(EnsureVirtualBusDirectory(dir, error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;

    fs::remove_all(root / "korven");
    fs::create_directories(root / "elsewhere");
    // The link's target is an ordinary folder of the same user, so being a link is the only ground
    // for refusal.
    fs::create_directory_symlink(root / "elsewhere", root / "korven");
    EXPECT_FALSE(EnsureVirtualBusDirectory(dir, error));
}

TEST_F(BusDirectory, ListsLiveBusesAndMarksStaleOnes) {
    const fs::path dir = root / "buses";
    fs::create_directories(dir);
    // A plain file stands in for the device: a bus counts as live when its link's target exists.
    std::ofstream(root / "device") << "";
    fs::create_symlink(root / "device", dir / "bench");
    fs::create_symlink("/dev/null", dir / "alpha");
    fs::create_symlink(root / "gone", dir / "stale");
    fs::create_symlink("/dev/null", dir / ".hidden.tmp");
    fs::create_symlink("/dev/null", dir / "x.ctl");
    std::ofstream(dir / "plain") << "";

    const auto all = ListVirtualBusLinks(dir);
    // Six entries go in and three come out: the dot name, the .ctl name and the regular file are
    // skipped. "bench" was created before "alpha", so the order checked below comes from sorting
    // by name.
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[0].name, "alpha");
    EXPECT_EQ(all[1].name, "bench");
    EXPECT_EQ(all[1].device, root / "device");
    EXPECT_EQ(all[2].name, "stale");
    EXPECT_TRUE(all[2].stale);

    const auto live = ListVirtualBuses(dir);
    ASSERT_EQ(live.size(), 2U);
    EXPECT_FALSE(live[0].stale);
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(ListVirtualBuses(root / "nothing-here").empty());
}

TEST(BusName, Rules) {
    for (const char* good : {"vbus0", "a", "bench_2.rig-A", "x.ctl2"}) EXPECT_TRUE(IsValidBusName(good)) << good;
    // The reserved endings count only at the end of a name: "x.ctl" is refused while "x.ctl2"
    // above passes.
    for (const char* bad : {"", ".", "..", ".x", "a/b", "a b", "x.ctl", "h3q.latency", "ä", "tab\t"})
        EXPECT_FALSE(IsValidBusName(bad)) << bad;
    // 64 characters is the longest name accepted.
    EXPECT_TRUE(IsValidBusName(std::string(64, 'n')));
    EXPECT_FALSE(IsValidBusName(std::string(65, 'n')));
}

}  // namespace
}  // namespace korven::vbus::test
