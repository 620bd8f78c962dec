#pragma once
// Steps the commands that talk to one device share: opening the port of the command line, Read All with
// its failure message, and the record of a grid row.

#include "cli/BusConnection.h"
#include "cli/CommandLine.h"
#include "cli/DeviceView.h"
#include "cli/RecordOutput.h"

#include <cstdint>

namespace korven::cli {

// Opens --port at `rate` and applies --offset, or the window's default offset when none is given.
void OpenCommandPort(BusConnection& conn, const Invocation& inv, std::uint32_t rate);
// As above, the port named `name`.
void OpenCommandPort(BusConnection& conn, const Invocation& inv, const std::string& name, std::uint32_t rate);

// Read All of device `id`; a bus failure in plain words when it fails.
void ReadDeviceOrFail(DeviceView& view, const BusConnection& conn, int id);

// A grid row as printed: its address, caption and value text as the grid shows it.
Record GridRowRecord(const DeviceView& view, int gridRow);

}  // namespace korven::cli
