/*
 * Finds out whether a device may be moved to another ID or rate without meeting one already there.
 * MoveNeedsCheck decides whether a look is needed, OccupantAt asks the bus at the port's current
 * rate, and OccupiedText words the result.
 */
#include "ops/core/IdCollision.h"

#include "catalogue/ModelTable.h"

namespace korven {
namespace {

// A device still answers a few per cent away from its own rate.
constexpr double kRateTolerance = 0.03;

// Only the high byte tells the kind of error; the low byte is masked off. A reply from another ID
// counts as silence from this one.
bool silent(std::uint16_t status) {
    const unsigned kind = status & 0xFF00U;
    return kind == VARNEL_STATUS_TIMEOUT || kind == VARNEL_STATUS_WRONG_ID;
}

}  // namespace

std::optional<std::string> OccupantAt(const BusEntries& bus, VarnelHandle handle, int id) {
    std::uint16_t status = 0;
    const auto target = static_cast<std::uint8_t>(id);
    // A ping that fails in another way still means something answered, so the place counts as
    // taken.
    if (bus.Ping(handle, target, &status) == 0 && silent(status)) return std::nullopt;
    std::uint16_t model = 0;
    if (bus.ReadWordData(handle, target, 0, &model, &status) == 0)
        return "a device whose model could not be read";
    return "device " + std::to_string(id) + " (" + std::string(LookupModelName(model)) + ")";
}

bool MoveNeedsCheck(int id, std::uint32_t rate, int newId, std::uint32_t newRate) {
    if (id != newId) return true;
    // The smaller rate is taken from the larger because unsigned subtraction would wrap. From
    // 57600 the tolerance is 1728, so 57142 needs no check and 115200 does.
    const double apart = rate > newRate ? rate - newRate : newRate - rate;
    return apart > kRateTolerance * static_cast<double>(rate);
}

std::string OccupiedText(int id, std::uint32_t rate, const std::string& occupant) {
    return "ID " + std::to_string(id) + " at " + std::to_string(rate) + " bit/s is already taken by " + occupant;
}

}  // namespace korven
