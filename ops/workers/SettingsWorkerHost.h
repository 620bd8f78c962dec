#pragma once
// What the settings save and restore worker needs from the window that runs it. Every call comes on the
// window thread, from a step the worker hands over, except busLock(), asked for once at construction.

#include "bus/binding/BusLibrary.h"
#include "ops/core/BusLock.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace korven::ops {

class SettingsWorkerHost {
public:
    virtual ~SettingsWorkerHost() = default;

    virtual BusLock& busLock() = 0;

    // The port session as the window holds it now.
    virtual VarnelHandle handle() const = 0;
    virtual BusEntries busEntries() const = 0;
    virtual int generation() const = 0;
    virtual std::uint32_t userRate() const = 0;
    // Moves the port the window's way; false leaves it at its old rate.
    virtual bool changeRate(std::uint32_t rate) = 0;

    virtual void showJobProgress(std::size_t index, std::size_t count, const std::string& what) = 0;
    // The work is over (done, stopped or failed). The window disposes of the worker only after this step
    // has returned.
    virtual void jobEnded() = 0;
};

}  // namespace korven::ops
