// Why a port did not open, on real files and pseudo-terminals (the reasons the bus tests cannot reach).

#include "bus/ports/PortOpenDiagnosis.h"
#include "tests/support/SerialServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace korven::ports::test {
namespace {

// Tries paths that need no serial hardware: a regular file, a missing path, an empty one and the
// slave side of a pseudo-terminal, which serves as the free port. The second test opens and closes
// that slave around calls to portInUse. In both, the master stays open until the slave has been
// examined, since the slave goes away with it.
TEST(PortOpenDiagnosis, WhatIsNotAFreeSerialPort) {
    testsupport::TempDir dir;
    const std::string file = (dir / "notes.txt").string();
    testsupport::WriteText(file, "not a terminal\n");
    EXPECT_EQ(diagnosePortOpen(file, 57600).problem, PortProblem::NotASerialPort);
    EXPECT_EQ(diagnosePortOpen((dir / "gone").string(), 57600).reason, "no such device");
    EXPECT_EQ(diagnosePortOpen("", 57600).problem, PortProblem::NoSuchDevice);

    // A free terminal: only the rate is left to blame.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    // The slave stays locked, and opening it fails, until this call succeeds on the master.
    ASSERT_EQ(::unlockpt(master), 0);
    const PortDiagnosis d = diagnosePortOpen(::ptsname(master), 12345);
    ::close(master);
    EXPECT_EQ(d.problem, PortProblem::RateRefused);
    EXPECT_EQ(d.reason, "the port refused the rate 12345 bit/s");
}

TEST(PortOpenDiagnosis, InUseWhileAnyProcessHasItOpen) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied because ptsname returns a static buffer that a later call may overwrite.
    const std::string slave = ::ptsname(master);
    EXPECT_FALSE(portInUse(slave));
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(portInUse(slave));
    ::close(fd);
    EXPECT_FALSE(portInUse(slave));
    EXPECT_FALSE(portInUse("/dev/ttyKORVEN-NONE"));
    ::close(master);
}

// A network port's reasons are the network's: never a device, a group or a lock of this machine.
TEST(PortOpenDiagnosis, ANetworkPortIsDiagnosedByItsServer) {
    const std::string closed = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
    for (const std::string scheme : {"rfc2217://", "tcp://"}) {
        const PortDiagnosis refused = diagnosePortOpen(scheme + closed, 57600);
        EXPECT_EQ(refused.reason, "connection refused (nothing serves that port)") << scheme;
        EXPECT_EQ(refused.problem, PortProblem::Other);
        EXPECT_EQ(diagnosePortOpen(scheme + "robot", 57600).reason.rfind("malformed network port", 0), 0U);
        EXPECT_FALSE(portInUse(scheme + closed));
    }
    // A line that broke names its host and port; a local port keeps its short words.
    EXPECT_EQ(PortFailedText("tcp://[::1]:2000", "the server closed the connection"),
              "the port tcp://[::1]:2000 failed: the server closed the connection");
    EXPECT_EQ(PortFailedText("rfc2217://robot:2217", ""), "the port rfc2217://robot:2217 failed");
    EXPECT_EQ(PortFailedText("/dev/ttyUSB0", ""), "the port failed");
}

}  // namespace
}  // namespace korven::ports::test
