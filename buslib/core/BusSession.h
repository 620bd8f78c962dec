#pragma once
// One open port of a bus library and the transactions on it. Every public operation takes the session's
// lock, so calls from several threads run one transaction at a time.

#include "Outcome.h"
#include "buslib/protocol/GroupPackets.h"
#include "buslib/protocol/Protocol.h"
#include "buslib/serial/Line.h"
#include "buslib/serial/Tracer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korven::buslib {

struct GroupReply;

class BusSession {
public:
    // generation: 1 speaks protocol 1.0, 2 and 3 speak protocol 2.0.
    BusSession(int generation, std::unique_ptr<Line> line);

    void close();
    bool Active();
    bool SetBaudrate(std::uint32_t baudrate);
    void SetTimeOutOffset(std::int32_t offsetMs);
    // The packet trace of this session (a null callback ends it).
    void SetTrace(VarnelTraceFn callback, void* context);
    // What the line knows of itself (see LineInfo in varnel.h).
    VarnelLineInfo lineInfo();

    Outcome Ping(std::uint8_t id);
    Outcome Ping2(std::int32_t& count, std::uint8_t* records);
    Outcome read(std::uint8_t id, std::uint16_t address, std::span<std::uint8_t> out);
    Outcome write(std::uint8_t id, std::uint16_t address, std::span<const std::uint8_t> data);
    Outcome syncWrite(std::uint16_t address, std::int32_t length, const std::uint8_t* data, std::int32_t devices);
    Outcome Reset(std::uint8_t id);
    // Group transactions (GroupTransactions.cpp): per device a status word in `statuses` (may be null).
    Outcome syncRead(std::uint16_t address, std::int32_t length, std::span<const std::uint8_t> ids,
                     std::uint8_t* data, std::uint16_t* statuses);
    Outcome bulkRead(std::span<const VarnelBulkItem> items, std::uint8_t* data, std::uint16_t* statuses);
    Outcome bulkWrite(std::span<const VarnelBulkItem> items, const std::uint8_t* data);
    // The fast forms: one reply for every device; the devices whose part was not taken are read again by
    // the plain read.
    Outcome fastSyncRead(std::uint16_t address, std::int32_t length, std::span<const std::uint8_t> ids,
                         std::uint8_t* data, std::uint16_t* statuses);
    Outcome fastBulkRead(std::span<const VarnelBulkItem> items, std::uint8_t* data, std::uint16_t* statuses);
    Outcome TxPacket(std::uint8_t id, std::uint8_t instruction, std::span<const std::uint8_t> params);
    Outcome RxPacket(std::span<std::uint8_t> buffer, std::int32_t& count, std::int32_t timeoutMs);

    // Longest data of one read and one write under this session's protocol.
    std::size_t maxReadLength() const;
    std::size_t maxWriteLength() const;

private:
    using Clock = Line::Clock;

    struct Exchange {
        Outcome outcome;
        protocol::Packet packet;
    };
    // Sends a request and, unless it is a broadcast, waits for its status packet with `dataLength` data
    // bytes. Caller holds mutex_.
    Exchange transact(std::uint8_t id, std::uint8_t instruction, std::span<const std::uint8_t> params,
                      std::size_t dataLength);
    Outcome pingLocked(std::uint8_t id);
    Outcome broadcastPing(std::int32_t& count, std::uint8_t* records);
    std::vector<std::uint8_t> encode(std::uint8_t id, std::uint8_t instruction,
                                     std::span<const std::uint8_t> params) const;
    // Drops the bytes that arrived before a transaction (reporting them to the trace).
    void discardStale();
    // Lets the rest of a failed reply window pass before talking to the same ID again.
    void settleAfterFailure(std::uint8_t id);
    bool usable() const { return port_ != nullptr; }
    std::uint8_t refusedMask() const;
    std::chrono::nanoseconds byteTime() const;
    // One group read: the broadcast request, then each listed device's reply into its slot of `data`
    // (slots one after another, as long as each device's data). Caller holds mutex_.
    Outcome groupRead(std::uint8_t instruction, std::span<const std::uint8_t> params,
                      std::span<const std::uint8_t> ids, std::span<const std::size_t> lengths, std::uint8_t* data,
                      std::uint16_t* statuses);
    // One fast group read of `slots` (the same span for every device under the sync form), then the plain
    // read of the devices left over. Caller holds mutex_.
    Outcome fastGroupRead(std::uint8_t instruction, std::span<const protocol::GroupSlot> slots, std::uint8_t* data,
                          std::uint16_t* statuses);
    // Waits out a failed group read's window, drops stale input and sends `request`; false (traced) when
    // the port failed. Caller holds mutex_.
    bool sendGroupRequest(std::uint8_t instruction, std::span<const std::uint8_t> request,
                          Clock::time_point& writeStart);
    // The slots of a sync read, or of a bulk read, once its arguments pass the checks; nothing, with the
    // failure to report in `refusal`, when they do not. Caller holds mutex_.
    std::optional<std::vector<protocol::GroupSlot>> syncSlots(std::uint16_t address, std::int32_t length,
                                                              std::span<const std::uint8_t> ids,
                                                              const std::uint8_t* data, std::uint16_t* statuses,
                                                              Outcome& refusal) const;
    std::optional<std::vector<protocol::GroupSlot>> bulkSlots(std::span<const VarnelBulkItem> items,
                                                              const std::uint8_t* data, std::uint16_t* statuses,
                                                              Outcome& refusal) const;
    // Each reply's data into its slot and its status word into `statuses`; the outcome of the whole.
    static Outcome deliver(std::span<const GroupReply> replies, std::span<const std::size_t> lengths,
                           std::uint8_t* data, std::uint16_t* statuses);

    std::mutex mutex_;
    std::mutex infoMutex_;
    VarnelLineInfo lastInfo_{};  // what lineInfo() last found, under infoMutex_
    const protocol::ProtocolVersion version_;
    std::unique_ptr<Line> port_;
    std::chrono::milliseconds offset_{0};
    Tracer trace_;

    // The last transaction that got no valid reply: its ID and the end of a window as long as its own
    // reply window, within which a late reply may still come in.
    struct LateWindow {
        bool armed = false;
        std::uint8_t id = 0;
        Clock::time_point until{};
    } late_;
    // The end of the window after a group read in which a device failed (armed when one did).
    std::optional<Clock::time_point> groupLateUntil_;
};

}  // namespace korven::buslib
