#pragma once
// Counts the changes the owner of a device session makes to the device or to where it looks for it (a
// write, a read of its own, a new target ID or port rate, a cleared image). A worker that read the device
// under an older count read it before such a change: its bytes no longer tell where the device is, and
// the worker reads again with what the owner holds now. Advanced by the owner's thread under the bus lock;
// read from any thread.

#include <atomic>
#include <cstdint>

namespace korven::ops {

class DeviceEpoch {
public:
    std::uint64_t now() const { return n_.load(); }
    void advance() { n_.fetch_add(1); }

private:
    std::atomic<std::uint64_t> n_{0};
};

}  // namespace korven::ops
