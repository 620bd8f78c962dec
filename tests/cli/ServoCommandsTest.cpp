// korven-cli with the Protocol 2.0 servo models, end to end against korven-vbus: one model per layout on one
// bus at 1 Mbit/s (rate code 3). Identification and row texts, an edit bounded by another item, the EEPROM
// item refused while torque is on, a reboot clearing a hardware error, and a backup/restore round trip.

#include "CliTestSupport.h"

#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <map>
#include <unistd.h>

namespace korven::cli::test {
namespace {

struct Layout {
    int id;
    std::string model;
    std::string name;
    int currentAddress;  // Present Current or Present Load
    std::string currentCaption;
};

const std::vector<Layout>& layouts() {
    static const std::vector<Layout> kLayouts{
        {1, "1060", "XL430-W250", 126, "Present Load (L)"},
        {2, "1020", "XM430-W350", 126, "Present Current (L)"},
        {3, "1050", "XH430-V210", 126, "Present Current (L)"},
        {4, "1270", "XW430-T333", 126, "Present Current (L)"},
        {5, "1130", "XM540-W150", 126, "Present Current (L)"},
        {6, "1140", "XH540-V270", 126, "Present Current (L)"},
        {7, "1200", "XL330-M288", 126, "Present Current (L)"},
        {8, "30", "MX-28(2.0)", 126, "Present Load (L)"},
        {9, "311", "MX-64(2.0)", 126, "Present Current (L)"},
        {10, "2010", "H54P-100-S500-R", 574, "Present Current (L)"},
    };
    return kLayouts;
}

std::vector<std::string> deviceSpecs() {
    std::vector<std::string> specs;
    for (const auto& l : layouts()) specs.push_back(l.model + ":" + std::to_string(l.id) + ":3:3");
    return specs;
}

class ServoCommands : public ::testing::Test {
protected:
    ServoCommands() : bus_(korven::testsupport::VirtualBusProcess::deviceArgs(deviceSpecs())) {
        dir_ = std::filesystem::temp_directory_path() /
               ("korven-cli-servo-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    ~ServoCommands() override { std::filesystem::remove_all(dir_); }

    ProcessResult cli(std::vector<std::string> args) const {
        args.insert(args.begin() + 1, {"--port", bus_.ptyPath(), "--offset", kTestOffset});
        return RunCli(args);
    }
    ProcessResult device(const std::string& command, int id, std::vector<std::string> more = {}) const {
        std::vector<std::string> args{command, "--protocol", "3", "--baud", "1000000", "--id", std::to_string(id)};
        args.insert(args.end(), more.begin(), more.end());
        return cli(args);
    }
    // address -> {caption, text} of every row `read` prints.
    std::map<int, std::pair<std::string, std::string>> rows(int id) const {
        std::map<int, std::pair<std::string, std::string>> out;
        const ProcessResult r = device("read", id);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const auto& line : Lines(r.out)) {
            const auto f = Fields(line);
            if (f.size() == 3) out[std::stoi(f[0])] = {f[1], f[2]};
        }
        return out;
    }
    void write(int id, int address, const std::string& value) const {
        const ProcessResult r = device("write", id, {"--address", std::to_string(address), value});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    korven::testsupport::VirtualBusProcess bus_;
    std::filesystem::path dir_;
};

TEST_F(ServoCommands, OneModelPerLayoutIsIdentifiedAndShown) {
    ASSERT_TRUE(bus_.started());
    // A scan pings each ID once: a reply that a loaded machine delays past the offset is a device missed.
    // Few IDs here are silent, so the roomy offset of the other commands costs a fraction of a second.
    const ProcessResult scan = RunCli({"scan", "--port", bus_.ptyPath(), "--protocol", "3", "--rates", "1000000",
                                       "--ids", "0-12", "--offset", kTestOffset});
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    std::map<std::string, std::string> listed;
    for (const auto& line : Lines(scan.out))
        if (const auto f = Fields(line); f.size() == 3) listed[f[0]] = f[1] + "@" + f[2];
    for (const auto& l : layouts()) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(listed[std::to_string(l.id)], l.name + "@1000000") << scan.out << scan.err;
        const auto r = rows(l.id);
        ASSERT_TRUE(r.count(8)) << "no Baud Rate row";
        EXPECT_EQ(r.at(8).first, "Baud Rate");
        EXPECT_EQ(r.at(8).second, "3 (1 Mbit/s)");
        EXPECT_EQ(r.at(7).second, std::to_string(l.id));
        ASSERT_TRUE(r.count(l.currentAddress));
        EXPECT_EQ(r.at(l.currentAddress).first, l.currentCaption);
        EXPECT_EQ(r.at(11).first, "Operating Mode");
        EXPECT_TRUE(r.at(11).second.starts_with("3 (position control")) << r.at(11).second;
    }
    // Signed values and a bit field in words.
    const auto xm = rows(2);
    EXPECT_EQ(xm.at(10).second, "0x00 (none set)");
    EXPECT_EQ(xm.at(31).second, "80 (80 \u00B0C)");
}

TEST_F(ServoCommands, BoundEditEepromLockAndReboot) {
    ASSERT_TRUE(bus_.started());
    // Goal PWM is held to the device's PWM Limit, written while torque is off.
    write(2, 36, "300");
    const ProcessResult refused = device("write", 2, {"--address", "100", "500"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("allows (-300 to 300); nothing was written"), std::string::npos) << refused.err;
    const ProcessResult pwm = device("write", 2, {"--address", "100", "500", "--clamp"});
    EXPECT_EQ(pwm.exitCode, 0) << pwm.err;
    EXPECT_NE(pwm.err.find("is outside what address 100 (Goal PWM (L)) allows; 300 is written instead"),
              std::string::npos)
        << pwm.err;
    EXPECT_EQ(rows(2).at(100).second, "300 (33.9 %)");

    // With torque on, an EEPROM item is refused before anything is sent; the value stays.
    write(2, 64, "1");
    const ProcessResult locked = device("write", 2, {"--address", "11", "1"});
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_NE(locked.err.find("locks while torque is on"), std::string::npos) << locked.err;
    EXPECT_NE(locked.err.find("Nothing was written"), std::string::npos) << locked.err;
    EXPECT_TRUE(rows(2).at(11).second.starts_with("3 ")) << rows(2).at(11).second;
    write(2, 64, "0");
    write(2, 11, "1");
    EXPECT_TRUE(rows(2).at(11).second.starts_with("1 (velocity control)")) << rows(2).at(11).second;

    // A hardware error stands until the reboot.
    EXPECT_NE(bus_.control("hwerror 2 3 overload,overheating").find("ok"), std::string::npos);
    EXPECT_EQ(rows(2).at(70).second, "0x24 (overheating; overload)");
    const ProcessResult reboot = device("reboot", 2, {"--json"});
    ASSERT_EQ(reboot.exitCode, 0) << reboot.err;
    const auto records = ParseJsonArray(reboot.out);
    ASSERT_TRUE(records && records->size() == 1) << reboot.out;
    EXPECT_EQ(Str((*records)[0].toObject(), "result"), "rebooted");
    EXPECT_EQ(Str((*records)[0].toObject(), "hardware error status"), "0x00 (none set)");
    // Generation 1 has no reboot.
    EXPECT_EQ(cli({"reboot", "--protocol", "1", "--baud", "1000000", "--id", "2"}).exitCode, 2);
}

// --torque-off writes an EEPROM item of a servo whose torque is on, torque switched off first; a device
// that takes a write and then holds another value (a servo shut down by its error keeps torque off) is a
// failure, with what it holds.
TEST_F(ServoCommands, TorqueOffOptionAndAValueTheDeviceDidNotKeep) {
    ASSERT_TRUE(bus_.started());
    write(3, 64, "1");
    const ProcessResult mode = device("write", 3, {"--address", "11", "--torque-off", "1"});
    ASSERT_EQ(mode.exitCode, 0) << mode.err;
    EXPECT_TRUE(mode.out.starts_with("11\tOperating Mode\t1 (velocity control")) << mode.out;
    EXPECT_TRUE(rows(3).at(64).second.starts_with("0 ")) << rows(3).at(64).second;

    EXPECT_NE(bus_.control("hwerror 3 3 overload").find("ok"), std::string::npos);
    const ProcessResult torque = device("write", 3, {"--address", "64", "1"});
    EXPECT_EQ(torque.exitCode, 1);
    EXPECT_NE(torque.err.find("The value was written, but device 3 holds 0 "), std::string::npos) << torque.err;
    EXPECT_TRUE(torque.out.starts_with("64\tTorque Enable\t0 ")) << torque.out;
}

TEST_F(ServoCommands, BackupRestoreRoundTripWithTorqueOn) {
    ASSERT_TRUE(bus_.started());
    const std::string file = (dir_ / "servos.json").string();
    write(5, 9, "100");   // Return Delay Time (EEPROM)
    write(5, 168, "132"); // Indirect Address 1 (RAM on the X series, a setting all the same)
    const ProcessResult saved = cli({"backup", "--protocol", "3", "--rates", "1000000", "--ids", "2,5,10", "--out",
                                     file, "--json"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(cli({"diff", file}).exitCode, 0);

    // Changed behind the file's back, then torque on: the restore switches it off and puts it back.
    write(5, 9, "20");
    write(5, 168, "224");
    write(5, 64, "1");
    EXPECT_EQ(cli({"diff", file}).exitCode, 3);
    const ProcessResult restore = cli({"restore", file, "--json"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err << restore.out;
    EXPECT_EQ(cli({"diff", file}).exitCode, 0);
    const auto after = rows(5);
    EXPECT_EQ(after.at(9).second, "100 (200 us)");
    EXPECT_EQ(after.at(168).second, "132");
    EXPECT_EQ(after.at(64).second, "1 (torque on (EEPROM locked))");
}

}  // namespace
}  // namespace korven::cli::test
