#pragma once
// A small bus of devices behind a real pseudo-terminal, for the library tests: a responder thread reads
// the requests from the master side, decodes them with the packet codec and answers as the devices of one
// protocol would, at the line rate the library set on the slave side (read back from the master). Each
// device can be given a fault to show how the library copes with a misbehaving bus.

#include "buslib/protocol/Protocol.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korven::buslib::test {

enum class Fault {
    None,
    Drop,          // no reply
    Corrupt,       // one bit of the checksum/CRC flipped
    Delay,         // reply delayed by `delay`
    NoiseBefore,   // garbage (including a false header) in front of the reply
    StaleBefore,   // a reply of the same shape with other data (left over from an earlier request) just before
    WrongId,       // reply carries another ID
    Truncate,      // only the first half of the reply
    ShortData,     // one data byte missing, with a correct checksum
    LongLength,    // length field larger than the packet
    BadStuffing,   // protocol 2.0: a stuffing byte left out, CRC correct
};

struct Device {
    std::uint8_t id = 1;
    std::uint32_t baudrate = 1'000'000;
    std::uint16_t model = 12;
    std::vector<std::uint8_t> table;  // the control table; its size is the device's table length
    std::uint8_t alarm = 0;           // error bits sent with every reply (alarm bits only)
    std::uint8_t factoryId = 1;
    std::uint32_t factoryBaudrate = 1'000'000;
    Fault fault = Fault::None;
    std::chrono::milliseconds delay{0};
    std::vector<std::uint8_t> factoryTable;
};

// A device with a table of `size` bytes: model number, firmware, ID and a counting pattern after.
Device MakeDevice(std::uint8_t id, std::uint32_t baudrate, std::uint16_t model, std::size_t size);

// One request as the bus saw it.
struct SeenRequest {
    std::uint8_t id;
    std::uint8_t instruction;
    std::vector<std::uint8_t> params;
    std::uint32_t lineRate;
};

class PtyDeviceBus {
public:
    explicit PtyDeviceBus(protocol::ProtocolVersion version, std::vector<Device> devices = {});
    ~PtyDeviceBus();
    PtyDeviceBus(const PtyDeviceBus&) = delete;
    PtyDeviceBus& operator=(const PtyDeviceBus&) = delete;

    const std::string& path() const { return slavePath_; }

    void add(Device d);
    void setFault(std::uint8_t id, Fault f, std::chrono::milliseconds delay = std::chrono::milliseconds{0});
    Device get(std::uint8_t id);
    // Changes a table byte of a device behind the library's back.
    void poke(std::uint8_t id, std::size_t address, std::uint8_t value);
    void setAlarm(std::uint8_t id, std::uint8_t alarm);
    std::vector<SeenRequest> requests();
    // Bytes written straight onto the line, as if from a device nobody asked.
    void inject(const std::vector<std::uint8_t>& bytes);
    std::uint32_t lineRate() const;

private:
    void run();
    void handle(const protocol::Packet& request);
    std::vector<std::uint8_t> Answer(Device& d, const protocol::Packet& request, bool& restartAfter);
    std::vector<std::uint8_t> status(const Device& d, std::uint8_t error, const std::vector<std::uint8_t>& data) const;
    void send(std::vector<std::uint8_t> bytes, std::chrono::steady_clock::time_point at);
    std::vector<std::uint8_t> applyFault(const Device& d, std::vector<std::uint8_t> reply) const;

    protocol::ProtocolVersion version_;
    int master_ = -1;
    int slaveKeepAlive_ = -1;
    int wake_[2] = {-1, -1};
    std::string slavePath_;
    std::mutex mutex_;
    std::vector<Device> devices_;
    std::vector<SeenRequest> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace korven::buslib::test
