/*
 * Checks how the user's runtime folder is chosen and how a folder is made private, using real
 * directories below a fresh temporary root. UserRuntimeFolder reads XDG_RUNTIME_DIR at each call,
 * so the tests change that variable and the fixture puts it back afterwards.
 * EnsureUserRuntimeFolder is tried only while the variable names a folder below the root. Cases
 * that need a folder of another user run only as root, since giving a folder away takes that
 * right.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "bus/instance/RuntimeFolder.h"

namespace korven::instance::test {
namespace {
namespace fs = std::filesystem;

// Uses lstat, so a link would show its own mode and not that of its target. A path that does not
// exist gives 0, which matches no expected mode.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied at once because a later setenv may invalidate the pointer from
        // getenv. An unset variable stays apart from an empty one, so TearDown can restore either.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        char pattern[] = "/tmp/korven-runtime-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::optional<std::string> saved_;
    fs::path root_;
};

TEST_F(RuntimeFolderTest, SessionFolderIsUsedOnlyWhenItIsOurOwnRealDirectory) {
    const fs::path fallback = fs::path("/tmp") / ("korven-" + std::to_string(::geteuid()));
    fs::create_directory(root_ / "session");
    fs::create_directory_symlink(root_ / "session", root_ / "link");
    // Only the first case is accepted. The link leads to that same good directory, so its refusal
    // is due to the link alone.
    struct Case {
        const char* what;
        std::optional<std::string> value;
        fs::path expected;
    } cases[] = {
        {"own directory", (root_ / "session").string(), root_ / "session"},
        {"not set", std::nullopt, fallback},
        {"relative", std::string("session"), fallback},
        {"missing", (root_ / "nowhere").string(), fallback},
        {"symbolic link", (root_ / "link").string(), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value) ::setenv("XDG_RUNTIME_DIR", c.value->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(UserRuntimeFolder(), c.expected);
    }
    ::setenv("XDG_RUNTIME_DIR", (root_ / "session").c_str(), 1);
    fs::path folder;
    std::string error;
    ASSERT_TRUE(EnsureUserRuntimeFolder(folder, error)) << error;
    EXPECT_EQ(folder, root_ / "session");

    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((root_ / "session").c_str(), 65534, 65534), 0);
        EXPECT_EQ(UserRuntimeFolder(), fallback);
    }
}

TEST_F(RuntimeFolderTest, PrivateFoldersAreCreatedTightenedOrRefused) {
    std::string error;
    const fs::path fresh = root_ / "fresh";
    ASSERT_TRUE(EnsurePrivateFolder(fresh, error)) << error;
    EXPECT_EQ(ModeOf(fresh), 0700u);

    const fs::path open = root_ / "open";
    // The mode is set by a separate chmod because the umask would otherwise take bits away from
    // 0777.
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    ASSERT_TRUE(EnsurePrivateFolder(open, error)) << error;
    EXPECT_EQ(ModeOf(open), 0700u);

    fs::create_directory_symlink(fresh, root_ / "link");
    EXPECT_FALSE(EnsurePrivateFolder(root_ / "link", error));
    EXPECT_NE(error.find("not a directory"), std::string::npos) << error;

    { std::FILE* f = std::fopen((root_ / "file").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_FALSE(EnsurePrivateFolder(root_ / "file", error));

    // Only the last folder of a path is created; a missing parent is a failure.
    EXPECT_FALSE(EnsurePrivateFolder(root_ / "no" / "parent", error));

    if (::geteuid() == 0) {
        // Root could change the mode of this folder, so the unchanged 0755 shows that ownership is
        // checked before anything is tightened.
        const fs::path foreign = root_ / "foreign";
        fs::create_directory(foreign);
        ::chmod(foreign.c_str(), 0755);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(EnsurePrivateFolder(foreign, error));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
        EXPECT_EQ(ModeOf(foreign), 0755u);  // left as it was
    }
}

}  // namespace
}  // namespace korven::instance::test
