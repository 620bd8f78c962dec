#pragma once
// The journey matrix: one model of every layout family of every generation, each on a virtual bus of its
// own, and the roads a user takes with it (the commands of korven-cli, the window's main roads). A cell is
// one model on one road; a feature is done when its road passes for every model.
//
// Adding a model is one line of Models(); adding a road is one entry in CliRoads() or WindowRoads() and its
// case in the test. A cell that does not apply says why in NotApplicable(); a cell that fails only through
// a fault being mended elsewhere stands in Pending() with the symptom it shows until the mend lands.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korven::journeys {

// One item of a control table: its address, a value to write and the text the table then shows for it.
struct Item {
    int address = -1;  // -1: the model has none
    std::string value;
    std::string text;
};

// The item watched and plotted: its address, its caption in the grid, and the caption a user types.
struct LiveItem {
    int address;
    std::string caption;
    std::string typed;
};

enum class Monitor { Servo, AxS1, Ultrasonic, IoModule, Thermal, Imu, None };

struct Model {
    std::string key;   // in the test names
    std::string name;  // as the device list shows it
    std::uint16_t number;
    int generation;  // 1 "DYNAMIXEL", 2 "DYNAMIXEL2", 3 "DYNAMIXEL2(PRO)"
    int id;          // where it stands on its bus
    int rateCode;    // its baud register there
    std::uint32_t rate;
    int idAddress;    // its ID register
    int rateAddress;  // its baud register
    int tableSize;    // rows of its control table
    Item ram;         // a harmless RAM item (LED or the like)
    Item setting;     // a settings item that backup saves and restore writes back
    LiveItem live;
    Monitor monitor;
    int factoryId;  // as it leaves the factory
    int factoryRateCode;
    std::uint32_t factoryRate;
};

const std::vector<Model>& Models();

// The generation's protocol family as discover, assign and sniff name it (1 or 2).
int Family(const Model& m);
// "MODEL:ID:CODE:GEN" for korven-vbus, at the model's place or at its factory ID and rate.
std::string VbusDevice(const Model& m);
std::string FactoryVbusDevice(const Model& m);

// The roads.
const std::vector<std::string>& CliRoads();
const std::vector<std::string>& WindowRoads();

// "KEY/road": the reason the road does not apply to the model, if it does not.
std::optional<std::string> NotApplicable(const Model& m, const std::string& road);

struct PendingFault {
    std::string fault;    // the fault, in words
    std::string symptom;  // text found in the cell's failures while the fault stands
};
std::optional<PendingFault> Pending(const std::string& cell);

// Runs a cell: skipped with its reason when it does not apply; a pending cell must fail with its symptom
// (and then counts as skipped) and fails once it passes, so that the list is emptied when the mend lands.
void RunCell(const Model& m, const std::string& road, const std::function<void()>& body);

// One test per cell: the cells of every model on these roads, printed as "AX-12 / read" and named
// "AX12_read".
struct Cell {
    const Model* model;
    std::string road;
};
std::vector<Cell> Cells(const std::vector<std::string>& roads);
void PrintTo(const Cell& cell, std::ostream* os);
struct CellName {
    std::string operator()(const testing::TestParamInfo<Cell>& info) const;
};

}  // namespace korven::journeys
