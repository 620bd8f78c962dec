#pragma once
// Whether the selected device still answers. A few failed reads in a row, or the auto update giving up on
// them, make it "not answering" from the time of the first of them; the next bytes it sends end that.
// One device at a time: the one the window reads.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace korven::ops {

class AnswerWatch {
public:
    using Clock = std::chrono::system_clock;
    // Failed reads in a row that make a device "not answering".
    static constexpr int kFailuresBeforeSilent = 3;

    struct Device {
        int id = 0;
        std::uint32_t rate = 0;
        std::string model;  // as the device list names it
        bool operator==(const Device&) const = default;
    };

    // A failed read of `device`, the `failures`th in a row, at `now`; `gaveUp`: no more reads follow.
    // True when this makes the device "not answering".
    bool failed(const Device& device, int failures, bool gaveUp, Clock::time_point now);
    // Bytes came from (id, rate). True when this ends the silence of that device.
    bool answered(int id, std::uint32_t rate);
    // Forgets a silence (the port closed or opened again).
    void reset();

    bool silent() const { return silent_.has_value(); }
    const std::optional<Device>& silentDevice() const { return silent_; }
    Clock::time_point since() const { return since_; }
    // "ID 9 (AX-12) not answering since 08:31:05" (local time); empty when it answers.
    std::string text() const;
    // The same with the rate: "ID 9 (AX-12) at 1000000 bit/s not answering since 08:31:05".
    std::string longText() const;

private:
    std::optional<Device> silent_;
    std::optional<Device> failing_;  // the device of the failures counted so far
    Clock::time_point firstFailure_{};
    Clock::time_point since_{};
};

}  // namespace korven::ops
