// The device registry over one model of every layout family of every generation: where its identity
// lives, what its rate codes stand for, which table, monitor and torque register it has.

#include "catalogue/registry/DeviceRegistry.h"

#include "catalogue/ModelTable.h"
#include "catalogue/servo/ServoFacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace korven::test {
namespace {

struct Family {
    const char* name;
    int generation;
    std::uint16_t model;
    DeviceIdentity identity;
    int code;                     // a code and the rate it stands for
    std::uint32_t rate;
    std::optional<int> noRate;    // a code that stands for no rate
    std::optional<int> torque;    // "Torque Enable"
    const char* table;
    MonitorWindow monitor;
    ServoGroup group;
};

constexpr DeviceIdentity kShort{0, 2, 3, 4};
constexpr DeviceIdentity kLong{0, 6, 7, 8};
using enum MonitorWindow;

const Family kFamilies[] = {
    {"AX-12", 1, 12, kShort, 34, 57143, {}, 24, "MemMapAXRXDX", Servo, ServoGroup::Protocol1},
    {"MX-28", 1, 29, kShort, 252, 3000000, 255, 24, "MemMapMX28", Servo, ServoGroup::MultiTurn},
    {"AX-S1", 1, 13, kShort, 1, 1000000, {}, {}, "MemMapAXS1", AXS1, ServoGroup::None},
    {"IOBOX2", 1, 16416, kShort, 1, 1000000, {}, {}, "MemMapIOBOX2", IoModule, ServoGroup::None},
    {"XL-320", 2, 350, kShort, 3, 1000000, 4, 24, "MemMapXL320", Servo, ServoGroup::XL320},
    {"H54-100-S500-R", 3, 53768, kLong, 0, 38400, 9, 562, "MemMapPRO", Servo, ServoGroup::Pro},
    {"THERMCAM", 3, 20531, kLong, 3, 1000000, 9, {}, "MemMapTHERMCAM", Thermal, ServoGroup::None},
    {"NAVCUBE2", 3, 20533, kLong, 1, 57600, 9, {}, "MemMapNAVCUBE2", Imu, ServoGroup::None},
    {"XL430-W250", 3, 1060, kLong, 0, 9600, 8, 64, "", Servo, ServoGroup::Protocol2},
    {"XM430-W350", 3, 1020, kLong, 3, 1000000, 8, 64, "", Servo, ServoGroup::Protocol2},
    {"XL330-M288", 3, 1200, kLong, 1, 57600, 7, 64, "", Servo, ServoGroup::Protocol2},
    {"XW540-T140", 3, 1180, kLong, 4, 2000000, 8, 64, "", Servo, ServoGroup::Protocol2},
    {"MX-28(2.0)", 3, 30, kLong, 7, 4500000, 8, 64, "", Servo, ServoGroup::Protocol2},
    {"H54P-100-S500-R", 3, 2010, kLong, 9, 10500000, 10, 512, "", Servo, ServoGroup::Protocol2},
    {"YM080-230-M001-RH", 3, 4120, {0, 6, 7, 12}, 9, 10500000, 10, 512, "", Servo, ServoGroup::Protocol2},
    {"XM335-T323", 3, 1710, kLong, 3, 1000000, 7, 64, "", Servo, ServoGroup::Protocol2},
    {"2XC430-W250", 3, 1160, kLong, 1, 57600, 8, 64, "", Servo, ServoGroup::Protocol2},
    {"XD540-T150", 3, 1111, kLong, 4, 2000000, 8, 64, "", Servo, ServoGroup::Protocol2},
};

TEST(DeviceRegistry, AnswersForOneModelOfEveryLayoutFamily) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        const DeviceModel* d = FindDevice(f.generation, f.model);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->known);
        EXPECT_EQ(d->name(), f.name);
        EXPECT_EQ(d->generation, f.generation);
        EXPECT_EQ(d->identity, f.identity);
        EXPECT_EQ(d->rateOfCode(f.code), f.rate);
        EXPECT_EQ(d->codeOfRate(f.rate), f.code);
        if (f.noRate) {
            EXPECT_EQ(d->rateOfCode(*f.noRate), std::nullopt);
        }
        EXPECT_EQ(d->torqueEnableAddress(), f.torque);
        EXPECT_EQ(d->monitor, f.monitor);
        EXPECT_EQ(d->servoGroup, f.group);
        // Group reads: every Protocol 2.0 model; of the Protocol 1.0 ones only the MX series.
        EXPECT_EQ(d->groupReads, f.generation != 1 || f.group == ServoGroup::MultiTurn);
        // A servo of the facts has the table built from them; the others a table of the catalogue.
        if (d->servo != nullptr) {
            EXPECT_EQ(d->table().size(), d->servo->tableSize());
            EXPECT_EQ(d->identity.idAddress, d->servo->find("ID")->address);
        } else {
            EXPECT_EQ(d->table().Name, f.table);
        }
        // The identity rows of the table are where the entry says.
        const auto& rows = d->table().Rows;
        ASSERT_GT(rows.size(), static_cast<std::size_t>(d->identity.rateAddress));
        EXPECT_EQ(rows[static_cast<std::size_t>(d->identity.idAddress)].Caption, "ID");
        EXPECT_NE(rows[static_cast<std::size_t>(d->identity.rateAddress)].Caption.find("Baud"),
                  std::string_view::npos);
    }
}

TEST(DeviceRegistry, IdentityEndsAndTheRatesOfEachGeneration) {
    // A scan reads 9 bytes; the Y series keeps its rate code at 12.
    EXPECT_EQ(DeviceOf(3, 4000).identity.end(), 13);
    EXPECT_EQ(DeviceOf(3, 1020).identity.end(), 9);
    EXPECT_EQ(DeviceOf(1, 12).identity.end(), 5);
    EXPECT_EQ(GenerationRates(2), (std::vector<std::uint32_t>{9600, 57600, 115200, 1000000}));
    const auto g3 = GenerationRates(3);
    ASSERT_FALSE(g3.empty());
    EXPECT_EQ(g3.back(), 10500000U);
    EXPECT_TRUE(std::find(g3.begin(), g3.end(), 6000000U) != g3.end()) << "code 8 of the P and Y series";
    EXPECT_TRUE(std::is_sorted(g3.begin(), g3.end()));
}

TEST(DeviceRegistry, EveryEntryIsFoundUnderItsGenerationAndTheFactoryCodeHasARate) {
    std::set<std::pair<int, int>> seen;
    for (const DeviceModel& d : DeviceModels()) {
        if (!d.known) continue;
        SCOPED_TRACE(d.number);
        EXPECT_TRUE(seen.insert({d.generation, d.number}).second) << "listed twice";
        EXPECT_EQ(FindDevice(d.generation, d.number), &d);
        EXPECT_TRUE(d.codeOfRate(static_cast<std::uint32_t>(d.factory.baud))) << d.factory.baud;
    }
    // Every row of the model table and every servo of the facts has its entry.
    for (const TDXModelEntry& row : DXModelTable().subspan(1))
        EXPECT_NE(FindDevice(row.Protocol, row.ModelNumber), nullptr) << row.Name;
    for (const ServoModel& servo : ServoModels()) EXPECT_NE(ServoFactsOf(servo.generation, servo.number), nullptr);
}

TEST(DeviceRegistry, UnknownNumbersGetTheFallBackOfTheirGeneration) {
    struct Case {
        int generation;
        DeviceIdentity identity;
        const char* table;
    };
    for (const Case& c : {Case{1, kShort, "MemMapDefault"}, Case{2, kShort, "MemMapDefault"},
                          Case{3, kLong, "MemMapDefaultPRO"}}) {
        EXPECT_EQ(FindDevice(c.generation, 9999), nullptr);
        const DeviceModel& d = DeviceOf(c.generation, 9999);
        EXPECT_FALSE(d.known);
        EXPECT_EQ(d.identity, c.identity);
        EXPECT_EQ(d.table().Name, c.table);
        EXPECT_EQ(d.name(), "Unknown");
    }
    // A model number means something only under its own generation.
    EXPECT_EQ(FindDevice(1, 350), nullptr);
    EXPECT_EQ(FindDevice(1, 1020), nullptr);
    EXPECT_EQ(ServoFactsOf(1, 1020), nullptr);
}

TEST(DeviceRegistry, ADeviceHeardIsTakenUnderTheGenerationWhoseTablesKnowIt) {
    EXPECT_EQ(DeviceHeardAs(2, 350)->generation, 2);
    EXPECT_EQ(DeviceHeardAs(2, 1020)->generation, 3);  // XM430-W350
    EXPECT_EQ(DeviceHeardAs(2, 1200)->identity.rateAddress, 8);  // XL330-M288
    EXPECT_EQ(DeviceHeardAs(2, 9999), nullptr);
    EXPECT_EQ(DeviceHeardAs(2, 12), nullptr);  // an AX-12 speaks protocol 1.0
    const DeviceModel* unknown = DeviceHeardAs(1, 9999);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->identity.idAddress, 3);
    EXPECT_EQ(unknown->rateOfCode(207), 9615U);
}

TEST(DeviceRegistry, AdmissionTakesACodeWithoutARateForTheQuotientOrOneMegabit) {
    EXPECT_EQ(FindDevice(1, 29)->admittedRate(255), 7813U);      // MX-28: no rate, but the quotient
    EXPECT_EQ(FindDevice(2, 350)->admittedRate(7), 1000000U);
    EXPECT_EQ(FindDevice(3, 1200)->admittedRate(7), 1000000U);   // XL330: codes 0..6 only
    EXPECT_EQ(FindDevice(3, 1200)->admittedRate(0), 9600U);
    EXPECT_EQ(DeviceOf(3, 9999).admittedRate(0), 38400U);
}

}  // namespace
TEST(DeviceRegistry, FastGroupReadsOnlyForTheXSeriesFromFirmware45) {
    struct Case {
        int generation;
        std::uint16_t model;
        int firmware;
        bool fast;
    };
    const Case cases[] = {
        {3, 1020, 45, true},  {3, 1020, 44, false},  // XM430-W350
        {3, 1200, 46, true},                         // XL330-M288
        {3, 1120, 46, true},                         // XM540-W270
        {3, 30, 46, false},                          // MX-28(2.0)
        {3, 2010, 46, false},                        // H54P-100-S500-R
        {2, 350, 46, false},                         // XL-320
        {1, 29, 46, false},                          // MX-28 on Protocol 1.0
    };
    for (const Case& c : cases) {
        const DeviceModel* d = FindDevice(c.generation, c.model);
        ASSERT_NE(d, nullptr) << c.model;
        EXPECT_EQ(d->fastGroupReads(c.firmware), c.fast) << c.model << " firmware " << c.firmware;
    }
    EXPECT_FALSE(DeviceOf(3, 9999).fastGroupReads(255));
}

}  // namespace korven::test
