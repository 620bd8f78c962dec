/*
 * Remembers one model number per device ID, learnt from a matching read and its reply, and uses it
 * to pick the control table in which an address range is looked up for its caption.
 */
#include "CaptionBook.h"

#include "PacketDecoder.h"
#include "catalogue/selection/Selection.h"

namespace korven::trace {

void CaptionBook::learn(const DecodedPacket& request, const DecodedPacket& reply) {
    if (request.role != Role::Instruction || reply.role != Role::Status || !reply.checksumOk ||
        reply.id != request.id || request.id == kBroadcastId)
        return;
    const auto access = AccessOf(request);
    // Only a read starting at address 0 puts the model number in the first two reply bytes, low
    // byte first.
    if (!access || request.instruction != 0x02 || access->address != 0 || reply.params.size() < 2) return;
    setModel(request.id, static_cast<std::uint16_t>(reply.params[0] | (reply.params[1] << 8)));
}

std::string_view CaptionBook::caption(std::uint8_t id, std::uint16_t address, std::uint16_t length) const {
    const auto m = models_[id];
    if (!m || length == 0) return {};
    const TControlTable& table = SourceTableFor(generation_, *m);
    const auto& rows = table.Rows;
    if (address >= rows.size()) return {};
    // The item's first row: the nearest row before that joins at least as far as the address.
    std::size_t first = address;
    // With MargeNext 3 at row 132 and nothing joined at 133, address 134 matches at back = 2, so
    // first becomes 132.
    for (std::size_t back = 1; back <= 7 && back <= address; ++back) {
        const TMemMapInfo& r = rows[address - back];
        if (r.MargeNext >= static_cast<std::int16_t>(back)) {
            first = address - back;
            break;
        }
    }
    const TMemMapInfo& row = rows[first];
    // The sum is taken in a wider type than 16 bits, so a range near 65535 cannot wrap round and
    // seem to fit.
    if (row.nonsense || address + length > first + static_cast<std::size_t>(row.width())) return {};
    std::string_view c = row.Caption;
    // "Present Position (L)" names the item "Present Position".
    if (row.width() > 1 && c.size() > 2 && c.back() == ')') {
        if (const auto open = c.rfind(" ("); open != std::string_view::npos) c = c.substr(0, open);
    }
    return c;
}

}  // namespace korven::trace
