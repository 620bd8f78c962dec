// korven-cli backup, diff and restore, and the narrower scans, end to end against korven-vbus: both real
// processes over a real pseudo-terminal, real files. Devices are changed behind the tool's back through the
// virtual bus's control socket (a device replaced by a factory-fresh one of the same model).

#include "CliTestSupport.h"

#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korven::cli::test {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. A comparison that
// merely finds the text changed therefore needs a second check that the content is usable.
std::string fileText(const std::filesystem::path& p) {
    std::ostringstream content;
    content << std::ifstream(p).rdbuf();
    return content.str();
}

// Whether process `pid` runs korven-cli and holds `path` open.
bool holdsOpen(pid_t pid, const std::string& path) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    if (name != "korven-cli") return false;
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::canonical(path, ec);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (std::filesystem::read_symlink(fd.path(), ec) == wanted) return true;
    return false;
}

// Waits until `holds` is true (a state that, once reached, lasts until the test itself ends it), at most
// a minute. False when the process ended first or the minute went by.
bool waitForState(pid_t pid, const std::function<bool()>& holds) {
    for (int i = 0; i < 30000; ++i) {
        if (holds()) return true;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ADD_FAILURE() << "korven-cli ended before the state was reached, status " << status;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "korven-cli never reached the state";
    return false;
}

// Fills a pipe (or FIFO) through its writing end `fd` to the last byte: the next write to it waits until
// the test reads. Returns the bytes put in.
std::size_t fillPipe(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t filled = 0;
    const std::string block(4096, '#');
    for (std::size_t size : {block.size(), std::size_t{1}})
        for (ssize_t n; (n = ::write(fd, block.data(), size)) > 0;) filled += static_cast<std::size_t>(n);
    ::fcntl(fd, F_SETFL, flags);
    return filled;
}

// Everything read from `fd` until process `pid` has ended, less the first `skip` bytes; the process's
// exit code (-1 when a signal ended it).
std::pair<std::string, int> readUntilEnd(int fd, pid_t pid, std::size_t skip) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string all;
    char buf[4096];
    int status = 0;
    bool ended = false;
    while (!ended) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 50);
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    }
    return {all.substr(std::min(skip, all.size())), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Each test gets a virtual bus of its own with three devices and a folder of its own, so changes
// to devices or files do not reach the next test. The helpers start a new korven-cli process for
// each call, which means that a value read back comes from the bus and not from something the tool
// remembered. The device strings begin with model, ID and baud code: 29:3:34 is model 29 at ID 3
// with code 34, which is 57143.
class BackupCommands : public ::testing::Test {
protected:
    // Generation 1: AX-12 (1) and AX-18 (2) at 1000000, MX-28 (3) at 57143.
    BackupCommands() : bus_(korven::testsupport::VirtualBusProcess::deviceArgs({"12:1:1:1", "18:2:1:1", "29:3:34:1"})) {
        // The process ID and the test name together keep the folders apart when tests run in
        // parallel processes.
        dir_ = std::filesystem::temp_directory_path() /
               ("korven-cli-backup-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "bus.json").string();
    }
    ~BackupCommands() override { std::filesystem::remove_all(dir_); }

    // The connection options go directly behind the command name, so args must hold at least the
    // command. Placing them there also keeps them ahead of a "--" that a test may pass.
    ProcessResult cli(std::vector<std::string> args) const {
        args.insert(args.begin() + 1, {"--port", bus_.ptyPath(), "--offset", kTestOffset});
        return RunCli(args);
    }
    // `rate` is the rate the device answers at now, which matters when the write itself changes
    // the rate. A failed ASSERT leaves just this helper; the calling test runs on with the failure
    // recorded.
    void write(int id, int rate, int address, const std::string& value) const {
        const ProcessResult r = cli({"write", "--protocol", "1", "--baud", std::to_string(rate), "--id",
                                     std::to_string(id), "--address", std::to_string(address), value});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Reads the device's table and picks the line whose first field is the address. The result is
    // the displayed text, such as "10 (20us)", not the bare number, and it is empty when no line
    // matches.
    std::string valueAt(int id, int rate, int address) const {
        const ProcessResult r = cli({"read", "--protocol", "1", "--baud", std::to_string(rate), "--id", std::to_string(id)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const auto& line : Lines(r.out)) {
            const auto f = Fields(line);
            if (f.size() == 3 && f[0] == std::to_string(address)) return f[2];
        }
        return {};
    }
    // The records of a --json run whose field `key` equals `value`.
    static std::vector<QJsonObject> recordsWith(const ProcessResult& r, const char* key, const std::string& value) {
        std::vector<QJsonObject> out;
        const auto array = ParseJsonArray(r.out);
        // Output that does not parse is recorded as a failure, and the empty result then lets the
        // caller carry on without touching a missing array.
        EXPECT_TRUE(array.has_value()) << r.out;
        if (!array) return out;
        for (const auto& v : *array)
            if (Str(v.toObject(), key) == value) out.push_back(v.toObject());
        return out;
    }

    korven::testsupport::VirtualBusProcess bus_;
    std::filesystem::path dir_;
    std::string file_;
};

TEST_F(BackupCommands, ABusSavedChangedComparedRestoredIsEqualAgain) {
    // Address 5 is the Return Delay Time in units of 2 us, so 10 reads as 20us. The two writes
    // give the backup one setting per device that differs from the factory state.
    write(2, 1000000, 5, "10");
    write(3, 57143, 17, "0x7F");
    const ProcessResult saved = cli({"backup", "--protocol", "1", "--rates", "1000000,57143", "--ids", "0-5", "--out",
                                     file_, "--json"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto devices = ParseJsonArray(saved.out);
    ASSERT_TRUE(devices.has_value()) << saved.out;
    ASSERT_EQ(devices->size(), 3);
    // The sweep follows the order of --rates, so the MX-28 at 57143 comes after both devices at
    // 1000000.
    EXPECT_EQ(Str((*devices)[2].toObject(), "model"), "MX-28");
    EXPECT_EQ(cli({"diff", file_}).exitCode, 0);

    // The AX-18 and the MX-28 are swapped for factory-fresh ones at the same ID and rate.
    bus_.control("remove 2 1");
    bus_.control("add 18:2:1:1");
    bus_.control("remove 3 1");
    bus_.control("add 29:3:34:1");
    const ProcessResult diff = cli({"diff", file_, "--json"});
    // diff exits with 3 when it finds differences and with 0 when file and bus agree, so a script
    // can tell a difference from an error.
    EXPECT_EQ(diff.exitCode, 3) << diff.err;
    // The delay was changed on the AX-18 alone, so exactly one record may appear. Together with
    // the Alarm LED of the MX-28 this makes the two writes expected from the dry run and from the
    // real restore.
    const auto delay = recordsWith(diff, "caption", "Return Delay Time");
    ASSERT_EQ(delay.size(), 1U) << diff.out;
    EXPECT_EQ(delay[0].value("id").toInt(), 2);
    EXPECT_EQ(Str(delay[0], "file"), "10 (20us)");
    EXPECT_EQ(Str(delay[0], "device"), "250 (500us)");
    EXPECT_EQ(recordsWith(diff, "caption", "Alarm LED").size(), 1U);
    EXPECT_TRUE(recordsWith(diff, "caption", "Torque Enable").empty()) << "RAM items are compared only with --ram";

    const ProcessResult dry = cli({"restore", file_, "--dry-run", "--json"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(recordsWith(dry, "action", "write").size(), 2U) << dry.out;
    EXPECT_EQ(cli({"diff", file_}).exitCode, 3) << "a dry run writes nothing";

    const ProcessResult restore = cli({"restore", file_, "--json"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(recordsWith(restore, "action", "written").size(), 2U) << restore.out;
    EXPECT_FALSE(recordsWith(restore, "action", "equal").empty());
    EXPECT_EQ(cli({"diff", file_}).exitCode, 0);
}

TEST_F(BackupCommands, AReplacementAtFactoryIdAndRateTakesTheSettingsOfASavedDevice) {
    write(3, 57143, 5, "20");
    // From here on the device answers at 1000000, so the backup has to look for it there although
    // it started at 57143.
    write(3, 57143, 4, "1");  // the MX-28 moves to 1000000
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "3", "--out", file_}).exitCode, 0);
    bus_.control("remove 3 1");
    bus_.control("add 29:1:34:1");  // factory-fresh: ID 1 at 57143

    // The target reads as saved ID = present ID @ present rate: the settings saved for device 3 go
    // to the one now at ID 1 and 57143. ID and rate are restored as well, which is why the diff
    // and the read afterwards find it at ID 3 and 1000000.
    const ProcessResult r = cli({"restore", file_, "--target", "3=1@57143"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cli({"diff", file_}).exitCode, 0);
    EXPECT_EQ(valueAt(3, 1000000, 5), "20 (40us)");
}

TEST_F(BackupCommands, RefusalsWriteNothing) {
    write(1, 1000000, 5, "30");
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "1", "--id", "2", "--out", file_}).exitCode,
              0);
    // The file holds 30 for device 1 and the factory value 250 for device 2. The value 40 matches
    // neither, so a write by a refused restore would show in the next read.
    write(2, 1000000, 5, "40");

    // The AX-12's settings onto the AX-18: another model.
    const ProcessResult model = cli({"restore", file_, "--target", "1=2@1000000"});
    EXPECT_EQ(model.exitCode, 1);
    EXPECT_NE(model.err.find("AX-18"), std::string::npos) << model.err;
    EXPECT_EQ(valueAt(2, 1000000, 5), "40 (80us)");

    // A file that cannot be used: exit 2, nothing sent.
    std::ostringstream content;
    content << std::ifstream(file_).rdbuf();
    std::string text = content.str();
    // The 12 characters replaced are exactly the text "version": 1 with its quotes. Nothing else
    // in the file changes, so the version has to be the reason for the refusal.
    text.replace(text.find("\"version\": 1"), 12, "\"version\": 9");
    const std::string bad = (dir_ / "bad.json").string();
    std::ofstream(bad) << text;
    for (const char* command : {"diff", "restore"}) {
        const ProcessResult r = cli({command, bad});
        // Exit code 2 means that the input was refused before any bus work; 1 is used when the
        // work on the bus fails or is refused there.
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_NE(r.err.find("\"version\""), std::string::npos) << r.err;
    }
    EXPECT_EQ(valueAt(2, 1000000, 5), "40 (80us)");

    // A device gone from the bus: the others are still restored.
    bus_.control("remove 1 1");
    const ProcessResult gone = cli({"restore", file_});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("Cannot read the control table of device 1"), std::string::npos) << gone.err;
    // Device 2 is back at the 250 from the file, which shows that the restore went on after device
    // 1 failed. The exit code is still 1, because not every saved device was restored.
    EXPECT_EQ(valueAt(2, 1000000, 5), "250 (500us)");
    // Nothing found, nothing saved.
    const ProcessResult none = cli({"backup", "--protocol", "1", "--baud", "1000000", "--ids", "50-52", "--out",
                                    (dir_ / "none.json").string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.json"));
}

TEST_F(BackupCommands, NoDeviceIsMovedOntoAnIdAnotherDeviceAnswersAt) {
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "1", "--out", file_}).exitCode, 0);
    bus_.control("add 12:4:1:1");  // a second AX-12 at ID 4
    write(4, 1000000, 5, "30");
    // Two devices may share ID 3 as long as their rates differ. They would collide once the MX-28
    // moved to 1000000.
    bus_.control("add 12:3:1:1");  // an AX-12 at ID 3 and 1000000, where the MX-28 (3 at 57143) would go

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string refusal;
    };
    // Three ways to cause a collision: a restore that carries ID 1 along to device 4, a direct
    // write to the ID at address 3, and a write of code 1 to the baud rate at address 4. In each,
    // the refusal has to name the place and the device already there.
    const std::vector<Case> cases{
        {"restore onto another device", {"restore", file_, "--target", "1=4@1000000"},
         "ID 1 at 1000000 bit/s is already taken by device 1 (AX-12)"},
        {"write of the ID", {"write", "--protocol", "1", "--baud", "1000000", "--id", "4", "--address", "3", "1"},
         "ID 1 at 1000000 bit/s is already taken by device 1 (AX-12)"},
        {"write of the rate", {"write", "--protocol", "1", "--baud", "57143", "--id", "3", "--address", "4", "1"},
         "ID 3 at 1000000 bit/s is already taken by device 3 (AX-12)"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.err.find(c.refusal), std::string::npos) << c.what << ": " << r.err;
    }
    // Nothing was written: every device is where it was, with its settings.
    EXPECT_EQ(valueAt(4, 1000000, 5), "30 (60us)");
    EXPECT_EQ(valueAt(1, 1000000, 3), "1");
    EXPECT_EQ(valueAt(3, 57143, 4), "34 (57143bps)");

    // Where the ID is free the same restore goes through.
    bus_.control("remove 1 1");
    // Device 4 takes over ID 1 together with the saved delay, so its own 30 gives way to 250.
    EXPECT_EQ(cli({"restore", file_, "--target", "1=4@1000000"}).exitCode, 0);
    EXPECT_EQ(valueAt(1, 1000000, 5), "250 (500us)");
}

TEST_F(BackupCommands, AnIdGivenTwiceIsSavedOnceAndTheFileReadsBack) {
    const ProcessResult r =
        cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "2", "--id", "2", "--out", file_, "--json"});
    // This has to hold before the next line, which dereferences the parsed array without a check
    // of its own.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ParseJsonArray(r.out)->size(), 1);
    EXPECT_EQ(cli({"diff", file_}).exitCode, 0);
}

TEST_F(BackupCommands, ASignalDuringARestoreEndsItBetweenWritesWithTheReport) {
    write(2, 1000000, 5, "10");
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "2", "--out", file_}).exitCode, 0);
    write(2, 1000000, 5, "40");
    write(2, 1000000, 17, "0x7F");

    // The restore prints its records of equal items before it writes anything. Its output is a full pipe,
    // so it waits at the first of them, with the signals held, until the test reads: the signal comes
    // before the first write on any machine.
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::size_t filled = fillPipe(out[1]);
    const int err = ::open((dir_ / "restore.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid =
        spawnCli({"restore", "--port", bus_.ptyPath(), "--offset", kTestOffset, file_, "--json"}, out[1], err);
    ::close(out[1]);
    ::close(err);
    ASSERT_TRUE(waitForState(pid, [&] { return holdsBlocked(pid, SIGTERM); }));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const auto [printed, exitCode] = readUntilEnd(out[0], pid, filled);
    ::close(out[0]);
    const std::string errText = fileText(dir_ / "restore.err");

    EXPECT_EQ(exitCode, 128 + SIGTERM) << errText;
    EXPECT_NE(errText.find("stopped by SIGTERM"), std::string::npos) << errText;
    const auto array = ParseJsonArray(printed);
    ASSERT_TRUE(array.has_value()) << printed;
    int notWritten = 0;
    for (const auto& v : *array) notWritten += Str(v.toObject(), "action") == "not written" ? 1 : 0;
    EXPECT_EQ(notWritten, 2) << printed;
    EXPECT_EQ(valueAt(2, 1000000, 5), "40 (80us)");
}

// A backup stopped while it reads the bus leaves the old file as it was; one stopped while it writes the
// file finishes the write first, so the path then holds the new file whole.
TEST_F(BackupCommands, AnInterruptedBackupLeavesTheOldFileOrTheNewOneWhole) {
    write(2, 1000000, 5, "10");
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "2", "--out", file_}).exitCode, 0);
    const std::string old = fileText(file_);
    write(2, 1000000, 5, "40");

    {
        // A sweep over every rate of the generation takes seconds: the signal falls on the bus work, once the
        // tool holds the port open.
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = spawnCli({"backup", "--port", bus_.ptyPath(), "--offset", kTestOffset, "--protocol", "1",
                                    "--out", file_},
                                   devNull, devNull);
        ::close(devNull);
        ASSERT_TRUE(waitForState(pid, [&] { return holdsOpen(pid, bus_.ptyPath()); }));
        ASSERT_EQ(::kill(pid, SIGINT), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a stopped backup reported success";
        EXPECT_EQ(fileText(file_), old);
    }

    // The file is written into a FIFO that the test has filled: the tool waits in the write, with the
    // signals held, until the test reads. The signal falls on the write on any machine.
    const auto fifo = dir_ / "bus.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int pipeFd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // both ends: opening never waits
    ASSERT_GE(pipeFd, 0);
    const std::size_t filled = fillPipe(pipeFd);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = spawnCli({"backup", "--port", bus_.ptyPath(), "--offset", kTestOffset, "--protocol", "1",
                                "--baud", "1000000", "--id", "2", "--out", fifo.string()},
                               devNull, devNull);
    ::close(devNull);
    ASSERT_TRUE(waitForState(pid, [&] { return holdsBlocked(pid, SIGINT); }));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    const auto [written, exitCode] = readUntilEnd(pipeFd, pid, filled);
    ::close(pipeFd);
    EXPECT_EQ(exitCode, 128 + SIGINT);
    std::ofstream(file_, std::ios::trunc) << written;
    EXPECT_NE(fileText(file_), old);
    EXPECT_EQ(cli({"diff", file_}).exitCode, 0) << "the new file is not whole or not the bus as it is";
}

TEST_F(BackupCommands, OutputsAreReplacedThroughLinksAndWrittenThroughFifos) {
    std::filesystem::create_directory(dir_ / "real");
    std::ofstream(dir_ / "real" / "bus.json") << "old";
    // The link target is relative, so it resolves against the folder of the link and not the
    // working directory. The backup must land in real/bus.json and leave the link in place.
    std::filesystem::create_symlink("real/bus.json", dir_ / "link.json");
    const std::string link = (dir_ / "link.json").string();
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "1", "--out", link}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(cli({"diff", (dir_ / "real" / "bus.json").string()}).exitCode, 0);

    // The reader is there first (a FIFO's writer waits for one); what the tool wrote waits in the pipe.
    const auto fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the open succeed although no writer is there yet. Nothing is read until the
    // tool has ended, so the saved text has to fit into the pipe's buffer; afterwards the reads
    // return the stored bytes and then 0, as the writer has closed its end.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "1", "--out", fifo.string()}).exitCode, 0);
    std::string piped;
    char buf[4096];
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) piped.append(buf, static_cast<std::size_t>(n));
    ::close(reader);
    EXPECT_NE(piped.find("\"modelName\": \"AX-12\""), std::string::npos) << piped;
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

TEST_F(BackupCommands, FilesThatCannotBeUsedAreOneLineWithTheReasonAndNothingIsSent) {
    write(1, 1000000, 5, "30");
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "1", "--out", file_}).exitCode, 0);
    // The bus now holds 40 against 30 in the file. A restore that sent anything from one of the
    // altered files would show in the last check.
    write(1, 1000000, 5, "40");
    const std::string good = fileText(file_);
    // Writes a copy of the good file with the first occurrence of `from` replaced. If the text is
    // not found, the test fails and names it, so a change of the file format cannot quietly turn a
    // case into an unaltered file.
    const auto variant = [&](const char* name, const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    };
    // Opening a FIFO without a writer blocks, and /dev/zero has no end. The tool has to look at
    // the kind of file before it reads, or these cases would hang.
    const auto fifo = dir_ / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir_ / "zero.json");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {variant("id.json", "\"caption\": \"ID\", \"class\": \"EEPROM\", \"text\": \"1\"",
                 "\"caption\": \"ID\", \"class\": \"EEPROM\", \"text\": \"9\""),
         "\"9\" is not what the image holds for ID"},
        {variant("rate.json", "\"rate\": 1000000", "\"rate\": 1"), "1 is outside 200..10500000"},
        {fifo.string(), "not a regular file"},
        {(dir_ / "zero.json").string(), "not a regular file"},
        {dir_.string(), "Is a directory"},
        {(dir_ / "none.json").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"diff", "restore"}) {
            const ProcessResult r = cli({command, c.path});
            EXPECT_EQ(r.exitCode, 2) << command << " " << c.path << ": " << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_EQ(Lines(r.err).size(), 1U) << r.err;
        }
    }
    EXPECT_EQ(valueAt(1, 1000000, 5), "40 (80us)");
}

TEST_F(BackupCommands, SmallerChecksOfOutputsValuesAndModels) {
    // A missing output folder is found before the bus is touched: the port is never opened.
    const ProcessResult folder = RunCli({"backup", "--port", "/dev/no-such-port", "--protocol", "1", "--out",
                                         (dir_ / "missing" / "bus.json").string()});
    EXPECT_EQ(folder.exitCode, 2) << folder.err;
    EXPECT_NE(folder.err.find("No such file or directory"), std::string::npos) << folder.err;
    EXPECT_EQ(Lines(folder.err).size(), 1U) << folder.err;

    // A value outside the item's range is refused with the range; --clamp writes the nearest value.
    const std::vector<std::string> limit{"write", "--protocol", "1", "--baud", "1000000", "--id", "1", "--address", "11"};
    // "--" ends the options, so that -5 is taken as the value and not as an option.
    std::vector<std::string> args = limit;
    args.insert(args.end(), {"--", "-5"});
    const ProcessResult refused = cli(args);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("(10 to 99)"), std::string::npos) << refused.err;
    // rfind with position 0 tests whether the text starts with "70", so a unit or a converted
    // value behind the number does not matter.
    EXPECT_EQ(valueAt(1, 1000000, 11).rfind("70", 0), 0U) << "nothing was written";
    // end() - 2 points at "--", so --clamp goes in front of it and is still read as an option. The
    // value -5 is then raised to the lower bound 10.
    args.insert(args.end() - 2, "--clamp");
    EXPECT_EQ(cli(args).exitCode, 0);
    EXPECT_EQ(valueAt(1, 1000000, 11).rfind("10", 0), 0U);

    // A model the catalogue does not know: its table is the fall-back one, and stderr says so.
    const ProcessResult table = RunCli({"table", "--protocol", "1", "9999"});
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_NE(table.err.find("model 9999 is not in the catalogue"), std::string::npos) << table.err;
    EXPECT_TRUE(RunCli({"table", "--protocol", "1", "12"}).err.empty());
}

// Standard error as a terminal: the sweep shows its rate and ID there; as a pipe it stays quiet.
TEST_F(BackupCommands, AScanShowsItsProgressOnATerminalOnly) {
    const std::vector<std::string> args{"scan", "--port", bus_.ptyPath(), "--protocol", "1", "--offset", kTestOffset,
                                        "--rates", "57143,1000000", "--ids", "0-5"};
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    const auto outPath = dir_ / "scan.out";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = spawnCli(args, out, slave);
    ::close(out);
    ::close(slave);
    std::string terminal;
    char buf[4096];
    // The terminal is drained before waitpid, as a tool blocked on a full terminal buffer would
    // not end. The loop stops when the last copy of the slave is closed: the parent closed its own
    // above, the child's close when it exits, and read then returns an error instead of data.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) terminal.append(buf, static_cast<std::size_t>(n));
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // ID 5 is the end of the first rate's range and ID 0 the start of the second's, so the pair
    // shows progress through both rates.
    EXPECT_NE(terminal.find("scanning 57143 bit/s, ID 5"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("scanning 1000000 bit/s, ID 0"), std::string::npos) << terminal;
    EXPECT_EQ(Lines(fileText(outPath)).size(), 3U);

    const ProcessResult piped = RunCli(args);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_TRUE(piped.err.empty()) << piped.err;

    // Replies with a wrong checksum are said as such, not taken for silence.
    bus_.control("fault 2 1 corrupt");
    const ProcessResult damaged = RunCli(args);
    // The damaged AX-18 drops out of the list, but standard error names it even without a
    // terminal, since this is a finding and not progress.
    EXPECT_EQ(Lines(damaged.out).size(), 2U) << damaged.out;
    EXPECT_NE(damaged.err.find("ID 2 at 1000000 bit/s answered, but not listed: a reply with a wrong checksum"),
              std::string::npos)
        << damaged.err;
    const ProcessResult backup = cli({"backup", "--protocol", "1", "--baud", "1000000", "--ids", "2", "--out", file_});
    EXPECT_EQ(backup.exitCode, 1);
    EXPECT_NE(backup.err.find("a reply with a wrong checksum"), std::string::npos) << backup.err;
}

TEST_F(BackupCommands, ScanCoversOnlyTheIdsAndRatesGivenInTheirOrder) {
    const ProcessResult r =
        cli({"scan", "--protocol", "1", "--rates", "57143,1000000", "--ids", "2-3,1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Rates keep the order given, 57143 first, while the IDs within a rate come out ascending:
    // 2-3,1 still lists device 1 before device 2.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"3\tMX-28\t57143", "1\tAX-12\t1000000", "2\tAX-18\t1000000"}));
    const ProcessResult narrow = cli({"scan", "--protocol", "1", "--baud", "1000000", "--ids", "2"});
    EXPECT_EQ(Lines(narrow.out), std::vector<std::string>{"2\tAX-18\t1000000"});

    // The cases are a rate that is no number, a range that runs backwards, the ID 254, which
    // Protocol 1.0 reserves for broadcast, and --baud together with --rates. Each is a usage error
    // with exit code 2.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--rates", "57143,fast"}, {"--ids", "3-1"}, {"--ids", "254"}, {"--baud", "57143", "--rates", "57143"}}) {
        std::vector<std::string> args{"scan", "--protocol", "1"};
        args.insert(args.end(), bad.begin(), bad.end());
        const ProcessResult e = cli(args);
        EXPECT_EQ(e.exitCode, 2) << bad[1];
    }
}

}  // namespace
}  // namespace korven::cli::test
