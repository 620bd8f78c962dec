#pragma once
// One simulated device: its model, protocol generation, register memory (the full control table of its
// model) and live behaviour, the ID and baud-rate code it currently answers to, and its fault setting.
//
// The ID and baud code in memory change as soon as a write lands; the device goes on answering to the
// old ones until adoptIdentity() is called, which the bus does once the reply to that write has left.
// Not thread-safe: the bus serialises every call.

#include "DeviceMemory.h"
#include "DeviceEntry.h"
#include "vbus/behaviour/Behaviour.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace korven::vbus {

// What a factory reset keeps (generation 2 and 3 parameter 0x01 and 0x02).
enum class ResetScope { All, KeepId, KeepIdAndBaud };

class SimDevice {
public:
    explicit SimDevice(const DeviceEntry& entry);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    std::uint16_t model() const { return model_; }
    int generation() const { return generation_; }
    bool speaksProtocol2() const { return generation_ >= 2; }

    int id() const { return id_; }
    int baudCode() const { return baudCode_; }
    std::optional<double> rate() const;
    const Fault& fault() const { return fault_; }
    void setFault(const Fault& fault) { fault_ = fault; }
    DeviceEntry entry() const { return {model_, id_, baudCode_, generation_, fault_}; }

    const DeviceMemory& memory() const { return memory_; }
    DeviceMemory& memory() { return memory_; }
    std::uint8_t firmware() const;

    // "Return Delay Time" (2 us per unit); 0 for models without that row.
    std::chrono::nanoseconds returnDelay() const;
    // "Status Return Level": 0 answers pings only, 1 also reads, 2 everything. Models without the row: 2.
    int statusReturnLevel() const;

    // Whether a write of `data` at `address` would give the device an ID or baud code it cannot take.
    bool acceptsIdentityWrite(int address, std::span<const std::uint8_t> data) const;
    // What the device's behaviour makes of a write the table's access rules allow (item ranges, EEPROM
    // locked while torque is on).
    WriteVerdict judgeWrite(int address, std::span<const std::uint8_t> data) const {
        return behaviour_->judgeWrite(memory_, address, data);
    }
    // A hardware error stands: Protocol 2.0 status packets carry the alert bit.
    bool hardwareAlert() const { return behaviour_->alert(memory_); }
    // Hardware error `bits` raised from outside; false when the device knows no such error.
    bool raiseHardwareError(std::uint8_t bits) { return behaviour_->raiseHardwareError(memory_, bits); }
    // Its temperature held from outside (nothing: released); false when it measures none.
    bool holdTemperature(std::optional<int> celsius) { return behaviour_->holdTemperature(memory_, celsius); }
    // Protocol 1.0: the alarm bits of its status packets.
    std::uint8_t alarms() const { return behaviour_->alarms(memory_); }
    // A write from the bus (already checked for access): memory, then the behaviour's reaction.
    void write(int address, std::span<const std::uint8_t> data);

    // Registered write (instruction 4) and its trigger (instruction 5).
    void registerWrite(int address, std::span<const std::uint8_t> data);
    bool runRegisteredWrite();

    // The ID and baud code in memory take effect.
    void adoptIdentity();
    // Factory values back in the EEPROM and RAM rows (measured rows continue); identity as adoptIdentity().
    void factoryReset(ResetScope scope);
    // Software restart: RAM rows back to their start values, EEPROM rows and measured rows kept.
    void restart();

    // Advances the live behaviour by `dt` seconds.
    void tick(double dt);

private:
    void setRegisteredFlag(bool on);

    std::uint16_t model_;
    int generation_;
    DeviceMemory memory_;
    std::vector<std::uint8_t> factory_;  // factory image, for resets and restarts
    std::unique_ptr<Behaviour> behaviour_;
    int id_;
    int baudCode_;
    Fault fault_;
    double time_ = 0;
    std::optional<int> returnDelayRow_;
    std::optional<int> statusReturnRow_;
    std::optional<int> registeredRow_;
    std::optional<std::pair<int, std::vector<std::uint8_t>>> registered_;
};

}  // namespace korven::vbus
