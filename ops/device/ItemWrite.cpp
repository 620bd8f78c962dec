/*
 * Takes one typed value to the device through a run of gates: find the row, limit the text to
 * bytes, ask the host, clear a servo's torque lock, look for an occupant, then write. A gate that
 * stops the write leaves its reason in the shared outcome, and the later steps are not run.
 * Confirmed bytes enter the session through the host's takeIn before the follow-up is read,
 * because that follow-up decides the ID and rate of the confirming read.
 */
#include "ops/device/ItemWrite.h"

#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/servo/ServoRows.h"
#include "grid/rules/ValueText.h"
#include "ops/core/IdCollision.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace korven::ops {
namespace {

using namespace std::chrono_literals;

// The device is given time after a failed write before it is asked what it holds.
constexpr auto kPauseBeforeReadBack = 100ms;

using Result = ItemWriteResult;

ItemWriteOutcome& ended(ItemWriteOutcome& o, Result r) {
    o.result = r;
    return o;
}

// Torque is switched off first when the item is in the EEPROM area a servo locks while torque is on and
// the owner wants it so. False: nothing more is to be written (`o` says why).
bool clearEepromLock(DeviceSession& session, DevicePort& port, ItemWriteHost& host, const ItemWriteRequest& req,
                     const TMemMapInfo& row, ItemWriteOutcome& o) {
    // Without servo facts for the model, or without an Item on the row, no lock rule can be
    // applied and the write goes on without a question.
    const ServoModel* servo = ServoFactsOf(session.table().generation, session.table().deviceType);
    if (servo == nullptr || row.Item == nullptr) return true;
    const auto& image = session.image().bytes;
    // The lock is judged from the session's image, not from a fresh read; the view ends at the
    // shorter of image and servo table, so it cannot run past the image.
    const std::span<const std::uint8_t> held(image.data(), std::min(image.size(), static_cast<std::size_t>(servo->tableSize())));
    if (!ServoEepromLocked(*servo, *row.Item, held)) return true;
    const ServoItem* torque = ServoTorqueItem(*servo);
    if (!host.switchTorqueOff(row, *torque)) {
        ended(o, Result::TorqueOn);
        return false;
    }
    const std::uint8_t off = 0;
    host.sending();
    const bool ok = port.bus().WriteBlockData(port.handle(), static_cast<std::uint8_t>(req.id),
                                              static_cast<std::uint16_t>(torque->address), &off, 1, &o.status) != 0;
    host.showStatus(o.status);
    if (!ok) {
        ended(o, Result::TorqueOffFailed);
        return false;
    }
    // The image has to learn that torque is off, otherwise the next EEPROM item would be judged by
    // the old torque byte.
    host.takeIn(session, req.id, std::span<const std::uint8_t>(&off, 1), torque->address, o.status, false);
    return true;
}

// A new ID or rate: another device that answers there would take this write and every later one.
// False: nothing is to be written (`o` says why).
bool destinationFree(const DeviceSession& session, DevicePort& port, ItemWriteHost& host, const ItemWriteRequest& req,
                     const std::vector<std::uint8_t>& bytes, ItemWriteOutcome& o) {
    const std::uint32_t rate = port.rate();
    const DeviceSession::Destination to = session.destinationAfter(req.id, rate, req.address, bytes);
    const OccupantLook look = LookForOccupant(port, req.id, rate, to.id, to.rate);
    switch (look.state) {
        case OccupantLook::State::Free: return true;
        case OccupantLook::State::CannotLook:
            if (host.writeUnlooked(look.rate)) return true;
            o.lookRate = look.rate;
            ended(o, Result::CannotLook);
            return false;
        case OccupantLook::State::PortLost:
            o.lookRate = look.rate;
            ended(o, Result::PortLost);
            return false;
        case OccupantLook::State::Occupied:
            o.occupied = look.occupied;
            if (host.writeOverOccupant(o.occupied)) return true;
            ended(o, Result::Occupied);
            return false;
    }
    return true;
}

}  // namespace

OccupantLook LookForOccupant(DevicePort& port, int id, std::uint32_t rate, int newId, std::uint32_t newRate) {
    OccupantLook look;
    if (!MoveNeedsCheck(id, rate, newId, newRate)) return look;
    if (newRate != port.rate() && !port.setRate(newRate)) {
        look.state = OccupantLook::State::CannotLook;
        look.rate = newRate;
        return look;
    }
    const std::optional<std::string> occupant = OccupantAt(port.bus(), port.handle(), newId);
    // The port goes back before the answer is judged, since the write itself must go out at the
    // rate the device still listens at. For a move from 57600 to 1000000 the look runs at 1000000
    // and this line sets 57600 again; for a change of ID alone the rates already match and setRate
    // is skipped.
    const bool back = port.rate() == rate || port.setRate(rate);
    if (occupant) {
        look.state = OccupantLook::State::Occupied;
        look.occupied = OccupiedText(newId, newRate, *occupant);
    } else if (!back) {
        look.state = OccupantLook::State::PortLost;
        look.rate = rate;
    }
    return look;
}

void ItemWriteHost::pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

void ItemWriteHost::takeIn(DeviceSession& session, int /*id*/, std::span<const std::uint8_t> bytes, int start,
                           std::uint16_t /*status*/, bool readBack) {
    // A read-back is forced: even when its bytes equal the image the rows are rendered, so a typed
    // text still standing in the cell gives way to the value held.
    session.take(bytes, start, false, readBack);
}

ItemWriteOutcome WriteItem(DeviceSession& session, DevicePort& port, ItemWriteHost& host, const ItemWriteRequest& req) {
    ItemWriteOutcome o;
    o.id = req.id;
    o.rate = port.rate();
    const WorkingTable& t = session.table();
    if (req.address < 0 || req.address >= t.size()) return ended(o, Result::NotAnItem);
    // A copy: the follow-ups of the bytes written may adjust the table's rows.
    const TMemMapInfo row = t.rows[static_cast<std::size_t>(req.address)];
    const int r = row.realrow;
    if (r < 1 || static_cast<std::size_t>(r) >= t.gridSpan.size() || t.gridSpan[static_cast<std::size_t>(r)] <= 0)
        return ended(o, Result::NotAnItem);
    o.gridRow = r;
    o.width = t.gridSpan[static_cast<std::size_t>(r)];
    if (row.ItemsDest == dsROM) return ended(o, Result::ReadOnly);

    o.edit = PrepareWrite(row, o.width, req.text);
    if (!o.edit) return ended(o, Result::Unparsable);
    const std::vector<std::uint8_t> bytes = o.edit->bytes;
    // The nearest value is rendered from the bytes already limited, so the question shows what
    // would be sent.
    if (o.edit->beeps > 0 &&
        !host.writeNearest(o.edit->beeps, ValueText(row, bytes, {.engineeringSuffix = false})))
        return ended(o, Result::OutOfRange);
    // A prepare-only request ends here with its edit and width filled in, before the first step
    // that uses the bus.
    if (!req.send) return ended(o, Result::NotSent);
    if (!clearEepromLock(session, port, host, req, row, o)) return o;
    if (!destinationFree(session, port, host, req, bytes, o)) return o;

    const BusEntries& bus = port.bus();
    const auto address = static_cast<std::uint16_t>(req.address);
    std::vector<std::uint8_t> back(bytes.size());
    host.sending();
    if (bus.WriteBlockData(port.handle(), static_cast<std::uint8_t>(req.id), address, bytes.data(), o.width, &o.status) ==
        0) {
        host.showStatus(o.status);
        host.writeRefused();
        host.pause(kPauseBeforeReadBack);
        host.sending();
        // The read-back has a status word of its own, so the outcome keeps the status of the
        // failed write.
        std::uint16_t rs = 0;
        if (bus.ReadBlockData(port.handle(), static_cast<std::uint8_t>(req.id), address, back.data(), o.width, &rs) != 0) {
            o.readBack = true;
            host.takeIn(session, req.id, back, req.address, rs, true);
        }
        host.showStatus(rs);
        return ended(o, Result::Failed);
    }
    host.showStatus(o.status);
    host.takeIn(session, req.id, bytes, req.address, o.status, false);

    const DeviceFollowUp& f = session.lastFollowUp();
    o.id = f.targetId.value_or(req.id);
    // When the host has already moved the port inside takeIn, the rates are equal and setRate is
    // not called again.
    if (f.rate && *f.rate != port.rate() && !port.setRate(*f.rate)) {
        o.lookRate = *f.rate;
        return ended(o, Result::NotFollowed);
    }
    o.rate = port.rate();
    if (!req.confirm) return ended(o, Result::Written);
    // The item is read where the device answers now: after ID 5 is written to device 1, the read
    // goes to 5, at the rate set above.
    host.sending();
    const bool answered = bus.ReadBlockData(port.handle(), static_cast<std::uint8_t>(o.id), address, back.data(),
                                            o.width, &o.status) != 0;
    host.showStatus(o.status);
    if (!answered) return ended(o, Result::NotConfirmed);
    o.readBack = true;
    host.takeIn(session, o.id, back, req.address, o.status, true);
    // The comparison is with the limited bytes, so a value written as its nearest allowed one
    // still counts as Written.
    return ended(o, back == bytes ? Result::Written : Result::ReadBackDiffers);
}

}  // namespace korven::ops
