// The KB-401 terminator. Real USB hardware cannot run here, so the chip calls go to a stand-in that
// records them; what is tested is the logic around them: finding the interface, the masks, bit 3, the
// protection of the open port and every failure path. The chip list itself and the system's driver
// are exercised against a fake device tree.

#include "tests/support/FakeSysfs.h"
#include "bus/adapter/FtdiChips.h"
#include "bus/adapter/SystemCbusDriver.h"
#include "bus/adapter/TerminatorControl.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using namespace korven::adapter;
using korven::testsupport::FakeSysfs;

FtdiChip Chip(const std::string& product, unsigned devnum, std::vector<std::string> ttys = {}) {
    FtdiChip c;
    c.usb.product = product;
    c.usb.busNumber = 1;
    c.usb.deviceNumber = devnum;
    c.ttyNames = std::move(ttys);
    return c;
}

// Stands in for the USB chip: answers from fixed data and records what was asked of it.
class StandInDriver final : public CbusDriver {
public:
    struct State {
        bool usable = true;
        std::vector<FtdiChip> chips;
        bool disturbs = false;
        bool inUse = false;        // a port of the chip is open
        bool readChanges = false;  // a read would reset the pins
        bool setOk = true;
        std::optional<std::uint8_t> pins = 0x00;
        bool throws = false;
        std::vector<std::pair<unsigned, std::uint8_t>> setCalls;  // device number, mask
        std::vector<unsigned> readCalls;
    };
    explicit StandInDriver(State& s) : s_(s) {}

    bool usable() override { return s_.usable; }
    std::vector<FtdiChip> chips() override {
        if (s_.throws) throw std::runtime_error("USB library failure");
        return s_.chips;
    }
    bool disturbsSerialPorts(const FtdiChip&) override { return s_.disturbs; }
    bool portsInUse(const FtdiChip&) override { return s_.inUse; }
    bool readChangesPins(const FtdiChip&) override { return s_.readChanges; }
    bool setBitMode(const FtdiChip& chip, std::uint8_t mask) override {
        s_.setCalls.emplace_back(chip.usb.deviceNumber, mask);
        return s_.setOk;
    }
    std::optional<std::uint8_t> readPins(const FtdiChip& chip) override {
        s_.readCalls.push_back(chip.usb.deviceNumber);
        return s_.pins;
    }

private:
    State& s_;
};

class TerminatorTest : public ::testing::Test {
protected:
    TerminatorControl loaded() {
        TerminatorControl t(std::make_unique<StandInDriver>(state));
        EXPECT_TRUE(t.FTDI_LoadFWEntries());
        return t;
    }
    StandInDriver::State state;
};

TEST_F(TerminatorTest, TheFirstExactlyNamedInterfaceIsUsed) {
    state.chips = {Chip("FT232R USB UART", 2), Chip("kb-401", 3), Chip("KB-401", 4), Chip("KB-401", 7)};
    TerminatorControl t = loaded();
    EXPECT_EQ(t.FTDI_GetUSBDevice(), 2);
    ASSERT_TRUE(t.EnableTerminator(true));
    ASSERT_TRUE(t.EnableTerminator(false));
    const std::vector<std::pair<unsigned, std::uint8_t>> expected = {{4u, 0x88}, {4u, 0x80}};
    EXPECT_EQ(state.setCalls, expected);
}

TEST_F(TerminatorTest, StateIsBitThreeOfThePins) {
    state.chips = {Chip("KB-401", 4)};
    TerminatorControl t = loaded();
    const std::pair<std::uint8_t, bool> cases[] = {{0x08, true}, {0xFF, true}, {0xF7, false}, {0x00, false}};
    for (const auto& [pins, expected] : cases) {
        state.pins = pins;
        bool term = !expected;
        EXPECT_TRUE(t.GetTerminator(term));
        EXPECT_EQ(term, expected) << int{pins};
    }
}

TEST_F(TerminatorTest, EveryFailureIsReportedAndLeavesTheStateAlone) {
    state.chips = {Chip("KB-401", 4)};
    {
        TerminatorControl t = loaded();
        state.pins.reset();
        bool term = true;
        EXPECT_FALSE(t.GetTerminator(term));
        EXPECT_TRUE(term);
        state.setOk = false;
        EXPECT_FALSE(t.EnableTerminator(true));
        state.throws = true;
        EXPECT_FALSE(t.EnableTerminator(true));
        EXPECT_FALSE(t.GetTerminator(term));
        EXPECT_EQ(t.FTDI_GetUSBDevice(), -1);
    }
    state = {};
    state.chips = {Chip("KB-401 ", 4), Chip("KB-40", 5)};  // no interface attached
    TerminatorControl t = loaded();
    bool term = false;
    EXPECT_EQ(t.FTDI_GetUSBDevice(), -1);
    EXPECT_FALSE(t.EnableTerminator(true));
    EXPECT_FALSE(t.GetTerminator(term));
    EXPECT_TRUE(state.setCalls.empty());
    EXPECT_TRUE(state.readCalls.empty());
}

TEST_F(TerminatorTest, NothingWorksUntilLoadedOrAfterFreeing) {
    state.chips = {Chip("KB-401", 4)};
    state.usable = false;
    TerminatorControl unusable(std::make_unique<StandInDriver>(state));
    EXPECT_FALSE(unusable.FTDI_LoadFWEntries());
    EXPECT_FALSE(unusable.FTDI_CheckFWEntries());
    EXPECT_EQ(unusable.FTDI_GetUSBDevice(), -1);

    state.usable = true;
    TerminatorControl t(std::make_unique<StandInDriver>(state));
    EXPECT_FALSE(t.EnableTerminator(true));  // not loaded yet
    EXPECT_TRUE(t.FTDI_LoadFWEntries());
    EXPECT_TRUE(t.EnableTerminator(true));
    t.FTDI_FreeFWEntries();
    EXPECT_FALSE(t.FTDI_CheckFWEntries());
    EXPECT_FALSE(t.EnableTerminator(true));
    EXPECT_EQ(state.setCalls.size(), 1u);
    EXPECT_FALSE(TerminatorControl(nullptr).FTDI_LoadFWEntries());
}

TEST_F(TerminatorTest, TheOpenPortIsNotTakenAway) {
    state.chips = {Chip("KB-401", 4, {"ttyUSB0"})};
    TerminatorControl t = loaded();
    t.setOpenPort("ttyUSB0");
    bool term = false;

    state.disturbs = true;  // only reachable by detaching the serial driver
    EXPECT_FALSE(t.EnableTerminator(true));
    EXPECT_FALSE(t.GetTerminator(term));
    EXPECT_TRUE(state.setCalls.empty());
    EXPECT_TRUE(state.readCalls.empty());

    state.disturbs = false;  // the kernel's GPIO lines: the port keeps running
    EXPECT_TRUE(t.EnableTerminator(true));
    state.disturbs = true;
    t.setOpenPort("ttyUSB1");  // another adapter's port is open
    EXPECT_TRUE(t.GetTerminator(term));
    t.setOpenPort("");
    EXPECT_TRUE(t.EnableTerminator(false));
}

TEST_F(TerminatorTest, AnAdapterInUseIsNeitherReadNorSwitchedByDetaching) {
    state.chips = {Chip("KB-401", 4, {"ttyUSB0"})};
    TerminatorControl t = loaded();
    bool term = false;
    state.disturbs = true;  // reachable only by detaching the serial driver
    state.inUse = true;     // and another program holds its port
    EXPECT_FALSE(t.GetTerminator(term));
    EXPECT_FALSE(t.EnableTerminator(true));
    EXPECT_TRUE(state.setCalls.empty());
    EXPECT_TRUE(state.readCalls.empty());

    state.disturbs = false;  // the kernel's GPIO lines: the port keeps running
    EXPECT_TRUE(t.EnableTerminator(true));
    state.disturbs = true;
    state.inUse = false;  // free again
    EXPECT_TRUE(t.GetTerminator(term));
}

TEST_F(TerminatorTest, AReadThatWouldResetThePinsIsNotMade) {
    state.chips = {Chip("KB-401", 4)};
    state.pins = 0x08;
    state.readChanges = true;
    TerminatorControl t = loaded();
    bool term = true;
    EXPECT_TRUE(t.GetTerminator(term));  // unknown: shown off, the item stays usable
    EXPECT_FALSE(term);
    EXPECT_TRUE(state.readCalls.empty());
    EXPECT_TRUE(t.EnableTerminator(true));
    state.readChanges = false;  // driven since: reading is harmless now
    EXPECT_TRUE(t.GetTerminator(term));
    EXPECT_TRUE(term);
}

TEST(FtdiChips, ListedInBusOrderWithTheirPortsAndGpioChip) {
    FakeSysfs fake;
    FakeSysfs::Usb a;
    a.devnum = 7;
    a.port = "1-7";
    a.product = "KB-401";
    const auto ifaceA = fake.addUsbDevice(a);
    fake.addUsbSerialTty(ifaceA, "ttyUSB1");
    fake.file(ifaceA / "gpiochip3" / "dev", "254:3\n");
    fake.addDevNode("gpiochip3");
    FakeSysfs::Usb b = a;
    b.devnum = 3;
    b.port = "1-3";
    fake.addUsbSerialTty(fake.addUsbDevice(b), "ttyUSB0");
    FakeSysfs::Usb custom{2, 2, "2-1", "1234", "5678", "Custom FTDI", std::nullopt, std::nullopt};
    fake.addUsbSerialTty(fake.addUsbDevice(custom), "ttyUSB2");  // own vendor ID, driven by ftdi_sio
    FakeSysfs::Usb detached = a;
    detached.devnum = 9;
    detached.port = "1-9";
    fake.addUsbDevice(detached, "");  // FTDI vendor ID, no driver bound
    FakeSysfs::Usb silabs{1, 4, "1-4", "10c4", "ea60", "CP2102", "Silicon Labs", std::nullopt};
    fake.addUsbSerialTty(fake.addUsbDevice(silabs, "cp210x"), "ttyUSB3", "cp210x");

    const auto chips = ListFtdiChips(fake.sys, fake.dev);
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[0].usb.deviceNumber, 3u);
    EXPECT_EQ(chips[0].ttyNames, std::vector<std::string>{"ttyUSB0"});
    EXPECT_FALSE(chips[0].gpioChip);
    EXPECT_EQ(chips[1].usb.deviceNumber, 7u);
    EXPECT_EQ(chips[1].gpioChip, fake.dev / "gpiochip3");
    EXPECT_EQ(chips[2].usb.deviceNumber, 9u);
    EXPECT_TRUE(chips[2].ttyNames.empty());
    EXPECT_EQ(chips[3].usb.product, "Custom FTDI");
}

TEST(SystemCbusDriver, NoRealChipBehindTheTreeFailsCleanly) {
    // The fake tree names a KB-401 that is not on any USB bus: the system's driver must notice that its
    // "GPIO chip" is no such thing, and the libftdi attempt must fail without harm.
    FakeSysfs fake;
    FakeSysfs::Usb kb;
    kb.product = "KB-401";
    kb.bus = 250;
    kb.devnum = 120;
    const auto iface = fake.addUsbDevice(kb);
    fake.addUsbSerialTty(iface, "ttyUSB0");
    fake.file(iface / "gpiochip0" / "dev", "254:0\n");
    fake.addDevNode("gpiochip0");

    SystemCbusDriver driver(fake.sys, fake.dev);
    const auto chips = driver.chips();
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_FALSE(chips[0].gpioChip);  // a plain file answers no GPIO ioctl
    EXPECT_TRUE(driver.disturbsSerialPorts(chips[0]));
    EXPECT_FALSE(driver.readChangesPins(chips[0]));
    EXPECT_FALSE(driver.portsInUse(chips[0]));
    {
        // Its port open somewhere: in use, and nothing is tried on the chip.
        const int fd = ::open((fake.dev / "ttyUSB0").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(driver.portsInUse(chips[0]));
        TerminatorControl held(std::make_unique<SystemCbusDriver>(fake.sys, fake.dev));
        ASSERT_TRUE(held.FTDI_LoadFWEntries());
        bool term = false;
        EXPECT_FALSE(held.GetTerminator(term));
        ::close(fd);
    }

    TerminatorControl t(std::make_unique<SystemCbusDriver>(fake.sys, fake.dev));
    ASSERT_TRUE(t.FTDI_LoadFWEntries());
    EXPECT_EQ(t.FTDI_GetUSBDevice(), 0);
    bool term = false;
    EXPECT_FALSE(t.EnableTerminator(true));
    EXPECT_FALSE(t.GetTerminator(term));
}

}  // namespace
