// korven-cli with the Protocol 2.0 servo models, end to end against korven-vbus: one model per layout on one
// bus at 1 Mbit/s (rate code 3). Identification and row texts, an edit bounded by another item, the EEPROM
// item refused while torque is on, a reboot clearing a hardware error, and a backup/restore round trip; the
// Y series at its own addresses with its Error Code and Hybrid area.

#include "CliTestSupport.h"

#include "tests/support/VirtualBusProcess.h"

#include "catalogue/servo/ServoFacts.h"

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
        {11, "4120", "YM080-230-M001-RH", 546, "Present Current (L)"},
        {12, "1710", "XM335-T323", 126, "Present Current (L)"},
        {13, "1160", "2XC430-W250", 126, "Present Load (L)"},
        {14, "1111", "XD540-T150", 126, "Present Current (L)"},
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
    // Where a layout keeps an item (the Y series: ID 7, Baud Rate 12, Operating Mode 33, Torque Enable 512).
    static int addressOf(const Layout& l, std::string_view caption) {
        const ServoModel* m = FindServoModel(static_cast<std::uint16_t>(std::stoi(l.model)));
        const ServoItem* item = m != nullptr ? m->find(caption) : nullptr;
        return item != nullptr ? item->address : -1;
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
                                       "--ids", "0-15", "--offset", kTestOffset});
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    std::map<std::string, std::string> listed;
    for (const auto& line : Lines(scan.out))
        if (const auto f = Fields(line); f.size() == 3) listed[f[0]] = f[1] + "@" + f[2];
    for (const auto& l : layouts()) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(listed[std::to_string(l.id)], l.name + "@1000000") << scan.out << scan.err;
        const auto r = rows(l.id);
        const int baud = addressOf(l, "Baud Rate");
        ASSERT_TRUE(r.count(baud)) << "no Baud Rate row";
        EXPECT_EQ(r.at(baud).first, "Baud Rate");
        EXPECT_TRUE(r.at(baud).second.starts_with("3 (1 Mbit/s")) << r.at(baud).second;
        EXPECT_EQ(r.at(7).second, std::to_string(l.id));
        ASSERT_TRUE(r.count(l.currentAddress));
        EXPECT_EQ(r.at(l.currentAddress).first, l.currentCaption);
        const int mode = addressOf(l, "Operating Mode");
        ASSERT_TRUE(r.count(mode));
        EXPECT_EQ(r.at(mode).first, "Operating Mode");
        EXPECT_TRUE(r.at(mode).second.starts_with("3 (position control")) << r.at(mode).second;
    }
    // Signed values and a bit field in words.
    const auto xm = rows(2);
    EXPECT_EQ(xm.at(10).second, "0x00 (none set)");
    EXPECT_EQ(xm.at(31).second, "80 (80 \u00B0C)");
}

// Items are named as users name them, without the byte suffix and in any case, by watch and write alike,
// on every layout; a misspelt name lists the near captions, and the address and the caption together are
// refused.
TEST_F(ServoCommands, ItemsAreNamedWithoutTheirByteSuffix) {
    ASSERT_TRUE(bus_.started());
    for (const auto& l : layouts()) {
        SCOPED_TRACE(l.name);
        const ProcessResult watch = device("watch", l.id, {"--item", "Present Position", "--count", "1", "--json"});
        ASSERT_EQ(watch.exitCode, 0) << watch.err;
        EXPECT_NE(watch.out.find("Present Position (LL)"), std::string::npos) << watch.out;
        const ProcessResult written = device("write", l.id, {"--item", "return delay time", "120"});
        ASSERT_EQ(written.exitCode, 0) << written.err;
        EXPECT_EQ(rows(l.id).at(addressOf(l, "Return Delay Time")).second, "120 (240 us)");
    }
    const ProcessResult misspelt = device("write", 2, {"--item", "Return Delay Tme", "120"});
    EXPECT_EQ(misspelt.exitCode, 2);
    EXPECT_NE(misspelt.err.find("--item: no item is called \"Return Delay Tme\"; near: \"Return Delay Time\" at 9 in "
                                "the control table of XM430-W350."),
              std::string::npos)
        << misspelt.err;
    const ProcessResult both = device("write", 2, {"--item", "ID", "--address", "7", "3"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("Give either --address or --item, not both."), std::string::npos) << both.err;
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
    write(11, 13, "100");     // the Y series: Return Delay Time (EEPROM)
    write(11, 216, "30000");  // Velocity P Gain (Hybrid: a setting too)
    const ProcessResult saved = cli({"backup", "--protocol", "3", "--rates", "1000000", "--ids", "2,5,10,11,12,13,14",
                                     "--out", file, "--json"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(cli({"diff", file}).exitCode, 0);

    // Changed behind the file's back, then torque on: the restore switches it off and puts it back.
    write(5, 9, "20");
    write(5, 168, "224");
    write(5, 64, "1");
    write(11, 13, "20");
    write(11, 216, "100");
    write(11, 512, "1");
    EXPECT_EQ(cli({"diff", file}).exitCode, 3);
    const ProcessResult restore = cli({"restore", file, "--json"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err << restore.out;
    EXPECT_EQ(cli({"diff", file}).exitCode, 0);
    const auto after = rows(5);
    EXPECT_EQ(after.at(9).second, "100 (200 us)");
    EXPECT_EQ(after.at(168).second, "132");
    EXPECT_EQ(after.at(64).second, "1 (torque on (EEPROM locked))");
    const auto y = rows(11);
    EXPECT_EQ(y.at(13).second, "100 (200 us)");
    EXPECT_EQ(y.at(216).second, "30000");
    EXPECT_EQ(y.at(512).second, "1 (torque on (EEPROM locked))");
}

TEST_F(ServoCommands, TheYSeriesAtItsOwnAddressesWithItsErrorCodeAndHybridArea) {
    ASSERT_TRUE(bus_.started());
    // Goal PWM (524) within PWM Limit (64); torque at 512 locks Operating Mode (33), not the Hybrid gains.
    write(11, 64, "300");
    const ProcessResult bound = device("write", 11, {"--address", "524", "500"});
    EXPECT_EQ(bound.exitCode, 2);
    EXPECT_NE(bound.err.find("allows (-300 to 300); nothing was written"), std::string::npos) << bound.err;
    write(11, 512, "1");
    const ProcessResult locked = device("write", 11, {"--address", "33", "1"});
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_NE(locked.err.find("(Torque Enable at address 512 is on)"), std::string::npos) << locked.err;
    write(11, 216, "12345");
    write(11, 532, "1000");  // Goal Position
    // Hybrid Save takes a save only with torque off; a Hybrid write makes the area unsaved again.
    EXPECT_EQ(device("write", 11, {"--address", "170", "1"}).exitCode, 1);
    write(11, 512, "0");
    // The save request reads back as the state it leads to.
    const ProcessResult save = device("write", 11, {"--address", "170", "1"});
    EXPECT_NE(save.err.find("holds 2 (Hybrid area saved)"), std::string::npos) << save.err;
    EXPECT_EQ(rows(11).at(170).second, "2 (Hybrid area saved)");
    write(11, 216, "12346");
    EXPECT_EQ(rows(11).at(170).second, "0 (Hybrid area has unsaved changes)");

    // Watched by caption: the goal reached.
    const ProcessResult watch = device("watch", 11, {"--item", "Present Position (LL)", "--count", "1"});
    ASSERT_EQ(watch.exitCode, 0) << watch.err;
    EXPECT_NE(watch.out.find("1000 (1000 pulse)"), std::string::npos) << watch.out;

    // A fault is its Error Code in words, with the controller's state; the reboot clears it.
    EXPECT_NE(bus_.control("hwerror 11 3 overload").find("ok"), std::string::npos);
    const auto faulted = rows(11);
    EXPECT_EQ(faulted.at(153).second, "5 (overload (current above rating for too long); clearable)");
    EXPECT_EQ(faulted.at(152).second, "8 (hardware fault (see Error Code))");
    EXPECT_EQ(faulted.at(512).second, "0 (torque off)");
    const ProcessResult reboot = device("reboot", 11, {"--json"});
    ASSERT_EQ(reboot.exitCode, 0) << reboot.err;
    const auto records = ParseJsonArray(reboot.out);
    ASSERT_TRUE(records && records->size() == 1) << reboot.out;
    EXPECT_EQ(Str((*records)[0].toObject(), "error code"), "0 (no error)");
    // The restart kept the saved gain, not the unsaved one.
    EXPECT_EQ(rows(11).at(216).second, "12345");
}

}  // namespace
}  // namespace korven::cli::test
