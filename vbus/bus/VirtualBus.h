#pragma once
// The set of simulated devices on one line and what they send back for each packet a client sends.
// Thread-safe: the pseudo-terminal server, the simulation clock and the control socket share it, and
// one mutex guards every device.

#include "TimingModel.h"
#include "vbus/devices/SimDevice.h"

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace korven::vbus {

// A status packet ready for the line.
struct ScheduledReply {
    Clock::time_point leaves;             // when the whole reply is written out
    std::vector<std::uint8_t> bytes;
    std::vector<std::weak_ptr<SimDevice>> adoptIdentity;  // after it has left: new ID / baud take effect
    std::vector<std::weak_ptr<SimDevice>> restart;        // after it has left: software restart
};

class VirtualBus {
public:
    VirtualBus() = default;
    explicit VirtualBus(const std::vector<DeviceEntry>& devices);

    void add(const DeviceEntry& entry);
    // Devices with this ID under this generation; returns how many were affected.
    std::size_t remove(int id, int generation);
    std::size_t setFault(int id, int generation, const Fault& fault);
    // Hardware error `bits` raised on the devices with this ID under this generation: how many were found
    // and how many took them (a device that knows no such error refuses).
    struct Raised {
        std::size_t found = 0;
        std::size_t taken = 0;
    };
    Raised raiseHardwareError(int id, int generation, std::uint8_t bits);
    // The temperature of the devices with this ID under this generation held at `celsius` (nothing: let go).
    Raised holdTemperature(int id, int generation, std::optional<int> celsius);
    std::vector<DeviceEntry> list() const;
    std::size_t size() const;

    // A valid packet seen at `seen` while the line ran at `lineRate`: the replies it causes, placed on
    // `line` (see TimingModel.h). Identity changes and restarts of devices that send no reply happen now.
    std::vector<ScheduledReply> handle(const protocol::Packet& packet, std::uint32_t lineRate, Clock::time_point seen,
                                       LineTimeline& line);
    // A frame whose checksum or CRC failed: its version, the ID field and its size on the wire.
    std::vector<ScheduledReply> handleChecksumFault(protocol::ProtocolVersion version, std::uint8_t id,
                                                    std::size_t wireBytes, std::uint32_t lineRate,
                                                    Clock::time_point seen, LineTimeline& line);
    // After a reply has been written: the changes it was waiting for.
    void complete(const ScheduledReply& reply);

    // Advances every device's live behaviour by `dt` seconds.
    void tick(double dt);

    // Runs `f(const SimDevice&)` for each device under the lock (for tests and diagnostics).
    template <class F>
    void inspect(F&& f) const {
        std::lock_guard lock(mutex_);
        for (const auto& d : devices_) f(static_cast<const SimDevice&>(*d));
    }

private:
    struct Answer;
    struct Transmitter;
    // How several devices answering one packet take their turns: a broadcast ping by ID slots, a group
    // read each after the reply before it.
    enum class Turns { None, BroadcastPing, GroupRead, FastRead };
    std::vector<ScheduledReply> schedule(std::vector<Answer>& answers, std::size_t requestBytes,
                                         std::uint32_t lineRate, Clock::time_point seen, LineTimeline& line,
                                         Turns turns);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SimDevice>> devices_;
    std::map<const SimDevice*, double> clockError_;  // each device's oscillator error (fraction)
    std::uint64_t added_ = 0;
};

}  // namespace korven::vbus
