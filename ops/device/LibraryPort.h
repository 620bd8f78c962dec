#pragma once
// A port of its own for work away from the window's port: the bus library of one protocol generation bound
// and a port opened through it, released in reverse order.

#include "ops/device/DevicePort.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korven::ops {

class LibraryPort final : public DevicePort {
public:
    // Nothing, and `error` in plain words, when the library cannot be bound or the port not opened.
    static std::unique_ptr<LibraryPort> open(int generation, const std::string& path, std::uint32_t rate,
                                             int timeOutOffsetMs, std::string& error);
    ~LibraryPort() override;
    LibraryPort(const LibraryPort&) = delete;
    LibraryPort& operator=(const LibraryPort&) = delete;

    const BusEntries& bus() const override { return library_.entries(); }
    VarnelHandle handle() const override { return handle_; }
    int generation() const override { return generation_; }
    std::uint32_t rate() const override { return rate_; }
    bool setRate(std::uint32_t rate) override;

private:
    explicit LibraryPort(int generation) : generation_(generation) {}

    int generation_;
    BusLibrary library_;
    VarnelHandle handle_ = 0;
    std::uint32_t rate_ = 0;
};

}  // namespace korven::ops
