#pragma once
// Steps the commands that talk to one device share: the connection as a device session's port, opening
// the port of the command line, Read All with its failure message, and the record of a grid row.

#include "cli/BusConnection.h"
#include "cli/CommandLine.h"
#include "ops/device/DevicePort.h"
#include "ops/device/DeviceSession.h"
#include "cli/RecordOutput.h"

#include <cstdint>

namespace korven::cli {

// The tool's connection as the port of a device session.
class CommandPort final : public ops::DevicePort {
public:
    explicit CommandPort(BusConnection& conn) : conn_(conn) {}
    const BusEntries& bus() const override { return conn_.bus(); }
    VarnelHandle handle() const override { return conn_.handle(); }
    int generation() const override { return conn_.generation(); }
    std::uint32_t rate() const override { return conn_.rate(); }
    bool setRate(std::uint32_t rate) override { return conn_.setRate(rate); }

private:
    BusConnection& conn_;
};

// Opens --port at `rate` and applies --offset, or the window's default offset when none is given.
void OpenCommandPort(BusConnection& conn, const Invocation& inv, std::uint32_t rate);
// As above, the port named `name`.
void OpenCommandPort(BusConnection& conn, const Invocation& inv, const std::string& name, std::uint32_t rate);

// Read All of device `id`; a bus failure in plain words when it fails.
void ReadDeviceOrFail(ops::DeviceSession& view, const BusConnection& conn, int id);

// A grid row as printed: its address, caption and value text as the grid shows it.
Record GridRowRecord(const ops::DeviceSession& view, int gridRow);

}  // namespace korven::cli
