#pragma once
// One device read whole, as the grid would show it: the working table chosen for its model (with the
// adjustments its bytes call for), its memory image and the value texts. Read All runs through the
// shared core; the bytes enter the image the window's way.

#include "catalogue/DeviceImage.h"
#include "grid/rules/GridTextModel.h"
#include "ops/core/ReadAll.h"
#include "catalogue/selection/Selection.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korven::ops {

class DeviceSnapshot final : public ReadAllHost {
public:
    // Starts with the table of `model`; with the fall-back table of the generation (model 0) as the window
    // does before the first read.
    DeviceSnapshot(int generation, bool over3m, std::uint16_t model = 0);

    int generation() const override { return generation_; }
    int tableSize() const override { return table_.size(); }
    std::uint16_t deviceType() const override { return table_.deviceType; }
    void selectControlTable(std::uint16_t model) override;
    TFactoryDefault& factoryDefault() override { return factoryDefault_; }

    // Read All of device `id`. A first read that got no reply leaves Read All on the short fall-back
    // table; it is pressed once more then, so that the device's own table is what comes back.
    ReadAllResult readAll(const BusEntries& bus, VarnelHandle handle, std::uint8_t id);
    // Bytes of the device at `start`: stored, rendered, then the follow-ups (ID, rate, control mode).
    DeviceFollowUp apply(std::span<const std::uint8_t> bytes, int start, bool force);

    // The model number the image identifies (0 for an unknown generation-1/2 number).
    std::uint16_t identifiedModel() const;
    std::uint16_t modelWord() const { return image_.word(0); }
    bool holdsOwnTable() const { return identifiedModel() == table_.deviceType; }

    const WorkingTable& table() const { return table_; }
    const TDXAXRXMemoryMap& image() const { return image_; }
    const GridTextModel& grid() const { return grid_; }

    // The bytes an item holds in the image, and the text its value cell shows.
    std::vector<std::uint8_t> itemBytes(int address) const;
    const std::string& itemText(int address) const;
    int itemWidth(int address) const;

private:
    int generation_;
    bool over3m_;
    WorkingTable table_;
    TDXAXRXMemoryMap image_;
    TFactoryDefault factoryDefault_;
    GridTextModel grid_;
};

// The first address of the row with this caption, or -1. Identity rows are the device registry's
// (DeviceModel::identity).
int AddressOfCaption(const WorkingTable& table, std::string_view caption);

}  // namespace korven::ops
