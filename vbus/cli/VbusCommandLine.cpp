/*
 * Holds the help text and turns the argument list into Options. ParseCommandLine walks the
 * arguments once, checking each value as it is met and stopping at the first error, which it
 * leaves in `error`. Devices named on the line are gathered apart from the result, and the demo
 * set and the device file are only noted. Once the whole line has been accepted, the three sources
 * are joined in a fixed order, whatever order the arguments came in.
 */
#include "VbusCommandLine.h"

#include "DeviceFile.h"
#include "common/VirtualBusDirectory.h"
#include "vbus/devices/DemoSet.h"
#include "vbus/devices/TextNumbers.h"

namespace korven::vbus {

std::string UsageText() {
    return "Usage: korven-vbus [--name NAME] [--demo] [--device MODEL:ID:BAUDCODE:GEN[:fault=F]]... [--file PATH]\n"
           "                   [--latency MS]\n"
           "                   [--tap NAME]\n"
           "\n"
           "Serves simulated bus devices behind a pseudo-terminal and publishes it as\n"
           "<runtime folder>/<NAME> (default NAME: vbus0). Prints the link and the terminal path,\n"
           "then runs until interrupted.\n"
           "\n"
           "  --name NAME    bus name: letters, digits, '_', '.', '-' (at most 64)\n"
           "  --demo         a representative set of servos, sensors and modules\n"
           "  --device DEVICE  one device: MODEL (number or name such as AX-12), ID, baud code,\n"
           "                 protocol generation (1, 2 or 3), optionally\n"
           "                 :fault=drop|corrupt|delay=MS|dup|early\n"
           "  --file PATH    devices from a file, one DEVICE per line, '#' comments\n"
           "  --latency MS   serve the line through a model of a USB serial adapter whose latency\n"
           "                 timer is MS (1..255): replies reach the client in USB packets, no\n"
           "                 earlier than the timer allows; published as <NAME>.latency\n"
           "  --tap NAME     a listening tap: a second terminal, published as <runtime folder>/<NAME>,\n"
           "                 that receives every byte on the bus in both directions\n"
           "  --help         this text\n"
           "  --version      the version and the commit it was built from\n"
           "\n"
           "Control socket <runtime folder>/<NAME>.ctl takes: list, add DEVICE, remove ID GEN,\n"
           "fault ID GEN drop|corrupt|dup|early|none|delay MS, quit, and for a servo with a hardware\n"
           "error status hwerror ID GEN ERROR[,ERROR...] (voltage, hall, overheating, encoder,\n"
           "shock, overload; cleared only by the servo's reboot), heat ID GEN CELSIUS|none (its\n"
           "temperature held, overheating above its limit).\n";
}

std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options options;
    bool demo = false;
    bool nameGiven = false;
    std::optional<std::string> file;
    // Kept apart from options.devices until the end, so that "--device X --demo" still puts the
    // demo set first.
    std::vector<DeviceEntry> listed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current one. It moves the loop's own index, so the loop's
        // ++i then steps past the value; it must therefore be called once per option. The next
        // argument is taken as it stands, even if it looks like an option: in "--name --demo" the
        // text "--demo" is the name, and no demo set is loaded.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else if (a == "--demo") {
            demo = true;
        } else if (a == "--name") {
            auto v = value();
            if (!v) return std::nullopt;
            // A flag rather than a look at options.name, which already holds the default "vbus0"
            // and cannot show whether a name was given.
            if (nameGiven) {
                error = "--name given twice";
                return std::nullopt;
            }
            if (!IsValidBusName(*v)) {
                error = "invalid bus name \"" + *v +
                        "\" (letters, digits, '_', '.', '-'; at most 64; not starting with '.' nor ending in .ctl)";
                return std::nullopt;
            }
            options.name = *v;
            nameGiven = true;
        } else if (a == "--device") {
            auto v = value();
            if (!v) return std::nullopt;
            // ParseDeviceEntry puts its own reason in `error`, so nothing is added here.
            auto entry = ParseDeviceEntry(*v, error);
            if (!entry) return std::nullopt;
            listed.push_back(*entry);
        } else if (a == "--latency") {
            auto v = value();
            if (!v) return std::nullopt;
            // 0 is refused because Options uses it for "no adapter". Repeating the option is no
            // error, unlike --name, --tap and --file: the last value counts.
            const auto ms = ParseDecimal(*v, 1, 255);
            if (!ms) {
                error = "--latency takes milliseconds, 1..255";
                return std::nullopt;
            }
            options.latencyMs = *ms;
        } else if (a == "--tap") {
            auto v = value();
            if (!v) return std::nullopt;
            if (!options.tap.empty()) {
                error = "--tap given twice";
                return std::nullopt;
            }
            if (!IsValidBusName(*v)) {
                error = "invalid tap name \"" + *v + "\"";
                return std::nullopt;
            }
            options.tap = *v;
        } else if (a == "--file") {
            auto v = value();
            if (!v) return std::nullopt;
            if (file) {
                error = "--file given twice";
                return std::nullopt;
            }
            // Only remembered here. The file is read after the loop, so a mistake later on the
            // line is reported before the file is opened.
            file = *v;
        } else {
            error = "unknown argument \"" + a + "\"";
            return std::nullopt;
        }
    }
    // Reached only when every argument was accepted: "--help --bogus" is still an error. Returning
    // here leaves the device list empty and the file unread.
    if (options.help || options.version) return options;
    // This assigns and the two steps below append, so it has to come first.
    if (demo) options.devices = DemoDevices();
    if (file) {
        auto fromFile = ReadDeviceFile(*file, error);
        if (!fromFile) return std::nullopt;
        options.devices.insert(options.devices.end(), fromFile->begin(), fromFile->end());
    }
    options.devices.insert(options.devices.end(), listed.begin(), listed.end());
    return options;
}

}  // namespace korven::vbus
