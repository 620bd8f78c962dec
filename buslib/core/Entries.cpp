/*
 * Turns calls that carry a handle, raw pointers and signed counts into calls on a BusSession.
 * OpenPort opens a line, wraps it in a session and puts that in the HandleRegistry, whose handle
 * the caller passes to the other entries until ClosePort takes the session out again. The entries
 * in between go through WithSession, which finds the session, runs the entry's lambda and turns
 * its Outcome into a return value and a status word. The entries keep no state of their own; what
 * they share sits in the registry and its sessions.
 */
#include "Entries.h"

#include "HandleRegistry.h"
#include "buslib/serial/LineOpener.h"

#include <algorithm>
#include <array>
#include <span>

namespace korven::buslib::entries {

namespace {

// Splits an Outcome into the two ways a caller sees it: the 1 or 0 returned, and the status word,
// which is written on success as well as on failure. Entries without a status word pass null.
VarnelBool Report(const Outcome& o, std::uint16_t* status) {
    if (status) *status = o.status;
    return o.ok ? 1 : 0;
}

// Runs an operation on the session of h; an unknown handle or an exception becomes a failure status.
template <typename Op>
VarnelBool WithSession(VarnelHandle h, std::uint16_t* status, Op&& op) noexcept {
    try {
        // The shared_ptr held here keeps the session object alive until op has returned, even if
        // ClosePort removes the handle on another thread meanwhile.
        const std::shared_ptr<BusSession> session = HandleRegistry::instance().find(h);
        // op does not run for an unknown handle, so whatever an entry does inside its lambda,
        // argument checks and writes to out-parameters included, is skipped.
        if (!session) return Report(Outcome::failure(VARNEL_STATUS_BAD_HANDLE), status);
        return Report(op(*session), status);
    } catch (...) {
        // The entries are noexcept, so an exception that got past this point would end the process
        // through std::terminate.
        return Report(Outcome::failure(VARNEL_STATUS_INTERNAL), status);
    }
}

Outcome InvalidArgument() { return Outcome::failure(VARNEL_STATUS_INVALID_ARGUMENT); }

}  // namespace

// Returns 0 for a null path, a line that did not open and an exception alike, with no status word
// to tell them apart. generation is not checked here but handed to both the session and the
// registry.
VarnelHandle OpenPort(int generation, const char* path, std::uint32_t baudrate) noexcept {
    try {
        if (path == nullptr) return 0;
        std::unique_ptr<Line> line = OpenLine(path, baudrate);
        if (!line) return 0;
        // The session takes over the line, so if add throws, the line goes down with the session
        // on the way to the catch.
        return HandleRegistry::instance().add(std::make_shared<BusSession>(generation, std::move(line)), generation);
    } catch (...) {
        return 0;
    }
}

void ClosePort(VarnelHandle h) noexcept {
    try {
        // Removal comes before close(), so that new calls with h stop finding the session before
        // its port is shut. A call that already found it holds its own shared_ptr. If remove gives
        // no session, nothing happens.
        if (const std::shared_ptr<BusSession> session = HandleRegistry::instance().remove(h)) session->close();
    } catch (...) {
    }
}

VarnelBool SetBaudrate(VarnelHandle h, std::uint32_t baudrate) noexcept {
    // With a null status the caller gets only the 1 or 0, so a rate the session turned down and an
    // unknown handle look the same.
    return WithSession(h, nullptr, [&](BusSession& s) { return Outcome{s.SetBaudrate(baudrate), 0}; });
}

// This entry returns nothing, so an unknown handle or an exception goes unreported.
void SetTimeOutOffset(VarnelHandle h, std::int32_t offsetMs) noexcept {
    (void)WithSession(h, nullptr, [&](BusSession& s) {
        s.SetTimeOutOffset(offsetMs);
        return Outcome::success();
    });
}

// 0 means an inactive session, an unknown handle or an exception.
VarnelBool Active(VarnelHandle h) noexcept {
    return WithSession(h, nullptr, [&](BusSession& s) { return Outcome{s.Active(), 0}; });
}

VarnelBool TxPacket(VarnelHandle h, std::uint8_t id, std::uint8_t instruction, const std::uint8_t* params,
                    std::int32_t count, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        // A packet without parameters is valid: count 0 passes even with null params and gives an
        // empty span. A negative count has to stop here, since the cast to size_t would turn -1
        // into the largest size there is.
        if (count < 0 || (count > 0 && params == nullptr)) return InvalidArgument();
        return s.TxPacket(id, instruction, std::span<const std::uint8_t>(params, static_cast<std::size_t>(count)));
    });
}

VarnelBool RxPacket(VarnelHandle h, std::uint8_t* buffer, std::int32_t capacity, std::int32_t* count,
                    std::int32_t timeoutMs, std::uint16_t* status) noexcept {
    // Lives outside the lambda so that *count can be settled after WithSession, also on the paths
    // where the lambda never ran.
    std::int32_t received = 0;
    const VarnelBool ok = WithSession(h, status, [&](BusSession& s) {
        if (buffer == nullptr || capacity <= 0) return InvalidArgument();
        return s.RxPacket(std::span<std::uint8_t>(buffer, static_cast<std::size_t>(capacity)), received, timeoutMs);
    });
    // *count becomes 0 after every failure, an unknown handle included, even if the session had
    // already set received.
    if (count) *count = ok ? received : 0;
    return ok;
}

VarnelBool ReadByteData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint8_t* value,
                        std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        if (value == nullptr) return InvalidArgument();
        std::array<std::uint8_t, 1> data{};
        // The size of the span is the read length, here one byte. *value changes only when the
        // read succeeded.
        const Outcome o = s.read(id, address, data);
        if (o.ok) *value = data[0];
        return o;
    });
}

VarnelBool WriteByteData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint8_t value,
                         std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        const std::array<std::uint8_t, 1> data{value};
        return s.write(id, address, data);
    });
}

VarnelBool ReadWordData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint16_t* value,
                        std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        if (value == nullptr) return InvalidArgument();
        std::array<std::uint8_t, 2> data{};
        const Outcome o = s.read(id, address, data);
        // Low byte first: data {0x34, 0x12} gives 0x34 | 0x1200 = 0x1234. The shift is done in
        // int, hence the cast back to 16 bits.
        if (o.ok) *value = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        return o;
    });
}

VarnelBool WriteWordData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint16_t value,
                         std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        // The reverse of ReadWordData: 0x1234 is sent as 0x34, then 0x12, whatever the byte order
        // of the host.
        const std::array<std::uint8_t, 2> data{static_cast<std::uint8_t>(value & 0xFFu),
                                               static_cast<std::uint8_t>(value >> 8)};
        return s.write(id, address, data);
    });
}

VarnelBool ReadBlockData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint8_t* buffer,
                         std::int32_t length, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        // A length of zero is refused like a negative one. No upper limit is applied here; the
        // session gets the length as asked.
        if (buffer == nullptr || length <= 0) return InvalidArgument();
        return s.read(id, address, std::span<std::uint8_t>(buffer, static_cast<std::size_t>(length)));
    });
}

VarnelBool WriteBlockData(VarnelHandle h, std::uint8_t id, std::uint16_t address, const std::uint8_t* buffer,
                          std::int32_t length, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        if (buffer == nullptr || length <= 0) return InvalidArgument();
        return s.write(id, address, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(length)));
    });
}

VarnelBool Ping(VarnelHandle h, std::uint8_t id, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) { return s.Ping(id); });
}

VarnelBool Ping2(VarnelHandle h, std::int32_t* count, std::uint8_t* records, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        // count is dereferenced to form the reference the session writes to, so null must be
        // refused first. records is passed on as it came.
        if (count == nullptr) return InvalidArgument();
        return s.Ping2(*count, records);
    });
}

VarnelBool WriteSyncData(VarnelHandle h, std::uint16_t address, std::int32_t length, const std::uint8_t* data,
                         std::int32_t deviceCount, std::uint16_t* status) noexcept {
    // Unlike in the block entries, length, data and deviceCount go to the session as they came,
    // with no check at this level.
    return WithSession(h, status, [&](BusSession& s) { return s.syncWrite(address, length, data, deviceCount); });
}

VarnelBool Reset(VarnelHandle h, std::uint8_t id, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) { return s.Reset(id); });
}

VarnelBool SetTrace(VarnelHandle h, VarnelTraceFn callback, void* context) noexcept {
    return WithSession(h, nullptr, [&](BusSession& s) {
        s.SetTrace(callback, context);
        return Outcome::success();
    });
}

VarnelBool LineInfo(VarnelHandle h, VarnelLineInfo* info) noexcept {
    if (info == nullptr) return 0;
    // *info is assigned only after lineInfo() has returned, so an unknown handle or an exception
    // leaves it as it was.
    return WithSession(h, nullptr, [&](BusSession& s) {
        *info = s.lineInfo();
        return Outcome::success();
    });
}

// The group entries: a device count beyond the protocol's IDs or a null list is refused before anything
// is sent; every device's status word then says so too.
namespace {
constexpr std::int32_t kMaxGroupDevices = 253;

// count is the caller's number, not yet checked, so the fill is capped: 300 devices mark 253
// words, a null list with count 10 marks 10, and a count of 0 or less marks none.
Outcome RefuseGroup(std::int32_t count, std::uint16_t* statuses) {
    if (statuses != nullptr && count > 0)
        std::fill_n(statuses, std::min(count, kMaxGroupDevices), std::uint16_t{VARNEL_STATUS_INVALID_ARGUMENT});
    return InvalidArgument();
}
}  // namespace

VarnelBool SyncReadData(VarnelHandle h, std::uint16_t address, std::int32_t length, const std::uint8_t* ids,
                        std::int32_t deviceCount, std::uint8_t* data, std::uint16_t* statuses,
                        std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        // These tests run before the cast to size_t. With an unknown handle they are not reached,
        // so statuses stays untouched and only the status word tells of the failure.
        if (ids == nullptr || deviceCount <= 0 || deviceCount > kMaxGroupDevices)
            return RefuseGroup(deviceCount, statuses);
        return s.syncRead(address, length, std::span<const std::uint8_t>(ids, static_cast<std::size_t>(deviceCount)),
                          data, statuses);
    });
}

VarnelBool BulkReadData(VarnelHandle h, const VarnelBulkItem* items, std::int32_t itemCount, std::uint8_t* data,
                        std::uint16_t* statuses, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        // One item stands for one device, so the same limit applies. data is not tested here but
        // handed to the session.
        if (items == nullptr || itemCount <= 0 || itemCount > kMaxGroupDevices) return RefuseGroup(itemCount, statuses);
        return s.bulkRead(std::span<const VarnelBulkItem>(items, static_cast<std::size_t>(itemCount)), data, statuses);
    });
}

VarnelBool FastSyncReadData(VarnelHandle h, std::uint16_t address, std::int32_t length, const std::uint8_t* ids,
                            std::int32_t deviceCount, std::uint8_t* data, std::uint16_t* statuses,
                            std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        if (ids == nullptr || deviceCount <= 0 || deviceCount > kMaxGroupDevices)
            return RefuseGroup(deviceCount, statuses);
        // Arguments and refusals match SyncReadData; only the session method differs.
        return s.fastSyncRead(address, length,
                              std::span<const std::uint8_t>(ids, static_cast<std::size_t>(deviceCount)), data,
                              statuses);
    });
}

VarnelBool FastBulkReadData(VarnelHandle h, const VarnelBulkItem* items, std::int32_t itemCount, std::uint8_t* data,
                            std::uint16_t* statuses, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        if (items == nullptr || itemCount <= 0 || itemCount > kMaxGroupDevices) return RefuseGroup(itemCount, statuses);
        return s.fastBulkRead(std::span<const VarnelBulkItem>(items, static_cast<std::size_t>(itemCount)), data,
                              statuses);
    });
}

VarnelBool BulkWriteData(VarnelHandle h, const VarnelBulkItem* items, std::int32_t itemCount,
                         const std::uint8_t* data, std::uint16_t* status) noexcept {
    return WithSession(h, status, [&](BusSession& s) {
        // This signature has no per-device status words, so a bad list is refused through
        // InvalidArgument alone instead of RefuseGroup.
        if (items == nullptr || itemCount <= 0 || itemCount > kMaxGroupDevices) return InvalidArgument();
        return s.bulkWrite(std::span<const VarnelBulkItem>(items, static_cast<std::size_t>(itemCount)), data);
    });
}

}  // namespace korven::buslib::entries
