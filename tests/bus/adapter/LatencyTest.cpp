// The FTDI latency timer through sysfs, against a fake device tree: reading, writing, the system's
// refusal, a vanished adapter, and the session's rules for the large-latency message and the offset.

#include "tests/support/FakeSysfs.h"
#include "bus/adapter/FtdiLatency.h"
#include "bus/adapter/LatencyRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace korven::adapter;
using korven::testsupport::FakeSysfs;

// Returns the whole file with its line end, so the tests compare against "16\n". A file that
// cannot be opened gives an empty string.
std::string Contents(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LatencyTest : public ::testing::Test {
protected:
    // port_ keeps the folder in the device tree that holds the latency_timer file of ttyUSB0. The
    // other two ports belong to different drivers and serve as ports without an FTDI timer.
    void SetUp() override {
        FakeSysfs::Usb ftdi;
        ftdi.devnum = 5;
        port_ = fake.addUsbSerialTty(fake.addUsbDevice(ftdi), "ttyUSB0");
        FakeSysfs::Usb other{1, 6, "1-3", "10c4", "ea60", "CP2102", "Silicon Labs", std::nullopt};
        fake.addUsbSerialTty(fake.addUsbDevice(other, "cp210x"), "ttyUSB1", "cp210x", std::nullopt);
        FakeSysfs::Usb board{2, 2, "2-1", "2341", "0043", "Uno R3", "Arduino", std::nullopt};
        fake.addAcmTty(fake.addUsbDevice(board, "cdc_acm"), "ttyACM0");
    }

    FakeSysfs fake;
    fs::path port_;
};

TEST_F(LatencyTest, ReadsTheTimerOfAnFtdiPort) {
    // The name comes with a leading space and a line end on purpose: the lookup has to trim it.
    // The deviceInstance it returns is the port's folder, which the write tests hand to
    // SetFtdiLatency.
    const FtdiLatency l = GetFtdiLatency(" ttyUSB0\n", fake.sys);
    EXPECT_TRUE(l.found);
    EXPECT_EQ(l.latencyMs, 16u);
    EXPECT_EQ(l.deviceInstance, port_.string());
    EXPECT_EQ(l.adapterDescription, "FT232R USB UART (FTDI), serial A50285BI, USB bus 1 device 5");
}

TEST_F(LatencyTest, OtherPortsAndBadNamesAreNotFound) {
    fake.file(fake.sys / "class" / "tty" / "ttyUSB0" / "x", "");
    // "../tty/ttyUSB0" joined to class/tty would lead straight back to the real port, so "not
    // found" shows that such names are refused and not resolved.
    for (const char* name : {"ttyUSB1", "ttyACM0", "ttyUSB9", "", "..", "../tty/ttyUSB0", "ttyUSB0/../ttyUSB0"})
        EXPECT_FALSE(GetFtdiLatency(name, fake.sys).found) << name;
    // A timer file that holds no number, or a number above 255, counts as no reading at all; the
    // value is not clamped.
    fake.file(port_ / "latency_timer", "fast\n");
    EXPECT_FALSE(GetFtdiLatency("ttyUSB0", fake.sys).found);
    fake.file(port_ / "latency_timer", "300\n");
    EXPECT_FALSE(GetFtdiLatency("ttyUSB0", fake.sys).found);
}

TEST_F(LatencyTest, WritesAndReadsBack) {
    const FtdiLatency l = GetFtdiLatency("ttyUSB0", fake.sys);
    const LatencyWriteResult r = SetFtdiLatency(l.deviceInstance, 1);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Contents(port_ / "latency_timer"), "1\n");
    EXPECT_EQ(GetFtdiLatency("ttyUSB0", fake.sys).latencyMs, 1u);
}

TEST_F(LatencyTest, OutOfRangeValuesAreRefusedWithoutWriting) {
    const std::string instance = GetFtdiLatency("ttyUSB0", fake.sys).deviceInstance;
    // 0 and 256 are the nearest values outside the range. The check after the loop shows that the
    // file was not touched by either attempt.
    for (const std::uint32_t ms : {0u, 256u}) {
        const LatencyWriteResult r = SetFtdiLatency(instance, ms);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, EINVAL);
        EXPECT_EQ(r.message, "The latency timer must be between 1 and 255 ms.");
    }
    EXPECT_EQ(Contents(port_ / "latency_timer"), "16\n");
}

TEST_F(LatencyTest, TheSystemsRefusalIsReportedInPlainWords) {
    // The instance is looked up before the permissions are narrowed, so only the write can meet
    // the refusal.
    const std::string instance = GetFtdiLatency("ttyUSB0", fake.sys).deviceInstance;
    // The tree is open to everyone; only the attribute itself is read-only.
    fs::permissions(fake.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(port_ / "latency_timer", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Administrators may write anything, so the attempt runs in a child process that has dropped to an
    // ordinary user first; it reports the result through its exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups go before the user ID: once the root user ID is given up, the process may no
        // longer change its groups. A run that is not root skips the drop. Status 90 means the
        // drop itself failed.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(90);
        const LatencyWriteResult r = SetFtdiLatency(instance, 1);
        // A failed expectation in the child would not count in the parent's test, so all
        // conditions are folded into the exit code: 0 when they hold, 91 otherwise.
        const bool plain = r.message.find("only the administrator may change it") != std::string::npos;
        ::_exit(!r.ok && r.needsPermission() && plain ? 0 : 91);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Contents(port_ / "latency_timer"), "16\n");
    EXPECT_EQ(LatencyUdevRule(),
              R"(ACTION=="add", SUBSYSTEM=="usb-serial", DRIVER=="ftdi_sio", ATTR{latency_timer}="1")");
}

TEST_F(LatencyTest, AdapterUnpluggedBeforeTheWrite) {
    const std::string instance = GetFtdiLatency("ttyUSB0", fake.sys).deviceInstance;
    // The instance was obtained while the port existed, so the write gets a path whose folder has
    // since gone.
    fs::remove_all(port_);
    const LatencyWriteResult r = SetFtdiLatency(instance, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "The adapter is no longer connected.");
    EXPECT_FALSE(fs::exists(port_ / "latency_timer"));  // nothing created in its place
    EXPECT_FALSE(GetFtdiLatency("ttyUSB0", fake.sys).found);
}

TEST(LatencyRules, MessageAndOffset) {
    EXPECT_FALSE(LatencyIsLarge(9));
    EXPECT_TRUE(LatencyIsLarge(10));
    EXPECT_EQ(LargeLatencyMessage(16), "Latency timer is large. (16ms)\nResponse is improved by setting a small value.");
    // An offset below the latency becomes the latency plus one: 1 with 16 ms gives 17, and 0.5
    // with 1 ms gives 2. Otherwise it stays. The limit of 10 ms for the message plays no part
    // here, as 1 with 2 ms gives 3.
    struct Case {
        double offset;
        std::uint32_t latency;
        double expected;
    };
    const Case cases[] = {
        {1, 16, 17},   // large latency, small offset
        {1, 2, 3},     // small latency still raises a smaller offset
        {20, 16, 20},  // offset already above
        {16, 16, 16},  // equal is not below
        {1, 0, 1},     // no successful reading
        {0.5, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeoutOffsetAfterLatency(c.offset, c.latency), c.expected) << c.offset << " " << c.latency;
}

}  // namespace
