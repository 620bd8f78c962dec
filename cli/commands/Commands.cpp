#include "Commands.h"

#include <array>

namespace korven::cli {
namespace {

const std::array<CommandSpec, 16>& specs() {
    static const std::array<CommandSpec, 16> kSpecs{{
        {"ports", RunPorts, "[--names-only]",
         "List the serial ports and virtual buses, then the network ports added in the window, each with its\n"
         "      round trip. --names-only asks no server and gives the names alone (for shell completion).",
         {{"names-only", false}}, 0, 0},
        {"scan", RunScan,
         "--port PORT --protocol PROTOCOL [--baud RATE | --rates LIST] [--ids LIST] [--adv] [--offset MS] [--over3m]",
         "Find the devices on the bus: ID, model name and the rate each answered at. Without --baud or --rates\n"
         "      the generation's rates are swept from the top; --rates sweeps the rates given (1000000,57143),\n"
         "      --ids pings only the IDs given (0-30,100); --adv uses one multi-device ping per rate.",
         {{"port", true},
          {"protocol", true},
          {"baud", true},
          {"rates", true},
          {"ids", true},
          {"adv", false},
          {"offset", true},
          {"over3m", false}},
         0,
         0},
        {"read", RunRead,
         "--port PORT --protocol PROTOCOL --baud RATE --id ID [--offset MS] [--over3m]",
         "Read a device's whole control table and print every row: address, caption, value.",
         {{"port", true}, {"protocol", true}, {"baud", true}, {"id", true}, {"offset", true}, {"over3m", false}},
         0,
         0},
        {"write", RunWrite,
         "--port PORT --protocol PROTOCOL --baud RATE --id ID (--address ADDRESS | --item CAPTION) [--clamp]\n"
         "      [--torque-off] [--offset MS] [--over3m] VALUE",
         "Write the item that starts at ADDRESS (or is called CAPTION, such as \"Goal Position\"), as the grid's\n"
         "      editor does, and print its new value. A value outside what the item allows is refused unless\n"
         "      --clamp writes the nearest allowed value; an EEPROM item of a servo whose torque is on is refused\n"
         "      unless --torque-off switches torque off first.",
         {{"port", true},
          {"protocol", true},
          {"baud", true},
          {"id", true},
          {"address", true},
          {"item", true},
          {"clamp", false},
          {"torque-off", false},
          {"offset", true},
          {"over3m", false}},
         1,
         1},
        {"table", RunTable,
         "--protocol PROTOCOL [--over3m] MODEL",
         "Print the control table a model number (or model name) gets: every row and field.",
         {{"protocol", true}, {"over3m", false}},
         1,
         1},
        {"backup", RunBackup,
         "--port PORT --protocol PROTOCOL [--baud RATE | --rates LIST] [--id ID]... [--ids LIST] --out FILE "
         "[--adv] [--offset MS] [--over3m]",
         "Save the settings of devices to FILE: those named by --id at --baud, or every device a scan finds\n"
         "      (at --baud, --rates or over the generation's sweep); each is read whole.",
         {{"port", true},
          {"protocol", true},
          {"baud", true},
          {"rates", true},
          {"id", true, true},
          {"ids", true},
          {"out", true},
          {"adv", false},
          {"offset", true},
          {"over3m", false}},
         0,
         0},
        {"diff", RunDiff,
         "--port PORT [--ram] [--offset MS] [--over3m] FILE",
         "Compare each device of a settings file with the device on the bus: the settings items (EEPROM;\n"
         "      RAM too with --ram) whose values differ. Exit 3 when something differs.",
         {{"port", true}, {"ram", false}, {"offset", true}, {"over3m", false}},
         1,
         1},
        {"restore", RunRestore,
         "--port PORT [--id ID]... [--target FILEID=ID@RATE]... [--dry-run] [--offset MS] [--over3m] FILE",
         "Write back the settings items that differ from a settings file (the ID and rate last), then read\n"
         "      the devices again and verify; --target puts a saved device's settings onto another device.",
         {{"port", true},
          {"id", true, true},
          {"target", true, true},
          {"dry-run", false},
          {"offset", true},
          {"over3m", false}},
         1,
         1},
        {"reboot", RunReboot,
         "--port PORT --protocol PROTOCOL --baud RATE --id ID [--offset MS]",
         "Reboot a Protocol 2.0 device (a hardware error such as overload clears only by a reboot), read it\n"
         "      again and print its Hardware Error Status (on the Y series its Error Code).",
         {{"port", true}, {"protocol", true}, {"baud", true}, {"id", true}, {"offset", true}, {"over3m", false}},
         0,
         0},
        {"thermal", RunThermal,
         "--port PORT --protocol PROTOCOL --baud RATE --id ID --out FILE.bmp [--palette NAME|INDEX]\n"
         "      [--resampler NAME] [--size WxH] [--range MIN:MAX] [--offset MS]",
         "Read one frame of a THERMCAM and write it as a BMP as the thermal viewer shows it: stretched over\n"
         "      its own minimum and maximum (or --range), palette \"1234\" unless --palette, 80 x 60 unless --size.",
         {{"port", true},
          {"protocol", true},
          {"baud", true},
          {"id", true},
          {"out", true},
          {"palette", true},
          {"resampler", true},
          {"size", true},
          {"range", true},
          {"offset", true}},
         0,
         0},
        {"discover", RunDiscover,
         "--port PORT [--protocols 1,2] [--rates common|all|LIST] [--ids LIST] [--latency MS] [--json]",
         "Find every device whatever its rate, ID and protocol: both protocol families at each rate, the\n"
         "      common rates first (1000000, 57600, 115200, 2000000, 3000000, 4000000, 4500000, 9600; a rate\n"
         "      also reaches devices a few percent off it, such as 57143 and 117647); --rates all goes on with\n"
         "      every rate of every generation. One record per device as it is confirmed: protocol, rate, id,\n"
         "      model, name, conflict (two devices answer as that ID). --latency states the adapter's latency\n"
         "      timer where the system does not tell it (default then 16 ms).",
         {{"port", true}, {"protocols", true}, {"rates", true}, {"ids", true}, {"latency", true}},
         0,
         0,
         true},
        {"assign", RunAssign,
         "--port PORT --protocol PROTOCOL --baud RATE --ids LIST [--from ID] [--new-baud RATE] [--timeout S]\n"
         "      [--latency MS] [--json]",
         "Commission new devices plugged in one at a time: each that answers at --from (default 1) at --baud\n"
         "      gets the next free ID of LIST (and --new-baud) and one line: id, model, name, rate. Taken IDs are\n"
         "      skipped. Ends when LIST is used up, after --timeout seconds (default 120) without a new device,\n"
         "      or on Ctrl-C.",
         {{"port", true},
          {"protocol", true},
          {"baud", true},
          {"ids", true},
          {"from", true},
          {"new-baud", true},
          {"timeout", true},
          {"latency", true}},
         0,
         0,
         true},
        {"sniff", RunSniff,
         "--port PORT --baud RATE [--protocol auto|1|2] [--duration S] [--reply-window MS]",
         "Listen to the bus without ever sending: every transaction heard (instruction and replies), flagging\n"
         "      unanswered instructions, bad checksums and replies from IDs not asked; then a summary. A\n"
         "      protocol 1.0 packet is taken as a reply when it names the ID asked and comes within the reply\n"
         "      window: the largest return delay, the reply's bytes at the rate and the adapter's latency, or MS.\n"
         "      A port another program holds is refused, and its settings are left alone.",
         {{"port", true}, {"baud", true}, {"protocol", true}, {"duration", true}, {"reply-window", true}},
         0,
         0},
        {"watch", RunWatch,
         "--port PORT --protocol PROTOCOL --baud RATE --id LIST (--item ADDRESS|CAPTION)... [--interval MS]\n"
         "      [--duration S | --count N] [--raw] [--csv FILE] [--offset MS] [--over3m]",
         "Sample items of devices (1,2,5-7) as fast as the bus allows, or every --interval ms: one line per\n"
         "      sample (time, then each device's items as the grid shows them), JSON records with --json, or a\n"
         "      CSV file (engineering units; raw values with --raw). Ctrl-C ends it with the file complete. A port\n"
         "      that fails is opened again by its name when it is back within 10 s; else watch ends with exit 1.",
         {{"port", true},
          {"protocol", true},
          {"baud", true},
          {"id", true},
          {"item", true, true},
          {"interval", true},
          {"duration", true},
          {"count", true},
          {"raw", false},
          {"csv", true},
          {"offset", true},
          {"over3m", false}},
         0,
         0},
        {"robot", RunRobot,
         "init --port PORT --out FILE [--rates common|all|LIST] | check [--port PORT] [--rates ...] [--only-named]\n"
         "      FILE | apply [--port PORT] [--rates ...] [--only-named] [--dry-run] FILE  [--latency MS]\n"
         "      [--offset MS] [--over3m]",
         "A robot file (YAML) describes a bus: each device's ID, model, protocol, rate, joint and the settings\n"
         "      that matter. init discovers the bus and writes one (settings that differ from the factory's);\n"
         "      check compares the bus with it: one record per device (ok, differs, missing, other-model,\n"
         "      other-rate, other-protocol, conflict) and each device the file does not name, exit 3 when it\n"
         "      differs; apply prints a plan, then moves devices to their rates, commissions a factory-fresh\n"
         "      device into a missing one's place and writes the settings as restore does; --dry-run stops at\n"
         "      the plan. --only-named looks only where the file's devices are (a missing one at the rates of\n"
         "      --rates), not for devices the file does not name. The file's port is used unless --port names\n"
         "      another.",
         {{"port", true},
          {"out", true},
          {"rates", true},
          {"only-named", false},
          {"dry-run", false},
          {"latency", true},
          {"offset", true},
          {"over3m", false}},
         1,
         2},
        {"top", RunTop,
         "--port PORT --protocol PROTOCOL --baud RATE [--ids LIST] [--interval MS] [--count N] [--offset MS]\n"
         "      [--over3m]",
         "Show every device (those of --ids, or those a multi-device ping finds) in one table: torque, mode,\n"
         "      goal and present position, velocity, load or current, voltage, temperature and hardware error,\n"
         "      as the grid shows them; redrawn as fast as the bus allows (or every --interval ms) until\n"
         "      --count refreshes or Ctrl-C. One JSON record per refresh with --json.",
         {{"port", true},
          {"protocol", true},
          {"baud", true},
          {"ids", true},
          {"interval", true},
          {"count", true},
          {"offset", true},
          {"over3m", false}},
         0,
         0},
    }};
    return kSpecs;
}

}  // namespace

// The span only views the static array: nothing is copied, it never dangles, and its order is the
// order of the entries above.
std::span<const CommandSpec> CommandSpecs() { return specs(); }

int RunCommand(const Invocation& inv, std::ostream& out, std::ostream& err) {
    return inv.command->run(inv, out, err);
}

}  // namespace korven::cli
