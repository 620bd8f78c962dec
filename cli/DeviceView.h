#pragma once
// One device as the main window sees it: the working control table, the memory image and the value column
// of the grid. Read All runs through the shared core; the bytes enter the image the window's way.

#include "ops/core/ReadAll.h"
#include "grid/rules/GridTextModel.h"
#include "catalogue/selection/Selection.h"

#include <cstdint>
#include <span>

namespace korven::cli {

class DeviceView final : public ReadAllHost {
public:
    // Starts, as the window does before the first read, with the fall-back table of the generation.
    DeviceView(int generation, bool over3m);

    int generation() const override { return generation_; }
    int tableSize() const override { return table_.size(); }
    std::uint16_t deviceType() const override { return table_.deviceType; }
    void selectControlTable(std::uint16_t model) override;
    TFactoryDefault& factoryDefault() override { return factoryDefault_; }

    // Read All of a device; on success its table enters the image and the value column.
    ReadAllResult readAll(const BusEntries& bus, VarnelHandle handle, std::uint8_t id);
    // Bytes of the selected device at `start`: stored in the image, rendered (every changed item, or every
    // item in the range with `force`), then the device follow-ups (ID, rate, control mode). The caller
    // decides what to do with the ID and rate the window would follow.
    DeviceFollowUp apply(std::span<const std::uint8_t> bytes, int start, bool force);

    // True when the selected table is the one the model number in the image identifies.
    bool holdsOwnTable() const;

    const WorkingTable& table() const { return table_; }
    const GridTextModel& grid() const { return grid_; }
    const TDXAXRXMemoryMap& image() const { return image_; }

private:
    int generation_;
    bool over3m_;
    WorkingTable table_;
    TDXAXRXMemoryMap image_;
    TFactoryDefault factoryDefault_;
    GridTextModel grid_;
};

}  // namespace korven::cli
