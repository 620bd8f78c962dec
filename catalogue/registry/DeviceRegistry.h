#pragma once
// The device registry: one entry per model and protocol generation, answering every question the program
// asks about a model: its name, the generation whose scan lists it, where its identity lives, what its
// baud-rate codes stand for, its control table, the monitor window it gets, its factory identity and how
// the port and the control mode follow its bytes. Each generation also has a fall-back entry for the
// model numbers it does not know. The model table (ModelTable.h) stays the list of names it is; the
// servo facts (catalogue/servo) are the data the Protocol 2.0 servo entries are made from.

#include "catalogue/ControlTables.h"
#include "catalogue/DeviceImage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korven {

struct ServoModel;

// The six monitor windows, in the order they are updated after a table selection.
enum class MonitorWindow { Servo, AXS1, Ultrasonic, Imu, IoModule, Thermal, None };
inline constexpr MonitorWindow kMonitorOrder[] = {MonitorWindow::Servo, MonitorWindow::AXS1,
                                                  MonitorWindow::Ultrasonic, MonitorWindow::Imu,
                                                  MonitorWindow::IoModule, MonitorWindow::Thermal};
// When the model's monitor window is shown: never, while the port is open, always.
enum class MonitorShow { Never, WhilePortOpen, Always };

// The servo monitor's treatment of a model: how it is jogged, which registers carry goal and mode.
enum class ServoGroup { None, Protocol1, MultiTurn, EX106, TenthDegree, XL320, Pro, Protocol2 };

// Where a device keeps its identity: model number (2 bytes, little-endian), firmware version, ID and
// baud-rate code.
struct DeviceIdentity {
    int modelAddress = 0;
    int firmwareAddress = 2;
    int idAddress = 3;
    int rateAddress = 4;
    bool operator==(const DeviceIdentity&) const = default;
    // One past the last identity byte: what a read from address 0 must cover to see all of it (13 on the Y
    // series, whose rate code sits at 12).
    int end() const;
};

// What the baud-rate codes of a model stand for.
enum class RateCodes : std::uint8_t {
    Protocol1,    // n -> 2000000 / (n + 1), halves away from zero, for every byte
    Protocol1MX,  // as Protocol1 for 0..249; 250..254 -> 2250000 .. 4000000; 255 none
    XL,           // 0..3 -> 9600, 57600, 115200, 1000000
    Pro,          // 0..8 -> 38400 .. 10500000
    ServoList,    // the model's own list in its facts (0 -> 9600)
};

// How the control mode is derived after a read: not at all (generations 2 and 3), mdnone, from the angle
// limits, from the angle limits with the MX position rows following, or always joint.
enum class ModeRule : std::uint8_t { NotDerived, None, AngleLimits, AngleLimitsMX, Joint };

// The identity a model takes after a factory reset; an empty field keeps the value it had.
struct FactoryIdentity {
    std::optional<std::int32_t> id;
    std::int32_t baud = 57143;  // bit/s
    std::optional<std::int32_t> maxPosition;
    std::optional<std::int32_t> minPosition;
};

struct DeviceModel {
    std::uint16_t number = 0;  // 0 for a generation's fall-back entry
    bool known = false;        // false: the fall-back entry of its generation
    int generation = 1;        // 1, 2 or 3: the generation under which the scan lists the device
    DeviceIdentity identity;
    RateCodes rateCodes = RateCodes::Protocol1;
    bool followsRate = false;  // the port follows the device's baud-rate code
    ModeRule modeRule = ModeRule::NotDerived;
    MonitorWindow monitor = MonitorWindow::None;
    MonitorShow show = MonitorShow::Never;
    ServoGroup servoGroup = ServoGroup::None;
    FactoryIdentity factory;
    std::optional<std::int32_t> proHalfRange;  // PRO servos: half range of the position rows
    std::uint8_t wideBaudTop = 0;              // MX series: top of the Baudrate set with OVER3M (0: none)
    // The model answers the group reads of its protocol: Protocol 2.0 sync and bulk read (every known
    // model), Protocol 1.0 bulk read (the MX series).
    bool groupReads = false;
    // The lowest firmware version with the fast group reads of Protocol 2.0 (Fast Sync Read, Fast Bulk
    // Read), or nothing for a model without them.
    std::optional<std::uint8_t> fastGroupReadsFrom;
    const ServoModel* servo = nullptr;         // the facts of a Protocol 2.0 servo model
    const TControlTable& (*source)() = nullptr;  // the source table of a model without facts

    // "Unknown" for a fall-back entry and for a number the model table does not name.
    std::string_view name() const;
    // The source table (built on first use).
    const TControlTable& table() const;
    // The rate a baud-rate code stands for, in bit/s; nothing for a code without one.
    std::optional<std::uint32_t> rateOfCode(int code) const;
    // The lowest code whose rate is exactly `rate`, or nothing.
    std::optional<std::uint8_t> codeOfRate(std::uint32_t rate) const;
    // The rate the scan's admission takes a code for: its rate, else 2000000 / (code + 1) under
    // generation 1 and 1000000 under generations 2 and 3.
    std::uint32_t admittedRate(int code) const;
    // The factory defaults after identification, `base` giving the fields that are kept.
    TFactoryDefault factoryDefaults(TFactoryDefault base = {}) const;
    // Address of the model's "Torque Enable" register, or nothing for a model without one.
    std::optional<int> torqueEnableAddress() const;
    // The device answers the fast group reads with this firmware version.
    bool fastGroupReads(int firmware) const { return fastGroupReadsFrom && firmware >= *fastGroupReadsFrom; }
};

// Every entry: the known models of generations 1, 2 and 3, then the three fall-back entries.
std::span<const DeviceModel> DeviceModels();

// Every rate a baud-rate code of a known model of the generation stands for, lowest first (generation 3
// reaches 10500000 through the PRO, P and Y series).
std::vector<std::uint32_t> GenerationRates(int generation);

// The entry of a model number under a generation (1, 2 or 3; others act as 1), or nullptr for a number the
// generation does not know.
const DeviceModel* FindDevice(int generation, std::uint16_t model);
// As FindDevice, with the generation's fall-back entry for a number it does not know.
const DeviceModel& DeviceOf(int generation, std::uint16_t model);
// The facts of a Protocol 2.0 servo model under a generation, or nullptr.
const ServoModel* ServoFactsOf(int generation, std::uint16_t model);

// The entry of a device heard speaking protocol `version` (1: 1.0, 2: 2.0): generation 1's for 1.0,
// generation 2's and then generation 3's for 2.0. An unknown 1.0 model gets generation 1's fall-back, since
// every 1.0 device keeps its identity at the same addresses; an unknown 2.0 model gets nullptr, since 2.0
// devices keep ID and rate in two layouts.
const DeviceModel* DeviceHeardAs(int version, std::uint16_t model);

}  // namespace korven
