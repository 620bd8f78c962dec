// ports: the serial ports of the machine and the virtual buses, as the window's port list shows them.

#include "cli/CliError.h"
#include "cli/PortLookup.h"
#include "cli/RecordOutput.h"
#include "Commands.h"

namespace korven::cli {

int RunPorts(const Invocation& inv, std::ostream& out, std::ostream& /*err*/) {
    RecordOutput output(out, inv.json);
    for (const ports::PortEntry& p : ListPorts())
        output.write({{"name", p.name}, {"path", p.path}, {"description", p.description}, {"virtual", p.isVirtual}});
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
