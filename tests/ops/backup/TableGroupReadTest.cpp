// Backups read the tables of the devices of one rate whose models have the group reads in one bulk read:
// fewer transactions, the same settings as reading each device on its own, and a device that does not
// answer in the group read on its own while the others keep what the group read gave them.

#include "ops/backup/BackupRun.h"
#include "ops/backup/BusRestore.h"
#include "ops/backup/TableGroupRead.h"
#include "tests/ops/backup/OpenBusPort.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korven::ops::test {
namespace {

// The transactions of the port by instruction (0x92 bulk read, 0x02 read).
struct Count {
    std::map<int, int> byInstruction;
    int total() const {
        int n = 0;
        for (const auto& [_, k] : byInstruction) n += k;
        return n;
    }
};

void Counted(void* context, const VarnelTraceEvent* e) {
    if (e->kind == VARNEL_TRACE_OUTCOME) ++static_cast<Count*>(context)->byInstruction[e->instruction];
}

// What a backup keeps of a device besides the live values: identity and every setting in EEPROM.
std::vector<std::string> Settings(const SavedDevice& d) {
    std::vector<std::string> out{std::to_string(d.model) + " " + d.modelName + " fw " + std::to_string(d.firmware) +
                                 " at " + std::to_string(d.rate)};
    for (const SavedRow& r : d.rows)
        if (r.storage == dsEEP) out.push_back(std::to_string(r.address) + " " + r.caption + " = " + r.text);
    return out;
}

TEST(TableGroupRead, OneBulkReadForTheDevicesOfARateAndTheSameSettingsAsReadingEach) {
    testsupport::VirtualBusProcess bus(testsupport::VirtualBusProcess::deviceArgs(
        {"XM430-W350:1:3:3", "XL330-M288:2:3:3", "MX-28(2.0):3:3:3", "XM430-W350:4:3:3", "XM430-W350:6:1:3"}));
    ASSERT_TRUE(bus.started());
    OpenBusPort port(3, bus.ptyPath());
    // Four at 1 Mbps (ID 4 silent), one at 57600 bit/s on its own, one that is not on the bus.
    const std::vector<DeviceLocation> devices{{1, 1000000, 1020}, {2, 1000000, 1200}, {6, 57600, 1020},
                                              {3, 1000000, 30},   {4, 1000000, 1020}, {5, 1000000, 1020}};
    ASSERT_EQ(bus.control("fault 4 3 drop"), "ok\n");

    Count count;
    ASSERT_NE(port.bus().SetTrace(port.handle(), &Counted, &count), 0);
    const std::vector<DeviceBackup> grouped = BackupDevices(port, devices, false);
    ASSERT_EQ(grouped.size(), devices.size());
    // One bulk read of the five at 1 Mbps; then ID 6 alone, and IDs 4 and 5, which gave nothing in it, alone
    // (three reads each, as Read All tries a device that does not answer).
    EXPECT_EQ(count.byInstruction[VARNEL_INST_BULK_READ], 1);
    EXPECT_EQ(count.byInstruction[VARNEL_INST_READ], 1 + 2 * 3);

    Count single;
    ASSERT_NE(port.bus().SetTrace(port.handle(), &Counted, &single), 0);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(devices[i].id);
        DeviceRead alone = ReadDeviceAt(port, devices[i], false);
        ASSERT_EQ(grouped[i].saved.has_value(), alone.device.has_value()) << grouped[i].failure;
        if (!alone.device) {
            EXPECT_EQ(grouped[i].failure, alone.failure);
            continue;
        }
        EXPECT_EQ(Settings(*grouped[i].saved), Settings(SaveDevice(*alone.device, devices[i].id, devices[i].rate)));
    }
    EXPECT_EQ(single.total(), 4 + 2 * 3);
    EXPECT_TRUE(grouped[4].failure.find("device 4") != std::string::npos) << grouped[4].failure;
    port.bus().SetTrace(port.handle(), nullptr, nullptr);
}

TEST(TableGroupRead, ADeviceOfAnotherModelIsReadAgainWithItsOwnTable) {
    testsupport::VirtualBusProcess bus(testsupport::VirtualBusProcess::deviceArgs({"XM430-W350:1:3:3", "XL330-M288:2:3:3"}));
    ASSERT_TRUE(bus.started());
    OpenBusPort port(3, bus.ptyPath());
    // The file says XM430 for ID 2, but an XL330 answers there.
    const std::vector<DeviceLocation> devices{{1, 1000000, 1020}, {2, 1000000, 1020}};
    TableGroupRead reads(port, devices, false);
    const DeviceRead first = reads.read(0);
    const DeviceRead second = reads.read(1);
    EXPECT_EQ(reads.groupReads(), 1U);
    ASSERT_TRUE(first.device && second.device);
    EXPECT_EQ(first.device->table().deviceType, 1020);
    EXPECT_EQ(second.device->table().deviceType, 1200);
    EXPECT_TRUE(second.device->holdsOwnTable());
}

}  // namespace
}  // namespace korven::ops::test
