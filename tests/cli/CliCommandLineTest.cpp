// korven-cli as a process without a bus: usage errors, a port that does not exist, and the table command
// checked field by field against the catalogue through an independent JSON reader.

#include "CliTestSupport.h"

#include "catalogue/EditLists.h"
#include "catalogue/selection/Selection.h"

#include <gtest/gtest.h>

namespace korven::cli::test {
namespace {

// Exit code 2 sets a refused command line apart from a bus failure, which
// AMissingPortIsABusFailure below pins to 1. Together the two tests fix where argument checking
// ends and opening the port begins.
TEST(CliCommandLine, UsageErrorsExitWithTwoBeforeTouchingTheBus) {
    // "--port x" names no port: a command that got as far as the bus would fail with 1 instead.
    const std::vector<std::string> port{"--port", "x"};
    // Takes both lists by value, so the shared port list stays unchanged from one case to the
    // next. Nested calls read from the inside out: with({"read"}, with(port, {"--id", "1"})) gives
    // read --port x --id 1.
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // A case that pins one rule should be complete otherwise, or the exit code could come from a
    // different complaint. The read with ID 254, for example, has port, protocol and rate in
    // place. The model 70000 lies above 65535, the largest value the 16-bit model numbers further
    // down can hold.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"frobnicate"},
        {"table"},
        {"table", "--protocol", "1"},
        {"table", "--protocol", "4", "12"},
        {"table", "--protocol", "DYNAMIXEL3", "12"},
        {"table", "--protocol", "1", "NO-SUCH-MODEL"},
        {"table", "--protocol", "1", "70000"},
        {"table", "--protocol", "1", "12", "13"},
        {"table", "--protocol", "1", "--port", "x", "12"},
        {"table", "--protocol", "1", "--json=yes", "12"},
        with({"read"}, with(port, {"--protocol", "1", "--baud", "1000000"})),
        with({"read"}, with(port, {"--protocol", "1", "--baud", "1000000", "--id", "254"})),
        with({"read"}, with(port, {"--protocol", "1", "--baud", "fast", "--id", "1"})),
        with({"read"}, with(port, {"--protocol", "1", "--baud", "100", "--id", "1"})),
        with({"read"}, with(port, {"--protocol", "1", "--id", "1"})),
        with({"read"}, with(port, {"--protocol", "1", "--baud", "1000000", "--id", "1", "extra"})),
        {"scan", "--protocol", "1"},
        {"scan", "--port"},
        with({"scan"}, with(port, {"--protocol", "1", "--protocol", "2"})),
        with({"scan"}, with(port, {"--protocol", "1", "--offset", "9000"})),
        with({"scan"}, with(port, {"--protocol", "1", "--adv=yes"})),
        with({"scan"}, with(port, {"--protocol", "1", "--id", "3"})),
        with({"write"}, with(port, {"--protocol", "1", "--baud", "1000000", "--id", "1", "--address", "30"})),
        with({"write"}, with(port, {"--protocol", "1", "--baud", "1000000", "--id", "1", "--address", "-1", "5"})),
        with({"write"}, with(port, {"--protocol", "1", "--baud", "1000000", "--id", "1", "600"})),
    };
    for (const auto& args : cases) {
        // The joined arguments identify the failing case in the messages; for the empty command
        // line this text is empty too.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.err;
        // Complaints belong on standard error only, so a caller that reads records from standard
        // output gets nothing from a refused command.
        EXPECT_TRUE(r.out.empty()) << shown;
        EXPECT_NE(r.err.find("korven-cli: "), std::string::npos) << shown;
    }
}

// The last form gives scan neither --port nor --protocol, though scan without a port is a usage
// error above. Help therefore has to win over the check for required options, and its text goes to
// standard output.
TEST(CliCommandLine, HelpIsNoError) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"scan", "--help"}}) {
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("korven-cli scan --port PORT --protocol PROTOCOL"), std::string::npos);
    }
}

TEST(CliCommandLine, AMissingPortIsABusFailure) {
    // These command lines are complete and well formed, so they pass argument checking and fail at
    // opening the port. Dropping a required option from one of them would turn its expected 1 into
    // a 2.
    const std::vector<std::vector<std::string>> cases{
        {"read", "--port", "/dev/korven-no-such-port", "--protocol", "1", "--baud", "1000000", "--id", "1"},
        {"scan", "--port", "korven-no-such-bus", "--protocol", "2", "--baud", "1000000"},
        {"write", "--port", "/dev/korven-no-such-port", "--protocol", "3", "--baud", "57600", "--id", "1", "--address",
         "64", "1"},
    };
    for (const auto& args : cases) {
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1) << args.front() << "\n" << r.err;
        EXPECT_NE(r.err.find("Cannot open COM port."), std::string::npos) << r.err;
    }
}

// Every row of `json` against the working table the catalogue selects.
void ExpectTableRows(const QJsonArray& json, const WorkingTable& table) {
    // The size check and the contains checks below work as a pair: keys in a JSON object are
    // unique, so 13 keys with all of these present leaves no room for an extra one. Their order is
    // not checked.
    static const QStringList kKeys{"address", "caption", "hidden", "width", "store", "min", "max",
                                   "set",     "edit",    "list",   "offset", "gain", "format"};
    // This array and kEdit are indexed by the numeric value of the row's enumerator, so their
    // order must follow the enums, and a new enumerator needs its name added here.
    static const char* kStore[] = {"ROM", "EEP", "RAM"};
    static const char* kEdit[] = {"edUint", "edSint", "edHex", "edFloat32", "edSInt11", "edList"};
    // A fatal failure here leaves only this helper; the calling test goes on with its next model.
    // It has to be fatal because the loop indexes the JSON array by the table's size.
    ASSERT_EQ(json.size(), table.size());
    for (int a = 0; a < table.size(); ++a) {
        const QJsonObject o = json.at(a).toObject();
        const TMemMapInfo& row = table.rows[static_cast<std::size_t>(a)];
        ASSERT_EQ(o.keys().size(), kKeys.size()) << a;
        for (const auto& k : kKeys) ASSERT_TRUE(o.contains(k)) << a << " " << k.toStdString();
        EXPECT_EQ(o.value("address").toInt(), a);
        EXPECT_EQ(Str(o, "caption"), row.Caption) << a;
        EXPECT_EQ(o.value("hidden").toBool(), row.nonsense) << a;
        EXPECT_EQ(o.value("width").toInt(), row.width()) << a;
        EXPECT_EQ(Str(o, "store"), kStore[row.ItemsDest]) << a;
        // toInteger reads 64 bits, whereas toInt would fall back to 0 for a limit outside the
        // range of int.
        EXPECT_EQ(o.value("min").toInteger(), row.MinValue) << a;
        EXPECT_EQ(o.value("max").toInteger(), row.MaxValue) << a;
        std::vector<std::uint64_t> set;
        for (const auto v : o.value("set").toArray()) set.push_back(static_cast<std::uint64_t>(v.toInteger()));
        std::vector<std::uint64_t> want;
        // Probing 0 to 255 in turn makes the expected list ascending and free of duplicates, so
        // the JSON set must be so too. A stored set of 0..249 and 252 gives 251 entries.
        for (std::uint64_t v = 0; v <= 255; ++v)
            if (row.SetConcrete.contains(v)) want.push_back(v);
        EXPECT_EQ(set, want) << a;
        EXPECT_EQ(Str(o, "edit"), kEdit[row.EditType]) << a;
        if (row.DataList == nullptr)
            EXPECT_TRUE(o.value("list").isNull()) << a;
        else
            EXPECT_EQ(Str(o, "list"), row.DataList->name) << a;
        EXPECT_EQ(o.value("offset").toInteger(), row.EUConvOffset) << a;
        // Compared without a tolerance: the printed gain needs enough digits to read back as the
        // very same double.
        EXPECT_EQ(o.value("gain").toDouble(), row.EUConvGain) << a;
        EXPECT_EQ(Str(o, "format"), row.EUDispFormat) << a;
    }
}

// The expected rows come from SelectControlTable in this process, so a catalogue change moves both
// sides together. What is tested is how the tool resolves the model argument and how it prints the
// rows.
TEST(CliTable, JsonRowsMatchTheWorkingTable) {
    struct Case {
        int generation;
        std::string model;
        // The number that the model text must resolve to: "MX-28" is looked up as 29.
        std::uint16_t number;
        bool over3m;
    };
    for (const Case& c : std::initializer_list<Case>{
             {1, "12", 12, false},             // AX-12: the AX/RX/DX table
             {1, "MX-28", 29, false},          // by name; the stored baud set {0..249, 252}
             {1, "29", 29, true},              // the wider baud set with --over3m
             {1, "350", 350, false},           // an XL-320 number under generation 1: the fall-back table
             {2, "XL-320", 350, false},        //
             {3, "54024", 54024, false},       // a PRO servo with its position scale
             {3, "THERMCAM", 20531, false},    // 9624 rows
             {3, "40000", 40000, false},       // an unknown generation-3 model: the PRO fall-back table
         }) {
        // --json before the command word, as a global option.
        std::vector<std::string> args{"--json", "table", "--protocol", std::to_string(c.generation), c.model};
        // Added behind the model, so the tool must also accept an option after a positional
        // argument.
        if (c.over3m) args.push_back("--over3m");
        const ProcessResult r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << c.model << "\n" << r.err;
        const auto json = ParseJsonArray(r.out);
        ASSERT_TRUE(json.has_value()) << c.model;
        // The checks in ExpectTableRows name only the address; this adds the model to their
        // messages.
        SCOPED_TRACE(c.model);
        ExpectTableRows(*json, SelectControlTable(c.generation, c.number, c.over3m));
    }
}

TEST(CliTable, TextHasOneLineOfThirteenFieldsPerRow) {
    const ProcessResult byName = RunCli({"table", "--protocol", "DYNAMIXEL2(PRO)", "THERMCAM"});
    const ProcessResult byNumber = RunCli({"table", "--protocol", "3", "20531"});
    ASSERT_EQ(byName.exitCode, 0);
    EXPECT_EQ(byName.out, byNumber.out);
    const auto lines = Lines(byName.out);
    ASSERT_EQ(lines.size(), 9624U);
    // Fatal, so that a broken format stops at the first bad line and does not report up to 9624 of
    // them.
    for (const auto& line : lines) ASSERT_EQ(Fields(line).size(), 13U) << line;
    // Address 4 of the AX-12 table: "Baudrate", an EEPROM list item of the protocol-1 baud list.
    const auto ax12 = Lines(RunCli({"table", "--protocol", "1", "12"}).out);
    ASSERT_GT(ax12.size(), 4U);
    // The fields stand in the order of kKeys above: 4 is the store, 8 the edit type and 9 the
    // list.
    const auto f = Fields(ax12[4]);
    EXPECT_EQ(f[0], "4");
    EXPECT_EQ(f[1], "Baudrate");
    EXPECT_EQ(f[4], "EEP");
    EXPECT_EQ(f[8], "edList");
    EXPECT_EQ(f[9], "BaudListP1");
}

}  // namespace
}  // namespace korven::cli::test
