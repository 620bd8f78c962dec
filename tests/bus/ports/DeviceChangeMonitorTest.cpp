// The device-change monitor against a real folder: the virtual-bus folder changing, appearing and
// going away. (udev notices need real hardware being plugged; only their absence is exercised here.)

#include "bus/ports/DeviceChangeMonitor.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using korven::ports::DeviceChangeMonitor;

constexpr int kWaitMs = 5000;  // generous upper bound for a notice to arrive; the wait ends at the signal

class DeviceChangeMonitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "ports_monitor_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The application goes before the end of main: Qt's own globals are gone by the time static
    // objects are destroyed.
    static void TearDownTestSuite() { app_.reset(); }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korven-monitor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        folder_ = base_ / "korven" / "vbus";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    static std::unique_ptr<QCoreApplication> app_;
    fs::path base_;
    fs::path folder_;
};

std::unique_ptr<QCoreApplication> DeviceChangeMonitorTest::app_;

TEST_F(DeviceChangeMonitorTest, PublishingAndWithdrawingABusIsANotice) {
    fs::create_directories(folder_);
    DeviceChangeMonitor monitor(folder_);
    QSignalSpy spy(&monitor, &DeviceChangeMonitor::changed);

    fs::create_symlink("/dev/null", folder_ / "vbus0");
    ASSERT_TRUE(spy.wait(kWaitMs));

    spy.clear();
    fs::remove(folder_ / "vbus0");
    ASSERT_TRUE(spy.wait(kWaitMs));
}

TEST_F(DeviceChangeMonitorTest, FolderCreatedLaterIsFollowed) {
    fs::create_directories(base_);
    DeviceChangeMonitor monitor(folder_);
    QSignalSpy spy(&monitor, &DeviceChangeMonitor::changed);

    fs::create_directories(folder_);  // the first bus program makes the folder
    ASSERT_TRUE(spy.wait(kWaitMs));

    spy.clear();
    fs::create_symlink("/dev/null", folder_ / "vbus1");  // now the folder itself is watched
    ASSERT_TRUE(spy.wait(kWaitMs));

    spy.clear();
    fs::remove_all(folder_);  // gone again: a notice, and its ancestors are watched once more
    ASSERT_TRUE(spy.wait(kWaitMs));
    spy.clear();
    fs::create_directories(folder_);
    EXPECT_TRUE(spy.wait(kWaitMs));
}

TEST_F(DeviceChangeMonitorTest, UnrelatedChangesBesideAMissingFolderAreNoNotice) {
    fs::create_directories(base_);
    DeviceChangeMonitor monitor(folder_);
    QSignalSpy spy(&monitor, &DeviceChangeMonitor::changed);
    std::ofstream(base_ / "unrelated") << "x";
    fs::create_directories(base_ / "other");
    EXPECT_FALSE(spy.wait(300));  // the only case where waiting out the time is the point
}

}  // namespace
