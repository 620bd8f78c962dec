#pragma once
// Result of one library operation: success and the status word (the device's error byte below 256, the
// reason of a failed exchange from 256 on).

#include "buslib/include/varnel/varnel.h"

#include <cstdint>

namespace korven::buslib {

struct Outcome {
    bool ok = false;
    std::uint16_t status = VARNEL_STATUS_TIMEOUT;

    static Outcome success(std::uint8_t error = 0) { return {true, error}; }
    static Outcome refused(std::uint8_t error) { return {false, error}; }
    static Outcome failure(unsigned status) { return {false, static_cast<std::uint16_t>(status)}; }
};

}  // namespace korven::buslib
