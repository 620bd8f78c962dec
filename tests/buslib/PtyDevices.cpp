/*
 * Plays servo-like devices on the master side of a pseudo-terminal, so that the bus library can
 * open the slave side like a serial port. A background thread reads requests, parses them, lets
 * each addressed device that hears the line rate act on its table, and writes the reply back when
 * it would have finished on a real wire. Faults are applied in two stages: some while the reply is
 * framed, others on the finished bytes. The test's thread and the bus thread share the device list
 * and the request log under one mutex, which is not held while a reply waits to go out.
 */
#include "PtyDevices.h"

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "buslib/protocol/Protocol.h"
#include "buslib/protocol/WireTime.h"

// termios2 comes from the kernel headers; <termios.h> stays out of this file.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace korven::buslib::test {

using protocol::ProtocolVersion;
using Clock = std::chrono::steady_clock;

// Fills the table with a pattern in which neighbouring bytes differ, so a read from the wrong
// address shows up as wrong data. The fixed fields then overwrite the start of it: model in bytes
// 0-1, low byte first, and the ID in byte 3. A model of 54024 (0xD308) gives 0x08, 0xD3.
Device MakeDevice(std::uint8_t id, std::uint32_t baudrate, std::uint16_t model, std::size_t size) {
    Device d;
    d.id = id;
    d.baudrate = baudrate;
    d.model = model;
    d.factoryId = id;
    d.factoryBaudrate = baudrate;
    // At least 8 bytes, because the fixed fields below write up to index 4 whatever size was asked
    // for.
    d.table.resize(std::max<std::size_t>(size, 8));
    for (std::size_t i = 0; i < d.table.size(); ++i) d.table[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
    d.table[0] = static_cast<std::uint8_t>(model & 0xFF);
    d.table[1] = static_cast<std::uint8_t>(model >> 8);
    d.table[2] = 0x26;
    d.table[3] = id;
    // The rate as a divisor of 2,000,000 less one, cut to a byte: 1,000,000 gives 1 and 57143
    // gives 34. Rates above 4,000,000 round to 0 and so store 0xFF.
    d.table[4] = static_cast<std::uint8_t>(std::lround(2'000'000.0 / baudrate) - 1);
    // A run that needs byte stuffing under protocol 2.0.
    if (d.table.size() > 30) {
        const std::uint8_t run[] = {0xFF, 0xFF, 0xFD, 0x05, 0xFF, 0xFF, 0xFD, 0xFD};
        std::copy(std::begin(run), std::end(run), d.table.begin() + 20);
    }
    // Copied last, so that a factory reset brings back the fixed fields and the stuffing run as
    // well.
    d.factoryTable = d.table;
    return d;
}

PtyDeviceBus::PtyDeviceBus(ProtocolVersion version, std::vector<Device> devices)
    : version_(version), devices_(std::move(devices)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname");
    slavePath_ = name;
    // Held open so the master never sees a hang-up between the library's opens.
    slaveKeepAlive_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode in both directions. With echo left on, replies written to the master would come
    // back to it and be parsed as requests; line editing and newline translation would hold back
    // or change binary bytes.
    termios2 tio{};
    ::ioctl(slaveKeepAlive_, TCGETS2, &tio);
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    ::ioctl(slaveKeepAlive_, TCSETS2, &tio);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    // Started last, because run() uses the descriptors and the wake pipe at once.
    thread_ = std::thread([this] { run(); });
}

// The flag alone would not end a poll() that has no time-out, so a byte in the wake pipe rouses
// it. The byte is not read out, so a send() that is still waiting sees it too. The descriptors are
// closed only after the join, as the thread uses them until then.
PtyDeviceBus::~PtyDeviceBus() {
    stop_ = true;
    const char c = 0;
    (void)::write(wake_[1], &c, 1);
    thread_.join();
    for (int fd : {master_, slaveKeepAlive_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void PtyDeviceBus::add(Device d) {
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(d));
}

// Sets every device with this ID, whatever its rate. The fault stays until it is set again.
void PtyDeviceBus::setFault(std::uint8_t id, Fault f, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    for (Device& d : devices_)
        if (d.id == id) {
            d.fault = f;
            d.delay = delay;
        }
}

// Returns a copy, so the caller can compare it while the bus thread goes on changing the table. An
// unknown ID gives a default Device.
Device PtyDeviceBus::get(std::uint8_t id) {
    std::lock_guard lock(mutex_);
    for (const Device& d : devices_)
        if (d.id == id) return d;
    return {};
}

// Changes the table directly, without a request on the line; an address past the end is ignored.
void PtyDeviceBus::poke(std::uint8_t id, std::size_t address, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    for (Device& d : devices_)
        if (d.id == id && address < d.table.size()) d.table[address] = value;
}

void PtyDeviceBus::setAlarm(std::uint8_t id, std::uint8_t alarm) {
    std::lock_guard lock(mutex_);
    for (Device& d : devices_)
        if (d.id == id) d.alarm = alarm;
}

std::vector<SeenRequest> PtyDeviceBus::requests() {
    std::lock_guard lock(mutex_);
    return seen_;
}

// On the master, the terminal settings read are those of the slave, so this is the rate the
// library has set, as a plain number. If the query fails it returns 0, a rate that no device
// hears.
std::uint32_t PtyDeviceBus::lineRate() const {
    termios2 tio{};
    if (::ioctl(master_, TCGETS2, &tio) != 0) return 0;
    return tio.c_ospeed;
}

// Runs on the caller's thread and does not pass through the devices, so the bytes reach the
// library without any request.
void PtyDeviceBus::inject(const std::vector<std::uint8_t>& bytes) { send(bytes, Clock::now()); }

// Sleeps until the given time, then writes everything. The master is non-blocking and may take
// only part of the bytes; the loop then waits for room, for the wake byte or for 100 ms, and looks
// at the stop flag again. Call it without the mutex, or the test's thread would be held up for the
// whole wait.
void PtyDeviceBus::send(std::vector<std::uint8_t> bytes, Clock::time_point at) {
    std::this_thread::sleep_until(at);
    std::size_t done = 0;
    while (done < bytes.size() && !stop_) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p[2] = {{master_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
        ::poll(p, 2, 100);
    }
}

// Frames a reply, with the faults that must carry a valid checksum: the wrong ID (1 becomes 0, 7
// becomes 6), one data byte too few, and missing stuffing. The library then has to reject them for
// their content, not for a checksum error.
std::vector<std::uint8_t> PtyDeviceBus::status(const Device& d, std::uint8_t error,
                                               const std::vector<std::uint8_t>& data) const {
    const std::uint8_t id = d.fault == Fault::WrongId ? static_cast<std::uint8_t>(d.id ^ 0x01) : d.id;
    std::vector<std::uint8_t> payload = data;
    if (d.fault == Fault::ShortData && !payload.empty()) payload.pop_back();
    if (d.fault == Fault::BadStuffing && version_ == ProtocolVersion::V2) {
        // Framed by hand without the stuffing bytes, CRC over what is sent.
        std::vector<std::uint8_t> region = {protocol::p2::kStatusInstruction, error};
        region.insert(region.end(), payload.begin(), payload.end());
        // The length counts instruction, error, data and the two CRC bytes: 12 data bytes make a
        // region of 14 and a length of 16.
        const std::size_t length = region.size() + 2;
        std::vector<std::uint8_t> out = {0xFF, 0xFF, 0xFD, 0x00, id, static_cast<std::uint8_t>(length & 0xFF),
                                         static_cast<std::uint8_t>(length >> 8)};
        out.insert(out.end(), region.begin(), region.end());
        const std::uint16_t crc = protocol::p2::Crc16(out);
        out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
        return out;
    }
    return version_ == ProtocolVersion::V1 ? protocol::p1::EncodeStatus(id, error, payload)
                                           : protocol::p2::EncodeStatus(id, error, payload);
}

// Damages the finished bytes of a reply. Faults not listed here act elsewhere: Drop and Delay in
// handle(), the others in status().
std::vector<std::uint8_t> PtyDeviceBus::applyFault(const Device& d, std::vector<std::uint8_t> reply) const {
    switch (d.fault) {
    case Fault::Corrupt:
        reply.back() ^= 0x01;
        break;
    case Fault::NoiseBefore: {
        std::vector<std::uint8_t> noise = {0x00, 0x55, 0xFF, 0x13};
        if (version_ == ProtocolVersion::V1)
            noise.insert(noise.end(), {0xFF, 0xFF, d.id, 0xF0, 0x00});  // false header, impossible length
        else
            noise.insert(noise.end(), {0xFF, 0xFF, 0xFD, 0x00, d.id, 0xF0, 0x7F, 0x55});
        reply.insert(reply.begin(), noise.begin(), noise.end());
        break;
    }
    // Decodes the reply, flips bits in its data and frames it again as a second valid reply placed
    // in front. Only the order tells the two apart, so a library that takes the first one returns
    // wrong data.
    case Fault::StaleBefore: {
        protocol::PacketParser parser(version_);
        parser.feed(reply);
        const auto parsed = parser.next();
        if (!parsed || parsed->fault != protocol::ParseFault::None) break;
        const auto data = parsed->packet.data();
        std::vector<std::uint8_t> other(data.begin(), data.end());
        for (auto& b : other) b ^= 0x5A;
        std::vector<std::uint8_t> stale = status(d, 0, other);
        reply.insert(reply.begin(), stale.begin(), stale.end());
        break;
    }
    case Fault::Truncate:
        reply.resize(reply.size() / 2);
        break;
    case Fault::LongLength:
        // The frame claims five bytes more than will come. Under protocol 1.0 the checksum is made
        // to match the new length, leaving the length as the only thing wrong.
        if (version_ == ProtocolVersion::V1) {
            reply[3] = static_cast<std::uint8_t>(reply[3] + 5);
            reply.back() = protocol::p1::Checksum(std::span<const std::uint8_t>(reply).subspan(2, reply.size() - 3));
        } else {
            reply[5] = static_cast<std::uint8_t>(reply[5] + 5);
        }
        break;
    default:
        break;
    }
    return reply;
}

// Carries out one request on a device and returns its reply; the caller holds the mutex. Refusals
// carry only the error code, successes carry the alarm bits. A factory reset is only flagged here,
// because its reply must still leave under the old ID and rate.
std::vector<std::uint8_t> PtyDeviceBus::Answer(Device& d, const protocol::Packet& request, bool& restartAfter) {
    const bool v1 = version_ == ProtocolVersion::V1;
    const std::uint8_t rangeError = v1 ? protocol::p1::err::kRange : protocol::p2::err::kDataRange;
    const std::uint8_t instructionError = v1 ? protocol::p1::err::kInstruction : protocol::p2::err::kInstruction;
    const auto& p = request.params;
    auto le16 = [&](std::size_t i) { return static_cast<std::size_t>(p[i] | (p[i + 1] << 8)); };

    switch (request.instruction) {
    case protocol::instr::kPing:
        if (v1) return status(d, d.alarm, {});
        return status(d, d.alarm, {d.table[0], d.table[1], d.table[2]});
    case protocol::instr::kRead: {
        if (p.size() != (v1 ? 2u : 4u)) return status(d, instructionError, {});
        const std::size_t address = v1 ? p[0] : le16(0);
        const std::size_t length = v1 ? p[1] : le16(2);
        // The sum is taken in size_t, so 16-bit fields cannot wrap. Reading 8 bytes at 70 of a
        // 74-byte table gives 78 and is refused.
        if (address + length > d.table.size()) return status(d, rangeError, {});
        return status(d, d.alarm,
                      std::vector<std::uint8_t>(d.table.begin() + static_cast<std::ptrdiff_t>(address),
                                                d.table.begin() + static_cast<std::ptrdiff_t>(address + length)));
    }
    case protocol::instr::kWrite: {
        const std::size_t head = v1 ? 1 : 2;
        // A write needs at least one data byte after the address.
        if (p.size() <= head) return status(d, instructionError, {});
        const std::size_t address = v1 ? p[0] : le16(0);
        if (address + p.size() - head > d.table.size()) return status(d, rangeError, {});
        std::copy(p.begin() + static_cast<std::ptrdiff_t>(head), p.end(),
                  d.table.begin() + static_cast<std::ptrdiff_t>(address));
        return status(d, d.alarm, {});
    }
    case protocol::instr::kFactoryReset:
        restartAfter = true;
        return status(d, d.alarm, {});
    case protocol::instr::kSystemWrite:
        if (!std::ranges::equal(p, protocol::kSystemWriteBlock)) return status(d, instructionError, {});
        return status(d, d.alarm, {});
    default:
        return status(d, instructionError, {});
    }
}

// Works in two steps: under the lock the devices act and their replies are queued with a send
// time, then the replies are sent without the lock.
void PtyDeviceBus::handle(const protocol::Packet& request) {
    const Clock::time_point seen = Clock::now();
    const std::uint32_t rate = lineRate();
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        Clock::time_point at;
        std::uint8_t restartId;
        bool restart;
    };
    std::vector<Outgoing> out;
    {
        std::lock_guard lock(mutex_);
        // Logged before any device is looked up, so requests to an ID that nobody has are recorded
        // too.
        seen_.push_back({request.id, request.instruction, request.params, rate});
        // A device hears the line only within 3 % of its own rate.
        auto hears = [rate](const Device& d) {
            return std::abs(static_cast<double>(rate) - d.baudrate) <= 0.03 * d.baudrate;
        };
        // A pseudo-terminal hands bytes over at once, so the time the request and the reply would
        // take on the wire is added to the send time.
        const auto requestTime = protocol::WireTime(request.raw.size(), rate);
        const bool v1 = version_ == ProtocolVersion::V1;
        if (request.id == protocol::kBroadcastId) {
            std::vector<Device*> listeners;
            for (Device& d : devices_)
                if (hears(d)) listeners.push_back(&d);
            std::ranges::sort(listeners, {}, [](const Device* d) { return d->id; });
            if (request.instruction == protocol::instr::kPing && !v1) {
                // Devices answer a broadcast ping in ascending ID order, each reply ending one
                // wire time after the one before. A dropped device takes up no time.
                auto at = seen + requestTime;
                for (Device* d : listeners) {
                    if (d->fault == Fault::Drop) continue;
                    bool restart = false;
                    std::vector<std::uint8_t> reply = applyFault(*d, Answer(*d, request, restart));
                    at += protocol::WireTime(reply.size(), rate);
                    out.push_back({std::move(reply), at, 0, false});
                }
            } else if (request.instruction == protocol::instr::kSyncWrite) {
                const auto& p = request.params;
                const std::size_t head = v1 ? 2 : 4;
                if (p.size() > head) {
                    const std::size_t address = v1 ? p[0] : static_cast<std::size_t>(p[0] | (p[1] << 8));
                    const std::size_t length = v1 ? p[1] : static_cast<std::size_t>(p[2] | (p[3] << 8));
                    // Each record is an ID and its data. Under protocol 1.0, parameters 50, 2, 1,
                    // AA, BB, 7, CC, DD have records at 2 and 5, and the loop ends at 8. An
                    // incomplete last record is skipped.
                    for (std::size_t i = head; i + 1 + length <= p.size(); i += 1 + length)
                        for (Device* d : listeners)
                            if (d->id == p[i] && address + length <= d->table.size())
                                std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(i + 1), length,
                                            d->table.begin() + static_cast<std::ptrdiff_t>(address));
                }
            } else {
                for (Device* d : listeners) {
                    bool restart = false;
                    (void)Answer(*d, request, restart);
                }
            }
        } else {
            for (Device& d : devices_) {
                if (d.id != request.id || !hears(d)) continue;
                bool restart = false;
                std::vector<std::uint8_t> reply = Answer(d, request, restart);
                // Checked after Answer(), so a dropped write has still changed the table and only
                // its reply is lost.
                if (d.fault == Fault::Drop) break;
                reply = applyFault(d, std::move(reply));
                const auto at = seen + requestTime + protocol::WireTime(reply.size(), rate) + d.delay;
                out.push_back({std::move(reply), at, d.id, restart});
                break;
            }
        }
    }
    for (Outgoing& o : out) {
        send(std::move(o.bytes), o.at);
        if (!o.restart) continue;
        // The device is looked up again by ID instead of through a kept pointer, since add() may
        // have moved the list while the lock was free.
        std::lock_guard lock(mutex_);
        for (Device& d : devices_)
            if (d.id == o.restartId) {
                d.table = d.factoryTable;
                d.id = d.factoryId;
                d.baudrate = d.factoryBaudrate;
                // The factory table holds the ID the device was made with. One made as 9 with
                // factory ID 1 would otherwise still report 9 in byte 3.
                d.table[3] = d.id;
                break;
            }
    }
}

// The parser lives as long as the loop, so a request split over several reads is put together.
// Requests are handled one by one on this thread: the next waits until the replies to the last are
// written.
void PtyDeviceBus::run() {
    protocol::PacketParser parser(version_);
    std::vector<std::uint8_t> chunk(4096);
    while (!stop_) {
        pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[1].revents) break;
        if (!(p[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(master_, chunk.data(), chunk.size());
        if (n <= 0) continue;
        parser.feed(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
        while (auto r = parser.next())
            if (r->fault == protocol::ParseFault::None) handle(r->packet);
    }
}

}  // namespace korven::buslib::test
