#include "Commands.h"

#include <array>

namespace korven::cli {
namespace {

const std::array<CommandSpec, 5>& specs() {
    static const std::array<CommandSpec, 5> kSpecs{{
        {"ports", "", "List the serial ports and virtual buses.", {}, 0, 0},
        {"scan",
         "--port PORT --protocol PROTOCOL [--baud RATE] [--adv] [--offset MS] [--over3m]",
         "Find the devices on the bus: ID, model name and the rate each answered at. Without --baud the\n"
         "      generation's rates are swept from the top; --adv uses one multi-device ping per rate.",
         {{"port", true}, {"protocol", true}, {"baud", true}, {"adv", false}, {"offset", true}, {"over3m", false}},
         0,
         0},
        {"read",
         "--port PORT --protocol PROTOCOL --baud RATE --id ID [--offset MS] [--over3m]",
         "Read a device's whole control table and print every row: address, caption, value.",
         {{"port", true}, {"protocol", true}, {"baud", true}, {"id", true}, {"offset", true}, {"over3m", false}},
         0,
         0},
        {"write",
         "--port PORT --protocol PROTOCOL --baud RATE --id ID --address ADDRESS [--offset MS] [--over3m] VALUE",
         "Write the item that starts at ADDRESS, as the grid's editor does, and print its new value.",
         {{"port", true},
          {"protocol", true},
          {"baud", true},
          {"id", true},
          {"address", true},
          {"offset", true},
          {"over3m", false}},
         1,
         1},
        {"table",
         "--protocol PROTOCOL [--over3m] MODEL",
         "Print the control table a model number (or model name) gets: every row and field.",
         {{"protocol", true}, {"over3m", false}},
         1,
         1},
    }};
    return kSpecs;
}

}  // namespace

std::span<const CommandSpec> CommandSpecs() { return specs(); }

int RunCommand(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const std::string_view name = inv.command->name;
    if (name == "ports") return RunPorts(inv, out, err);
    if (name == "scan") return RunScan(inv, out, err);
    if (name == "read") return RunRead(inv, out, err);
    if (name == "write") return RunWrite(inv, out, err);
    return RunTable(inv, out, err);
}

}  // namespace korven::cli
