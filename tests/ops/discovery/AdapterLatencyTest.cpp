// Where the adapter latency comes from: an FTDI adapter's timer in sysfs, a virtual bus's published
// model, a plain pseudo-terminal, or the safe value for an adapter the system says nothing about.

#include "ops/discovery/AdapterLatency.h"

#include "common/VirtualBusLatency.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace korven::discovery::test {
namespace {

using testsupport::FakeSysfs;
using std::chrono::milliseconds;

// The sysfs root is passed in, so the lookup runs on a made-up tree and needs no adapter on the
// machine.
TEST(AdapterLatency, FromSysfsOrTheSafeValue) {
    FakeSysfs fake;
    FakeSysfs::Usb ftdi;
    // The timer text ends in a newline, as sysfs files do, and must still be read as 2 ms.
    fake.addUsbSerialTty(fake.addUsbDevice(ftdi), "ttyUSB0", "ftdi_sio", "2\n");
    FakeSysfs::Usb board{2, 2, "2-1", "2341", "0043", "Uno R3", "Arduino", std::nullopt};
    // This board offers no latency timer, so the result is the fallback constant with a source
    // that says so.
    fake.addAcmTty(fake.addUsbDevice(board, "cdc_acm"), "ttyACM0");

    const auto usb = AdapterLatencyOf((fake.dev / "ttyUSB0").string(), fake.sys);
    EXPECT_EQ(usb.latency, milliseconds(2));
    EXPECT_EQ(usb.source, "sysfs");
    const auto acm = AdapterLatencyOf((fake.dev / "ttyACM0").string(), fake.sys);
    EXPECT_EQ(acm.latency, kUnknownAdapterLatency);
    EXPECT_EQ(acm.source, "unknown adapter");
}

TEST(AdapterLatency, APlainPseudoTerminalHasNone) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // The master stays open until the lookup is done, because the terminal's name is of use only
    // while its master exists.
    const auto l = AdapterLatencyOf(::ptsname(master));
    ::close(master);
    EXPECT_EQ(l.latency, microseconds(0));
}

TEST(AdapterLatency, AVirtualBusPublishesItsModel) {
    testsupport::TempDir dir;
    const auto link = dir.path() / "bus";
    // Before anything is published the result is empty, not zero.
    EXPECT_FALSE(ReadVirtualBusLatency(link));
    ASSERT_TRUE(WriteVirtualBusLatency(link, 3));
    EXPECT_EQ(ReadVirtualBusLatency(link), 3U);
    // Zero, 256, a word and an empty file are each rejected, so a damaged file gives no latency at
    // all.
    for (const char* junk : {"0\n", "256\n", "fast\n", ""}) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the next line reads it.
        std::ofstream(VirtualBusLatencyFile(link)) << junk;
        EXPECT_FALSE(ReadVirtualBusLatency(link)) << junk;
    }
}

}  // namespace
}  // namespace korven::discovery::test
