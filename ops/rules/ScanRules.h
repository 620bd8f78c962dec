#pragma once
// The scan's rate sweep per protocol generation and the admission of a device that answered.

#include "catalogue/DeviceImage.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace korven {

struct ScanStart {
    std::int32_t pingBaud = 0;    // sweep position
    std::uint32_t startRate = 0;  // rate the port is moved to first
};

// Where a scan starts: from the rate box text (not a number: 3000000) under a generation.
ScanStart ScanStartPosition(int generation, std::string_view rateText, std::uint32_t sysMaxBaudrate);

struct SweepStep {
    bool done = false;         // the candidates are used up: end without touching the port
    std::uint32_t rate = 0;    // rate for the next pass
    std::int32_t pingBaud = 0; // position after any correction (before the increment)
};

// The rate of the next pass at `pingBaud` (may correct the position, see SweepStep::pingBaud).
SweepStep SweepRate(int generation, std::int32_t pingBaud, bool over3m);

// The sweep as a sequence: each call of next() gives the rate of the next pass and the progress value,
// or nothing when the sweep is over. `lastRate` tells the rate the port is left at when the sweep ended by
// moving past its last candidate (generation 1 moves to 7813 without a pass there).
class ScanSweep {
public:
    ScanSweep(int generation, std::int32_t startPingBaud, bool over3m)
        : generation_(generation), pingBaud_(startPingBaud), over3m_(over3m) {}

    struct Pass {
        std::uint32_t rate;
        int progress;
    };
    std::optional<Pass> next();
    std::int32_t pingBaud() const { return pingBaud_; }
    std::optional<std::uint32_t> finalRate() const { return finalRate_; }

private:
    int generation_;
    std::int32_t pingBaud_;
    bool over3m_;
    bool ended_ = false;
    std::optional<std::uint32_t> finalRate_;
};

// Progress panel value 0..100 for a sweep position.
int ScanProgress(std::int32_t pingBaud);

// Rate a device's baud register stands for under the scan's admission rule. A generation-3 servo model of the
// servo facts is read by its own rate list (code 0 = 9600); its codes without a rate count as 1000000, as for
// the other generation-3 devices.
std::uint32_t ExpectedRate(int generation, const TDXAXRXMemoryMap& image);
// The part of a model's identity that lies beyond the first `read` bytes of an identification read (the Y
// series keeps its rate code at 12, past the 9 bytes a scan reads): where it starts and how many bytes it
// takes; a count of 0 when the bytes read hold it all.
struct IdentityRest {
    int start = 0;
    int count = 0;
};
IdentityRest IdentityBeyond(int generation, const TDXAXRXMemoryMap& image, int read);
// A device is listed by a plain pass only when its expected rate equals the port rate exactly.
bool AdmitDevice(int generation, const TDXAXRXMemoryMap& image, std::uint32_t portRate);

// "DYNAMIXEL2" and "DYNAMIXEL2(PRO)" speak the same packets, so a scan under one hears the devices of the
// other, but lists them by the wrong layout (or not at all). The generation to scan with for a device whose
// identification read gave `image`, when that is the other one of the two; none otherwise.
std::optional<int> OtherGenerationOf(int generation, const TDXAXRXMemoryMap& image);

// The generation-1 rate of a baud code: 2000000 / (code + 1), halves away from zero.
std::uint32_t Protocol1Rate(int code);

}  // namespace korven
