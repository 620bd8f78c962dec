// The port list of a Linux machine, built against a fake device tree in a temporary folder: the real
// /sys cannot be shaped into the cases that matter.

#include "tests/support/FakeSysfs.h"
#include "bus/ports/NaturalOrder.h"
#include "bus/ports/PortEnumerator.h"
#include "bus/ports/SysfsAttribute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using korven::ports::PortEntry;
using korven::ports::PortEnumerator;
using korven::testsupport::FakeSysfs;

std::vector<std::string> Names(const std::vector<PortEntry>& list) {
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.name);
    return names;
}

// Returns a pointer into the given list, or null if the name is absent. The list has to outlive
// the pointer, so callers keep it in a variable.
const PortEntry* find(const std::vector<PortEntry>& list, const std::string& name) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const PortEntry& e) { return e.name == name; });
    return it == list.end() ? nullptr : &*it;
}

class PortEnumeratorTest : public ::testing::Test {
protected:
    // Points all three roots into the fake tree, so nothing of the real machine can enter the
    // results.
    PortEnumerator Enumerator() const { return PortEnumerator(fake.sys, fake.dev, fake.vbus); }

    // A machine with three FTDI converters, an ACM board, a real 16550A, three 8250 placeholders, a
    // PL011 UART, virtual consoles and a converter whose device node is missing.
    void BuildMachine() {
        FakeSysfs::Usb ftdi;
        fake.addUsbSerialTty(fake.addUsbDevice(ftdi), "ttyUSB0");
        // Each further converter is a copy of the first with its own port and device number, which
        // keeps the devices apart in the tree. ttyUSB10 is added before ttyUSB2, so the order of
        // creation cannot pass for the sorted order.
        FakeSysfs::Usb second = ftdi;
        second.port = "1-3";
        second.devnum = 3;
        second.product = "KB-401";
        second.manufacturer = "Tarvix";
        fake.addUsbSerialTty(fake.addUsbDevice(second), "ttyUSB10");
        FakeSysfs::Usb third = ftdi;
        third.port = "1-4";
        third.devnum = 4;
        fake.addUsbSerialTty(fake.addUsbDevice(third), "ttyUSB2");
        // Complete in the device tree but without a node in the dev folder, so there is nothing to
        // open and the port must not be listed.
        FakeSysfs::Usb nodeless = ftdi;
        nodeless.port = "1-6";
        nodeless.devnum = 6;
        fake.addUsbSerialTty(fake.addUsbDevice(nodeless), "ttyUSB3", "ftdi_sio", "16\n", /*devNode=*/false);

        FakeSysfs::Usb board{2, 5, "2-1", "2341", "0043", "Uno R3", "Arduino", std::nullopt};
        fake.addAcmTty(fake.addUsbDevice(board, "cdc_acm"), "ttyACM0");

        // The last argument is the UART type: 4 is a 16550A, 0 means that no chip was found, and
        // 32 is the PL011. Type 0 is what marks ttyS1 to ttyS3 as placeholders.
        fake.addSerialCorePort("devices/pnp0/00:00", "serial", "ttyS0", 4);
        for (const char* placeholder : {"ttyS1", "ttyS2", "ttyS3"})
            fake.addSerialCorePort("devices/platform/serial8250", "serial8250", placeholder, 0);
        fake.addSerialCorePort("devices/platform/fe201000.serial", "uart-pl011", "ttyAMA0", 32);

        fake.addVirtualTerminal("tty0");
        fake.addVirtualTerminal("tty1");
        fake.addVirtualTerminal("console");
    }

    FakeSysfs fake;
};

TEST_F(PortEnumeratorTest, ListsOnlyPortsBackedByPresentHardwareWithDescriptions) {
    BuildMachine();
    const std::vector<PortEntry> ports = Enumerator().hardwarePorts();
    // Left out are ttyUSB3 without a node, the three placeholders and the consoles. USB ports are
    // described by product and manufacturer, serial ports by the chip or driver name. ttyUSB2
    // comes before ttyUSB10 because numbers compare by value.
    const std::vector<PortEntry> expected = {
        {"ttyACM0", (fake.dev / "ttyACM0").string(), "Uno R3 (Arduino)", false},
        {"ttyAMA0", (fake.dev / "ttyAMA0").string(), "Serial port (uart-pl011)", false},
        {"ttyS0", (fake.dev / "ttyS0").string(), "Serial port (16550A)", false},
        {"ttyUSB0", (fake.dev / "ttyUSB0").string(), "FT232R USB UART (FTDI)", false},
        {"ttyUSB2", (fake.dev / "ttyUSB2").string(), "FT232R USB UART (FTDI)", false},
        {"ttyUSB10", (fake.dev / "ttyUSB10").string(), "KB-401 (Tarvix)", false},
    };
    EXPECT_EQ(ports, expected);
}

TEST_F(PortEnumeratorTest, VirtualBusesFollowTheHardwarePortsAndNeverShadowThem) {
    BuildMachine();
    // Added out of order so that the result has to be sorted: vbus2 goes before vbus10, and both
    // follow the hardware ports.
    fake.addVirtualBus("vbus10");
    fake.addVirtualBus("vbus2");
    fake.addVirtualBus("vbus0");
    fake.addVirtualBus("ended", /*live=*/false);  // the bus program died without cleaning up
    fake.addVirtualBus("ttyUSB0");                // named like a converter: the converter wins
    fake.file(fake.vbus / "vbus0.ctl", "");       // control sockets are no ports

    const auto list = Enumerator().list();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"ttyACM0", "ttyAMA0", "ttyS0", "ttyUSB0", "ttyUSB2",
                                                     "ttyUSB10", "vbus0", "vbus2", "vbus10"}));
    const PortEntry* bus = find(list, "vbus2");
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->isVirtual);
    EXPECT_EQ(bus->path, (fake.vbus / "vbus2").string());
    EXPECT_EQ(bus->description, "virtual bus");
    // The name occurs once in the list, and the entry that stayed is the converter's.
    EXPECT_FALSE(find(list, "ttyUSB0")->isVirtual);
}

TEST_F(PortEnumeratorTest, DeviceStringsAreCleanedAndMissingOnesFallBack) {
    FakeSysfs::Usb odd;
    // The bar becomes a space; the tab, the control character and the space after it shrink to one
    // space; the two spaces at the end go. With no manufacturer, the parentheses are dropped as
    // well.
    odd.product = "Robo|Link\t\x01 Pro  ";
    odd.manufacturer = std::nullopt;
    fake.addUsbSerialTty(fake.addUsbDevice(odd), "ttyUSB0");
    FakeSysfs::Usb bare;
    bare.port = "1-5";
    bare.devnum = 5;
    bare.productId = "6015";
    // Without a product text the description is built from the vendor and product IDs, here 0403
    // and 6015.
    bare.product = std::nullopt;
    bare.manufacturer = std::nullopt;
    fake.addUsbSerialTty(fake.addUsbDevice(bare), "ttyUSB1");
    FakeSysfs::Usb huge = bare;
    huge.port = "1-7";
    huge.devnum = 7;
    // 300 characters are cut to 128, so a device cannot fill the list with an endless text.
    huge.product = std::string(300, 'x');
    fake.addUsbSerialTty(fake.addUsbDevice(huge), "ttyUSB2");

    const auto ports = Enumerator().hardwarePorts();
    // Stops the test here if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].description, "Robo Link Pro");
    EXPECT_EQ(ports[1].description, "USB serial converter 0403:6015");
    EXPECT_EQ(ports[2].description, std::string(128, 'x'));
}

TEST_F(PortEnumeratorTest, VanishedOrBrokenEntriesAreLeftOut) {
    BuildMachine();
    // The adapter of ttyUSB2 is unplugged while its class entry is still there.
    fs::remove_all(fake.sys / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / "1-4");
    // A placeholder whose type cannot be read.
    fake.addSerialCorePort("devices/platform/serial8250", "serial8250", "ttyS4", 0);
    // Replaces the valid type 0 with text that is no number. An unreadable type must lead to the
    // same result as a placeholder, not to a listed port.
    fake.file(fake.sys / "class" / "tty" / "ttyS4" / "type", "garbage\n");

    // Compared with the full machine only ttyUSB2 is missing: one broken entry does not cost the
    // others their place.
    const auto names = Names(Enumerator().hardwarePorts());
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyAMA0", "ttyS0", "ttyUSB0", "ttyUSB10"}));
}

TEST_F(PortEnumeratorTest, MissingTreesGiveAnEmptyList) {
    // None of the three folders exists; that counts as having no ports and is not an error.
    const PortEnumerator nothing(fake.root / "no-sys", fake.root / "no-dev", fake.root / "no-vbus");
    EXPECT_TRUE(nothing.list().empty());
}

TEST(NaturalOrder, DigitRunsCompareByValue) {
    // "ttyUSB2" and "ttyUSB02" have the same value, and the one without the leading zero goes
    // first. The long run of nines must still sort as the largest number and must not wrap around.
    // "ttyS" precedes "ttyS9" as its beginning.
    std::vector<std::string> names = {"ttyUSB10", "ttyS10", "ttyUSB2", "ttyACM0", "ttyS9", "ttyUSB02",
                                      "ttyUSB1",  "vbus",   "ttyS",    "ttyUSB99999999999999999999"};
    std::sort(names.begin(), names.end(), korven::ports::NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyS", "ttyS9", "ttyS10", "ttyUSB1", "ttyUSB2",
                                               "ttyUSB02", "ttyUSB10", "ttyUSB99999999999999999999", "vbus"}));
    EXPECT_EQ(korven::ports::NaturalCompare("ttyUSB7", "ttyUSB7"), 0);
}

TEST(SysfsAttribute, ReadsBoundedRegularFilesOnly) {
    FakeSysfs fake;
    fake.file(fake.root / "small", "4\n");
    // A file over the size limit gives no value at all, not a shortened one.
    fake.file(fake.root / "big", std::string(5000, 'a'));
    EXPECT_EQ(korven::ports::ReadAttribute(fake.root / "small"), "4");
    EXPECT_EQ(korven::ports::ReadAttribute(fake.root / "big"), std::nullopt);
    EXPECT_EQ(korven::ports::ReadAttribute(fake.root), std::nullopt);  // a folder
    // Opening a FIFO for reading normally waits for a writer, so a careless read would hang the
    // test here.
    ASSERT_EQ(::mkfifo((fake.root / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(korven::ports::ReadAttribute(fake.root / "fifo"), std::nullopt);  // returns, does not wait
    EXPECT_EQ(korven::ports::ReadAttribute(fake.root / "missing"), std::nullopt);
    EXPECT_EQ(korven::ports::ParseUnsigned("0403", 16), 0x403u);
    // A sign or trailing characters make the whole text invalid; "12x" is not read as 12.
    EXPECT_EQ(korven::ports::ParseUnsigned("-1"), std::nullopt);
    EXPECT_EQ(korven::ports::ParseUnsigned("12x"), std::nullopt);
}

TEST(SysfsAttribute, CleaningNeverSplitsAUtf8Character) {
    // "é" is two bytes; a cut at 4 bytes would fall inside the second one.
    EXPECT_EQ(korven::ports::CleanDeviceText("ab\xC3\xA9\xC3\xA9", 5), "ab\xC3\xA9");
}

}  // namespace
