#pragma once
// Live behaviour of a simulated device: how its measured rows change over time and how it reacts to
// writes from the bus. One behaviour object per device; the bus holds the device lock around every call.

#include "vbus/devices/DeviceMemory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace korven::vbus {

// What a device makes of a write that its table's access rules allow: it takes it, or refuses it as out of
// range (a value outside the item's range) or as not accessible now (an EEPROM item while torque is on).
enum class WriteVerdict { Take, OutOfRange, NoAccess };

class Behaviour {
public:
    virtual ~Behaviour() = default;

    // The device (re)starts: RAM rows hold their factory values again, measured rows keep theirs.
    // Derived start values belong here (a servo's goal equals its present position, RAM copies of
    // EEPROM settings are refreshed).
    virtual void powerUp(DeviceMemory& memory) = 0;
    // A factory reset is about to put every setting back: whatever the device keeps of its own goes too.
    virtual void factoryReset() {}
    // One simulation step of `dt` seconds; `t` is the device's running time in seconds.
    virtual void tick(DeviceMemory& memory, double t, double dt) = 0;
    // A write from the bus landed in [address, address + length).
    virtual void afterWrite(DeviceMemory& /*memory*/, int /*address*/, int /*length*/) {}
    // Judges a write from the bus before it lands; nothing changes when it is refused.
    virtual WriteVerdict judgeWrite(const DeviceMemory& /*memory*/, int /*address*/,
                                    std::span<const std::uint8_t> /*data*/) const {
        return WriteVerdict::Take;
    }
    // Whether a hardware error stands (Protocol 2.0 status packets then carry the alert bit).
    virtual bool alert(const DeviceMemory& /*memory*/) const { return false; }
    // Raises hardware error `bits` as if the device had detected them; false when it knows no such error.
    virtual bool raiseHardwareError(DeviceMemory& /*memory*/, std::uint8_t /*bits*/) { return false; }
    // Holds the measured temperature at `celsius` (as a motor that overheats shows it), or lets it follow
    // the load again (nothing); false when the device measures no temperature.
    virtual bool holdTemperature(DeviceMemory& /*memory*/, std::optional<int> /*celsius*/) { return false; }
    // Protocol 1.0: the alarm bits every status packet carries now (input voltage 0x01, overheating 0x04,
    // overload 0x20).
    virtual std::uint8_t alarms(const DeviceMemory& /*memory*/) const { return 0; }
};

// The behaviour of a model under a generation; devices without live values get one that changes nothing.
std::unique_ptr<Behaviour> MakeBehaviour(int generation, std::uint16_t model, const DeviceMemory& memory,
                                         std::uint32_t seed);

// The individual behaviours (one file each).
std::unique_ptr<Behaviour> MakeProtocol1Servo(int generation, std::uint16_t model, std::uint32_t seed);
std::unique_ptr<Behaviour> MakeServoModule(std::uint32_t seed);
std::unique_ptr<Behaviour> MakeProServo(std::uint16_t model, std::uint32_t seed);
std::unique_ptr<Behaviour> MakeProfileServo(std::uint16_t model, std::uint32_t seed);
std::unique_ptr<Behaviour> MakeAXS1(std::uint32_t seed);
std::unique_ptr<Behaviour> MakeSonar(std::uint32_t seed);
std::unique_ptr<Behaviour> MakeIoBox2(std::uint32_t seed);
std::unique_ptr<Behaviour> MakeImu(int shift);
std::unique_ptr<Behaviour> MakeThermalCamera(std::uint32_t seed);
std::unique_ptr<Behaviour> MakeQuiet();

// True when a write to [address, address + length) touched `row`.
constexpr bool Touches(int address, int length, int row, int rowWidth = 1) {
    return address < row + rowWidth && row < address + length;
}

}  // namespace korven::vbus
