// A bus saved to a file and put back in two steps against korven-vbus: the preview lists what differs, the
// items left out stay as they are, and a device that stops answering half-way is told apart in the summary
// while the other devices are still restored.

#include "ops/backup/BusBackup.h"
#include "ops/backup/BusRestore.h"
#include "tests/ops/backup/OpenBusPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

namespace korven::ops::test {
namespace {

// Joins each preview row into one string, so that a single comparison checks the rows' number,
// order and contents and prints readably when it fails.
std::vector<std::string> rowTexts(const std::vector<PreviewRow>& rows) {
    std::vector<std::string> out;
    for (const PreviewRow& r : rows) out.push_back(r.deviceName + " | " + r.caption + " | " + r.now + " | " + r.saved);
    return out;
}

TEST(BusRestore, SavedChangedPreviewedAndRestoredWithAnItemLeftOutAndADeviceLostHalfWay) {
    // Each text begins with model, ID and rate value; value 1 goes with the 1000000 bit/s and
    // value 3 with the 500000 bit/s in the device list below.
    testsupport::VirtualBusProcess bus(testsupport::VirtualBusProcess::deviceArgs({"12:1:1:1", "18:2:1:1", "29:3:3:1"}));
    ASSERT_TRUE(bus.started());
    OpenBusPort port(1, bus.ptyPath());
    testsupport::TempDir dir;
    const std::vector<DeviceLocation> devices{{1, 1000000, 0}, {2, 1000000, 0}, {3, 500000, 0}};
    std::vector<std::size_t> reached;
    // The callback is asked once per device, in list order; returning true lets the backup go on.
    const BusBackupResult saved = BackupBusToFile(port, devices, false, dir / "bus.json",
                                                  [&](std::size_t i, std::size_t, const DeviceLocation&) {
                                                      reached.push_back(i);
                                                      return true;
                                                  });
    ASSERT_TRUE(saved.saved) << saved.message;
    EXPECT_EQ(reached, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(saved.devices, 3U);

    // These writes go past the backup core, so the devices now differ from the file. poke() leaves
    // the port at the rate it used, here 500000 after the last one, so the calls that follow must
    // set the rate for each device themselves.
    ASSERT_TRUE(port.poke(1, 1000000, 5, {10}));
    ASSERT_TRUE(port.poke(2, 1000000, 5, {10}));
    ASSERT_TRUE(port.poke(2, 1000000, 11, {75}));
    // Low byte first: 0x0200 is 512, shown as 50.0% against the saved 1023.
    ASSERT_TRUE(port.poke(2, 1000000, 14, {0x00, 0x02}));
    ASSERT_TRUE(port.poke(3, 500000, 5, {10}));
    bus.control("remove 3 1");  // gone: read fails, nothing planned for it

    const BackupFile file = ReadBackupFile(dir / "bus.json");
    std::vector<DeviceRestore> restores = PrepareRestores(port, file, false);
    ASSERT_EQ(restores.size(), 3U);
    // A device that cannot be read keeps its place in the list, so the indices still match the
    // file's order; it only has no device and adds no preview rows.
    EXPECT_FALSE(restores[2].device.has_value());
    EXPECT_EQ(rowTexts(PreviewRows(restores)),
              (std::vector<std::string>{
                  "device 1 (AX-12 at 1000000 bit/s) | Return Delay Time | 10 (20us) | 250 (500us)",
                  "device 2 (AX-18 at 1000000 bit/s) | Return Delay Time | 10 (20us) | 250 (500us)",
                  "device 2 (AX-18 at 1000000 bit/s) | Highest Limit Temperature | 75 (75.00ºC) | 70 (70.00ºC)",
                  "device 2 (AX-18 at 1000000 bit/s) | Max Torque (L) | 512 (50.0%) | 1023 (100.0%)",
              }));

    // Device 1's item is left out; device 2 stops answering after its first write.
    const LeftOutItems leftOut{{0, 5}};
    std::vector<std::string> steps;
    // A left-out item is a pair of the device's index in restores and the item's address: {0, 5}
    // is the return delay of device 1. That leaves three writes, all for device 2, which is the 3
    // in the steps below.
    const std::vector<DeviceRestoreResult> results =
        ApplyRestores(port, restores, leftOut, [&](std::size_t i, std::size_t n, const std::string& what) {
            steps.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + what);
            // The callback runs before the write it names, so the fault set here already hits the
            // write of Highest Limit Temperature.
            if (what.ends_with("Highest Limit Temperature")) bus.control("fault 2 1 drop");
            return true;
        });
    // The device has to answer again for the read-back at the end.
    bus.control("fault 2 1 none");
    // There is no step "2/3": once a write fails, the rest of that device's writes are not tried.
    EXPECT_EQ(steps, (std::vector<std::string>{"0/3 device 2 (AX-18 at 1000000 bit/s): Return Delay Time",
                                               "1/3 device 2 (AX-18 at 1000000 bit/s): Highest Limit Temperature"}));
    const std::string summary = RestoreSummary(restores, results);
    const std::string device2 = "device 2 (AX-18 at 1000000 bit/s): The restore of device 2 (AX-18 at 1000000 bit/s) ended at Highest Limit Temperature";
    EXPECT_NE(summary.find("device 1 (AX-12 at 1000000 bit/s): nothing written (1 item left out).\n" + device2),
              std::string::npos) << summary;
    // The item the restore ended at is in neither list; it is named only in the sentence before.
    // Device 3 follows, so the failure of device 2 did not end the summary early.
    EXPECT_NE(summary.find(" Written: Return Delay Time. Not written: Max Torque (L).\ndevice 3 (MX-28 at 500000 bit/s): Cannot read"),
              std::string::npos) << summary;
    EXPECT_TRUE(summary.ends_with("Nothing was written to it.")) << summary;

    const DeviceRead one = ReadDeviceAt(port, {1, 1000000, 0}, false);
    // Stops here if the read failed, since the next line dereferences the optional.
    ASSERT_TRUE(one.device.has_value());
    // Still the value poked in, because the item was left out.
    EXPECT_EQ(one.device->itemText(5), "10 (20us)");
    const DeviceRead two = ReadDeviceAt(port, {2, 1000000, 0}, false);
    ASSERT_TRUE(two.device.has_value());
    // Written before the fault, so it is back at the saved value, while Max Torque below keeps the
    // poked 512.
    EXPECT_EQ(two.device->itemText(5), "250 (500us)");
    EXPECT_EQ(two.device->itemText(14), "512 (50.0%)");
}

// ID 9 is not on the bus. Device 1 could be read, yet a backup is all or nothing: no file may
// appear for part of the list.
TEST(BusRestore, ABackupWithADeviceThatCannotBeReadSavesNothing) {
    testsupport::VirtualBusProcess bus(testsupport::VirtualBusProcess::deviceArgs({"12:1:1:1"}));
    ASSERT_TRUE(bus.started());
    OpenBusPort port(1, bus.ptyPath());
    testsupport::TempDir dir;
    const std::vector<DeviceLocation> devices{{1, 1000000, 0}, {9, 1000000, 0}};
    const BusBackupResult r = BackupBusToFile(port, devices, false, dir / "bus.json");
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.message.ends_with("\nNothing was saved.")) << r.message;
    EXPECT_NE(r.message.find("device 9"), std::string::npos) << r.message;
    EXPECT_FALSE(std::filesystem::exists(dir / "bus.json"));

    // Returns true for index 0 and false for index 1, so the stop comes after device 1 has been
    // let through. A stop is flagged separately from a failure and leaves no file either.
    const BusBackupResult stopped = BackupBusToFile(port, devices, false, dir / "bus.json",
                                                    [](std::size_t i, std::size_t, const DeviceLocation&) { return i == 0; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(std::filesystem::exists(dir / "bus.json"));
}

}  // namespace
}  // namespace korven::ops::test
