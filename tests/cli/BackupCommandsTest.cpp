// korven-cli backup, diff and restore, and the narrower scans, end to end against korven-vbus: both real
// processes over a real pseudo-terminal, real files. Devices are changed behind the tool's back through the
// virtual bus's control socket (a device replaced by a factory-fresh one of the same model).

#include "CliTestSupport.h"

#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace korven::cli::test {
namespace {

class BackupCommands : public ::testing::Test {
protected:
    // Generation 1: AX-12 (1) and AX-18 (2) at 1000000, MX-28 (3) at 57143.
    BackupCommands() : bus_(korven::testsupport::VirtualBusProcess::deviceArgs({"12:1:1:1", "18:2:1:1", "29:3:34:1"})) {
        dir_ = std::filesystem::temp_directory_path() /
               ("korven-cli-backup-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "bus.json").string();
    }
    ~BackupCommands() override { std::filesystem::remove_all(dir_); }

    ProcessResult cli(std::vector<std::string> args) const {
        args.insert(args.begin() + 1, {"--port", bus_.ptyPath(), "--offset", kTestOffset});
        return RunCli(args);
    }
    void write(int id, int rate, int address, const std::string& value) const {
        const ProcessResult r = cli({"write", "--protocol", "1", "--baud", std::to_string(rate), "--id",
                                     std::to_string(id), "--address", std::to_string(address), value});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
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
    write(2, 1000000, 5, "10");
    write(3, 57143, 17, "0x7F");
    const ProcessResult saved = cli({"backup", "--protocol", "1", "--rates", "1000000,57143", "--ids", "0-5", "--out",
                                     file_, "--json"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto devices = ParseJsonArray(saved.out);
    ASSERT_TRUE(devices.has_value()) << saved.out;
    ASSERT_EQ(devices->size(), 3);
    EXPECT_EQ(Str((*devices)[2].toObject(), "model"), "MX-28");
    EXPECT_EQ(cli({"diff", file_}).exitCode, 0);

    // The AX-18 and the MX-28 are swapped for factory-fresh ones at the same ID and rate.
    bus_.control("remove 2 1");
    bus_.control("add 18:2:1:1");
    bus_.control("remove 3 1");
    bus_.control("add 29:3:34:1");
    const ProcessResult diff = cli({"diff", file_, "--json"});
    EXPECT_EQ(diff.exitCode, 3) << diff.err;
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
    write(3, 57143, 4, "1");  // the MX-28 moves to 1000000
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "3", "--out", file_}).exitCode, 0);
    bus_.control("remove 3 1");
    bus_.control("add 29:1:34:1");  // factory-fresh: ID 1 at 57143

    const ProcessResult r = cli({"restore", file_, "--target", "3=1@57143"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cli({"diff", file_}).exitCode, 0);
    EXPECT_EQ(valueAt(3, 1000000, 5), "20 (40us)");
}

TEST_F(BackupCommands, RefusalsWriteNothing) {
    write(1, 1000000, 5, "30");
    ASSERT_EQ(cli({"backup", "--protocol", "1", "--baud", "1000000", "--id", "1", "--id", "2", "--out", file_}).exitCode,
              0);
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
    text.replace(text.find("\"version\": 1"), 12, "\"version\": 9");
    const std::string bad = (dir_ / "bad.json").string();
    std::ofstream(bad) << text;
    for (const char* command : {"diff", "restore"}) {
        const ProcessResult r = cli({command, bad});
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_NE(r.err.find("\"version\""), std::string::npos) << r.err;
    }
    EXPECT_EQ(valueAt(2, 1000000, 5), "40 (80us)");

    // A device gone from the bus: the others are still restored.
    bus_.control("remove 1 1");
    const ProcessResult gone = cli({"restore", file_});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("Cannot read the control table of device 1"), std::string::npos) << gone.err;
    EXPECT_EQ(valueAt(2, 1000000, 5), "250 (500us)");
    // Nothing found, nothing saved.
    const ProcessResult none = cli({"backup", "--protocol", "1", "--baud", "1000000", "--ids", "50-52", "--out",
                                    (dir_ / "none.json").string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.json"));
}

TEST_F(BackupCommands, ScanCoversOnlyTheIdsAndRatesGivenInTheirOrder) {
    const ProcessResult r =
        cli({"scan", "--protocol", "1", "--rates", "57143,1000000", "--ids", "2-3,1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"3\tMX-28\t57143", "1\tAX-12\t1000000", "2\tAX-18\t1000000"}));
    const ProcessResult narrow = cli({"scan", "--protocol", "1", "--baud", "1000000", "--ids", "2"});
    EXPECT_EQ(Lines(narrow.out), std::vector<std::string>{"2\tAX-18\t1000000"});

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
