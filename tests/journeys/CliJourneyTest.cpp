// korven-cli's commands, each against one model of every layout family on a virtual bus of its own: one
// test per model and command, real processes over a real pseudo-terminal.

#include "JourneyModels.h"

#include "tests/cli/CliTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SerialServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <csignal>
#include <optional>
#include <filesystem>
#include <map>

#include <unistd.h>

namespace korven::journeys {
namespace {

using cli::test::Fields;
using cli::test::Lines;
using cli::test::ParseJsonArray;
using cli::test::ParseJsonObject;
using cli::test::Said;
using cli::test::ProcessResult;
using cli::test::RunCli;
using cli::test::Str;
using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::VirtualBusProcess;
using namespace std::chrono_literals;

// The reply allowance given to the tool: room for a loaded machine.
const std::string kOffset = cli::test::kTestOffset;

using ServerMode = testsupport::SerialServerProcess::Mode;

// Where the roads reach the bus: its own link, or a network server in front of it (the network column).
std::optional<ServerMode> gNetwork;

// The model alone on a bus (or at its factory ID and rate), optionally with a 1 ms adapter model or a
// listening tap; in the network column behind ser2net on the loopback.
struct Bus {
    // The argument list is built inside the initializer because the process starts with it; extra
    // options follow the device arguments. A fresh device is described by its factory ID and rate
    // instead of the matrix ones.
    explicit Bus(const Model& m, std::vector<std::string> extra = {}, bool factoryFresh = false)
        : process([&] {
              auto args = VirtualBusProcess::deviceArgs({factoryFresh ? FactoryVbusDevice(m) : VbusDevice(m)});
              args.insert(args.end(), extra.begin(), extra.end());
              return args;
          }()) {
        // The server is opened at the rate the device answers at now, which for a fresh device is
        // the factory rate. If the bus did not start there is no server either, and port() falls
        // back to the link path.
        if (gNetwork && process.started())
            server.emplace(process.ptyPath(), *gNetwork, factoryFresh ? m.factoryRate : m.rate);
    }
    // Declared before the server, so it is constructed first and destroyed last: the server sits
    // on this process's pseudo-terminal and must go before it.
    VirtualBusProcess process;
    std::optional<testsupport::SerialServerProcess> server;
    std::string port() const { return server ? server->url() : process.linkPath(); }
};

// The devices the bus holds now, as "MODEL:ID:CODE:GEN NAME".
std::vector<std::string> Devices(const Bus& bus) {
    // The control reply also holds a closing status line, "ok", which is dropped so that callers
    // can compare the result with the exact list of devices.
    std::vector<std::string> out;
    for (const std::string& line : Lines(bus.process.control("list")))
        if (line != "ok") out.push_back(line);
    return out;
}

// Runs a command against this bus. args must begin with the command word, since the port option is
// inserted right behind it: {"read", "--id", "5"} becomes read --port PORT --id 5. For the robot
// commands the option therefore lands between "robot" and its subcommand.
ProcessResult Cli(const Bus& bus, std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--port", bus.port()});
    return RunCli(args);
}

// A command addressed to the model where it stands.
ProcessResult OnDevice(const Bus& bus, const Model& m, const std::string& command, std::vector<std::string> more = {}) {
    std::vector<std::string> args{command, "--protocol", std::to_string(m.generation), "--baud", std::to_string(m.rate),
                                  "--id", std::to_string(m.id), "--offset", kOffset};
    // The extra arguments go last, so a positional one, such as the value of a write, follows the
    // options.
    args.insert(args.end(), more.begin(), more.end());
    return Cli(bus, args);
}

// One printed item of a device; its address is the key of the map that ReadRows returns.
struct Row {
    std::string caption;
    std::string text;
};

// address -> caption and text of every row `read` prints.
std::map<int, Row> ReadRows(const Bus& bus, const Model& m) {
    std::map<int, Row> rows;
    const ProcessResult r = OnDevice(bus, m, "read");
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one. After a failed read the map holds whatever rows were printed,
    // possibly none.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& line : Lines(r.out))
        if (const auto f = Fields(line); f.size() == 3) rows[std::stoi(f[0])] = {f[1], f[2]};
    return rows;
}

// Reads the whole device afresh on each call, so the text shows the state after the last write. A
// missing address gives a marker text instead of an exception, so the caller's comparison fails
// with a message that names the address.
std::string TextAt(const Bus& bus, const Model& m, int address) {
    const auto rows = ReadRows(bus, m);
    const auto it = rows.find(address);
    return it == rows.end() ? "(no row " + std::to_string(address) + ")" : it->second.text;
}

// The value is the raw number as text, not the text a read shows. A failed assertion here ends
// only this helper; the calling road goes on and its next comparisons run on the unchanged device.
void Write(const Bus& bus, const Model& m, int address, const std::string& value) {
    const ProcessResult r = OnDevice(bus, m, "write", {"--address", std::to_string(address), value});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Samples of `watch --item ITEM`: each with the item's address and a number.
void ExpectWatched(const Bus& bus, const Model& m, const std::string& item) {
    // Item may be an address or a caption. Whichever way it was named, the records must carry the
    // address and caption of the model's live item, which proves that the name was resolved to the
    // right row.
    const ProcessResult r = OnDevice(bus, m, "watch", {"--item", item, "--count", "3", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto records = ParseJsonArray(r.out);
    ASSERT_TRUE(records) << r.out;
    ASSERT_EQ(records->size(), 3) << r.out;
    for (const auto& v : *records) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(o.value("id").toInt(), m.id);
        EXPECT_EQ(Str(o, "model"), m.name);
        EXPECT_EQ(o.value("address").toInt(), m.live.address);
        EXPECT_EQ(Str(o, "caption"), m.live.caption);
        // The sample has to be a JSON number; digits in a string would fail here.
        EXPECT_TRUE(o.value("value").isDouble()) << Str(o, "text");
    }
}

// A settings file of the model where it stands.
std::string Backup(const Bus& bus, const Model& m, const TempDir& dir) {
    // The file lies in the caller's directory, which must outlive its use by a later diff or
    // restore.
    const std::string file = (dir / "settings.json").string();
    const ProcessResult r = OnDevice(bus, m, "backup", {"--out", file, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

// Picks the road by its name and runs it on a bus made for it alone, so no road sees what another
// wrote. A fatal assertion or an early return leaves the function, and the destructors then stop
// the processes and drop the temporary directory. An unknown name ends in the failure at the
// bottom.
void RunRoad(const Model& m, const std::string& road) {
    const std::string gen = std::to_string(m.generation);
    const std::string rate = std::to_string(m.rate);
    const std::string id = std::to_string(m.id);

    if (road == "ports" && gNetwork) {
        // The network ports the window remembers (its settings file), after the local ones: the server's
        // with its round trip, a port nothing serves said to be unreachable, in bounded time.
        Bus bus(m);
        ASSERT_TRUE(bus.process.started() && bus.server && bus.server->started());
        // The command gets this directory as its configuration home, so the settings of the user
        // who runs the tests have no influence on the list.
        TempDir config;
        const std::string closed = "tcp://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
        std::filesystem::create_directories(config / "Tarvix/KORVEN");
        // The numbering sets the order: the served port is entry 0 and the closed one entry 1, and
        // both lists below are expected in that order.
        testsupport::WriteText(config / "Tarvix/KORVEN/KORVEN.INI",
                               "[NETWORK]\nPORTS.Count=2\nPORTS.0=" + bus.port() + "\nPORTS.1=" + closed + "\n");
        const ProcessResult r = testsupport::RunProcess(
            {"/usr/bin/env", "XDG_CONFIG_HOME=" + config.path().string(), std::string(KORVEN_BIN_DIR) + "/korven-cli",
             "ports", "--json"},
            30s);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto records = ParseJsonArray(r.out);
        ASSERT_TRUE(records) << r.out;
        std::vector<std::string> names;
        for (const auto& v : *records) {
            const QJsonObject o = v.toObject();
            if (!o.value("network").toBool()) {
                // The names collected so far are all network ports, so a local port is in order
                // only while this list is still empty.
                EXPECT_TRUE(names.empty()) << "a local port after a network one: " << r.out;
                continue;
            }
            names.push_back(Str(o, "name"));
            EXPECT_EQ(Str(o, "path"), names.back());
            if (names.back() == bus.port()) {
                EXPECT_GT(o.value("round_trip_ms").toDouble(), 0.0) << r.out;
                EXPECT_NE(Str(o, "description").find("; round trip "), std::string::npos) << r.out;
            } else {
                EXPECT_TRUE(o.value("round_trip_ms").isNull()) << r.out;
                EXPECT_NE(Str(o, "description").find("; not reachable: connection refused"), std::string::npos)
                    << r.out;
            }
        }
        EXPECT_EQ(names, (std::vector<std::string>{bus.port(), closed})) << r.out;
        // What shell completion reads: the names alone, the remembered ones last.
        const ProcessResult plain = testsupport::RunProcess(
            {"/usr/bin/env", "XDG_CONFIG_HOME=" + config.path().string(), std::string(KORVEN_BIN_DIR) + "/korven-cli",
             "ports", "--names-only"},
            30s);
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        // Only the end of the output is compared, because the machine may have local ports of its
        // own, which come first.
        EXPECT_TRUE(plain.out.ends_with(bus.port() + "\n" + closed + "\n")) << plain.out;
        // A tab would mean a second column beside the name.
        EXPECT_EQ(plain.out.find('\t'), std::string::npos) << plain.out;
        const ProcessResult read = Cli(bus, {"read", "--protocol", gen, "--baud", rate, "--id", id, "--offset", kOffset});
        EXPECT_EQ(read.exitCode, 0) << read.err;
    } else if (road == "ports") {
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        const ProcessResult r = RunCli({"ports", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto records = ParseJsonArray(r.out);
        ASSERT_TRUE(records) << r.out;
        int listed = 0;
        for (const auto& v : *records) {
            const QJsonObject o = v.toObject();
            // Other ports of the machine are passed over; the count afterwards makes sure that
            // this bus was listed exactly once.
            if (Str(o, "name") != bus.process.name()) continue;
            ++listed;
            EXPECT_EQ(Str(o, "path"), bus.port());
            EXPECT_EQ(Str(o, "description"), "virtual bus");
            EXPECT_TRUE(o.value("virtual").toBool());
        }
        EXPECT_EQ(listed, 1) << r.out;
        // The name from the list reaches the device.
        const ProcessResult read = RunCli({"read", "--port", bus.process.name(), "--protocol", gen, "--baud", rate,
                                           "--id", id, "--offset", kOffset});
        EXPECT_EQ(read.exitCode, 0) << read.err;
    } else if (road == "scan") {
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        // A few silent IDs around it: each waits out the reply allowance.
        const ProcessResult r = Cli(bus, {"scan", "--protocol", gen, "--rates", rate, "--ids",
                                          std::to_string(m.id - 2) + "-" + std::to_string(m.id + 2), "--offset", kOffset});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Comparing the whole list also proves that the silent neighbours print nothing. With ID 5
        // the range is 3-7, and still one line is expected.
        EXPECT_EQ(Lines(r.out), std::vector<std::string>{id + "\t" + m.name + "\t" + rate}) << r.err;
    } else if (road == "discover") {
        Bus bus(m, {"--latency", "1"});
        ASSERT_TRUE(bus.process.started());
        // Neither protocol nor rate is given here, so the values checked below are what the
        // command found out by itself.
        const ProcessResult r = Cli(bus, {"discover", "--ids", std::to_string(m.id - 1) + "-" + std::to_string(m.id + 1),
                                          "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = Lines(r.out);
        // The output is one JSON object per line and not an array, so the line count is the number
        // of devices found.
        ASSERT_EQ(lines.size(), 1U) << r.out;
        const auto o = ParseJsonObject(lines[0]);
        ASSERT_TRUE(o) << lines[0];
        EXPECT_EQ(o->value("protocol").toInt(), m.generation) << "discover said " << lines[0];
        EXPECT_EQ(o->value("rate").toInt(), static_cast<int>(m.rate)) << "discover said " << lines[0];
        EXPECT_EQ(o->value("id").toInt(), m.id);
        EXPECT_EQ(o->value("model").toInt(), m.number);
        EXPECT_EQ(Str(*o, "name"), m.name);
        EXPECT_FALSE(o->value("conflict").toBool());
    } else if (road == "read") {
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        // Read and table are two separate ways to the same rows: one asks the device, the other
        // needs only the protocol and the model number. Comparing them shows that the read used
        // this model's table.
        const auto rows = ReadRows(bus, m);
        // The model's own table, row by row, as `table` gives it for the model.
        const ProcessResult table = RunCli({"table", "--protocol", gen, std::to_string(m.number)});
        ASSERT_EQ(table.exitCode, 0) << table.err;
        std::map<int, std::string> captions;
        int size = 0;
        for (const std::string& line : Lines(table.out)) {
            const auto f = Fields(line);
            ++size;
            // Every printed line counts towards the table size, but only those with "no" in the
            // third column are expected from a read.
            if (f.size() > 2 && f[2] == "no") captions[std::stoi(f[0])] = f[1];
        }
        EXPECT_EQ(size, m.tableSize);
        // The equal counts matter for the loop below. It only walks the rows that were read, so a
        // row missing from the read would otherwise go unnoticed; an address unknown to the table
        // gets an empty caption from the map and differs there.
        ASSERT_EQ(rows.size(), captions.size());
        for (const auto& [address, row] : rows) EXPECT_EQ(row.caption, captions[address]) << "address " << address;
        ASSERT_TRUE(rows.count(m.idAddress) && rows.count(m.rateAddress));
        EXPECT_EQ(rows.at(m.idAddress).text, id);
        // A list item is shown as its code followed by a text in parentheses, so the code and the
        // opening parenthesis are enough to tell the rate without its wording.
        EXPECT_TRUE(rows.at(m.rateAddress).text.starts_with(std::to_string(m.rateCode) + " ("))
            << rows.at(m.rateAddress).text;
    } else if (road == "write") {
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        // The item must not hold the target value beforehand, or the check after the write would
        // pass even if nothing had been written.
        ASSERT_NE(TextAt(bus, m, m.ram.address), m.ram.text);
        const ProcessResult r = OnDevice(bus, m, "write", {"--address", std::to_string(m.ram.address), m.ram.value});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The write answers with one line in the form of a read row, showing the new value. The
        // caption is taken from a read, so it need not be kept with the model.
        EXPECT_EQ(Lines(r.out), std::vector<std::string>{std::to_string(m.ram.address) + "\t" +
                                                          ReadRows(bus, m)[m.ram.address].caption + "\t" + m.ram.text});
        // A read of its own confirms that the value is in the device and not just in the command's
        // answer.
        EXPECT_EQ(TextAt(bus, m, m.ram.address), m.ram.text);
    } else if (road == "watch") {
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        ExpectWatched(bus, m, std::to_string(m.live.address));
        ExpectWatched(bus, m, m.live.caption);
    } else if (road == "watch_by_caption") {
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        // The typed form of the name is passed here, while the checks still demand the address and
        // the full caption of the live item.
        ExpectWatched(bus, m, m.live.typed);
    } else if (road == "backup") {
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        TempDir dir;
        const std::string file = (dir / "settings.json").string();
        const ProcessResult r = OnDevice(bus, m, "backup", {"--out", file, "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto records = ParseJsonArray(r.out);
        // One record per saved device, and this bus has one.
        ASSERT_TRUE(records && records->size() == 1) << r.out;
        const QJsonObject saved = (*records)[0].toObject();
        EXPECT_EQ(saved.value("id").toInt(), m.id);
        EXPECT_EQ(Str(saved, "model"), m.name);
        EXPECT_EQ(saved.value("rate").toInt(), static_cast<int>(m.rate));
        EXPECT_GT(saved.value("rows").toInt(), 0);
        // The file is parsed as well, since the command's own report could be right while the file
        // is not.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(testsupport::ReadText(file)));
        ASSERT_TRUE(doc.isObject());
        EXPECT_EQ(doc.object().value("protocol").toInt(), m.generation);
        const QJsonObject device = doc.object().value("devices").toArray().at(0).toObject();
        EXPECT_EQ(device.value("model").toInt(), m.number);
        EXPECT_EQ(device.value("id").toInt(), m.id);
    } else if (road == "diff") {
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        TempDir dir;
        const std::string file = Backup(bus, m, dir);
        ProcessResult r = Cli(bus, {"diff", file, "--offset", kOffset});
        // Exit code 0 with no output means that file and device agree; the changed item below must
        // give exit code 3.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        if (m.setting.address < 0) return;  // nothing to change but the ID and rate
        Write(bus, m, m.setting.address, m.setting.value);
        r = Cli(bus, {"diff", file, "--offset", kOffset, "--json"});
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        const auto records = ParseJsonArray(r.out);
        // Exactly one record: the changed item is reported and no other row of the device.
        ASSERT_TRUE(records && records->size() == 1) << r.out;
        const QJsonObject o = (*records)[0].toObject();
        EXPECT_EQ(o.value("address").toInt(), m.setting.address) << r.out;
    } else if (road == "restore") {
        // The settings item changed and the device moved to another ID; the restore puts both back.
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        TempDir dir;
        const std::string file = Backup(bus, m, dir);
        // Stays empty for a model without a settings item, whose restore then covers the move to
        // another ID alone.
        std::string before;
        if (m.setting.address >= 0) {
            before = TextAt(bus, m, m.setting.address);
            Write(bus, m, m.setting.address, m.setting.value);
            ASSERT_EQ(TextAt(bus, m, m.setting.address), m.setting.text);
        }
        // The offset keeps old and new ID apart: a model at ID 5 moves to 105.
        const int moved = m.id + 100;
        Write(bus, m, m.idAddress, std::to_string(moved));
        // Only the ID may have changed here; model number, rate code and generation must be as
        // before, so the device can be addressed at the same rate under its new ID.
        EXPECT_EQ(Devices(bus), std::vector<std::string>{std::to_string(m.number) + ":" + std::to_string(moved) + ":" +
                                                         std::to_string(m.rateCode) + ":" + gen + " " + m.name});
        // The target maps the saved ID to the place where the device stands now: 5=105@RATE means
        // that the entry saved for ID 5 goes to the device at ID 105 on that rate.
        const ProcessResult r = Cli(bus, {"restore", file, "--target", id + "=" + std::to_string(moved) + "@" + rate,
                                          "--offset", kOffset});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // This asks the bus itself and not the tool, so the move back to the old ID is confirmed
        // independently.
        EXPECT_EQ(Devices(bus), std::vector<std::string>{VbusDevice(m) + " " + m.name});
        // No target is given this time: the diff finds the device only if it is back under its
        // saved ID and rate.
        const ProcessResult diff = Cli(bus, {"diff", file, "--offset", kOffset});
        EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
        if (m.setting.address >= 0) {
            EXPECT_EQ(TextAt(bus, m, m.setting.address), before);
        }
    } else if (road == "assign") {
        // A factory-fresh device gets the model's place: its ID, and its rate where that differs.
        Bus bus(m, {"--latency", "1"}, true);
        ASSERT_TRUE(bus.process.started());
        std::vector<std::string> args{"assign", "--protocol", std::to_string(Family(m)), "--baud",
                                      std::to_string(m.factoryRate), "--from", std::to_string(m.factoryId),
                                      "--ids", id, "--timeout", "5", "--json"};
        // The rate option is left out where factory and matrix rate agree, so the command then
        // changes the ID alone.
        if (m.factoryRate != m.rate) args.insert(args.end(), {"--new-baud", rate});
        const ProcessResult r = Cli(bus, args);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1U) << r.out << r.err;
        const auto o = ParseJsonObject(lines[0]);
        ASSERT_TRUE(o) << lines[0];
        EXPECT_EQ(o->value("id").toInt(), m.id);
        EXPECT_EQ(o->value("model").toInt(), m.number);
        EXPECT_EQ(o->value("rate").toInt(), static_cast<int>(m.rate));
        EXPECT_EQ(Devices(bus), std::vector<std::string>{VbusDevice(m) + " " + m.name});
        // Where it now stands, it answers with its identity intact.
        EXPECT_EQ(TextAt(bus, m, m.idAddress), id);
    } else if (road == "robot") {
        // A settings item changed from the factory's: the robot file init writes holds it and matches the bus;
        // the item set back is found by check and written again by apply.
        Bus bus(m, {"--latency", "1"});
        ASSERT_TRUE(bus.process.started());
        TempDir dir;
        const std::string file = (dir / "robot.yaml").string();
        const std::vector<std::string> narrow{"--rates", rate, "--latency", "1", "--offset", kOffset};
        // Puts "robot" in front and the search limits behind, and Cli then adds the port. A check
        // becomes robot --port PORT check FILE --rates RATE --latency 1 --offset OFFSET.
        const auto robot = [&](std::vector<std::string> args) {
            args.insert(args.begin(), "robot");
            args.insert(args.end(), narrow.begin(), narrow.end());
            return Cli(bus, args);
        };
        std::string before;
        if (m.setting.address >= 0) {
            // The text is kept before the write because the road later returns the item to this
            // value to create a difference.
            before = TextAt(bus, m, m.setting.address);
            Write(bus, m, m.setting.address, m.setting.value);
        }
        ProcessResult r = robot({"init", "--out", file});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = robot({"check", file, "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto records = ParseJsonArray(r.out);
        ASSERT_TRUE(records && records->size() == 1) << r.out;
        EXPECT_EQ(Str((*records)[0].toObject(), "state"), "ok") << r.out;
        // Without a settings item, or where the item already held the target value, writing the
        // earlier value back would make no difference for check to find, so the road ends here.
        if (m.setting.address < 0 || before == m.setting.text) return;
        // A read text can carry an explanation behind the raw number, but a write takes the number
        // alone. Cutting at the first space turns "500 (114.5 rev/min)" into "500"; a text without
        // a space is used whole.
        Write(bus, m, m.setting.address, before.substr(0, before.find(' ')));
        r = robot({"check", file});
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_NE(r.out.find("\tdiffers\t"), std::string::npos) << r.out;
        r = robot({"apply", file});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        // Apply must leave nothing to report, and the read after it confirms that the device holds
        // the value from the file, not the one written by hand.
        EXPECT_EQ(robot({"check", file}).exitCode, 0);
        EXPECT_EQ(TextAt(bus, m, m.setting.address), m.setting.text);
    } else if (road == "top") {
        // One refresh of the device table: the device in its row, answering.
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        const ProcessResult r = Cli(bus, {"top", "--protocol", std::to_string(m.generation), "--baud",
                                          std::to_string(m.rate), "--ids", std::to_string(m.id), "--offset", kOffset,
                                          "--count", "1", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto records = ParseJsonArray(r.out);
        ASSERT_TRUE(records && records->size() == 1) << r.out;
        // There is one record per refresh, and the devices are an array inside it; the count of 1
        // above therefore limits the records and not the devices.
        const QJsonArray devices = (*records)[0].toObject().value("devices").toArray();
        ASSERT_EQ(devices.size(), 1) << r.out;
        const QJsonObject row = devices[0].toObject();
        EXPECT_EQ(row.value("id").toInt(), m.id);
        EXPECT_EQ(Str(row, "model"), m.name);
        EXPECT_TRUE(row.value("answered").toBool()) << r.out;
    } else if (road == "reboot") {
        // RAM returns to its power-on values.
        Bus bus(m);
        ASSERT_TRUE(bus.process.started());
        // The power-on text is taken from the device before the write, so the road needs no table
        // of default RAM values.
        const std::string powerOn = TextAt(bus, m, m.ram.address);
        Write(bus, m, m.ram.address, m.ram.value);
        ASSERT_EQ(TextAt(bus, m, m.ram.address), m.ram.text);
        const ProcessResult r = OnDevice(bus, m, "reboot", {"--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto records = ParseJsonArray(r.out);
        ASSERT_TRUE(records && records->size() == 1) << r.out;
        EXPECT_EQ(Str((*records)[0].toObject(), "result"), "rebooted");
        EXPECT_EQ(TextAt(bus, m, m.ram.address), powerOn);
    } else if (road == "sniff") {
        // A listener on the bus's tap hears what the tool's trace reports, in both directions.
        const std::string tap = "journey-tap-" + std::to_string(::getpid());
        Bus bus(m, {"--tap", tap});
        ASSERT_TRUE(bus.process.started());
        // The tap link lies in the same directory as the bus link. This needs port() to be a file
        // path, so the road fits a local bus only; the network cells do not include it.
        const std::string tapLink = (std::filesystem::path(bus.port()).parent_path() / tap).string();
        cli::test::BackgroundProcess sniff({std::string(KORVEN_BIN_DIR) + "/korven-cli", "sniff", "--port", tapLink,
                                            "--baud", rate, "--protocol", std::to_string(Family(m)),
                                            "--reply-window", kOffset});
        // The listener must say that it is ready before any traffic starts, or it could miss the
        // first packets and the comparison would fail.
        const auto first = sniff.readLine(20s);
        ASSERT_TRUE(first && first->starts_with("Listening on ")) << first.value_or("");
        const ProcessResult r = OnDevice(bus, m, "read", {"--trace"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // One more transaction, so that the listener has seen the traced one end.
        ASSERT_EQ(OnDevice(bus, m, "read").exitCode, 0);
        // The interrupt ends the listening, after which the remaining output is read until no line
        // comes. The totals per ID are looked for in that same text.
        sniff.signal(SIGINT);
        std::string heard;
        while (auto line = sniff.readLine(20s)) heard += *line + "\n";
        // The trace of the reading command is the reference. At least one request and one reply
        // are needed for the two direction checks that follow.
        const auto expected = Said(r.err);
        ASSERT_GE(expected.size(), 2U) << r.err;
        // rfind with position 0 tests a prefix: the text has to start with the request, and what
        // follows the address is left open.
        EXPECT_EQ(expected.front().rfind("-> " + id + " read 0 ", 0), 0U) << expected.front();
        EXPECT_EQ(expected[1].rfind("<- " + id + " read 0 ", 0), 0U) << expected[1];
        auto said = Said(heard);
        // The listener also heard the second read, so it may have more lines than the trace. The
        // size is checked first because resize would fill a shorter list with empty entries; then
        // the surplus is cut and the rest must match line by line.
        ASSERT_GE(said.size(), expected.size()) << heard;
        said.resize(expected.size());
        EXPECT_EQ(said, expected) << heard;
        EXPECT_NE(heard.find("Per ID: " + id + ": "), std::string::npos) << heard;
    } else {
        // A road that is listed but has no branch above fails here instead of passing without
        // having tested anything.
        FAIL() << "no such road: " << road;
    }
}

// The parameter is one cell of the matrix, a model together with a road, so each pair is reported
// as a test of its own.
class CliJourney : public ::testing::TestWithParam<Cell> {};

TEST_P(CliJourney, Road) {
    ASSERT_TRUE(VirtualBusProcess::available());
    RunCell(*GetParam().model, GetParam().road, [&] { RunRoad(*GetParam().model, GetParam().road); });
}

INSTANTIATE_TEST_SUITE_P(Matrix, CliJourney, ::testing::ValuesIn(Cells(CliRoads())), CellName());

// The network column: the roads that reach a bus by its port name, through ser2net in both modes, for one
// model of each protocol and of today's servos. A raw TCP server keeps its rate, so the roads that sweep or
// move rates run over RFC 2217 only.
struct NetworkCell {
    // Names the model and the road as in the local matrix; the server mode beside it lets the same
    // pair run twice.
    Cell cell;
    ServerMode mode;
};

// A model that has all nine roads gives 16 cells: seven roads run in both modes, and discover and
// assign in one.
std::vector<NetworkCell> NetworkCells() {
    const std::vector<std::string> keys{"AX12", "XM430", "XL330", "MX28v2", "H54P"};
    const std::vector<std::string> roads{"ports", "scan",    "read",     "write",
                                         "watch", "backup", "restore", "discover", "assign"};
    std::vector<NetworkCell> cells;
    for (const Cell& c : Cells(roads)) {
        // Models are picked by key, so a key that matches no model adds no cells and raises no
        // error.
        if (std::find(keys.begin(), keys.end(), c.model->key) == keys.end()) continue;
        cells.push_back({c, ServerMode::Rfc2217});
        if (c.road != "discover" && c.road != "assign") cells.push_back({c, ServerMode::Raw});
    }
    return cells;
}

// Runs the same RunRoad as the local matrix; only the global mode makes its buses start a server
// and hand out a network address.
class NetworkJourney : public ::testing::TestWithParam<NetworkCell> {};

TEST_P(NetworkJourney, Road) {
    ASSERT_TRUE(VirtualBusProcess::available());
    // A missing ser2net skips the test, whereas a missing virtual bus fails it in the line before.
    if (!testsupport::SerialServerProcess::available()) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh)";
    const Cell& cell = GetParam().cell;
    // Must be set before the road runs, because the Bus constructor and the choice between the two
    // port roads read it.
    gNetwork = GetParam().mode;
    RunCell(*cell.model, cell.road, [&] { RunRoad(*cell.model, cell.road); });
    // Local journeys in the same process expect no mode to be set. A fatal assertion inside the
    // road returns only from the function it stands in, so this line is still reached.
    gNetwork.reset();
}

INSTANTIATE_TEST_SUITE_P(Matrix, NetworkJourney, ::testing::ValuesIn(NetworkCells()),
                         [](const testing::TestParamInfo<NetworkCell>& p) {
                             // GoogleTest needs unique names, and a road that runs in both modes
                             // has the same model and road twice, so the scheme goes in front.
                             return std::string(testsupport::SerialServerProcess::scheme(p.param.mode)) + "_" +
                                    p.param.cell.model->key + "_" + p.param.cell.road;
                         });

}  // namespace
}  // namespace korven::journeys
