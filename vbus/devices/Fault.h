#pragma once
// Faults a simulated device can be told to show, for testing how a client copes:
//   drop     the device never hears the packets meant for it: no effect, no reply;
//   corrupt  its replies arrive with the last byte (the checksum) damaged;
//   delay=MS its replies leave MS milliseconds after the time the timing model gives;
//   dup      a second device with the same ID answers too: every reply is followed at once by a copy,
//            as a twin with a slightly longer return delay would send it;
//   early    its replies arrive as soon as the request is heard, sooner than the request and the reply
//            could have crossed the line (as a reply held back from an earlier request would);
//   none     healthy.

#include <optional>
#include <string>
#include <string_view>

namespace korven::vbus {

struct Fault {
    enum class Kind { None, Drop, Corrupt, Delay, Duplicate, Early };
    Kind kind = Kind::None;
    int delayMs = 0;  // Delay only

    bool operator==(const Fault&) const = default;
};

inline constexpr int kMaxFaultDelayMs = 60000;

// "none", "drop", "corrupt", "dup", "early" or "delay=MS" (MS 0..60000).
std::optional<Fault> ParseFault(std::string_view text, std::string& error);
std::string FormatFault(const Fault& fault);

}  // namespace korven::vbus
