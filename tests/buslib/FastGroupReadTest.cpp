// The fast group reads against the virtual bus program: one reply for every device when all of them have
// the fast reads, and the plain read, in the same call, for the devices whose part was not taken (a model
// without the fast reads, a silent, corrupt or late device, a reply without its header).

#include "VarnelBinding.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>


#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using korven::buslib::test::VarnelBinding;
using korven::testsupport::VirtualBusProcess;
using namespace std::chrono_literals;

// What one call put on the line: per transaction its instruction and, for a group read, the IDs it named.
struct Transaction {
    std::uint8_t instruction = 0;
    std::vector<std::uint8_t> sent;
};

void Record(void* context, const VarnelTraceEvent* e) {
    auto& log = *static_cast<std::vector<Transaction>*>(context);
    if (e->kind == VARNEL_TRACE_SENT) log.push_back({e->bytes[7], std::vector<std::uint8_t>(e->bytes, e->bytes + e->count)});
}

// The IDs a sync read names (after address and length) or a bulk read's items name.
std::vector<std::uint8_t> IdsOf(const Transaction& t) {
    std::vector<std::uint8_t> ids;
    const std::size_t params = 8, end = t.sent.size() - 2;
    if (t.instruction == 0x82 || t.instruction == 0x8A)
        for (std::size_t i = params + 4; i < end; ++i) ids.push_back(t.sent[i]);
    else
        for (std::size_t i = params; i + 5 <= end; i += 5) ids.push_back(t.sent[i]);
    return ids;
}

// XM430-W350, XL330-M288 and XM540-W270 have the fast reads; the MX-28(2.0) has not.
constexpr std::uint16_t kModels[] = {1020, 1200, 1120, 30};

class FastGroupReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VirtualBusProcess::available()) GTEST_SKIP() << "korven-vbus not built";
        vbus_ = std::make_unique<VirtualBusProcess>(VirtualBusProcess::deviceArgs(
            {"XM430-W350:1:3:3", "XL330-M288:2:3:3", "XM540-W270:3:3:3", "MX-28(2.0):4:3:3"}));
        ASSERT_TRUE(vbus_->started());
        lib_ = std::make_unique<VarnelBinding>(3);
        fastSync_ = lib_->extra<VarnelFastSyncReadDataFn>("FastSyncReadData");
        fastBulk_ = lib_->extra<VarnelFastBulkReadDataFn>("FastBulkReadData");
        setTrace_ = lib_->extra<VarnelSetTraceFn>("SetTrace");
        h_ = lib_->OpenPort(vbus_->ptyPath().c_str(), 1'000'000);
        ASSERT_NE(h_, 0u);
        lib_->SetTimeOutOffset(h_, 20);
        ASSERT_NE(setTrace_(h_, &Record, &log_), 0);
    }
    void TearDown() override {
        if (lib_ && h_) lib_->ClosePort(h_);
    }
    std::string Fault(int id, const std::string& fault) const {
        return vbus_->control("fault " + std::to_string(id) + " 3 " + fault);
    }
    // The model numbers of `ids` by one fast sync read; slots without a reply keep 0xEEEE.
    std::vector<std::uint16_t> Models(const std::vector<std::uint8_t>& ids) {
        std::vector<std::uint8_t> data(2 * ids.size(), 0xEE);
        statuses_.assign(ids.size(), 0xFFFF);
        log_.clear();
        ok_ = fastSync_(h_, 0, 2, ids.data(), static_cast<std::int32_t>(ids.size()), data.data(), statuses_.data(),
                        &status_);
        std::vector<std::uint16_t> models;
        for (std::size_t i = 0; i < ids.size(); ++i)
            models.push_back(static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        return models;
    }

    std::unique_ptr<VirtualBusProcess> vbus_;
    std::unique_ptr<VarnelBinding> lib_;
    VarnelFastSyncReadDataFn fastSync_ = nullptr;
    VarnelFastBulkReadDataFn fastBulk_ = nullptr;
    VarnelSetTraceFn setTrace_ = nullptr;
    VarnelHandle h_ = 0;
    std::vector<Transaction> log_;
    std::vector<std::uint16_t> statuses_;
    VarnelBool ok_ = 0;
    std::uint16_t status_ = 0xFFFF;
};

TEST_F(FastGroupReadTest, OneReplyCarriesEveryDevice) {
    EXPECT_EQ(Models({3, 1, 2}), (std::vector<std::uint16_t>{kModels[2], kModels[0], kModels[1]}));
    ASSERT_NE(ok_, 0) << "status " << status_;
    EXPECT_EQ(statuses_, (std::vector<std::uint16_t>{0, 0, 0}));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].instruction, VARNEL_INST_FAST_SYNC_READ);

    // Bulk: each device its own span (ID at 7, model number at 0, Present Temperature at 146).
    const VarnelBulkItem items[] = {{2, 0, 7, 1}, {1, 0, 0, 2}, {3, 0, 146, 1}};
    std::array<std::uint8_t, 4> data{};
    std::array<std::uint16_t, 3> per{};
    log_.clear();
    ASSERT_NE(fastBulk_(h_, items, 3, data.data(), per.data(), &status_), 0) << "status " << status_;
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[1] | (data[2] << 8), kModels[0]);
    EXPECT_GT(data[3], 10);  // a room temperature
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].instruction, VARNEL_INST_FAST_BULK_READ);
}

TEST_F(FastGroupReadTest, DevicesWhosePartIsMissingAreReadAgainByThePlainRead) {
    struct Case {
        const char* what;
        int faulty;  // 0: none
        const char* fault;
        std::vector<std::uint8_t> ids;
        std::vector<std::uint8_t> again;  // the IDs of the plain read that follows
        std::uint16_t status;             // the faulty device's status in the end
    } const cases[] = {
        {"a model without the fast reads", 0, "none", {1, 4, 3}, {4}, 0},
        {"the same listed first: no header goes out", 0, "none", {4, 1, 3}, {4, 1, 3}, 0},
        {"a silent device", 2, "drop", {1, 2, 3}, {2}, VARNEL_STATUS_TIMEOUT},
        {"a silent first device", 1, "drop", {1, 2, 3}, {1, 2, 3}, VARNEL_STATUS_TIMEOUT},
        {"a corrupt part", 2, "corrupt", {1, 2, 3}, {2}, VARNEL_STATUS_CHECKSUM},
        {"a late part", 2, "delay 100", {1, 2, 3}, {2}, VARNEL_STATUS_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.faulty != 0) {
            ASSERT_EQ(Fault(c.faulty, c.fault), "ok\n");
        }
        const auto models = Models(c.ids);
        ASSERT_EQ(log_.size(), 2u);
        EXPECT_EQ(log_[0].instruction, VARNEL_INST_FAST_SYNC_READ);
        EXPECT_EQ(log_[1].instruction, VARNEL_INST_SYNC_READ);
        EXPECT_EQ(IdsOf(log_[1]), c.again);
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const bool faulty = c.ids[i] == c.faulty;
            EXPECT_EQ(statuses_[i], faulty ? c.status : 0) << "ID " << int{c.ids[i]};
            EXPECT_EQ(models[i], faulty ? 0xEEEE : kModels[c.ids[i] - 1]) << "ID " << int{c.ids[i]};
        }
        EXPECT_EQ(ok_ != 0, c.faulty == 0);
        if (c.faulty != 0) {
            EXPECT_EQ(status_, c.status);
            ASSERT_EQ(Fault(c.faulty, "none"), "ok\n");
            std::this_thread::sleep_for(150ms);  // a delayed reply has gone by
            Models(c.ids);
            EXPECT_NE(ok_, 0) << "status " << status_;
            EXPECT_EQ(log_.size(), 1u);  // the fast read alone again
        }
    }
    // The fall-back of a bulk read is a bulk read of the devices left over.
    const VarnelBulkItem items[] = {{1, 0, 0, 2}, {4, 0, 0, 2}};
    std::array<std::uint8_t, 4> data{};
    std::array<std::uint16_t, 2> per{};
    log_.clear();
    ASSERT_NE(fastBulk_(h_, items, 2, data.data(), per.data(), &status_), 0) << "status " << status_;
    EXPECT_EQ(data[2] | (data[3] << 8), kModels[3]);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[1].instruction, VARNEL_INST_BULK_READ);
    EXPECT_EQ(IdsOf(log_[1]), std::vector<std::uint8_t>{4});
}

TEST_F(FastGroupReadTest, RefusalsStandAndArgumentsAreChecked) {
    // A read beyond device 1's table: refused in its part, not read again; the others keep their data.
    const VarnelBulkItem items[] = {{1, 0, 60000, 2}, {2, 0, 0, 2}};
    std::array<std::uint8_t, 4> data{};
    std::array<std::uint16_t, 2> per{};
    log_.clear();
    EXPECT_EQ(fastBulk_(h_, items, 2, data.data(), per.data(), &status_), 0);
    EXPECT_EQ(status_, 4);  // Data Range
    EXPECT_EQ(per[0], 4);
    EXPECT_EQ(per[1], 0);
    EXPECT_EQ(data[2] | (data[3] << 8), kModels[1]);
    EXPECT_EQ(log_.size(), 1u);

    const std::uint8_t twice[] = {1, 1};
    EXPECT_EQ(fastSync_(h_, 0, 2, twice, 2, data.data(), per.data(), &status_), 0);
    EXPECT_EQ(status_, VARNEL_STATUS_INVALID_ARGUMENT);
    // Protocol 1.0 has no fast reads.
    lib_->ClosePort(h_);
    h_ = 0;
    VarnelBinding v1(1);
    auto fast1 = v1.extra<VarnelFastSyncReadDataFn>("FastSyncReadData");
    ASSERT_NE(fast1, nullptr);
    const VarnelHandle h1 = v1.OpenPort(vbus_->ptyPath().c_str(), 1'000'000);
    ASSERT_NE(h1, 0u);
    const std::uint8_t two[] = {1, 2};
    EXPECT_EQ(fast1(h1, 0, 2, two, 2, data.data(), per.data(), &status_), 0);
    EXPECT_EQ(status_, VARNEL_STATUS_UNSUPPORTED);
    v1.ClosePort(h1);
}

}  // namespace
