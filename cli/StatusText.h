#pragma once
// A bus status word in plain words for the error messages of the tool.

#include <cstdint>
#include <string>

namespace korven::cli {

// Below 256: the device's error byte (protocol 1: the named error bits; protocol 2: the error number and
// the alert bit). 256 or more: why the exchange failed.
class BusConnection;

// `port`, when given, is named where the line itself failed (see ports::PortFailedText).
std::string StatusText(int generation, std::uint16_t status, const BusConnection* port = nullptr);

}  // namespace korven::cli
