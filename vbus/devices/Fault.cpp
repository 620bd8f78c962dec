/*
 * Translates faults to and from their text form; a fault that ParseFault returns is formatted as
 * text naming that same fault.
 */
#include "Fault.h"

#include "TextNumbers.h"

namespace korven::vbus {

std::optional<Fault> ParseFault(std::string_view text, std::string& error) {
    if (text == "none") return Fault{};
    if (text == "drop") return Fault{Fault::Kind::Drop, 0};
    if (text == "corrupt") return Fault{Fault::Kind::Corrupt, 0};
    if (text == "dup") return Fault{Fault::Kind::Duplicate, 0};
    if (text == "early") return Fault{Fault::Kind::Early, 0};
    constexpr std::string_view kDelay = "delay=";
    // substr cuts its count to the text's length, so a text shorter than the prefix just compares
    // unequal. From "delay=250" the digits "250" go on to be parsed.
    if (text.substr(0, kDelay.size()) == kDelay) {
        const auto ms = ParseDecimal(text.substr(kDelay.size()), 0, kMaxFaultDelayMs);
        if (!ms) {
            // The error text is set only on failure; after a success it still holds whatever the
            // caller had in it.
            error = "delay must be 0.." + std::to_string(kMaxFaultDelayMs) + " milliseconds: \"" +
                    std::string(text) + "\"";
            return std::nullopt;
        }
        return Fault{Fault::Kind::Delay, *ms};
    }
    error = "unknown fault \"" + std::string(text) + "\" (drop, corrupt, delay=MS, dup, early or none)";
    return std::nullopt;
}

std::string FormatFault(const Fault& fault) {
    switch (fault.kind) {
    case Fault::Kind::Drop: return "drop";
    case Fault::Kind::Corrupt: return "corrupt";
    case Fault::Kind::Delay: return "delay=" + std::to_string(fault.delayMs);
    case Fault::Kind::Duplicate: return "dup";
    case Fault::Kind::Early: return "early";
    // None shares the final return with any value outside the enumeration.
    case Fault::Kind::None: break;
    }
    return "none";
}

}  // namespace korven::vbus
