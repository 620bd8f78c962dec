#include "StatusText.h"

#include "BusConnection.h"
#include "bus/ports/PortOpenDiagnosis.h"
#include "buslib/include/varnel/varnel.h"

#include <array>

namespace korven::cli {
namespace {

std::string exchangeFailure(std::uint16_t status) {
    switch (status & 0xFF00U) {
        case VARNEL_STATUS_TIMEOUT: return "no reply from the device";
        case VARNEL_STATUS_CHECKSUM: return "a reply with a wrong checksum";
        case VARNEL_STATUS_WRONG_ID: return "only other devices replied";
        case VARNEL_STATUS_TRUNCATED: return "the reply broke off";
        case VARNEL_STATUS_MALFORMED: return "a malformed reply";
        case VARNEL_STATUS_SHORT_DATA: return "the device sent another number of bytes than asked";
        case VARNEL_STATUS_INVALID_ARGUMENT: return "the request is outside what the protocol allows";
        case VARNEL_STATUS_BAD_HANDLE: return "the port is not open";
        case VARNEL_STATUS_IO_ERROR: return "the port failed";
        case VARNEL_STATUS_INTERNAL: return "the bus library failed";
        case VARNEL_STATUS_TOO_EARLY: return "a reply came sooner than the line can carry it";
        case VARNEL_STATUS_UNSUPPORTED: return "the protocol has no such group instruction";
        default: return "the exchange failed";
    }
}

// Several bits can be set at once and are listed from the lowest up: status 36 has bits 2 and 5
// and gives "overheating, overload error". Bit 7 has no name here and is passed over.
std::string protocol1Errors(std::uint16_t status) {
    static constexpr std::array<const char*, 7> kBits{"input voltage", "angle limit", "overheating", "range",
                                                      "checksum", "overload", "instruction"};
    std::string out;
    for (std::size_t b = 0; b < kBits.size(); ++b) {
        if (((static_cast<unsigned>(status) >> b) & 1U) == 0U) continue;
        if (!out.empty()) out += ", ";
        out += kBits[b];
    }
    return out.empty() ? "no error" : out + " error";
}

std::string protocol2Errors(std::uint16_t status) {
    static constexpr std::array<const char*, 8> kNumbers{
        "no error",         "result fail",   "instruction error", "CRC error",
        "data range error", "data length error", "data limit error", "access error"};
    // The low seven bits are one number, not flags. Status 132 is 0x84: number 4 with the alert
    // bit, giving "data range error, hardware alert". Status 128 gives "no error, hardware alert".
    const unsigned number = status & 0x7FU;
    // A number past the end of the names is printed as it is, so 9 becomes "error number 9".
    std::string out = number < kNumbers.size() ? kNumbers[number] : "error number " + std::to_string(number);
    if ((status & 0x80U) != 0) out += ", hardware alert";
    return out;
}

}  // namespace

std::string StatusText(int generation, std::uint16_t status, const BusConnection* port) {
    std::string text = (status & 0xFF00U) == VARNEL_STATUS_IO_ERROR && port != nullptr ? port->failedText()
                       : status >= 256                             ? exchangeFailure(status)
                       : generation == 1 ? "the device reported " + protocol1Errors(status)
                                         : "the device reported " + protocol2Errors(status);
    return text + " (status " + std::to_string(status) + ")";
}

}  // namespace korven::cli
