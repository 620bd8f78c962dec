/*
 * Builds a device from its entry as a register memory plus a behaviour object that reacts to that
 * memory. Writes land in memory first and are then passed to the behaviour, while a registered
 * write is parked until it is triggered. Resets and restarts copy bytes back from an image taken
 * at construction, then power the behaviour up again. The ID and baud code in use are held apart
 * from their memory rows, and adoptIdentity() brings the two together.
 */
#include "SimDevice.h"

#include "BaudCodes.h"
#include "FactoryValues.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/selection/Selection.h"

namespace korven::vbus {

SimDevice::SimDevice(const DeviceEntry& entry)
    : model_(entry.model),
      generation_(entry.generation),
      memory_(SourceTableFor(entry.generation, entry.model)),
      id_(entry.id),
      baudCode_(entry.baudCode),
      fault_(entry.fault) {
    ApplyFactoryValues(memory_, generation_, model_);
    // The image must be taken before the entry's ID and baud code go in, so that a full reset
    // brings back the factory identity and not the configured one.
    const auto all = memory_.all();
    factory_.assign(all.begin(), all.end());
    const DeviceIdentity layout = DeviceOf(generation_, model_).identity;
    memory_.setU8(layout.idAddress, static_cast<std::uint8_t>(id_));
    memory_.setU8(layout.rateAddress, static_cast<std::uint8_t>(baudCode_));
    returnDelayRow_ = memory_.find("Return Delay Time");
    statusReturnRow_ = memory_.find("Status Return Level");
    registeredRow_ = memory_.find("Registed Instruction");
    if (!registeredRow_) registeredRow_ = memory_.find("Registered Instruction");
    // Unsigned arithmetic wraps, so the product cannot overflow. The same model and ID give the
    // same seed on each run, and two IDs of one model give different seeds.
    const std::uint32_t seed = static_cast<std::uint32_t>(model_) * 2654435761U + static_cast<std::uint32_t>(id_);
    behaviour_ = MakeBehaviour(generation_, model_, memory_, seed);
    behaviour_->powerUp(memory_);
}

SimDevice::~SimDevice() = default;

std::optional<double> SimDevice::rate() const { return BaudCodeRate(generation_, model_, baudCode_); }

std::uint8_t SimDevice::firmware() const { return memory_.u8(DeviceOf(generation_, model_).identity.firmwareAddress); }

std::chrono::nanoseconds SimDevice::returnDelay() const {
    if (!returnDelayRow_) return std::chrono::nanoseconds{0};
    // A register value of 250 gives 500 us.
    return std::chrono::microseconds{2 * memory_.u8(*returnDelayRow_)};
}

int SimDevice::statusReturnLevel() const { return statusReturnRow_ ? memory_.u8(*statusReturnRow_) : 2; }

bool SimDevice::acceptsIdentityWrite(int address, std::span<const std::uint8_t> data) const {
    const DeviceIdentity layout = DeviceOf(generation_, model_).identity;
    // Yields the byte the write would put in a row, or nothing when the row lies outside it. Four
    // bytes at address 6 cover rows 6 to 9, so row 7 gets data[1].
    const auto at = [&](int row) -> std::optional<int> {
        if (row < address || row >= address + static_cast<int>(data.size())) return std::nullopt;
        return data[static_cast<std::size_t>(row - address)];
    };
    if (auto id = at(layout.idAddress); id && *id > MaxDeviceId(generation_)) return false;
    if (auto code = at(layout.rateAddress); code && !BaudCodeRate(generation_, model_, *code)) return false;
    return true;
}

void SimDevice::write(int address, std::span<const std::uint8_t> data) {
    memory_.write(address, data);
    behaviour_->afterWrite(memory_, address, static_cast<int>(data.size()));
}

void SimDevice::registerWrite(int address, std::span<const std::uint8_t> data) {
    // A second registered write replaces one still pending.
    registered_.emplace(address, std::vector<std::uint8_t>(data.begin(), data.end()));
    setRegisteredFlag(true);
}

bool SimDevice::runRegisteredWrite() {
    if (!registered_) return false;
    // The write is moved out before the reset destroys it, and the flag is cleared before the data
    // lands.
    const auto [address, data] = std::move(*registered_);
    registered_.reset();
    setRegisteredFlag(false);
    write(address, data);
    return true;
}

void SimDevice::setRegisteredFlag(bool on) {
    if (registeredRow_) memory_.setU8(*registeredRow_, on ? 1 : 0);
}

void SimDevice::adoptIdentity() {
    const DeviceIdentity layout = DeviceOf(generation_, model_).identity;
    id_ = memory_.u8(layout.idAddress);
    baudCode_ = memory_.u8(layout.rateAddress);
}

void SimDevice::factoryReset(ResetScope scope) {
    const DeviceIdentity layout = DeviceOf(generation_, model_).identity;
    behaviour_->factoryReset();
    for (int a = 0; a < memory_.size(); ++a) {
        if (memory_.storage(a) == dsROM) continue;
        // KeepId and KeepIdAndBaud both keep the ID; only the latter also keeps the baud code.
        if (a == layout.idAddress && scope != ResetScope::All) continue;
        if (a == layout.rateAddress && scope == ResetScope::KeepIdAndBaud) continue;
        memory_.setU8(a, factory_[static_cast<std::size_t>(a)]);
    }
    registered_.reset();
    setRegisteredFlag(false);
    behaviour_->powerUp(memory_);
}

void SimDevice::restart() {
    // Only RAM bytes are restored, so settings in EEPROM survive.
    for (int a = 0; a < memory_.size(); ++a)
        if (memory_.storage(a) == dsRAM) memory_.setU8(a, factory_[static_cast<std::size_t>(a)]);
    registered_.reset();
    setRegisteredFlag(false);
    behaviour_->powerUp(memory_);
}

void SimDevice::tick(double dt) {
    // Time runs on across restarts and factory resets.
    time_ += dt;
    behaviour_->tick(memory_, time_, dt);
}

}  // namespace korven::vbus
