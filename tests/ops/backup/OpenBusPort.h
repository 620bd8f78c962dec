#pragma once
// A bus port for the backup core's tests and benchmarks: the generation's bus library bound from the
// build's bin folder and a pseudo-terminal of korven-vbus opened through it.

#include "ops/device/DevicePort.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace korven::ops::test {

class OpenBusPort final : public DevicePort {
public:
    OpenBusPort(int generation, const std::string& pty, std::uint32_t rate = 1000000, int offsetMs = 100)
        : generation_(generation), rate_(rate) {
        const BusVariant v = BusVariantFor(generation);
        if (!library_.load(v.baseName, v.prefix)) throw std::runtime_error("no bus library: " + library_.lastError());
        handle_ = bus().OpenPort(pty.c_str(), rate_);
        if (handle_ == 0) throw std::runtime_error("cannot open " + pty);
        bus().SetTimeOutOffset(handle_, offsetMs);
    }
    ~OpenBusPort() override {
        if (handle_ != 0) bus().ClosePort(handle_);
    }
    OpenBusPort(const OpenBusPort&) = delete;
    OpenBusPort& operator=(const OpenBusPort&) = delete;

    const BusEntries& bus() const override { return library_.entries(); }
    VarnelHandle handle() const override { return handle_; }
    int generation() const override { return generation_; }
    std::uint32_t rate() const override { return rate_; }
    bool setRate(std::uint32_t rate) override {
        if (bus().SetBaudrate(handle_, rate) == 0) return false;
        rate_ = rate;
        return true;
    }

    // A write of the caller's own, behind the backup core's back; false when it failed.
    bool poke(int id, std::uint32_t rate, int address, std::vector<std::uint8_t> bytes) {
        if (!setRate(rate)) return false;
        std::uint16_t status = 0;
        return bus().WriteBlockData(handle_, static_cast<std::uint8_t>(id), static_cast<std::uint16_t>(address),
                                    bytes.data(), static_cast<int>(bytes.size()), &status) != 0;
    }

private:
    int generation_;
    BusLibrary library_;
    VarnelHandle handle_ = 0;
    std::uint32_t rate_;
};

}  // namespace korven::ops::test
