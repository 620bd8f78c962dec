#pragma once
// The robot file: one bus described as a person writes it (YAML). It may name the port; it lists the
// devices by ID with their model (name or number), protocol generation and rate, an optional joint name,
// and the settings that matter, per device or for every device of a model, by the item's name as the grid
// shows it without the byte suffix ("Return Delay Time: 0") and with a value as the grid's editor takes
// it (a number, or for an item with a list one of the list's names).
//
//   writer: Korven Configurator 0.2.0
//   port: /dev/ttyUSB0
//   models:
//     XM430-W350:
//       Return Delay Time: 0
//   devices:
//     1:
//       model: XM430-W350
//       protocol: 2
//       rate: 1000000
//       joint: shoulder
//       settings:
//         Drive Mode: 1
//
// Everything is checked while the file is read, before anything is sent: every key, every caption against
// the model's table, every value against the item's limits; a problem is one error naming its line.

#include "catalogue/MemMapInfo.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ops {

// A robot file larger than this is refused unread.
inline constexpr std::size_t kMaxRobotFileBytes = std::size_t{1} * 1024 * 1024;

struct RobotSetting {
    int address = 0;
    std::string name;                 // the item's name as the table has it ("Return Delay Time")
    std::string caption;              // the caption of its first row
    TItemsDest storage = dsEEP;
    std::string text;                 // the value as the grid shows it ("0 (0us)")
    std::vector<std::uint8_t> bytes;  // the item's width, as the grid's editor would write them
    int line = 0;                     // where the file sets it (0: not from a file)
};

struct RobotDevice {
    int id = 0;
    std::uint16_t model = 0;
    std::string modelName;
    int generation = 1;       // 1, 2 or 3
    std::uint32_t rate = 0;   // bit/s
    std::string joint;        // empty when none
    std::vector<RobotSetting> settings;  // ascending address: the model's settings, then the device's own
    int line = 0;

    // "device 3 (XM430-W350, shoulder)"
    std::string name() const;
    const RobotSetting* setting(int address) const;
};

struct RobotFile {
    std::string writer;
    std::optional<std::string> port;
    std::vector<RobotDevice> devices;  // ascending ID

    const RobotDevice* device(int id) const;
};

// A file that cannot be used: `line` is 1-based, 0 when the problem has no line (the file cannot be read).
class RobotFileError : public std::runtime_error {
public:
    // what(): "[where: ][line N: ]message"
    RobotFileError(int line, const std::string& message, const std::string& where = {});
    int line() const { return line_; }
    const std::string& problem() const { return problem_; }

private:
    int line_;
    std::string problem_;
};

RobotFile ParseRobotFile(std::string_view text);
// Reads a regular file of at most kMaxRobotFileBytes; the message names the path.
RobotFile ReadRobotFile(const std::filesystem::path& path);

// The file's text: header comment, writer, port, then the devices in ascending ID, each setting with the
// grid's text as a comment where it says more than the number.
std::string FormatRobotFile(const RobotFile& file);

// The setting of a device's item to `bytes`, as a file would hold it.
RobotSetting SettingOf(int generation, std::uint16_t model, int address, std::vector<std::uint8_t> bytes);

// The device's model looked up by name (letters in any case) or number under a generation (0: any).
struct ModelChoice {
    std::uint16_t model = 0;
    int generation = 1;
};
std::optional<ModelChoice> FindRobotModel(std::string_view text, int generation);

}  // namespace korven::ops
