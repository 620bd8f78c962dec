// ports: the serial ports of the machine and the virtual buses, as the window's port list shows them, then
// the network ports added in the window (remembered in its settings file), each with its round trip when
// its server answers.

#include "cli/CliError.h"
#include "cli/PortLookup.h"
#include "cli/RecordOutput.h"
#include "Commands.h"

#include "bus/ports/RememberedNetworkPorts.h"
#include "bus/ports/NetworkPortEntry.h"

#include <future>
#include <vector>

namespace korven::cli {

int RunPorts(const Invocation& inv, std::ostream& out, std::ostream& /*err*/) {
    if (inv.has("names-only")) {
        // Shell completion asks for the names at every Tab: no server is contacted.
        for (const ports::PortEntry& p : ListPorts()) out << p.name << '\n';
        for (const std::string& name : ports::RememberedNetworkPorts()) out << name << '\n';
        return kExitOk;
    }
    RecordOutput output(out, inv.json);
    for (const ports::PortEntry& p : ListPorts())
        output.write({{"name", p.name}, {"path", p.path}, {"description", p.description}, {"virtual", p.isVirtual}});
    // Every server is asked at once, so that the listing takes one server's time-out at most.
    const std::vector<std::string> remembered = ports::RememberedNetworkPorts();
    std::vector<std::future<ports::NetworkReach>> reaches;
    for (const std::string& name : remembered)
        reaches.push_back(std::async(std::launch::async, [name] { return ports::ReachNetworkPort(name); }));
    for (std::size_t i = 0; i < remembered.size(); ++i) {
        const ports::PortEntry p = ports::NetworkPortEntry(remembered[i]);
        const ports::NetworkReach reach = reaches[i].get();
        FieldValue roundTrip = nullptr;
        if (reach.roundTrip) roundTrip = static_cast<double>(reach.roundTrip->count()) / 1000.0;
        output.write({{"name", p.name},
                      {"path", p.path},
                      {"description", p.description + "; " + ports::ReachText(reach)},
                      {"virtual", false},
                      {"network", true},
                      {"round_trip_ms", roundTrip}});
    }
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
