#pragma once
// The command line of korven-vbus:
//   korven-vbus [--name NAME] [--demo] [--device MODEL:ID:BAUDCODE:GEN[:fault=...]]... [--file PATH]
//               [--latency MS]
//               [--tap NAME]
//   korven-vbus --help
//   korven-vbus --version
// Devices come in this order: the demo set, then the file, then each --device.

#include "vbus/devices/DeviceEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace korven::vbus {

struct Options {
    std::string name = "vbus0";
    bool help = false;
    bool version = false;
    int latencyMs = 0;  // the USB adapter's latency timer; 0: no adapter, bytes reach the client at once
    std::vector<DeviceEntry> devices;
    std::string tap;  // name of the listening tap's link; empty: no tap
};

// Nothing, with a plain-language `error`, when the arguments are wrong (the program then exits with 2).
std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

std::string UsageText();

}  // namespace korven::vbus
