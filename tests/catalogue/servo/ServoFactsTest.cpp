// The servo facts as compiled into the catalogue: every model's table is consistent, one model per layout is
// pinned against the facts it was made from, and the tables built from them show what the facts say.
#include "catalogue/ModelTable.h"
#include "catalogue/selection/Selection.h"
#include "catalogue/servo/ServoFacts.h"
#include "catalogue/servo/ServoRows.h"
#include "catalogue/servo/ServoTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korven::catalogue::test {
namespace {

TEST(ServoFacts, EveryModelHasAConsistentTable) {
    const auto& models = ServoModels();
    ASSERT_EQ(models.size(), 54U);
    std::set<std::uint16_t> numbers;
    std::set<std::string> layouts;
    for (const auto& m : models) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(numbers.insert(m.number).second) << "model number twice";
        layouts.insert(m.layout);
        EXPECT_EQ(m.generation, 3);
        ASSERT_FALSE(m.items.empty());
        // The identity items every Protocol 2.0 servo starts with.
        ASSERT_NE(m.item(0), nullptr);
        EXPECT_EQ(m.item(0)->caption, "Model Number");
        EXPECT_EQ(m.item(0)->initial, m.number);
        EXPECT_EQ(m.item(7)->caption, "ID");
        const ServoItem* baud = m.find("Baud Rate");
        ASSERT_NE(baud, nullptr);
        ASSERT_NE(baud->list, nullptr);
        EXPECT_EQ(m.rateOfCode(0), 9600U);
        ASSERT_NE(baud->list->find(m.factoryRateCode), nullptr);
        EXPECT_NE(baud->list->find(m.factoryRateCode)->meaning.find("factory setting"), std::string::npos);
        int end = 0;
        for (const auto& item : m.items) {
            SCOPED_TRACE(item.caption);
            EXPECT_GE(item.address, end) << "items overlap";
            end = item.end();
            if (item.min && item.max) {
                EXPECT_LE(*item.min, *item.max);
            }
            if (item.initial && item.min && item.max && item.boundBy.empty() && !item.list) {
                EXPECT_GE(*item.initial, *item.min);
                EXPECT_LE(*item.initial, *item.max);
            }
            for (const auto& b : item.boundBy) EXPECT_NE(m.find(b), nullptr) << "bounding item " << b;
            if (item.alt) {
                EXPECT_NE(item.alt->whenMask, 0U);
            }
            EXPECT_FALSE(item.caption.empty());
        }
        // Every list a table names is present, and its table builds with a row per byte.
        const TControlTable* t = ServoControlTable(m.number);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->size(), m.tableSize());
        EXPECT_EQ(LookupModelName(m.number), m.name);
        EXPECT_EQ(FindModelByName(m.name), m.number);
    }
    EXPECT_EQ(layouts.size(), 13U);
    for (const auto& l : ServoValueLists()) EXPECT_FALSE(l.entries.empty()) << l.name;
}

struct LayoutCase {
    std::uint16_t model;
    const char* name;
    const char* layout;
    int tableSize;
    int currentAddress;      // Present Current or Present Load
    const char* currentCaption;
    double currentScale;
};

class ServoLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ServoLayout, FactsAndTable) {
    const LayoutCase& c = GetParam();
    const ServoModel* m = FindServoModel(c.model);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, c.name);
    EXPECT_EQ(m->layout, c.layout);
    EXPECT_EQ(m->tableSize(), c.tableSize);
    const ServoItem* present = m->item(c.currentAddress);
    ASSERT_NE(present, nullptr);
    EXPECT_EQ(present->caption, c.currentCaption);
    EXPECT_DOUBLE_EQ(present->scale, c.currentScale);
    EXPECT_TRUE(present->isSigned);
    EXPECT_FALSE(present->writable);

    const TableSelection sel = SelectionFor(3, c.model);
    EXPECT_EQ(sel.table, ServoControlTable(c.model));
    EXPECT_EQ(sel.monitor, MonitorWindow::Servo);
    EXPECT_EQ(sel.show, MonitorShow::WhilePortOpen);
    // Not a servo of the other generations: those keep their own rules.
    EXPECT_EQ(SelectionFor(2, c.model).table, &MemMapDefault());
}

INSTANTIATE_TEST_SUITE_P(
    OnePerLayout, ServoLayout,
    ::testing::Values(LayoutCase{1060, "XL430-W250", "x430_basic", 662, 126, "Present Load", 0.1},
                      LayoutCase{1020, "XM430-W350", "x430_current", 662, 126, "Present Current", 2.69},
                      LayoutCase{1050, "XH430-V210", "x430_current_nobackup", 662, 126, "Present Current", 1.34},
                      LayoutCase{1270, "XW430-T333", "xw", 662, 126, "Present Current", 2.69},
                      LayoutCase{1130, "XM540-W150", "x540", 662, 126, "Present Current", 2.69},
                      LayoutCase{1140, "XH540-V270", "x540_nobackup", 662, 126, "Present Current", 2.69},
                      LayoutCase{1200, "XL330-M288", "x330", 228, 126, "Present Current", 1.0},
                      LayoutCase{30, "MX-28(2.0)", "mx2_load", 662, 126, "Present Load", 0.1},
                      LayoutCase{311, "MX-64(2.0)", "mx2_current", 662, 126, "Present Current", 3.36},
                      LayoutCase{2010, "H54P-100-S500-R", "p", 762, 574, "Present Current", 1.0},
                      LayoutCase{1160, "2XC430-W250", "x430_basic_nobackup", 662, 126, "Present Load", 0.1},
                      LayoutCase{1710, "XM335-T323", "xm335", 252, 126, "Present Current", 1.0},
                      LayoutCase{4120, "YM080-230-M001-RH", "y", 920, 546, "Present Current", 0.01}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.layout); });

TEST(ServoFacts, OverridesApplyPerModel) {
    // XH430-W350 shares the XM430-W210 layout but has its own Current Limit.
    const ServoModel* xh = FindServoModel(1000);
    ASSERT_NE(xh, nullptr);
    EXPECT_EQ(xh->find("Current Limit")->max, 648);
    EXPECT_EQ(xh->find("Goal Current")->min, -648);
    EXPECT_EQ(FindServoModel(1030)->find("Current Limit")->max, 1193);
    // The two-axis housing ships as IDs 1 and 2.
    EXPECT_EQ(FindServoModel(1090)->factoryIds, (std::vector<int>{1, 2}));
    EXPECT_EQ(FindServoModel(1090)->item(7)->initial, 1);
    // An override that clears a unit: XW540 Present PWM has none.
    EXPECT_EQ(FindServoModel(1180)->item(124)->scale, 0.0);
    EXPECT_EQ(FindServoModel(321)->item(10)->list->name, "drive_mode_bits_mx106");
}

TEST(ServoFacts, ListsBitFieldsAndRates) {
    const ServoModel* xm = FindServoModel(1020);
    const ServoItem* error = xm->item(70);
    ASSERT_NE(error->list, nullptr);
    EXPECT_TRUE(error->list->bitField);
    std::vector<std::string> set;
    for (const auto* e : error->list->matching(0x24)) set.push_back(e->meaning);
    EXPECT_EQ(set, (std::vector<std::string>{"overheating", "overload"}));
    // A multi-bit field matches its pattern, all zeros included.
    const ServoItem* moving = xm->item(123);
    std::vector<std::string> ms;
    for (const auto* e : moving->list->matching(0x21)) ms.push_back(e->meaning);
    EXPECT_EQ(ms, (std::vector<std::string>{"in position", "profile type: triangular"}));
    EXPECT_EQ(moving->list->matching(0x00).size(), 1U);  // "profile type: none"
    EXPECT_EQ(xm->rateOfCode(3), 1000000U);
    EXPECT_EQ(xm->rateOfCode(7), 4500000U);
    EXPECT_EQ(xm->rateOfCode(8), std::nullopt);
    EXPECT_EQ(FindServoModel(1200)->rateOfCode(7), std::nullopt);
    EXPECT_EQ(FindServoModel(2010)->rateOfCode(9), 10500000U);
    // Profile Velocity's time-based alternative follows Drive Mode bit 2.
    const ServoItem* pv = xm->item(112);
    ASSERT_TRUE(pv->alt.has_value());
    EXPECT_EQ(pv->alt->whenAddress, 10);
    EXPECT_EQ(pv->alt->whenMask, 0x04U);
    EXPECT_EQ(pv->alt->max, 32737);
    EXPECT_EQ(pv->alt->unit, "ms");
    EXPECT_EQ(xm->item(116)->boundBy, (std::vector<std::string>{"Min Position Limit", "Max Position Limit"}));
    EXPECT_EQ(xm->item(64)->storageClass(), dsRAM);
    EXPECT_EQ(xm->item(7)->storageClass(), dsEEP);
    EXPECT_EQ(xm->item(132)->storageClass(), dsROM);
}

TEST(ServoFacts, ItemValueFromImage) {
    const ServoModel* xm = FindServoModel(1020);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(xm->tableSize()));
    image[132] = 0xFE; image[133] = 0xFF; image[134] = 0xFF; image[135] = 0xFF;  // Present Position -2
    image[48] = 0xFF; image[49] = 0x0F;                                            // Max Position Limit 4095
    EXPECT_EQ(ServoItemValue(*xm->item(132), image.data(), image.size()), -2);
    EXPECT_EQ(ServoItemValue(*xm->item(48), image.data(), image.size()), 4095);
    EXPECT_EQ(ServoItemValue(*xm->item(132), image.data(), 134), std::nullopt);
}

TEST(ServoTables, RowsInThePROStyle) {
    const TControlTable* t = ServoControlTable(1020);
    ASSERT_NE(t, nullptr);
    const auto& goal = t->Rows[116];
    EXPECT_EQ(goal.Caption, "Goal Position (LL)");
    EXPECT_EQ(goal.MargeNext, 3);
    EXPECT_EQ(t->Rows[117].Caption, "Goal Position (LH)");
    EXPECT_EQ(goal.EditType, edSint);
    EXPECT_EQ(goal.MinValue, -1048575);
    EXPECT_EQ(goal.MaxValue, 1048575);
    EXPECT_EQ(goal.Item, FindServoModel(1020)->item(116));
    EXPECT_EQ(t->Rows[126].Caption, "Present Current (L)");
    EXPECT_EQ(t->Rows[126].EUDispFormat, "%.1f mA");
    EXPECT_EQ(t->Rows[11].EditType, edList);  // Operating Mode drop-down
    EXPECT_TRUE(t->Rows[11].SetConcrete.contains(16));
    EXPECT_FALSE(t->Rows[11].SetConcrete.contains(2));
    EXPECT_EQ(t->Rows[70].EditType, edHex);   // Hardware Error Status bit field
    EXPECT_EQ(t->Rows[12].EditType, edUint);  // Secondary ID: 0..252 and the disabling 253..255
    EXPECT_EQ(t->Rows[12].MaxValue, 255);
    EXPECT_EQ(t->Rows[98].MinValue, 0);       // Bus Watchdog: 0 clears, -1 is only read back
    EXPECT_TRUE(t->Rows[14].nonsense);        // a gap between items is hidden
    EXPECT_EQ(t->Rows[31].EUDispFormat, "%.0f \u00B0C");
    EXPECT_EQ(t->Rows[36].EUDispFormat, "%.1f %%");
}

TEST(ServoTables, IdentificationAndRateFollowUp) {
    TDXAXRXMemoryMap image{};
    image[0] = 1020 & 0xFF;
    image[1] = 1020 >> 8;
    TFactoryDefault fd;
    EXPECT_EQ(WhoAreYou(3, image, fd), 1020);
    EXPECT_EQ(fd.ID, 1);
    EXPECT_EQ(fd.Baud, 57600);
    // The servo's own rate list: code 0 is 9600; a PRO keeps the generation-3 rule (code 0 = 38400).
    EXPECT_EQ(FollowRate(3, 1020, 0), 9600U);
    EXPECT_EQ(FollowRate(3, 1020, 3), 1000000U);
    EXPECT_EQ(FollowRate(3, 1020, 9), std::nullopt);
    EXPECT_EQ(FollowRate(3, 53768, 0), 38400U);
    WorkingTable w = SelectControlTable(3, 1020, false);
    image[7] = 5;
    image[8] = 0;
    const DeviceFollowUp f = FollowDevice(3, w, image, 0, 9, fd);
    EXPECT_EQ(f.targetId, 5);
    EXPECT_EQ(f.rate, 9600U);
    // Names in the manual choice list of generation 3, after the model table's rows.
    const auto names = FillModelChoiceList(3);
    ASSERT_EQ(names.size(), 14U + 54U);
    EXPECT_EQ(names[13], "NAVCUBE2");
    EXPECT_EQ(names[14], "XL430-W250");
}

TEST(ServoRows, TheYSeriesErrorCodeInWordsAndItsHybridArea) {
    const ServoModel& y = *FindServoModel(4000);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(y.tableSize()));
    EXPECT_EQ(ServoHardwareErrorWords(y, image), "");
    image[153] = 5;
    EXPECT_EQ(ServoHardwareErrorWords(y, image), "overload (current above rating for too long); clearable");
    image[153] = 6;  // a code the documents leave out
    EXPECT_EQ(ServoHardwareErrorWords(y, image), "error code 6");

    // Hybrid items are settings (kept once saved) that torque on does not lock; EEPROM items it does.
    const ServoItem& gain = *y.find("Velocity P Gain");
    EXPECT_EQ(gain.area, ServoArea::Hybrid);
    EXPECT_EQ(gain.storageClass(), dsEEP);
    EXPECT_EQ(y.find("Hybrid Save")->storageClass(), dsRAM);
    image[512] = 1;
    EXPECT_FALSE(ServoEepromLocked(y, gain, image));
    EXPECT_TRUE(ServoEepromLocked(y, *y.find("Operating Mode"), image));
    EXPECT_EQ(y.find("Operating Mode")->address, 33);
    EXPECT_EQ(y.rateOfCode(9), 10500000U);

    // The port follows the rate code at 12; the Bus Watchdog at 8 is no rate.
    TDXAXRXMemoryMap bytes{};
    bytes[0] = 4000 & 0xFF;
    bytes[1] = 4000 >> 8;
    bytes[7] = 4;
    bytes[8] = 100;
    bytes[12] = 9;
    TFactoryDefault fd;
    WorkingTable w = SelectControlTable(3, 4000, false);
    EXPECT_EQ(FollowDevice(3, w, bytes, 8, 2, fd).rate, std::nullopt);
    const DeviceFollowUp f = FollowDevice(3, w, bytes, 0, 13, fd);
    EXPECT_EQ(f.targetId, 4);
    EXPECT_EQ(f.rate, 10500000U);
}

TEST(ServoRows, HardwareErrorWordsReadBlocksAndTheEepromLock) {
    const ServoModel& xm = *FindServoModel(1020);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(xm.tableSize()));
    EXPECT_EQ(ServoHardwareErrorWords(xm, image), "");
    image[70] = 0x24;
    EXPECT_EQ(ServoHardwareErrorWords(xm, image), "overheating, overload");
    image[70] = 0x42;  // bits the list does not name are errors too
    EXPECT_EQ(ServoHardwareErrorWords(xm, image), "unnamed bits 0x42");

    // Torque on locks the EEPROM items only.
    EXPECT_FALSE(ServoEepromLocked(xm, *xm.item(11), image));
    image[64] = 1;
    EXPECT_TRUE(ServoEepromLocked(xm, *xm.item(11), image));
    EXPECT_FALSE(ServoEepromLocked(xm, *xm.item(116), image));
    EXPECT_FALSE(ServoEepromLocked(xm, *xm.item(0), image));  // read-only: never written anyway

    // The X series table in two blocks around its hole; every item inside one block.
    const auto spans = ServoReadSpans(xm);
    ASSERT_EQ(spans.size(), 2U);
    EXPECT_EQ(spans[0].start, 0);
    EXPECT_EQ(spans[0].length, 252);
    EXPECT_EQ(spans[1].start, 578);
    EXPECT_EQ(spans[1].length, 84);
    for (const auto& m : ServoModels())
        for (const auto& item : m.items) {
            bool inside = false;
            for (const auto& sp : ServoReadSpans(m))
                inside = inside || (item.address >= sp.start && item.end() <= sp.start + sp.length);
            EXPECT_TRUE(inside) << m.name << " " << item.caption;
        }
}

}  // namespace
}  // namespace korven::catalogue::test
