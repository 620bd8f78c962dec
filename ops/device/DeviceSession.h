#pragma once
// The selected device: the working table chosen for its model (with the adjustments its bytes call for),
// its memory image, its factory defaults, its control mode and the value texts of the grid. Every byte
// read from or written to the device enters here (`take`), is rendered, and tells where the device now
// answers (its ID and rate). The window keeps one for its target; the command-line tool, backups and
// watches keep one per device they read.

#include "catalogue/DeviceImage.h"
#include "catalogue/selection/Selection.h"
#include "grid/rules/GridTextModel.h"
#include "ops/core/ReadAll.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ops {

class DeviceSession final : public ReadAllHost {
public:
    // Starts with the table of `model`; with the fall-back table of the generation (model 0) as the window
    // does before the first read.
    DeviceSession(int generation, bool over3m, std::uint16_t model = 0);

    int generation() const override { return generation_; }
    int tableSize() const override { return table_.size(); }        // DXTableSize
    std::uint16_t deviceType() const override { return deviceType_; }  // DXDeviceType
    // Makes the table of `model` the working table; what the image holds is shown in its rows.
    void selectControlTable(std::uint16_t model) override;
    TFactoryDefault& factoryDefault() override { return factoryDefault_; }
    const TFactoryDefault& factoryDefault() const { return factoryDefault_; }

    // The protocol generation and the wider MX rate sets take effect with the next table selection.
    void setGeneration(int generation) { generation_ = generation; }
    void setOver3m(bool over3m) { over3m_ = over3m; }
    // After a change of protocol generation: the next read selects the device's table again.
    void forgetDeviceType() { deviceType_ = 0; }
    void setFactoryDefault(const TFactoryDefault& fd) { factoryDefault_ = fd; }

    // Forgets everything known about the device: image zero, value texts empty.
    void clear();
    // Something of the device has been read since the last clear.
    bool holdsDevice() const { return holdsDevice_; }

    // What bytes of the device changed: the grid rows whose text changed (those rendered from the bytes,
    // then those the follow-up switched), and where the device now answers.
    struct Taken {
        std::vector<int> shownRows;
        std::vector<int> adjustedRows;
        DeviceFollowUp followUp;
    };
    // Bytes of the device at `start`: stored, rendered (only rows of `window` with `visibleOnly`; nothing
    // when no byte changed and `force` is off), then the follow-ups (ID, rate, control mode).
    Taken take(std::span<const std::uint8_t> bytes, int start, bool visibleOnly, bool force, VisibleWindow window = {});
    // The same with every row rendered; the follow-up only.
    DeviceFollowUp apply(std::span<const std::uint8_t> bytes, int start, bool force) {
        return take(bytes, start, false, force).followUp;
    }
    // The follow-up of the last bytes taken.
    const DeviceFollowUp& lastFollowUp() const { return lastFollowUp_; }

    // Read All of device `id`. A first read that got no reply leaves Read All on the short fall-back
    // table; it is pressed once more then, so that the device's own table is what comes back. With `first`,
    // bytes read by a group read stand for the first read.
    ReadAllResult readAll(const BusEntries& bus, VarnelHandle handle, std::uint8_t id, const FirstRead* first = nullptr);

    // `WhoAreYou` of the image: the model number (0 for an unknown generation-1/2 number); the first form
    // refreshes the factory defaults, the second leaves them.
    std::uint16_t identify() { return WhoAreYou(generation_, image_, factoryDefault_); }
    std::uint16_t identifiedModel() const;
    std::uint16_t modelWord() const { return image_.word(0); }
    bool holdsOwnTable() const { return identifiedModel() == table_.deviceType; }

    const WorkingTable& table() const { return table_; }    // MemMapInfo
    const TDXAXRXMemoryMap& image() const { return image_; } // DXMemoryMap
    TDXCtrlMode ctrlMode() const { return ctrlMode_; }       // DXCtrlMode
    const GridTextModel& grid() const { return grid_; }
    // The value texts the grid widget draws (it shows an edit's text before anything is written).
    GridTextModel& texts() { return grid_; }

    // The bytes an item holds in the image, and the text its value cell shows.
    std::vector<std::uint8_t> itemBytes(int address) const;
    const std::string& itemText(int address) const;
    int itemWidth(int address) const;

    // Where the device answers once `bytes` are written at `address` from (id, rate): the ID and rate it
    // follows to. A rate code the window does not follow still moves the device: to where a scan finds it.
    struct Destination {
        int id;
        std::uint32_t rate;
    };
    Destination destinationAfter(int id, std::uint32_t rate, int address, std::span<const std::uint8_t> bytes) const;

private:
    int generation_;
    bool over3m_;
    std::uint16_t deviceType_ = 0;
    WorkingTable table_;
    TDXAXRXMemoryMap image_;
    TFactoryDefault factoryDefault_;
    TDXCtrlMode ctrlMode_ = mdnone;
    GridTextModel grid_;
    DeviceFollowUp lastFollowUp_;
    bool holdsDevice_ = false;
};

// The first address of the row with this caption, or -1. Identity rows are the device registry's
// (DeviceModel::identity).
int AddressOfCaption(const WorkingTable& table, std::string_view caption);

}  // namespace korven::ops
