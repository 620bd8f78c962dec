/*
 * Drives and reads an FTDI chip's CBUS pins through the kernel's GPIO character device, version 2
 * of its interface. Each call opens the chip node afresh through OpenCbusChip, which checks label
 * and line count, then makes its request and closes all descriptors on return. No state is kept
 * between calls, and failures come back as false or an empty optional.
 */
#include "GpioCbus.h"

#include "common/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>

namespace korven::adapter {
namespace {


// The label ftdi_sio gives its GPIO chip.
constexpr std::string_view kFtdiCbusLabel = "ftdi-cbus";
constexpr unsigned kCbusLines = 4;
constexpr unsigned kCbus3 = 3;
constexpr char kConsumer[] = "korven-terminator";

// Repeats the request when a signal interrupts it; other errors return to the caller with errno
// intact.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r = -1;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Returns an invalid descriptor unless the node opens and is an FTDI CBUS chip with at least four
// lines, so callers need only test valid() before using pin offsets 0 to 3.
UniqueFd OpenCbusChip(const std::filesystem::path& chipDevice) {
    UniqueFd fd(::open(chipDevice.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return {};
    gpiochip_info info{};
    if (Ioctl(fd.get(), GPIO_GET_CHIPINFO_IOCTL, &info) != 0) return {};
    // The length is bounded by the field size, so a label without a terminating null cannot be
    // read past its end.
    const std::string_view label(info.label, ::strnlen(info.label, sizeof info.label));
    if (label != kFtdiCbusLabel || info.lines < kCbusLines) return {};
    return fd;
}

void SetConsumer(gpio_v2_line_request& request) {
    // sizeof counts the terminating null, so the assertion guarantees that the name fits together
    // with its terminator.
    static_assert(sizeof kConsumer <= sizeof request.consumer);
    std::memcpy(request.consumer, kConsumer, sizeof kConsumer);
}

}  // namespace

bool IsFtdiCbusGpioChip(const std::filesystem::path& chipDevice) { return OpenCbusChip(chipDevice).valid(); }

// The upper four bits of mask choose the output pins, the lower four their levels. Pins not chosen
// are left out of the request, and their level bits are ignored.
bool SetCbusOutputs(const std::filesystem::path& chipDevice, std::uint8_t mask) {
    const unsigned outputs = (mask >> 4) & 0x0Fu;
    const unsigned levels = mask & 0x0Fu;
    // With no pin chosen there would be no line to request.
    if (outputs == 0) return false;
    const UniqueFd chip = OpenCbusChip(chipDevice);
    if (!chip.valid()) return false;

    gpio_v2_line_request request{};
    SetConsumer(request);
    std::uint64_t values = 0;
    for (unsigned pin = 0; pin < kCbusLines; ++pin) {
        if ((outputs & (1u << pin)) == 0) continue;
        // Value bits follow the position in the request, not the pin number, so this must run
        // before num_lines is incremented. For mask 0x88, offsets[0] is 3 and values is 1.
        if ((levels & (1u << pin)) != 0) values |= std::uint64_t{1} << request.num_lines;
        request.offsets[request.num_lines++] = pin;
    }
    request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    request.config.num_attrs = 1;
    request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    request.config.attrs[0].attr.values = values;
    // Sets one bit per requested line, so low levels are applied explicitly too: two lines give
    // mask 3.
    request.config.attrs[0].mask = (std::uint64_t{1} << request.num_lines) - 1;
    if (Ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &request) != 0) return false;
    // Releasing the lines leaves them as driven: the chip stays in CBUS bit-bang mode.
    const UniqueFd lines(request.fd);
    return lines.valid();
}

// Asks for line information only, without requesting the line, so the pin is not claimed or
// reconfigured.
std::optional<bool> cbus3IsOutput(const std::filesystem::path& chipDevice) {
    const UniqueFd chip = OpenCbusChip(chipDevice);
    if (!chip.valid()) return std::nullopt;
    gpio_v2_line_info info{};
    info.offset = kCbus3;
    if (Ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0) return std::nullopt;
    return (info.flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0;
}

std::optional<std::uint8_t> ReadCbus3(const std::filesystem::path& chipDevice) {
    const UniqueFd chip = OpenCbusChip(chipDevice);
    if (!chip.valid()) return std::nullopt;
    gpio_v2_line_request request{};
    SetConsumer(request);
    request.offsets[0] = kCbus3;
    request.num_lines = 1;
    request.config.flags = 0;  // neither input nor output: the direction stays as it is
    if (Ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &request) != 0) return std::nullopt;
    const UniqueFd line(request.fd);
    if (!line.valid()) return std::nullopt;
    gpio_v2_line_values values{};
    // Bit 0 stands for the first requested line, which here is CBUS3.
    values.mask = 1;
    if (Ioctl(line.get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0) return std::nullopt;
    // Moves the level back to the pin's own position: high gives 8, low gives 0, matching the bit
    // n = CBUS n layout of CbusDriver::readPins.
    return static_cast<std::uint8_t>((values.bits & 1u) != 0 ? 1u << kCbus3 : 0u);
}

}  // namespace korven::adapter
