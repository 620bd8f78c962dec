// The packet trace of the bus libraries (the extra entry SetTrace): what each transaction reports, byte for
// byte, against devices behind a real pseudo-terminal.

#include "PtyDevices.h"
#include "VarnelBinding.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <gtest/gtest.h>


#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using korven::buslib::test::Device;
using korven::buslib::test::Fault;
using korven::buslib::test::MakeDevice;
using korven::buslib::test::PtyDeviceBus;
using korven::buslib::test::VarnelBinding;
using korven::protocol::ProtocolVersion;
using namespace std::chrono_literals;

// An owned copy of one reported event, so that a test can compare its bytes after the library call
// that reported them has returned.
struct Event {
    std::int32_t kind;
    std::uint64_t timeUs;
    std::vector<std::uint8_t> bytes;
    std::uint16_t status;
    std::uint8_t id;
    std::uint8_t instruction;
    std::uint32_t roundTripUs;
    bool ok;
};

// The context is the vector handed to SetTrace, so it must outlive the trace. It has no lock: the
// tests look at it only between library calls.
void Collect(void* context, const VarnelTraceEvent* e) {
    auto* events = static_cast<std::vector<Event>*>(context);
    // The braces fill Event in the order of its fields, so a field moved there has to move here
    // too.
    events->push_back({e->kind, e->timeUs, std::vector<std::uint8_t>(e->bytes, e->bytes + e->count), e->status,
                       e->id, e->instruction, e->roundTripUs, e->ok != 0});
}

// Joins the bytes of one kind in the order they were reported, so that a reply that came in pieces
// still compares equal to the whole packet. The result is empty when no event of that kind was
// reported.
std::vector<std::uint8_t> BytesOf(const std::vector<Event>& events, std::int32_t kind) {
    std::vector<std::uint8_t> out;
    for (const Event& e : events)
        if (e.kind == kind) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

// Folds runs of the same kind into one entry: SENT, RECEIVED, RECEIVED, OUTCOME gives SENT,
// RECEIVED, OUTCOME. Equal kinds with another between them stay apart, which lets a test see two
// outcomes in one trace.
std::vector<std::int32_t> KindsOf(const std::vector<Event>& events) {
    std::vector<std::int32_t> out;
    for (const Event& e : events)
        if (out.empty() || out.back() != e.kind) out.push_back(e.kind);  // RECEIVED may come in pieces
    return out;
}

// The parameter is the library generation; it also picks the protocol, model and table size of the
// single device at ID 1. Each test gets its own bus, port and event list.
class BusTraceTest : public ::testing::TestWithParam<int> {
protected:
    // The bus has to exist before the port, which opens its path. The trace is set last, so the
    // list starts with the test's own first call.
    void SetUp() override {
        lib_ = std::make_unique<VarnelBinding>(GetParam());
        setTrace_ = lib_->extra<VarnelSetTraceFn>("SetTrace");
        ASSERT_NE(setTrace_, nullptr);
        bus_ = std::make_unique<PtyDeviceBus>(version(), std::vector<Device>{MakeDevice(1, 1'000'000, model(), size())});
        h_ = lib_->OpenPort(bus_->path().c_str(), 1'000'000);
        ASSERT_NE(h_, 0u);
        lib_->SetTimeOutOffset(h_, 40);
        ASSERT_NE(setTrace_(h_, &Collect, &events_), 0);
    }
    void TearDown() override {
        // SetUp may have stopped at a failed assertion, hence the checks. Closing here comes
        // before any member is destroyed, while the bus, the library and the event list the
        // callback writes to still exist.
        if (lib_ && h_) lib_->ClosePort(h_);
    }
    bool V1() const { return GetParam() == 1; }
    ProtocolVersion version() const { return V1() ? ProtocolVersion::V1 : ProtocolVersion::V2; }
    std::uint16_t model() const { return V1() ? 29 : 54024; }
    std::size_t size() const { return V1() ? 74 : 894; }
    std::vector<std::uint8_t> instruction(std::uint8_t id, std::uint8_t inst, std::vector<std::uint8_t> params) const {
        return V1() ? korven::protocol::p1::EncodeInstruction(id, inst, params)
                    : korven::protocol::p2::EncodeInstruction(id, inst, params);
    }
    std::vector<std::uint8_t> status(std::uint8_t id, std::uint8_t error, std::vector<std::uint8_t> data) const {
        return V1() ? korven::protocol::p1::EncodeStatus(id, error, data)
                    : korven::protocol::p2::EncodeStatus(id, error, data);
    }
    // Protocol 1 takes one byte each for address and length, protocol 2 two bytes each, low byte
    // first. Address 0 and length 4 give 00 04 or 00 00 04 00. In protocol 1 a value above 255
    // would lose its high byte.
    std::vector<std::uint8_t> readParams(std::uint16_t address, std::uint16_t length) const {
        if (V1()) return {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length)};
        return {static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    }

    // Declared before the bus and the event list, so the library is unloaded after both are gone.
    std::unique_ptr<VarnelBinding> lib_;
    VarnelSetTraceFn setTrace_ = nullptr;
    std::unique_ptr<PtyDeviceBus> bus_;
    VarnelHandle h_ = 0;
    std::vector<Event> events_;
};

TEST_P(BusTraceTest, ReadReportsRequestReplyAndOutcome) {
    std::array<std::uint8_t, 4> buf{};
    std::uint16_t st = 0;
    ASSERT_NE(lib_->ReadBlockData(h_, 1, 0, buf.data(), 4, &st), 0);
    EXPECT_EQ(KindsOf(events_), (std::vector<std::int32_t>{VARNEL_TRACE_SENT, VARNEL_TRACE_RECEIVED, VARNEL_TRACE_OUTCOME}));
    EXPECT_EQ(BytesOf(events_, VARNEL_TRACE_SENT), instruction(1, VARNEL_INST_READ, readParams(0, 4)));
    const Device d = bus_->get(1);
    EXPECT_EQ(BytesOf(events_, VARNEL_TRACE_RECEIVED),
              status(1, 0, std::vector<std::uint8_t>(d.table.begin(), d.table.begin() + 4)));
    const Event& out = events_.back();
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.id, 1);
    EXPECT_EQ(out.instruction, VARNEL_INST_READ);
    EXPECT_GT(out.roundTripUs, 0u);
    // Times are monotonic and the round trip spans the request and its reply.
    EXPECT_LE(events_.front().timeUs, out.timeUs);
    // With the request reported at 1000 and the outcome at 1400, the round trip must be at least
    // 400.
    EXPECT_GE(out.roundTripUs, out.timeUs - events_.front().timeUs);
}

TEST_P(BusTraceTest, FailedExchangesReportTheirStatus) {
    struct Case {
        Fault fault;
        std::uint16_t status;
        // Whether RECEIVED bytes are expected: a refused reply is still shown in the trace, while
        // a dropped one leaves nothing to show.
        bool bytesArrive;
    };
    const Case cases[] = {
        {Fault::Drop, VARNEL_STATUS_TIMEOUT, false},
        {Fault::Corrupt, VARNEL_STATUS_CHECKSUM, true},
        {Fault::WrongId, VARNEL_STATUS_WRONG_ID, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        bus_->setFault(1, c.fault);
        // Removes what the previous case's closing ping reported, so the checks see this read
        // alone.
        events_.clear();
        std::uint8_t b = 0;
        std::uint16_t st = 0;
        EXPECT_EQ(lib_->ReadByteData(h_, 1, 3, &b, &st), 0);
        ASSERT_FALSE(events_.empty());
        EXPECT_EQ(events_.back().kind, VARNEL_TRACE_OUTCOME);
        EXPECT_EQ(events_.back().status, c.status);
        EXPECT_FALSE(events_.back().ok);
        EXPECT_EQ(BytesOf(events_, VARNEL_TRACE_RECEIVED).empty(), !c.bytesArrive);
        bus_->setFault(1, Fault::None);
        // Let a failed ID's late window pass with a ping to it, so the next case starts clean.
        EXPECT_NE(lib_->Ping(h_, 1, &st), 0);
    }
}

TEST_P(BusTraceTest, LateReplyIsReportedAsDiscarded) {
    std::uint8_t b = 0;
    std::uint16_t st = 0;
    // The reply comes 120 ms after the request, past its window of about 101 ms; the next request to the
    // ID waits out one more window (to about 202 ms), so the late reply is dropped then, and shown.
    lib_->SetTimeOutOffset(h_, 100);
    bus_->setFault(1, Fault::Delay, 120ms);
    EXPECT_EQ(lib_->ReadByteData(h_, 1, 3, &b, &st), 0);
    bus_->setFault(1, Fault::None);
    // The timed-out read's events go, so a DISCARDED event found below belongs to the second read.
    events_.clear();
    ASSERT_NE(lib_->ReadByteData(h_, 1, 3, &b, &st), 0);
    EXPECT_EQ(BytesOf(events_, VARNEL_TRACE_DISCARDED), status(1, 0, {1}));
    // Coming first, ahead of SENT, it shows that the old reply was dropped before the new request
    // went out.
    EXPECT_EQ(events_.front().kind, VARNEL_TRACE_DISCARDED);
    EXPECT_EQ(events_.back().status, 0);
}

TEST_P(BusTraceTest, BroadcastAndRawPacketsAndTheEndOfTheTrace) {
    std::uint16_t st = 0;
    const std::uint8_t value = 1;
    ASSERT_NE(lib_->WriteByteData(h_, 0xFE, 25, value, &st), 0);
    // No device answers a broadcast write, so the outcome follows the request directly and still
    // counts as a success.
    EXPECT_EQ(KindsOf(events_), (std::vector<std::int32_t>{VARNEL_TRACE_SENT, VARNEL_TRACE_OUTCOME}));
    EXPECT_EQ(events_.back().id, 0xFE);
    EXPECT_TRUE(events_.back().ok);

    events_.clear();
    ASSERT_NE(lib_->TxPacket(h_, 1, VARNEL_INST_PING, nullptr, 0, &st), 0);
    std::array<std::uint8_t, 32> raw{};
    std::int32_t count = 0;
    ASSERT_NE(lib_->RxPacket(h_, raw.data(), static_cast<std::int32_t>(raw.size()), &count, 100, &st), 0);
    // The raw send and the raw receive are separate transactions, each closed by its own outcome.
    EXPECT_EQ(KindsOf(events_), (std::vector<std::int32_t>{VARNEL_TRACE_SENT, VARNEL_TRACE_OUTCOME,
                                                           VARNEL_TRACE_RECEIVED, VARNEL_TRACE_OUTCOME}));
    EXPECT_EQ(BytesOf(events_, VARNEL_TRACE_RECEIVED), std::vector<std::uint8_t>(raw.begin(), raw.begin() + count));

    // A null callback ends the trace; an unknown handle is refused.
    ASSERT_NE(setTrace_(h_, nullptr, nullptr), 0);
    events_.clear();
    EXPECT_NE(lib_->Ping(h_, 1, &st), 0);
    // The ping above still succeeds, so the list is empty because the trace has ended, not because
    // nothing was exchanged.
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(setTrace_(h_ + 1000, &Collect, &events_), 0);
}

// GoogleTest allows only letters, digits and underscores in these names, so the number is appended
// without a separator.
INSTANTIATE_TEST_SUITE_P(Generations, BusTraceTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return "Generation" + std::to_string(i.param); });

}  // namespace
