// The three libraries end to end against the virtual bus program (korven-vbus): its devices hold real
// control tables, keep to their rates and reply with the timing and errors of their protocol.

#include "buslib/protocol/Protocol.h"
#include "buslib/protocol/WireTime.h"
#include "VarnelBinding.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using korven::buslib::test::VarnelBinding;
using korven::testsupport::VirtualBusProcess;
using namespace std::chrono_literals;

struct GenerationSetup {
    int generation;
    std::string device;          // at ID 1, 1 Mbps
    std::uint16_t model;
    std::size_t tableSize;       // one Read All
    std::uint16_t rdtAddress;    // Return Delay Time
    std::uint8_t rangeError;
    std::string resetDevice;     // at ID 9, another rate than its factory rate
    std::uint32_t resetRate;     // the rate it runs at before the reset
    std::uint32_t factoryRate;   // and after
};

void PrintTo(const GenerationSetup& s, std::ostream* os) { *os << "generation " << s.generation << ", " << s.device; }

const GenerationSetup kSetups[] = {
    {1, "MX-28:1:1:1", 29, 74, 5, 0x08, "MX-28:9:1:1", 1'000'000, 57143},
    {2, "XL-320:1:3:2", 350, 53, 5, 0x04, "XL-320:9:2:2", 115200, 1'000'000},
    {3, "54024:1:3:3", 54024, 894, 9, 0x04, "54024:9:3:3", 1'000'000, 57600},
};

class VirtualBusTest : public ::testing::TestWithParam<GenerationSetup> {
protected:
    void SetUp() override {
        if (!VirtualBusProcess::available()) GTEST_SKIP() << "korven-vbus not built";
        const auto& s = GetParam();
        const std::string gen = std::to_string(s.generation);
        // A second device of the generation and one of another generation on the same line.
        const std::string other = s.generation == 1 ? "AX-12:4:1:1" : s.generation == 2 ? "XL-320:4:3:2" : "54024:4:3:3";
        const std::string foreign = s.generation == 1 ? "XL-320:2:3:2" : "AX-12:2:1:1";
        vbus_ = std::make_unique<VirtualBusProcess>(VirtualBusProcess::deviceArgs({s.device, other, foreign}));
        lib_ = std::make_unique<VarnelBinding>(s.generation);
        h_ = lib_->OpenPort(vbus_->linkPath().c_str(), 1'000'000);  // through the published link
        ASSERT_NE(h_, 0u);
        lib_->SetTimeOutOffset(h_, 40);
    }
    void TearDown() override {
        if (lib_ && h_) lib_->ClosePort(h_);
    }
    std::string Gen() const { return std::to_string(GetParam().generation); }

    std::unique_ptr<VirtualBusProcess> vbus_;
    std::unique_ptr<VarnelBinding> lib_;
    VarnelHandle h_ = 0;
};

TEST_P(VirtualBusTest, ReadAllWriteAndErrors) {
    const auto& s = GetParam();
    std::uint16_t st = 0xFFFF;
    ASSERT_NE(lib_->Ping(h_, 1, &st), 0);
    EXPECT_EQ(st & 0x7F, 0);
    EXPECT_EQ(lib_->Ping(h_, 2, &st), 0);  // the other generation's device does not answer this protocol
    EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);

    std::vector<std::uint8_t> table(s.tableSize);
    ASSERT_NE(lib_->ReadBlockData(h_, 1, 0, table.data(), static_cast<std::int32_t>(table.size()), &st), 0);
    EXPECT_LT(st, 256);
    EXPECT_EQ(table[0] | (table[1] << 8), s.model);
    EXPECT_EQ(table[s.generation == 3 ? 7 : 3], 1);  // ID register

    std::uint16_t model = 0;
    ASSERT_NE(lib_->ReadWordData(h_, 1, 0, &model, &st), 0);
    EXPECT_EQ(model, s.model);

    ASSERT_NE(lib_->WriteByteData(h_, 1, s.rdtAddress, 3, &st), 0);
    std::uint8_t rdt = 0;
    ASSERT_NE(lib_->ReadByteData(h_, 1, s.rdtAddress, &rdt, &st), 0);
    EXPECT_EQ(rdt, 3);

    // Beyond the table: 0 with the range error, as Read All's fall-back expects.
    std::vector<std::uint8_t> more(s.tableSize + 20);
    EXPECT_EQ(lib_->ReadBlockData(h_, 1, 0, more.data(), static_cast<std::int32_t>(more.size()), &st), 0);
    EXPECT_EQ(st, s.rangeError);

    // Raw system write: the status packet's ID and error byte where the callers look for them.
    ASSERT_NE(lib_->TxPacket(h_, 1, korven::protocol::instr::kSystemWrite,
                             korven::protocol::kSystemWriteBlock.data(), 9, &st), 0);
    std::array<std::uint8_t, 21> raw{};
    std::int32_t count = 0;
    ASSERT_NE(lib_->RxPacket(h_, raw.data(), 21, &count, 100, &st), 0);
    EXPECT_EQ(raw[s.generation == 1 ? 2 : 4], 1);
    EXPECT_EQ(raw[s.generation == 1 ? 4 : 8] & 0x58, 0);
}

TEST_P(VirtualBusTest, RatesAndPing2) {
    std::uint16_t st = 0;
    ASSERT_NE(lib_->SetBaudrate(h_, 1'050'000), 0);  // 5 % off: nobody hears
    EXPECT_EQ(lib_->Ping(h_, 1, &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
    ASSERT_NE(lib_->SetBaudrate(h_, 1'000'000), 0);

    lib_->SetTimeOutOffset(h_, 10);
    std::array<std::uint8_t, 256 * 3> records{};
    std::int32_t count = GetParam().generation == 1 ? 254 : 253;
    ASSERT_NE(lib_->Ping2(h_, &count, records.data(), &st), 0);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(records[static_cast<std::size_t>(3 * i)]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 4}));
}

TEST_P(VirtualBusTest, FaultsThroughTheControlSocket) {
    std::uint16_t st = 0;
    std::array<std::uint8_t, 5> buf{};
    lib_->SetTimeOutOffset(h_, 20);
    struct Case {
        const char* fault;
        std::uint16_t status;
    } cases[] = {{"drop", VARNEL_STATUS_TIMEOUT}, {"corrupt", VARNEL_STATUS_CHECKSUM}, {"delay 100", VARNEL_STATUS_TIMEOUT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(vbus_->control("fault 1 " + Gen() + " " + c.fault), "ok\n");
        EXPECT_EQ(lib_->ReadBlockData(h_, 1, 0, buf.data(), 5, &st), 0);
        EXPECT_EQ(st, c.status);
        ASSERT_EQ(vbus_->control("fault 1 " + Gen() + " none"), "ok\n");
        std::this_thread::sleep_for(150ms);  // a delayed reply has gone by
        EXPECT_NE(lib_->ReadBlockData(h_, 1, 0, buf.data(), 5, &st), 0);
    }
    // The device vanishes and comes back.
    ASSERT_EQ(vbus_->control("remove 4 " + Gen()), "ok\n");
    EXPECT_EQ(lib_->Ping(h_, 4, &st), 0);
}

// A reply that comes after the host's window is never returned by a later read. The device answers the
// first read only after its window and the guard after it have passed, so that its reply ends early in the
// next read's window, before that read's request and reply could have crossed the line. The line runs
// slowly, so that the crossing time is long next to the machine's scheduling.
TEST_P(VirtualBusTest, LateReplyIsNeverTakenForAnotherRead) {
    const auto& s = GetParam();
    struct Slow {
        const char* device;
        std::uint32_t rate;
        std::int32_t length;
        std::size_t requestBytes;
        std::size_t replyOverhead;
    };
    // Long reads at the slowest rates: about 80 ms on the line.
    const Slow slow = s.generation == 1   ? Slow{"MX-28:1:207:1", 9615, 70, 8, 6}
                      : s.generation == 2 ? Slow{"XL-320:1:0:2", 9600, 50, 14, 11}
                                          : Slow{"54024:1:0:3", 38400, 300, 14, 11};
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({slow.device}));
    ASSERT_TRUE(bus.started());
    const VarnelHandle h = lib_->OpenPort(bus.ptyPath().c_str(), slow.rate);
    ASSERT_NE(h, 0u);
    constexpr std::int32_t kGenerousMs = 200;  // for the reads that are to succeed, on a loaded machine
    lib_->SetTimeOutOffset(h, kGenerousMs);
    std::uint16_t st = 0;
    ASSERT_NE(lib_->WriteByteData(h, 1, s.rdtAddress, 0, &st), 0);  // replies follow requests at once

    auto read = [&](std::uint16_t address, std::int32_t length) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
        if (lib_->ReadBlockData(h, 1, address, out.data(), length, &st) == 0) out.clear();
        return out;
    };
    const auto first = read(0, slow.length);
    ASSERT_FALSE(first.empty()) << "status " << st;

    const auto crossing = korven::protocol::WireTime(
        slow.requestBytes + slow.replyOverhead + static_cast<std::size_t>(slow.length), slow.rate);
    const auto window = crossing + std::chrono::microseconds(VARNEL_MAX_RETURN_DELAY_US + VARNEL_TIMEOUT_MARGIN_US);
    // The next read goes out about two windows after the first; the late reply is aimed an eighth of the
    // crossing after it, leaving most of the crossing for the delivery to run late on a loaded machine (a
    // reply that comes sooner, before the next request, is discarded as well).
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(2 * window - crossing + crossing / 8);

    struct Next {
        std::uint16_t address;
        std::int32_t length;
    } const nexts[] = {{1, slow.length}, {0, slow.length - 1}};  // the same shape with other bytes; shorter
    for (const Next& n : nexts) {
        SCOPED_TRACE("next read at " + std::to_string(n.address) + ", " + std::to_string(n.length) + " bytes");
        const auto expected = read(n.address, n.length);
        ASSERT_FALSE(expected.empty()) << "status " << st;
        ASSERT_NE(expected, first);

        lib_->SetTimeOutOffset(h, 0);
        ASSERT_EQ(bus.control("fault 1 " + Gen() + " delay " + std::to_string(late.count())), "ok\n");
        EXPECT_TRUE(read(0, slow.length).empty());
        EXPECT_EQ(st, VARNEL_STATUS_TIMEOUT);
        ASSERT_EQ(bus.control("fault 1 " + Gen() + " none"), "ok\n");
        lib_->SetTimeOutOffset(h, kGenerousMs);
        // The table's first 16 bytes are settings that stay as they are; what follows may be live values.
        const auto got = read(n.address, n.length);
        ASSERT_EQ(got.size(), expected.size()) << "status " << st;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16, expected.begin())) << "another read's bytes";
    }
    lib_->ClosePort(h);
}

TEST_P(VirtualBusTest, ResetMovesDeviceToFactoryIdAndRate) {
    const auto& s = GetParam();
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({s.resetDevice}));
    const VarnelHandle h = lib_->OpenPort(bus.ptyPath().c_str(), s.resetRate);
    ASSERT_NE(h, 0u);
    lib_->SetTimeOutOffset(h, 40);
    std::uint16_t st = 0;
    ASSERT_NE(lib_->Ping(h, 9, &st), 0);
    ASSERT_NE(lib_->Reset(h, 9, &st), 0);
    EXPECT_LT(st, 256);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(lib_->Ping(h, 9, &st), 0);
    ASSERT_NE(lib_->SetBaudrate(h, s.factoryRate), 0);
    EXPECT_NE(lib_->Ping(h, 1, &st), 0);
    lib_->ClosePort(h);
}

TEST_P(VirtualBusTest, TwoThreadsOnOneHandle) {
    std::array<int, 2> failures{};
    auto worker = [&](std::uint8_t id, int& f) {
        for (int i = 0; i < 60; ++i) {
            std::uint16_t model = 0, st = 0;
            if (lib_->ReadWordData(h_, id, 0, &model, &st) == 0 || model == 0) ++f;
        }
    };
    std::thread a(worker, 1, std::ref(failures[0]));
    std::thread b(worker, 4, std::ref(failures[1]));
    a.join();
    b.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

TEST_P(VirtualBusTest, PortOfAVanishedBusIsNoLongerActive) {
    EXPECT_NE(lib_->Active(h_), 0);
    vbus_.reset();  // the program ends, its pseudo-terminal goes away
    EXPECT_EQ(lib_->Active(h_), 0);
    std::uint16_t st = 0;
    EXPECT_EQ(lib_->Ping(h_, 1, &st), 0);
    EXPECT_GE(st, 256);
    lib_->ClosePort(h_);
    h_ = 0;
}

INSTANTIATE_TEST_SUITE_P(Generations, VirtualBusTest, ::testing::ValuesIn(kSetups),
                         [](const auto& p) { return "Gen" + std::to_string(p.param.generation); });

}  // namespace
