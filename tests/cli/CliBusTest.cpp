// korven-cli end to end against `korven-vbus --demo`: both real processes, talking over a real
// pseudo-terminal through the real bus libraries. Each test starts a bus of its own.
//
// The demo bus holds, by generation and rate: generation 1 at 1000000 the AX-12 (ID 1), AX-18 (2), AX-S1
// (100), NAVCUBE (101) and IOBOX2 (200); at 57143 the SONAR3 (0) and MX-28 (3); the RX-28 (4) at 500000 and
// the MX-64 (5) at 3000000. Generation 2: the XL-320 (1) at 1000000. Generation 3: the H54-200-S500-R (2),
// XL430-W250 (11), XL330-M288 (13) and NAVCUBE2 (100) at 57600, the XM430-W350 (12) and THERMCAM (200) at
// 1000000.

#include "CliTestSupport.h"

#include "catalogue/selection/Selection.h"

#include <gtest/gtest.h>

#include <set>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace korven::cli::test {
namespace {

using Device = std::pair<int, std::string>;  // ID, model name

class CliBus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus_.ready()) << "korven-vbus did not start"; }

    // The bus options of a command for one generation and rate.
    std::vector<std::string> on(int generation, int rate, const std::string& offset = kTestOffset) const {
        return {"--port", bus_.pty(), "--protocol", std::to_string(generation), "--baud", std::to_string(rate),
                "--offset", offset};
    }
    static std::vector<std::string> cmd(std::string name, std::vector<std::string> bus,
                                        std::vector<std::string> more = {}) {
        std::vector<std::string> args{std::move(name)};
        args.insert(args.end(), bus.begin(), bus.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The devices a text scan listed, each checked to have answered at `rate`.
    static std::set<Device> listed(const ProcessResult& r, int rate) {
        std::set<Device> found;
        for (const auto& line : Lines(r.out)) {
            const auto f = Fields(line);
            EXPECT_EQ(f.size(), 3U) << line;
            if (f.size() != 3) continue;
            EXPECT_EQ(f[2], std::to_string(rate)) << line;
            found.insert({std::stoi(f[0]), f[1]});
        }
        return found;
    }

    // The value text the read of a device shows at an address (the row must be there).
    std::string valueAt(const std::vector<std::string>& busOptions, int id, int address) const {
        const ProcessResult r = RunCli(cmd("read", busOptions, {"--id", std::to_string(id)}));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const auto& line : Lines(r.out)) {
            const auto f = Fields(line);
            if (f.size() == 3 && f[0] == std::to_string(address)) return f[2];
        }
        ADD_FAILURE() << "no row " << address;
        return {};
    }

    DemoBus bus_;
};

TEST_F(CliBus, ScanAtOneRateFindsTheDemoDevicesOfEachGeneration) {
    struct Case {
        int generation;
        int rate;
        bool advanced;
        std::set<Device> devices;
    };
    // Generation 1 at 57143 and generation 2 are scanned by the tests below.
    const std::vector<Case> cases{
        {1, 1000000, false, {{1, "AX-12"}, {2, "AX-18"}, {100, "AX-S1"}, {101, "NAVCUBE"}, {200, "IOBOX2"}}},
        // Generation 1's multi-device ping pings every ID; the admission check applies as in a plain pass.
        {1, 500000, true, {{4, "RX-28"}}},
        {3, 57600, false, {{2, "H54-200-S500-R"}, {11, "XL430-W250"}, {13, "XL330-M288"}, {100, "NAVCUBE2"}}},
        {3, 57600, true, {{2, "H54-200-S500-R"}, {11, "XL430-W250"}, {13, "XL330-M288"}, {100, "NAVCUBE2"}}},
        // The multi-device pass of generation 3 lists every Protocol 2.0 device that answered, the
        // generation-2 XL-320 on the same line included.
        {3, 1000000, true, {{1, "XL-320"}, {12, "XM430-W350"}, {200, "THERMCAM"}}},
    };
    for (const Case& c : cases) {
        auto args = cmd("scan", on(c.generation, c.rate, kScanOffset));
        if (c.advanced) args.push_back("--adv");
        const ProcessResult r = RunCli(args);
        SCOPED_TRACE("generation " + std::to_string(c.generation) + " at " + std::to_string(c.rate) +
                     (c.advanced ? " --adv" : ""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(listed(r, c.rate), c.devices) << r.out;
    }
}

// "DYNAMIXEL2" and "DYNAMIXEL2(PRO)" devices answer each other's scans; stderr names the ones of the other
// generation with the --protocol that lists them by their own table, plain and multi-device pass alike.
TEST_F(CliBus, AScanNamesTheDevicesOfTheOtherProtocol2Generation) {
    const std::string toPro = "a model of \"DYNAMIXEL2(PRO)\": scan with --protocol 3 to list it with its own table.\n";
    const struct {
        int generation;
        bool advanced;
        std::string err;
    } cases[] = {
        {2, false,
         "korven-cli: ID 12 at 1000000 bit/s answered as XM430-W350, " + toPro +
             "korven-cli: ID 200 at 1000000 bit/s answered as THERMCAM, " + toPro},
        {2, true,
         "korven-cli: ID 12 at 1000000 bit/s answered as XM430-W350, " + toPro +
             "korven-cli: ID 200 at 1000000 bit/s answered as THERMCAM, " + toPro},
        {3, false,
         "korven-cli: ID 1 at 1000000 bit/s answered as XL-320, a model of \"DYNAMIXEL2\": scan with --protocol 2 to "
         "list it with its own table.\n"},
    };
    for (const auto& c : cases) {
        auto args = cmd("scan", on(c.generation, 1000000, kScanOffset), {"--ids", "0-15,200"});
        if (c.advanced) args.push_back("--adv");
        const ProcessResult r = RunCli(args);
        SCOPED_TRACE("generation " + std::to_string(c.generation) + (c.advanced ? " --adv" : ""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(CliBus, ScanJsonRowsAreIdModelRate) {
    const ProcessResult r = RunCli(cmd("scan", on(1, 57143, kScanOffset), {"--json"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = ParseJsonArray(r.out);
    ASSERT_TRUE(json.has_value()) << r.out;
    std::set<Device> found;
    for (const auto v : *json) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(o.keys(), (QStringList{"id", "model", "rate"}));
        EXPECT_EQ(o.value("rate").toInteger(), 57143);
        found.insert({o.value("id").toInt(), Str(o, "model")});
    }
    EXPECT_EQ(found, (std::set<Device>{{0, "SONAR3"}, {3, "MX-28"}}));
}

TEST_F(CliBus, FullSweepOfGenerationTwoFindsTheXL320OnlyAtItsRate) {
    // No --baud: the passes run at 1000000, 115200, 57600 and 9600. The generation-3 devices answer
    // Protocol 2.0 pings too, but their baud registers do not stand for the rates they answered at.
    const ProcessResult r = RunCli({"scan", "--port", bus_.name(), "--protocol", "DYNAMIXEL2", "--offset", kScanOffset});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"1\tXL-320\t1000000"}));
}

TEST_F(CliBus, ReadPrintsEveryShownRowOfTheDevicesOwnTable) {
    struct Case {
        int generation;
        int rate;
        int id;
        std::uint16_t model;
        std::vector<std::pair<int, std::string>> texts;  // address, value text
    };
    const std::vector<Case> cases{
        {1, 1000000, 1, 12, {{0, "0x000C"}, {1, ""}, {3, "1"}, {4, "1 (1000000bps)"}, {36, "512 (150.15º)"}}},
        {1, 3000000, 5, 310, {{0, "0x0136"}, {3, "5"}, {4, "252 (3000000bps)"}}},
        {2, 1000000, 1, 350, {{0, "0x015E"}, {3, "1"}, {4, "3 (1000000bps)"}}},
        {3, 1000000, 200, 20531, {{0, "0x5033"}, {7, "200"}, {8, "3 (1000000bps)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        const ProcessResult r = RunCli(cmd("read", on(c.generation, c.rate), {"--id", std::to_string(c.id)}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const WorkingTable table = SelectControlTable(c.generation, c.model, false);
        const auto lines = Lines(r.out);
        ASSERT_EQ(static_cast<int>(lines.size()), table.visibleRows());
        std::map<int, std::string> text;
        for (int row = 1; row <= table.visibleRows(); ++row) {
            const auto f = Fields(lines[static_cast<std::size_t>(row - 1)]);
            ASSERT_EQ(f.size(), 3U);
            const int address = table.addressOfGridRow(row);
            ASSERT_EQ(f[0], std::to_string(address));
            ASSERT_EQ(f[1], table.rows[static_cast<std::size_t>(address)].Caption);
            text[address] = f[2];
        }
        for (const auto& [address, want] : c.texts) EXPECT_EQ(text[address], want) << "address " << address;
    }
}

TEST_F(CliBus, ReadJsonRowsAreAddressCaptionText) {
    const ProcessResult r = RunCli(cmd("read", on(3, 57600), {"--id", "2", "--json"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = ParseJsonArray(r.out);
    ASSERT_TRUE(json.has_value());
    ASSERT_EQ(json->size(), SelectControlTable(3, 54024, false).visibleRows());
    const QJsonObject first = json->at(0).toObject();
    EXPECT_EQ(first.keys(), (QStringList{"address", "caption", "text"}));
    EXPECT_EQ(Str(first, "caption"), "Model Number (L)");
    EXPECT_EQ(Str(first, "text"), "0xD308");
}

TEST_F(CliBus, ReadOfADeviceThatDoesNotAnswerIsABusFailure) {
    for (const auto& args : {cmd("read", on(1, 1000000), {"--id", "77"}),  // no such ID
                             cmd("read", on(1, 57143), {"--id", "1"})}) {  // the AX-12 at another rate
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("Cannot read the control table of device"), std::string::npos) << r.err;
    }
}

TEST_F(CliBus, WriteChangesTheValueAndPrintsItsNewText) {
    const auto ax12 = on(1, 1000000);
    struct Case {
        std::string address;
        std::string typed;
        std::string printed;
        bool limited;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"30", "600", "30\tGoal Position (L)\t600 (175.95º)", false},
             {"30", "5000", "30\tGoal Position (L)\t1023 (300.00º)", true},  // limited to the row's range
             {"25", "on", "25\tLED\t1 (on)", false},                         // a list item by its text
             {"25", "0", "25\tLED\t0 (off)", false},                         // by its number
             {"25", "1 (on)", "25\tLED\t1 (on)", false},                     // as the drop-down shows it
             {"17", "0x7f", "17\tAlarm LED\t0x7F", false},                   // a hexadecimal item
         }) {
        std::vector<std::string> args{"--id", "1", "--address", c.address, c.typed};
        if (c.limited) args.insert(args.begin(), "--clamp");  // without it, a value out of range is refused
        const ProcessResult r = RunCli(cmd("write", ax12, args));
        ASSERT_EQ(r.exitCode, 0) << c.typed << "\n" << r.err;
        EXPECT_EQ(r.out, c.printed + "\n");
        EXPECT_EQ(r.err.find("is written instead") != std::string::npos, c.limited) << r.err;
    }
    EXPECT_EQ(valueAt(ax12, 1, 25), "1 (on)");
    EXPECT_EQ(valueAt(ax12, 1, 17), "0x7F");

    const ProcessResult json =
        RunCli(cmd("write", ax12, {"--id", "1", "--address", "30", "--json", "--clamp", "--", "-5"}));
    ASSERT_EQ(json.exitCode, 0) << json.err;  // -5 is limited to 0
    EXPECT_EQ(json.out, "[\n{\"address\":30,\"caption\":\"Goal Position (L)\",\"text\":\"0 (0.00º)\"}\n]\n");
}

TEST_F(CliBus, WriteRefusesWhatTheGridWouldNotEditWithoutSendingIt) {
    const auto ax12 = on(1, 1000000);
    for (const auto& [address, typed] : std::vector<std::pair<std::string, std::string>>{
             {"0", "5"},       // a read-only item
             {"31", "5"},      // the second byte of Goal Position
             {"10", "5"},      // a hidden (reserved) address
             {"99", "5"},      // beyond the table
             {"30", "abc"},    // not a number
             {"25", "maybe"},  // not an entry of the list
         }) {
        const ProcessResult r = RunCli(cmd("write", ax12, {"--id", "1", "--address", address, typed}));
        EXPECT_EQ(r.exitCode, 2) << address << " " << typed << "\n" << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(valueAt(ax12, 1, 30), "512 (150.15º)");
}

TEST_F(CliBus, WriteFollowsANewIdAndANewRate) {
    const auto ax1M = on(1, 1000000);
    // The AX-18 moves from ID 2 to ID 7: the read-back goes to ID 7.
    const ProcessResult id = RunCli(cmd("write", ax1M, {"--id", "2", "--address", "3", "7"}));
    ASSERT_EQ(id.exitCode, 0) << id.err;
    EXPECT_EQ(id.out, "3\tID\t7\n");
    EXPECT_EQ(valueAt(ax1M, 7, 0), "0x0012");
    EXPECT_EQ(RunCli(cmd("read", ax1M, {"--id", "2"})).exitCode, 1);

    // The AX-12 moves to baud code 3 (500000 bit/s): the port follows it for the read-back.
    const ProcessResult rate = RunCli(cmd("write", ax1M, {"--id", "1", "--address", "4", "3"}));
    ASSERT_EQ(rate.exitCode, 0) << rate.err;
    EXPECT_EQ(rate.out, "4\tBaudrate\t3 (500000bps)\n");
    EXPECT_EQ(valueAt(on(1, 500000), 1, 3), "1");
}

TEST_F(CliBus, MultiTurnServoShowsSignedPositions) {
    const auto mx28 = on(1, 57143);
    for (const std::string address : {"6", "8"}) {  // both angle limits at 4095: multi-turn
        const ProcessResult r = RunCli(cmd("write", mx28, {"--id", "3", "--address", address, "4095"}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const ProcessResult r = RunCli(cmd("write", mx28, {"--id", "3", "--address", "30", "--clamp", "--", "-30000"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;  // limited to the multi-turn range
    EXPECT_EQ(r.out.rfind("30\tGoal Position (L)\t-28672 (", 0), 0U) << r.out;
    // A read renders the rows as the device's mode has them, not as the table was stored.
    EXPECT_EQ(valueAt(mx28, 3, 30).rfind("-28672 (", 0), 0U) << valueAt(mx28, 3, 30);
}

TEST_F(CliBus, WriteToADeviceThatDoesNotAnswerIsABusFailure) {
    const ProcessResult r = RunCli(cmd("write", on(1, 1000000), {"--id", "77", "--address", "25", "1"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot read the control table of device 77"), std::string::npos) << r.err;
}

TEST_F(CliBus, PortThatDoesNotOpenSaysWhy) {
    const auto readOn = [](const std::string& port) {
        return RunCli({"read", "--port", port, "--protocol", "1", "--baud", "1000000", "--id", "1"});
    };
    const ProcessResult missing = readOn("/dev/ttyKORVEN-NONE");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Cannot open COM port. /dev/ttyKORVEN-NONE at 1000000 bit/s: no such device."),
              std::string::npos)
        << missing.err;

    // Held by another program (this test): named with its process.
    const int fd = ::open(bus_.pty().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const ProcessResult held = readOn(bus_.pty());
    ::close(fd);
    EXPECT_EQ(held.exitCode, 1);
    EXPECT_NE(held.err.find(": in use by "), std::string::npos) << held.err;
    EXPECT_NE(held.err.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << held.err;

    // A port name whose scheme no transport serves: the same usage sentence from every road onto the line.
    const std::string unknown = "xyz://bridge:4000";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"read", "--port", unknown, "--protocol", "1", "--baud", "57600", "--id", "1"},
          {"discover", "--port", unknown, "--rates", "57600"},
          {"sniff", "--port", unknown, "--baud", "57600"}}) {
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(r.err, "korven-cli: Unknown scheme xyz:// (known: a device path such as /dev/ttyUSB0, "
                         "rfc2217://, tcp://).\n")
            << args[0];
    }

    // A device of a group the user is not in: the group and the command that helps.
    if (::geteuid() == 0) GTEST_SKIP() << "the administrator may open any device";
    struct stat st {};
    ASSERT_EQ(::stat(bus_.pty().c_str(), &st), 0);
    ASSERT_EQ(::chmod(bus_.pty().c_str(), 0), 0);
    const ProcessResult denied = readOn(bus_.pty());
    ::chmod(bus_.pty().c_str(), st.st_mode & 07777);
    EXPECT_EQ(denied.exitCode, 1);
    const group* g = ::getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(denied.err.find(std::string("permission denied: the device belongs to the group ") + g->gr_name +
                              "; add yourself to it with `sudo usermod -aG " + g->gr_name + " $USER`"),
              std::string::npos)
        << denied.err;
}

TEST_F(CliBus, PortsListsTheBusAndItsNameOpensIt) {
    const ProcessResult r = RunCli({"ports", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = ParseJsonArray(r.out);
    ASSERT_TRUE(json.has_value());
    bool seen = false;
    for (const auto v : *json) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(o.keys(), (QStringList{"description", "name", "path", "virtual"}));
        if (Str(o, "name") != bus_.name()) continue;
        seen = true;
        EXPECT_EQ(Str(o, "path"), bus_.link());
        EXPECT_TRUE(o.value("virtual").toBool());
    }
    EXPECT_TRUE(seen) << r.out;

    const ProcessResult byName = RunCli({"read", "--port", bus_.name(), "--protocol", "2", "--baud", "1000000", "--id",
                                         "1", "--offset", kTestOffset});
    EXPECT_EQ(byName.exitCode, 0) << byName.err;
}

}  // namespace
}  // namespace korven::cli::test
