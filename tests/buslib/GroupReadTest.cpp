// The group transactions of the bus libraries against the virtual bus program: every device's reply is
// checked on its own, so a silent, a corrupt or a late device leaves only its own slot empty.

#include "VarnelBinding.h"
#include "buslib/protocol/WireTime.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>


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

// One protocol generation's bench. The model and address arrays are indexed by ID minus one, so
// entry 0 belongs to ID 1; a fourth device has no entry in them.
struct GroupSetup {
    int generation;
    std::vector<std::string> devices;  // IDs 1, 2, 3 and more
    std::array<std::uint16_t, 3> models;
    std::array<std::uint16_t, 3> rdtAddress;  // Return Delay Time of IDs 1, 2, 3
    std::uint16_t idAddress;                  // the ID register of device 1
};

// googletest finds this by argument-dependent lookup and prints it for a failing parameter in
// place of the struct's raw bytes.
void PrintTo(const GroupSetup& s, std::ostream* os) { *os << "generation " << s.generation; }

// The second bench mixes control tables on purpose of coverage: its ID 2 keeps the return delay at
// address 5, its neighbours at 9, so one address for all three would miss a device.
const GroupSetup kSetups[] = {
    {1, {"MX-28:1:1:1", "MX-64:2:1:1", "MX-106:3:1:1", "AX-12:4:1:1"}, {29, 310, 320}, {5, 5, 5}, 3},
    {2, {"XM430-W350:1:3:3", "XL-320:2:3:2", "XL330-M288:3:3:3"}, {1020, 350, 1200}, {9, 5, 9}, 7},
};

// Runs each test against a bus program and port of its own, so faults and registers changed by one
// test do not reach the next.
class GroupReadTest : public ::testing::TestWithParam<GroupSetup> {
protected:
    void SetUp() override {
        if (!VirtualBusProcess::available()) GTEST_SKIP() << "korven-vbus not built";
        vbus_ = std::make_unique<VirtualBusProcess>(VirtualBusProcess::deviceArgs(GetParam().devices));
        ASSERT_TRUE(vbus_->started());
        lib_ = std::make_unique<VarnelBinding>(GetParam().generation);
        syncRead_ = lib_->extra<VarnelSyncReadDataFn>("SyncReadData");
        bulkRead_ = lib_->extra<VarnelBulkReadDataFn>("BulkReadData");
        bulkWrite_ = lib_->extra<VarnelBulkWriteDataFn>("BulkWriteData");
        h_ = lib_->OpenPort(vbus_->ptyPath().c_str(), 1'000'000);
        ASSERT_NE(h_, 0u);
        lib_->SetTimeOutOffset(h_, 20);
    }
    // googletest calls this even when SetUp skipped or failed half way, so the binding may still
    // be null and the handle 0.
    void TearDown() override {
        if (lib_ && h_) lib_->ClosePort(h_);
    }
    // The second number of the command has to match the last field of the device's string in
    // kSetups: 1 throughout the first bench, and in the second 2 for ID 2 and 3 for the others.
    std::string Fault(int id, const std::string& fault) const {
        const int gen = GetParam().generation == 1 ? 1 : id == 2 ? 2 : 3;
        return vbus_->control("fault " + std::to_string(id) + " " + std::to_string(gen) + " " + fault);
    }
    // The model numbers of `ids` by one bulk read; slots of devices without a reply keep 0xEEEE.
    std::vector<std::uint16_t> Models(const std::vector<std::uint8_t>& ids, std::vector<std::uint16_t>& statuses,
                                      VarnelBool& ok, std::uint16_t& status) {
        std::vector<VarnelBulkItem> items;
        // Address 0, two bytes, for each device, so the answer for ids[i] lands at data[2 * i],
        // low byte first: FC 03 reads as 0x03FC, model 1020.
        for (const std::uint8_t id : ids) items.push_back({id, 0, 0, 2});
        std::vector<std::uint8_t> data(2 * ids.size(), 0xEE);
        // 0xFFFF marks a status the call never wrote; it fails the checks for a value below 0x100.
        statuses.assign(ids.size(), 0xFFFF);
        ok = bulkRead_(h_, items.data(), static_cast<std::int32_t>(items.size()), data.data(), statuses.data(), &status);
        std::vector<std::uint16_t> models;
        for (std::size_t i = 0; i < ids.size(); ++i)
            models.push_back(static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        return models;
    }

    // Members are destroyed in reverse order, so the binding goes before the bus process whose
    // port it used.
    std::unique_ptr<VirtualBusProcess> vbus_;
    std::unique_ptr<VarnelBinding> lib_;
    VarnelSyncReadDataFn syncRead_ = nullptr;
    VarnelBulkReadDataFn bulkRead_ = nullptr;
    VarnelBulkWriteDataFn bulkWrite_ = nullptr;
    VarnelHandle h_ = 0;
};

TEST_P(GroupReadTest, EveryDeviceAnswersInItsSlot) {
    const auto& s = GetParam();
    std::vector<std::uint16_t> statuses;
    VarnelBool ok = 0;
    std::uint16_t st = 0xFFFF;
    const auto models = Models({1, 2, 3}, statuses, ok, st);
    ASSERT_NE(ok, 0) << "status " << st;
    // Bit 7 is masked out: a device may raise its alert bit together with good data, and that does
    // not fail the read.
    EXPECT_EQ(st & 0x7F, 0);
    EXPECT_EQ(models, std::vector<std::uint16_t>(s.models.begin(), s.models.end()));
    for (const std::uint16_t d : statuses) EXPECT_LT(d, 0x100);
    // Another order, other spans: each slot as long as its own read.
    const VarnelBulkItem items[] = {{3, 0, 0, 1}, {1, 0, s.idAddress, 1}, {2, 0, 0, 4}};
    // Slots are packed in item order with no padding: 1 + 1 + 4 bytes put device 3 at offset 0,
    // device 1 at 1 and device 2 at 2 to 5.
    std::array<std::uint8_t, 6> data{};
    std::array<std::uint16_t, 3> per{};
    ASSERT_NE(bulkRead_(h_, items, 3, data.data(), per.data(), &st), 0) << "status " << st;
    EXPECT_EQ(data[0], s.models[2] & 0xFF);
    EXPECT_EQ(data[1], 1);  // the ID of device 1
    EXPECT_EQ(data[2] | (data[3] << 8), s.models[1]);

    // Descending order, so the data must follow the caller's list and not the ID numbers.
    const std::uint8_t ids[] = {2, 1};
    std::array<std::uint8_t, 4> sync{};
    if (s.generation == 1) {
        EXPECT_EQ(syncRead_(h_, 0, 2, ids, 2, sync.data(), per.data(), &st), 0);
        EXPECT_EQ(st, VARNEL_STATUS_UNSUPPORTED);
        return;
    }
    ASSERT_NE(syncRead_(h_, 0, 2, ids, 2, sync.data(), per.data(), &st), 0) << "status " << st;
    EXPECT_EQ(sync[0] | (sync[1] << 8), s.models[1]);
    EXPECT_EQ(sync[2] | (sync[3] << 8), s.models[0]);
}

// The fault sits on the middle device, so the read has to get past it to reach device 3. The same
// bus must then give a complete read once the fault is lifted.
TEST_P(GroupReadTest, SilentCorruptAndLateDevicesLeaveOnlyTheirSlot) {
    const auto& s = GetParam();
    struct Case {
        const char* fault;
        std::uint16_t status;
    } const cases[] = {{"drop", VARNEL_STATUS_TIMEOUT}, {"corrupt", VARNEL_STATUS_CHECKSUM},
                       {"delay 100", VARNEL_STATUS_TIMEOUT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(Fault(2, c.fault), "ok\n");
        std::vector<std::uint16_t> statuses;
        // Both start at the opposite of what is expected, so a call that leaves them untouched
        // fails.
        VarnelBool ok = 1;
        std::uint16_t st = 0;
        const auto models = Models({1, 2, 3}, statuses, ok, st);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(st, c.status);  // the first device that failed
        EXPECT_EQ(statuses[1], c.status);
        EXPECT_LT(statuses[0], 0x100);
        EXPECT_LT(statuses[2], 0x100);
        // A corrupt reply must not leak its bytes into the caller's buffer: slot 2 keeps the 0xEE
        // fill in all three cases.
        EXPECT_EQ(models, (std::vector<std::uint16_t>{s.models[0], 0xEEEE, s.models[2]}));
        ASSERT_EQ(Fault(2, "none"), "ok\n");
        std::this_thread::sleep_for(150ms);  // a delayed reply has gone by
        Models({1, 2, 3}, statuses, ok, st);
        EXPECT_NE(ok, 0) << "status " << st;
    }
}

TEST_P(GroupReadTest, ModelsWithoutGroupReadsStaySilent) {
    const auto& s = GetParam();
    if (s.generation != 1) GTEST_SKIP() << "every Protocol 2.0 model has the group reads";
    const std::uint8_t other = 4;  // an AX-12, which has no bulk read
    std::vector<std::uint16_t> statuses;
    VarnelBool ok = 1;
    std::uint16_t st = 0;
    const auto models = Models({1, other}, statuses, ok, st);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(statuses[1], VARNEL_STATUS_TIMEOUT);
    EXPECT_EQ(models[0], s.models[0]);
    // A plain read shows that the device is present, so the timeout above comes from the bulk read
    // and not from a missing device.
    std::uint16_t single = 0;
    EXPECT_NE(lib_->ReadWordData(h_, other, 0, &single, &st), 0);  // it answers its own reads
}

// Each device sends its reply after the one before it and its own return delay: three devices at the
// longest return delay cannot answer sooner than three of them and the wire time.
TEST_P(GroupReadTest, RepliesTakeTheirTurns) {
    const auto& s = GetParam();
    std::uint16_t st = 0;
    // 250 counts of 2 us give the 500 us per device used in the bound below.
    for (const std::uint8_t id : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}})
        ASSERT_NE(lib_->WriteByteData(h_, id, s.rdtAddress[id - 1u], 250, &st), 0);
    std::vector<std::uint16_t> statuses;
    VarnelBool ok = 0;
    const auto start = std::chrono::steady_clock::now();
    Models({1, 2, 3}, statuses, ok, st);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_NE(ok, 0) << "status " << st;
    // Request, then three replies with two data bytes each. Protocol 1.0: 6 fixed bytes with the
    // leading zero, 3 x 3 for the items and 1 checksum make 16, and each reply is 8, so 40 in all.
    // Protocol 2.0: 10 fixed bytes, 3 x 5 for the items and 13 per reply, so 64.
    const std::size_t bytes = s.generation == 1 ? 6 + 10 + 3 * 8 : 10 + 15 + 3 * 13;
    // Only a lower bound is tested, since a busy machine can lengthen the call but not shorten it.
    EXPECT_GE(took, 3 * 500us + korven::protocol::WireTime(bytes, 1'000'000));
}

TEST_P(GroupReadTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
    std::array<std::uint8_t, 8> data{};
    std::array<std::uint16_t, 2> per{};
    std::uint16_t st = 0;
    // One bad item spoils the whole call: an ID listed twice, even at different addresses, the
    // broadcast ID, or a length of zero. The valid item beside it is refused too.
    const VarnelBulkItem twice[] = {{1, 0, 0, 2}, {1, 0, 2, 2}};
    const VarnelBulkItem broadcast[] = {{1, 0, 0, 2}, {0xFE, 0, 0, 2}};
    const VarnelBulkItem empty[] = {{1, 0, 0, 0}, {2, 0, 0, 2}};
    for (const VarnelBulkItem* items : {twice, broadcast, empty}) {
        // Cleared each round, so the codes left by the previous list cannot satisfy the checks.
        per = {0, 0};
        EXPECT_EQ(bulkRead_(h_, items, 2, data.data(), per.data(), &st), 0);
        EXPECT_EQ(st, VARNEL_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(per[0], VARNEL_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(per[1], VARNEL_STATUS_INVALID_ARGUMENT);
    }
    EXPECT_EQ(bulkRead_(h_, twice, 0, data.data(), per.data(), &st), 0);
    EXPECT_EQ(bulkRead_(h_, nullptr, 2, data.data(), per.data(), &st), 0);
    // A single item is valid here, which leaves the unknown handle as the reason for the refusal.
    EXPECT_EQ(bulkRead_(h_ + 1000, twice, 1, data.data(), per.data(), &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_BAD_HANDLE);
}

TEST_P(GroupReadTest, BulkWriteReachesEachDevice) {
    const auto& s = GetParam();
    // The return delay of device 1 and 3 (one byte each) to other values in one packet.
    const VarnelBulkItem items[] = {{1, 0, s.rdtAddress[0], 1}, {3, 0, s.rdtAddress[2], 1}};
    // Packed in item order like the read data: 17 goes to device 1 and 42 to device 3. Two
    // different values would reveal swapped slots.
    const std::uint8_t values[] = {17, 42};
    std::uint16_t st = 0;
    if (s.generation == 1) {  // Protocol 1.0 has no bulk write
        EXPECT_EQ(bulkWrite_(h_, items, 2, values, &st), 0);
        EXPECT_EQ(st, VARNEL_STATUS_UNSUPPORTED);
        return;
    }
    ASSERT_NE(bulkWrite_(h_, items, 2, values, &st), 0) << "status " << st;
    std::uint8_t back = 0;
    // Devices send no status reply to a bulk write, so only reading the registers back shows that
    // each one took its value.
    ASSERT_NE(lib_->ReadByteData(h_, 1, s.rdtAddress[0], &back, &st), 0);
    EXPECT_EQ(back, 17);
    ASSERT_NE(lib_->ReadByteData(h_, 3, s.rdtAddress[2], &back, &st), 0);
    EXPECT_EQ(back, 42);
}

// Runs every test above once per entry of kSetups; those that do not apply to a generation skip or
// return early.
INSTANTIATE_TEST_SUITE_P(Generations, GroupReadTest, ::testing::ValuesIn(kSetups));

}  // namespace
