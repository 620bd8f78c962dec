#pragma once
// The text commands a running virtual bus takes on its control socket, one per line:
//   list                                  one line per device: MODEL:ID:BAUD:GEN[:fault=...] and its name
//   add MODEL:ID:BAUD:GEN[:fault=...]     a new device
//   remove ID GEN                         the devices with that ID under that generation vanish
//   fault ID GEN drop|corrupt|dup|early|none    set or clear their fault
//   fault ID GEN delay MS
//   hwerror ID GEN ERROR[,ERROR...]       a servo detects hardware errors (voltage, hall, overheating, encoder,
//                                         shock, overload, or the bits as a number); only its reboot clears them
//   heat ID GEN CELSIUS|none              a servo's temperature held at CELSIUS (0..200; above its
//                                         temperature limit it detects overheating), or let go
//   quit                                  end the virtual bus
//   help
// Every answer ends with a line "ok" or "error: <reason>".

#include "vbus/bus/VirtualBus.h"

#include <string>
#include <string_view>

namespace korven::vbus {

struct CommandResult {
    std::string reply;  // complete answer, newline-terminated
    bool quit = false;
};

CommandResult ExecuteControlCommand(VirtualBus& bus, std::string_view line);

}  // namespace korven::vbus
