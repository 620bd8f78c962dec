#pragma once
// The rate of a network port served raw (tcp://HOST:PORT) is set at the server: the tool cannot change it,
// takes the rate the user states as the line's, and refuses a sweep over several rates.

#include <cstdint>
#include <string>

namespace korven::ports {

bool RateFixedAtServer(const std::string& portName);

// "tcp://HOST:PORT carries the rate set at its server: ..." said once when such a port opens.
std::string FixedRateNote(const std::string& portName, std::uint32_t rate);

// Why a sweep over several rates cannot run on such a port.
std::string FixedRateSweepText(const std::string& portName);

}  // namespace korven::ports
