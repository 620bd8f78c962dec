// The item write of the device session against korven-vbus, one model per generation (AX-12, XL-320,
// XM430-W350): what is refused before anything is sent, what is asked, what the device holds afterwards and
// where the session and the port follow it. The owner's answers stand for the window (it asks the user and
// writes) and the command line (it refuses unless an option tells it otherwise).

#include "ops/device/ItemWrite.h"
#include "tests/ops/backup/OpenBusPort.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korven::ops::test {
namespace {

using korven::testsupport::VirtualBusProcess;
using Result = ItemWriteResult;

// Answers every question as told and notes each one.
class Answers final : public ItemWriteHost {
public:
    bool nearest = false;
    bool torqueOff = false;
    bool overOccupant = false;

    std::vector<std::string> asked;
    int pausedMs = 0;

    bool writeNearest(int, const std::string& value) override {
        asked.push_back("nearest " + value);
        return nearest;
    }
    bool switchTorqueOff(const TMemMapInfo&, const ServoItem&) override {
        asked.push_back("torque off");
        return torqueOff;
    }
    bool writeOverOccupant(const std::string& occupied) override {
        asked.push_back(occupied);
        return overOccupant;
    }
    bool writeUnlooked(std::uint32_t) override {
        asked.push_back("unlooked");
        return false;
    }
    void pause(std::chrono::milliseconds ms) override { pausedMs += static_cast<int>(ms.count()); }
};

struct Model {
    int generation;
    std::uint16_t number;
    int idAddress;
    int rateAddress;
    std::string baudCode;  // of 1000000 bit/s
};
const Model kAX12{1, 12, 3, 4, "1"};
const Model kXL320{2, 350, 3, 4, "3"};
const Model kXM430{3, 1020, 7, 8, "3"};

// Two devices of one model at 1000000 bit/s, IDs 1 and 2; the session has read device 1.
struct Bus {
    explicit Bus(const Model& m)
        : model(m),
          vbus(VirtualBusProcess::deviceArgs({std::to_string(m.number) + ":1:" + m.baudCode + ":" + std::to_string(m.generation),
                                              std::to_string(m.number) + ":2:" + m.baudCode + ":" + std::to_string(m.generation)})),
          port(m.generation, vbus.ptyPath(), 1000000, 30),
          session(m.generation, false) {}

    bool read(int id = 1) { return session.readAll(port.bus(), port.handle(), static_cast<std::uint8_t>(id)).ok; }

    // The device's bytes as the bus reads them now, or nothing.
    std::optional<std::vector<std::uint8_t>> held(int id, int address, int width) {
        std::vector<std::uint8_t> b(static_cast<std::size_t>(width));
        std::uint16_t status = 0;
        if (port.bus().ReadBlockData(port.handle(), static_cast<std::uint8_t>(id), static_cast<std::uint16_t>(address),
                                     b.data(), width, &status) == 0)
            return std::nullopt;
        return b;
    }
    std::optional<int> byte(int id, int address) {
        const auto b = held(id, address, 1);
        return b ? std::optional<int>((*b)[0]) : std::nullopt;
    }

    ItemWriteOutcome write(Answers& answers, int address, std::string_view text, bool confirm = true) {
        return WriteItem(session, port, answers, {.id = 1, .address = address, .text = text, .confirm = confirm});
    }

    Model model;
    VirtualBusProcess vbus;
    OpenBusPort port;
    DeviceSession session;
};

// A list item's text is its entry as the drop-down shows it: the number before the first blank counts.
struct Case {
    const char* name;
    const Model* model;
    std::function<void(Bus&, Answers&)> arrange;  // before the write (after the read of device 1)
    int address;
    const char* text;
    Result result;
    std::vector<std::string> asked;
    std::function<void(Bus&, const ItemWriteOutcome&, const Answers&)> check;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        // Refused before anything is sent: the device keeps its value.
        {"AX-12: out of range, the command line refuses", &kAX12, {}, 30, "5000", Result::OutOfRange,
         {"nearest 1023"},
         [](Bus& b, const ItemWriteOutcome&, const Answers&) { EXPECT_EQ(b.held(1, 30, 2), (std::vector<std::uint8_t>{0x00, 0x02})); }},
        {"AX-12: out of range, the grid writes the nearest value", &kAX12, [](Bus&, Answers& a) { a.nearest = true; },
         30, "5000", Result::Written, {"nearest 1023"},
         [](Bus& b, const ItemWriteOutcome&, const Answers&) { EXPECT_EQ(b.held(1, 30, 2), (std::vector<std::uint8_t>{0xFF, 0x03})); }},
        {"AX-12: not a number", &kAX12, {}, 30, "abc", Result::Unparsable, {}, {}},
        {"AX-12: a read-only item", &kAX12, {}, 0, "5", Result::ReadOnly, {}, {}},
        {"AX-12: the second byte of an item", &kAX12, {}, 31, "5", Result::NotAnItem, {}, {}},
        {"XL-320: out of range", &kXL320, {}, 30, "5000", Result::OutOfRange, {"nearest 1023"}, {}},

        // A servo's EEPROM item while torque is on.
        {"XM430: EEPROM with torque on, the command line refuses", &kXM430,
         [](Bus& b, Answers&) {
             ASSERT_TRUE(b.port.poke(1, 1000000, 64, {1}));
             ASSERT_TRUE(b.read());
         },
         11, "1 (velocity)", Result::TorqueOn, {"torque off"},
         [](Bus& b, const ItemWriteOutcome&, const Answers&) {
             EXPECT_EQ(b.byte(1, 11), 3);
             EXPECT_EQ(b.byte(1, 64), 1);
         }},
        {"XM430: EEPROM with torque on, switched off when told", &kXM430,
         [](Bus& b, Answers& a) {
             ASSERT_TRUE(b.port.poke(1, 1000000, 64, {1}));
             ASSERT_TRUE(b.read());
             a.torqueOff = true;
         },
         11, "1 (velocity)", Result::Written, {"torque off"},
         [](Bus& b, const ItemWriteOutcome&, const Answers&) {
             EXPECT_EQ(b.byte(1, 11), 1);
             EXPECT_EQ(b.byte(1, 64), 0);
             EXPECT_EQ(b.session.image()[64], 0);  // the torque write went into the image too
         }},

        // Another device already answers at the new ID: nothing is written unless the owner wants it.
        {"AX-12: a new ID that another device holds", &kAX12, {}, 3, "2", Result::Occupied,
         {"ID 2 at 1000000 bit/s is already taken by device 2 (AX-12)"},
         [](Bus& b, const ItemWriteOutcome& o, const Answers&) {
             EXPECT_EQ(b.byte(1, 3), 1);
             EXPECT_EQ(o.id, 1);
         }},
        {"XM430: a new ID that another device holds", &kXM430, {}, 7, "2", Result::Occupied,
         {"ID 2 at 1000000 bit/s is already taken by device 2 (XM430-W350)"},
         [](Bus& b, const ItemWriteOutcome&, const Answers&) { EXPECT_EQ(b.byte(1, 7), 1); }},

        // The follow-ups: the read-back goes where the device went, the port with it.
        {"AX-12: a new ID", &kAX12, {}, 3, "7", Result::Written, {},
         [](Bus& b, const ItemWriteOutcome& o, const Answers&) {
             EXPECT_EQ(o.id, 7);
             EXPECT_EQ(b.session.lastFollowUp().targetId, 7);
             EXPECT_EQ(b.byte(7, 3), 7);
         }},
        {"AX-12: a new rate", &kAX12, {}, 4, "3 (500000 bps)", Result::Written, {},
         [](Bus& b, const ItemWriteOutcome& o, const Answers&) {
             EXPECT_EQ(o.rate, 500000U);
             EXPECT_EQ(b.port.rate(), 500000U);
             EXPECT_EQ(b.byte(1, 4), 3);
         }},
        {"XL-320: a new rate", &kXL320, {}, 4, "1 (57600 bps)", Result::Written, {},
         [](Bus& b, const ItemWriteOutcome& o, const Answers&) {
             EXPECT_EQ(o.rate, 57600U);
             EXPECT_EQ(b.byte(1, 4), 1);
         }},
        {"XM430: a new ID", &kXM430, {}, 7, "9", Result::Written, {},
         [](Bus& b, const ItemWriteOutcome& o, const Answers&) {
             EXPECT_EQ(o.id, 9);
             EXPECT_EQ(b.byte(9, 7), 9);
         }},
        {"XM430: a new rate", &kXM430, {}, 8, "1 (57600 bps)", Result::Written, {},
         [](Bus& b, const ItemWriteOutcome& o, const Answers&) {
             EXPECT_EQ(o.rate, 57600U);
             EXPECT_EQ(b.byte(1, 8), 1);
         }},

        // What the device holds after the write is what the image shows.
        {"XM430: refused behind the session's back, read back after the pause", &kXM430,
         [](Bus& b, Answers&) { ASSERT_TRUE(b.port.poke(1, 1000000, 64, {1})); },  // the image still says off
         11, "1 (velocity)", Result::Failed, {},
         [](Bus& b, const ItemWriteOutcome& o, const Answers& a) {
             EXPECT_TRUE(o.readBack);
             EXPECT_EQ(a.pausedMs, 100);
             EXPECT_EQ(b.session.image()[11], 3);
             EXPECT_EQ(b.byte(1, 11), 3);
         }},
        {"XM430: taken, but the device holds another value", &kXM430,
         [](Bus& b, Answers&) { ASSERT_NE(b.vbus.control("hwerror 1 3 overload").find("ok"), std::string::npos); },
         64, "1 (on)", Result::ReadBackDiffers, {},
         [](Bus& b, const ItemWriteOutcome& o, const Answers&) {
             EXPECT_TRUE(o.readBack);
             EXPECT_EQ(b.session.image()[64], 0);  // a servo shut down by its error keeps torque off
         }},
    };
    return all;
}

class ItemWrite : public ::testing::TestWithParam<Case> {};

TEST_P(ItemWrite, OnTheVirtualBus) {
    const Case& c = GetParam();
    Bus b(*c.model);
    ASSERT_TRUE(b.vbus.started());
    ASSERT_TRUE(b.read());
    ASSERT_EQ(b.session.deviceType(), c.model->number);
    Answers answers;
    if (c.arrange) c.arrange(b, answers);
    const std::vector<std::uint8_t> before = b.session.itemBytes(c.address);
    const ItemWriteOutcome o = b.write(answers, c.address, c.text);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(answers.asked, c.asked);
    if (c.result != Result::Written && c.result != Result::ReadBackDiffers && c.result != Result::Failed) {
        EXPECT_EQ(b.session.itemBytes(c.address), before) << "the image changed without a write";
    }
    if (c.check) c.check(b, o, answers);
}

INSTANTIATE_TEST_SUITE_P(OneModelPerGeneration, ItemWrite, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string n;
                             for (const char c : std::string(param.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                             return n;
                         });

// The window's way of writing: no read-back after a confirmed write, the bytes written are what the image
// shows; and nothing is sent while the port is closed.
TEST(ItemWriteWithoutConfirm, WritesOnceAndSendsNothingWhenToldSo) {
    Bus b(kAX12);
    ASSERT_TRUE(b.read());
    Answers answers;
    const ItemWriteOutcome o = b.write(answers, 25, "1 (on)", false);
    EXPECT_EQ(o.result, Result::Written);
    EXPECT_FALSE(o.readBack);
    EXPECT_EQ(b.session.image()[25], 1);

    const ItemWriteOutcome closed =
        WriteItem(b.session, b.port, answers, {.id = 1, .address = 25, .text = "0 (off)", .send = false});
    EXPECT_EQ(closed.result, Result::NotSent);
    EXPECT_EQ(b.byte(1, 25), 1);
}

}  // namespace
}  // namespace korven::ops::test
