// Output files the user names and input files the tools read, on a real file system: links, device nodes,
// FIFOs, folders and missing folders.

#include "tests/support/TempDir.h"

#include "app/settings/BoundedRead.h"
#include "app/settings/OutputFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace korven;
using korven::testsupport::ReadText;
using korven::testsupport::TempDir;
using korven::testsupport::WriteText;

namespace {

// lstat looks at the link itself; stat would follow it and report the target's type. A path that
// cannot be examined counts as no link.
bool isLink(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// False for a link to a regular file, so it also shows that a file was not swapped for a link.
bool isRegular(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files of a folder (a failed or finished write leaves no temporary file behind).
std::vector<std::string> names(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so sorting makes the lists comparable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(OutputFile, ALinkIsFollowedAndTheFileItPointsAtIsReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    WriteText(dir / "real" / "bus.json", "old");
    // A relative target counts from the folder that holds the link, not from the working
    // directory, so this one means real/bus.json below dir.
    std::filesystem::create_symlink("real/bus.json", dir / "link.json");  // relative, as users make them
    std::filesystem::create_symlink(dir / "link.json", dir / "chain.json");
    std::filesystem::create_symlink(dir / "real" / "new.json", dir / "dangling.json");

    // Two links are followed: chain.json to link.json to real/bus.json. Replacing the path as
    // given would turn chain.json into a plain file and leave bus.json with "old".
    WriteOutputFile(dir / "chain.json", "new");
    EXPECT_TRUE(isLink(dir / "chain.json"));
    EXPECT_TRUE(isLink(dir / "link.json"));
    EXPECT_TRUE(isRegular(dir / "real" / "bus.json"));
    EXPECT_EQ(ReadText(dir / "real" / "bus.json"), "new");

    WriteOutputFile(dir / "dangling.json", "made");  // the link's target is made
    EXPECT_TRUE(isLink(dir / "dangling.json"));
    EXPECT_EQ(ReadText(dir / "real" / "new.json"), "made");
    // The exact list also proves that neither write left a temporary file beside its target.
    EXPECT_EQ(names(dir / "real"), (std::vector<std::string>{"bus.json", "new.json"}));
}

TEST(OutputFile, AnOutputThatIsNotARegularFileIsWrittenThroughNeverReplaced) {
    TempDir dir;
    WriteOutputFile("/dev/null", "discarded");
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // Had the write put a new file in place of the device, this would no longer be a character
    // device.
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir / "to-pipe");
    // O_NONBLOCK lets the reading end open at once although no writer exists yet. It must be open
    // before the write, in the same thread, or the write would have nobody to read it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // a FIFO's writer waits for a reader
    ASSERT_GE(reader, 0);
    WriteOutputFile(dir / "to-pipe", "through the pipe");
    char buf[64] = {};
    // "through the pipe" is 16 bytes. The zeroed buffer supplies the NUL that the string
    // comparison needs.
    EXPECT_EQ(::read(reader, buf, sizeof buf), 16);
    ::close(reader);
    EXPECT_STREQ(buf, "through the pipe");
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(isLink(dir / "to-pipe"));

    // A full device: the system's reason.
    try {
        // On Linux /dev/full fails each write with ENOSPC. A try block is used so that the message
        // can be checked as well as the type.
        WriteOutputFile("/dev/full", "x");
        ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const OutputFileError& e) {
        EXPECT_NE(std::string(e.what()).find(std::strerror(ENOSPC)), std::string::npos) << e.what();
    }
}

TEST(OutputFile, AMissingFolderOrAFolderAsTheFileIsSaidBeforeAndOnWriting) {
    TempDir dir;
    const struct {
        std::filesystem::path path;
        // Held as a std::string because strerror may reuse its buffer on the next call.
        std::string reason;
    } cases[] = {
        {dir / "missing" / "bus.json", std::strerror(ENOENT)},
        {dir.path(), std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        // The check made beforehand and the write itself must agree: a path reported here also
        // makes WriteOutputFile throw.
        const auto problem = OutputPathProblem(c.path);
        ASSERT_TRUE(problem.has_value()) << c.path;
        EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
        EXPECT_THROW(WriteOutputFile(c.path, "x"), OutputFileError) << c.path;
    }
    EXPECT_FALSE(OutputPathProblem(dir / "new.json").has_value());
    EXPECT_FALSE(OutputPathProblem("/dev/null").has_value());
    // Neither the checks nor the failed writes created anything, not even the folder "missing".
    EXPECT_TRUE(names(dir.path()).empty());
}

TEST(BoundedRead, OnlyARegularFileIsReadAndTheReasonIsSaid) {
    TempDir dir;
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero never ends, so the refusal must come from the type of the link's target, not from
    // its size.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    // 2048 bytes is twice the limit of 1024 passed below.
    WriteText(dir / "big.json", std::string(2048, ' '));
    const struct {
        std::filesystem::path path;
        TReadOutcome outcome;
        std::string reason;
    } cases[] = {
        {fifo, TReadOutcome::Unreadable, "not a regular file"},  // no writer: still does not wait
        {dir / "zero.json", TReadOutcome::Unreadable, "not a regular file"},
        {dir.path(), TReadOutcome::Unreadable, std::strerror(EISDIR)},
        {dir / "big.json", TReadOutcome::Unreadable, "larger than 1024 bytes"},
        {dir / "none.json", TReadOutcome::Missing, std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        const TBoundedRead r = ReadFileBounded(c.path, 1024);
        EXPECT_EQ(r.Outcome, c.outcome) << c.path;
        EXPECT_EQ(r.Reason, c.reason) << c.path;
        // A failed read hands over no partial text, even for the file that is merely too large.
        EXPECT_TRUE(r.Text.empty());
    }
}

}  // namespace
