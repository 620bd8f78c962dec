// The three bus libraries, loaded as the application loads them, against devices behind a real
// pseudo-terminal: every entry under every generation, rates, time-outs, error bits, distrusted replies,
// threads and handles.

#include "PtyDevices.h"
#include "buslib/protocol/Protocol.h"
#include "buslib/protocol/WireTime.h"
#include "VarnelBinding.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using korven::protocol::ProtocolVersion;
using korven::buslib::test::Device;
using korven::buslib::test::Fault;
using korven::buslib::test::MakeDevice;
using korven::buslib::test::PtyDeviceBus;
using korven::buslib::test::VarnelBinding;
using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 1'000'000;
// Generous enough for a loaded machine; the time-out tests set their own.
constexpr std::int32_t kTestOffsetMs = 40;

class BusLibraryTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        lib_ = std::make_unique<VarnelBinding>(GetParam());
        bus_ = std::make_unique<PtyDeviceBus>(version(), std::vector<Device>{Dev(1), Dev(7)});
        h_ = lib_->OpenPort(bus_->path().c_str(), kRate);
        ASSERT_NE(h_, 0u);
        lib_->SetTimeOutOffset(h_, kTestOffsetMs);
    }
    void TearDown() override {
        if (lib_ && h_) lib_->ClosePort(h_);
    }

    bool V1() const { return GetParam() == 1; }
    ProtocolVersion version() const { return V1() ? ProtocolVersion::V1 : ProtocolVersion::V2; }
    std::size_t TableSize() const { return V1() ? 74 : 894; }
    Device Dev(std::uint8_t id, std::uint32_t rate = kRate) const {
        return MakeDevice(id, rate, V1() ? 29 : 54024, TableSize());
    }
    std::uint8_t RangeError() const { return V1() ? 0x08 : 0x04; }

    std::unique_ptr<VarnelBinding> lib_;
    std::unique_ptr<PtyDeviceBus> bus_;
    VarnelHandle h_ = 0;
};

TEST_P(BusLibraryTest, RegisterAccess) {
    std::uint16_t st = 0xFFFF;
    EXPECT_NE(lib_->Active(h_), 0);
    EXPECT_NE(lib_->Ping(h_, 1, &st), 0);
    EXPECT_EQ(st, 0);

    const Device d = bus_->get(1);
    std::uint8_t b = 0;
    ASSERT_NE(lib_->ReadByteData(h_, 1, 3, &b, &st), 0);
    EXPECT_EQ(b, 1);
    std::uint16_t w = 0;
    ASSERT_NE(lib_->ReadWordData(h_, 1, 0, &w, &st), 0);
    EXPECT_EQ(w, d.table[0] | (d.table[1] << 8));

    // The whole table in one block read (it contains runs that protocol 2.0 must stuff).
    std::vector<std::uint8_t> all(TableSize());
    ASSERT_NE(lib_->ReadBlockData(h_, 1, 0, all.data(), static_cast<std::int32_t>(all.size()), &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(all, d.table);

    EXPECT_NE(lib_->WriteByteData(h_, 1, 30, 0x5A, &st), 0);
    EXPECT_NE(lib_->WriteWordData(h_, 1, 32, 0x1234, &st), 0);
    const std::array<std::uint8_t, 6> block = {0xFF, 0xFF, 0xFD, 0x00, 0x11, 0x22};
    EXPECT_NE(lib_->WriteBlockData(h_, 1, 40, block.data(), 6, &st), 0);
    EXPECT_EQ(st, 0);
    const Device after = bus_->get(1);
    EXPECT_EQ(after.table[30], 0x5A);
    EXPECT_EQ(after.table[32], 0x34);
    EXPECT_EQ(after.table[33], 0x12);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), after.table.begin() + 40));

    // Sync write: one broadcast packet, two devices, no reply.
    const std::uint8_t records[] = {1, 0xAA, 0xBB, 7, 0xCC, 0xDD};
    EXPECT_NE(lib_->WriteSyncData(h_, 50, 2, records, 2, &st), 0);
    EXPECT_EQ(st, 0);
    ASSERT_NE(lib_->ReadWordData(h_, 7, 50, &w, &st), 0);  // the read also waits out the broadcast
    EXPECT_EQ(w, 0xDDCC);
    ASSERT_NE(lib_->ReadWordData(h_, 1, 50, &w, &st), 0);
    EXPECT_EQ(w, 0xBBAA);
}

TEST_P(BusLibraryTest, ErrorBitsInTheStatusWord) {
    std::uint16_t st = 0;
    std::uint8_t buf[16] = {};
    // Beyond the table: refused with the protocol's range error and no data.
    EXPECT_EQ(lib_->ReadBlockData(h_, 1, static_cast<std::uint16_t>(TableSize() - 4), buf, 8, &st), 0);
    EXPECT_EQ(st, RangeError());
    EXPECT_EQ(lib_->WriteByteData(h_, 1, static_cast<std::uint16_t>(TableSize()), 1, &st), 0);
    EXPECT_EQ(st, RangeError());

    // Alarm bits come with a successful result and the data.
    const std::uint8_t alarm = V1() ? 0x25 : 0x80;  // voltage, heat, overload / alert
    bus_->setAlarm(1, alarm);
    EXPECT_NE(lib_->ReadBlockData(h_, 1, 0, buf, 4, &st), 0);
    EXPECT_EQ(st, alarm);
    EXPECT_EQ(buf[3], 1);
    EXPECT_NE(lib_->Ping(h_, 1, &st), 0);
    EXPECT_EQ(st, alarm);
    // Under protocol 1.0 a ping answered with the voltage alarm is byte for byte the ping itself.
    bus_->setAlarm(1, 0x01);
    EXPECT_NE(lib_->Ping(h_, 1, &st), 0);
    EXPECT_EQ(st, 0x01);
}

struct FaultCase {
    Fault fault;
    std::uint16_t status;  // 0: the read succeeds
    bool v2Only;
};

TEST_P(BusLibraryTest, DistrustedReplies) {
    const FaultCase cases[] = {
        {Fault::Drop, VARNEL_STATUS_TIMEOUT, false},
        {Fault::Corrupt, VARNEL_STATUS_CHECKSUM, false},
        {Fault::WrongId, VARNEL_STATUS_WRONG_ID, false},
        {Fault::Truncate, VARNEL_STATUS_TRUNCATED, false},
        {Fault::LongLength, VARNEL_STATUS_MALFORMED, false},
        {Fault::ShortData, VARNEL_STATUS_SHORT_DATA, false},
        {Fault::BadStuffing, VARNEL_STATUS_MALFORMED, true},
        {Fault::NoiseBefore, 0, false},
        {Fault::StaleBefore, 0, false},  // arriving together, the later reply is the answer
    };
    const Device d = bus_->get(1);
    for (const FaultCase& c : cases) {
        if (c.v2Only && V1()) continue;
        SCOPED_TRACE(static_cast<int>(c.fault));
        bus_->setFault(1, c.fault);
        std::array<std::uint8_t, 12> buf{};
        buf.fill(0xEE);
        std::uint16_t st = 0;
        const auto ok = lib_->ReadBlockData(h_, 1, 18, buf.data(), static_cast<std::int32_t>(buf.size()), &st);
        if (c.status == 0) {
            EXPECT_NE(ok, 0);
            EXPECT_EQ(st, 0);
            EXPECT_TRUE(std::equal(buf.begin(), buf.end(), d.table.begin() + 18));
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(st, c.status);
            EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t v) { return v == 0xEE; }));
        }
        bus_->setFault(1, Fault::None);
        // The handle stays usable after every kind of damage.
        EXPECT_NE(lib_->Ping(h_, 1, &st), 0) << "after fault " << static_cast<int>(c.fault);
    }
}

TEST_P(BusLibraryTest, TimeOutFollowsTheOffset) {
    std::uint16_t st = 0;
    // A silent ID is waited for the whole window: the wire times of ping and reply, the longest return
    // delay a device can be set to, the offset and the scheduling margin.
    const std::size_t pingBytes = V1() ? 6 : 10;
    const std::size_t replyBytes = V1() ? 6 : 14;
    for (const int offset : {0, 5}) {
        lib_->SetTimeOutOffset(h_, offset);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lib_->Ping(h_, 99, &st), 0);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
        EXPECT_GE(waited, korven::protocol::WireTime(pingBytes + replyBytes, kRate) +
                              std::chrono::microseconds(VARNEL_MAX_RETURN_DELAY_US + VARNEL_TIMEOUT_MARGIN_US) +
                              std::chrono::milliseconds(offset));
    }
    // A device 30 ms late.
    bus_->setFault(1, Fault::Delay, 30ms);
    lib_->SetTimeOutOffset(h_, 0);
    EXPECT_EQ(lib_->Ping(h_, 1, &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
    lib_->SetTimeOutOffset(h_, 300);
    EXPECT_NE(lib_->Ping(h_, 1, &st), 0);
    EXPECT_EQ(st, 0);
}

TEST_P(BusLibraryTest, LateReplyIsNotTakenForTheNextRequest) {
    std::uint16_t st = 0;
    std::uint8_t b = 0;
    // The reply comes 60 ms after the request, past a reply window of about 41 ms.
    lib_->SetTimeOutOffset(h_, 40);
    bus_->setFault(1, Fault::Delay, 60ms);
    EXPECT_EQ(lib_->ReadByteData(h_, 1, 10, &b, &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
    bus_->setFault(1, Fault::None);
    bus_->poke(1, 10, 0xAB);
    ASSERT_NE(lib_->ReadByteData(h_, 1, 10, &b, &st), 0);
    EXPECT_EQ(b, 0xAB);

    // Bytes that arrive between transactions are never read as a reply.
    std::vector<std::uint8_t> stale = V1() ? std::vector<std::uint8_t>{0xFF, 0xFF, 1, 3, 0, 0x77, 0x84}
                                           : std::vector<std::uint8_t>{};
    if (!V1()) stale = {0xFF, 0xFF, 0xFD, 0x00, 1, 5, 0, 0x55, 0, 0x77, 0x00, 0x00};
    bus_->inject(stale);
    std::this_thread::sleep_for(5ms);
    bus_->poke(1, 10, 0x42);
    ASSERT_NE(lib_->ReadByteData(h_, 1, 10, &b, &st), 0);
    EXPECT_EQ(b, 0x42);
}

TEST_P(BusLibraryTest, ArbitraryRates) {
    const std::uint32_t rates[] = {57143, 117647, 7843, 200, 2'250'000, 3'000'000, 4'500'000, 10'500'000};
    std::uint16_t st = 0;
    for (std::uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        bus_->add(Dev(static_cast<std::uint8_t>(20), rate));
        ASSERT_NE(lib_->SetBaudrate(h_, rate), 0);
        EXPECT_EQ(bus_->lineRate(), rate);  // set as asked, not rounded to a standard rate
        if (rate >= 7843) {
            EXPECT_NE(lib_->Ping(h_, 20, &st), 0);
            EXPECT_EQ(st, 0);
        }
        bus_->setFault(20, Fault::Drop);  // retire it: the next rate gets its own device 20
        bus_->poke(20, 3, 0);
    }
    // Out of range: refused, the old rate stays.
    EXPECT_EQ(lib_->SetBaudrate(h_, 199), 0);
    EXPECT_EQ(lib_->SetBaudrate(h_, 10'500'001), 0);
    EXPECT_EQ(bus_->lineRate(), 10'500'000u);
}

TEST_P(BusLibraryTest, DeviceHearsOnlyItsOwnRate) {
    std::uint16_t st = 0;
    ASSERT_NE(lib_->SetBaudrate(h_, 1'050'000), 0);  // 5 % off
    EXPECT_EQ(lib_->Ping(h_, 1, &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
    ASSERT_NE(lib_->SetBaudrate(h_, 1'020'000), 0);  // 2 % off: within what the device tolerates
    EXPECT_NE(lib_->Ping(h_, 1, &st), 0);
    ASSERT_NE(lib_->SetBaudrate(h_, kRate), 0);
    EXPECT_NE(lib_->Ping(h_, 1, &st), 0);
}

TEST_P(BusLibraryTest, Ping2Records) {
    bus_->add(Dev(3));
    bus_->add(Dev(200, 57143));  // another rate: not on the air
    lib_->SetTimeOutOffset(h_, 10);
    std::array<std::uint8_t, 256 * VARNEL_PING2_RECORD_SIZE> records{};
    std::int32_t count = V1() ? 254 : 253;
    std::uint16_t st = 0xFFFF;
    ASSERT_NE(lib_->Ping2(h_, &count, records.data(), &st), 0);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(count, 3);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(records[static_cast<std::size_t>(i) * 3]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 7}));
    if (!V1()) {  // model number in bytes 1-2
        EXPECT_EQ(records[1] | (records[2] << 8), 54024);
    }
    // The count limits the records written (protocol 1.0: the IDs pinged, 0 .. count - 1).
    count = V1() ? 4 : 2;
    records.fill(0xEE);
    ASSERT_NE(lib_->Ping2(h_, &count, records.data(), &st), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(records[6], 0xEE);
    // Nobody there.
    ASSERT_NE(lib_->SetBaudrate(h_, 9600), 0);
    count = V1() ? 8 : 253;
    EXPECT_EQ(lib_->Ping2(h_, &count, records.data(), &st), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
}

TEST_P(BusLibraryTest, RawPacketLayout) {
    std::uint16_t st = 0xFFFF;
    ASSERT_NE(lib_->TxPacket(h_, 7, 13, korven::protocol::kSystemWriteBlock.data(), 9, &st), 0);
    EXPECT_EQ(st, 0);
    std::array<std::uint8_t, 21> buf{};
    std::int32_t count = -1;
    ASSERT_NE(lib_->RxPacket(h_, buf.data(), 21, &count, 100, &st), 0);
    EXPECT_EQ(st, 0);
    if (V1()) {
        EXPECT_EQ(count, 6);
        EXPECT_EQ(buf[0], 0xFF);
        EXPECT_EQ(buf[1], 0xFF);
        EXPECT_EQ(buf[2], 7);  // ID
        EXPECT_EQ(buf[4], 0);  // error
    } else {
        EXPECT_EQ(count, 11);
        EXPECT_EQ(buf[4], 7);     // ID
        EXPECT_EQ(buf[7], 0x55);  // status instruction
        EXPECT_EQ(buf[8], 0);     // error
    }
    const auto seen = bus_->requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().instruction, 13);
    EXPECT_TRUE(std::ranges::equal(seen.back().params, korven::protocol::kSystemWriteBlock));

    // A wrong block is refused by the device: the packet still arrives, its error byte says why.
    const std::uint8_t wrong[9] = {};
    ASSERT_NE(lib_->TxPacket(h_, 7, 13, wrong, 9, &st), 0);
    ASSERT_NE(lib_->RxPacket(h_, buf.data(), 21, &count, 100, &st), 0);
    EXPECT_EQ(st, V1() ? 0x40 : 0x02);
    EXPECT_EQ(buf[V1() ? 4 : 8], st);

    // Nothing sent: nothing arrives, within the given time.
    EXPECT_EQ(lib_->RxPacket(h_, buf.data(), 21, &count, 20, &st), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
}

TEST_P(BusLibraryTest, ResetMovesDeviceToFactoryIdAndRate) {
    Device d = Dev(9, 57143);
    d.factoryId = 1;
    d.factoryBaudrate = kRate;
    bus_->setFault(1, Fault::Drop);  // keep device 1 quiet: it is the factory ID
    bus_->add(d);
    bus_->poke(9, 30, 0x99);
    std::uint16_t st = 0;
    ASSERT_NE(lib_->SetBaudrate(h_, 57143), 0);
    ASSERT_NE(lib_->Reset(h_, 9, &st), 0);
    EXPECT_EQ(st, 0);
    const auto seen = bus_->requests();
    EXPECT_EQ(seen.back().instruction, 6);
    if (!V1()) {
        EXPECT_EQ(seen.back().params, std::vector<std::uint8_t>{0xFF});  // everything, ID and rate too
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(lib_->Ping(h_, 9, &st), 0);
    ASSERT_NE(lib_->SetBaudrate(h_, kRate), 0);
    std::uint8_t b = 0;
    // Device 1 (the original) is dropped, so an answer from ID 1 comes from the reset device.
    bus_->setFault(1, Fault::None);
    ASSERT_NE(lib_->ReadByteData(h_, 1, 3, &b, &st), 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(bus_->get(1).table[30], d.factoryTable[30]);
    // Reset of an ID nobody has.
    EXPECT_EQ(lib_->Reset(h_, 77, &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
}

TEST_P(BusLibraryTest, TwoThreadsOnOneHandle) {
    const Device d1 = bus_->get(1);
    const Device d7 = bus_->get(7);
    auto worker = [&](std::uint8_t id, const Device& d, int& failures) {
        for (int i = 0; i < 150; ++i) {
            std::array<std::uint8_t, 16> buf{};
            std::uint16_t st = 0;
            const auto address = static_cast<std::uint16_t>(i % 40);
            if (lib_->ReadBlockData(h_, id, address, buf.data(), 16, &st) == 0 ||
                !std::equal(buf.begin(), buf.end(), d.table.begin() + address))
                ++failures;
        }
    };
    int f1 = 0, f7 = 0;
    std::thread a(worker, 1, std::cref(d1), std::ref(f1));
    std::thread b(worker, 7, std::cref(d7), std::ref(f7));
    a.join();
    b.join();
    EXPECT_EQ(f1, 0);
    EXPECT_EQ(f7, 0);
}

TEST_P(BusLibraryTest, HandlesAreIndependentAndPortsExclusive) {
    // The same port cannot be opened twice.
    EXPECT_EQ(lib_->OpenPort(bus_->path().c_str(), kRate), 0u);

    PtyDeviceBus other(version(), {Dev(1, 57143)});
    const VarnelHandle h2 = lib_->OpenPort(other.path().c_str(), 57143);
    ASSERT_NE(h2, 0u);
    EXPECT_NE(h2, h_);
    lib_->SetTimeOutOffset(h2, kTestOffsetMs);
    std::uint16_t st = 0;
    std::thread t([&] {
        for (int i = 0; i < 50; ++i) EXPECT_NE(lib_->Ping(h2, 1, &st), 0);
    });
    std::uint16_t st1 = 0;
    for (int i = 0; i < 50; ++i) EXPECT_NE(lib_->Ping(h_, 7, &st1), 0);
    t.join();
    lib_->ClosePort(h2);

    // Closing frees the port for the next opener.
    lib_->ClosePort(h_);
    h_ = lib_->OpenPort(bus_->path().c_str(), kRate);
    ASSERT_NE(h_, 0u);
}

TEST_P(BusLibraryTest, StaleHandlesAndBadArgumentsFailCleanly) {
    const VarnelHandle closed = h_;
    lib_->ClosePort(h_);
    h_ = 0;
    lib_->ClosePort(closed);  // twice is fine
    std::uint16_t st = 0;
    std::uint8_t b = 0;
    std::int32_t count = 5;
    std::array<std::uint8_t, 32> buf{};
    for (VarnelHandle h : {closed, VarnelHandle{0}, VarnelHandle{0xDEADBEEFCAFEULL}}) {
        EXPECT_EQ(lib_->Active(h), 0);
        EXPECT_EQ(lib_->Ping(h, 1, &st), 0);
        EXPECT_EQ(st, VARNEL_STATUS_BAD_HANDLE);
        EXPECT_EQ(lib_->ReadByteData(h, 1, 0, &b, &st), 0);
        EXPECT_EQ(st, VARNEL_STATUS_BAD_HANDLE);
        EXPECT_EQ(lib_->RxPacket(h, buf.data(), 21, &count, 10, &st), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(lib_->SetBaudrate(h, 57600), 0);
        lib_->SetTimeOutOffset(h, 5);
    }
    EXPECT_EQ(lib_->OpenPort(nullptr, kRate), 0u);
    EXPECT_EQ(lib_->OpenPort("/nonexistent/tty", kRate), 0u);
    EXPECT_EQ(lib_->OpenPort("/dev/null", kRate), 0u);  // no terminal
    EXPECT_EQ(lib_->OpenPort(bus_->path().c_str(), 100), 0u);

    h_ = lib_->OpenPort(bus_->path().c_str(), kRate);
    ASSERT_NE(h_, 0u);
    lib_->SetTimeOutOffset(h_, kTestOffsetMs);
    EXPECT_EQ(lib_->ReadBlockData(h_, 1, 0, nullptr, 4, &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(lib_->ReadBlockData(h_, 1, 0, buf.data(), 0, &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(lib_->ReadBlockData(h_, 1, 0, buf.data(), -3, &st), 0);
    EXPECT_EQ(lib_->ReadWordData(h_, 1, 0, nullptr, &st), 0);
    EXPECT_EQ(lib_->Ping2(h_, nullptr, buf.data(), &st), 0);
    EXPECT_EQ(lib_->TxPacket(h_, 1, 1, nullptr, 3, &st), 0);
    EXPECT_EQ(lib_->WriteSyncData(h_, 0, 2, nullptr, 1, &st), 0);
    if (V1()) {
        EXPECT_EQ(lib_->ReadByteData(h_, 1, 256, &b, &st), 0);  // protocol 1.0 addresses are one byte
        EXPECT_EQ(st, VARNEL_STATUS_INVALID_ARGUMENT);
        std::vector<std::uint8_t> big(254);
        EXPECT_EQ(lib_->ReadBlockData(h_, 1, 0, big.data(), 254, &st), 0);
        EXPECT_EQ(st, VARNEL_STATUS_INVALID_ARGUMENT);
    }
    // A null status pointer is allowed.
    EXPECT_NE(lib_->Ping(h_, 1, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, BusLibraryTest, ::testing::Values(1, 2, 3),
                         [](const auto& p) { return "Gen" + std::to_string(p.param); });

}  // namespace
