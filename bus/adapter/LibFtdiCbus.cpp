#include "LibFtdiCbus.h"

#include "CbusDriver.h"

#include <ftdi.h>

#include <memory>

namespace korven::adapter {
namespace {

struct FtdiFree {
    void operator()(ftdi_context* ctx) const { ftdi_free(ctx); }
};
using FtdiPtr = std::unique_ptr<ftdi_context, FtdiFree>;

// An open chip, closed (and handed back to the kernel's driver) when it goes.
class OpenChip {
public:
    OpenChip(unsigned bus, unsigned address) : ctx_(ftdi_new()) {
        if (!ctx_ || bus == 0 || bus > 0xFF || address == 0 || address > 0xFF) return;
        // Detach the kernel's driver for the time the chip is open and re-attach it when closing.
        ctx_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        open_ = ftdi_usb_open_bus_addr(ctx_.get(), static_cast<std::uint8_t>(bus),
                                       static_cast<std::uint8_t>(address)) == 0;
    }
    ~OpenChip() {
        if (open_) ftdi_usb_close(ctx_.get());
    }
    OpenChip(const OpenChip&) = delete;
    OpenChip& operator=(const OpenChip&) = delete;

    bool IsOpen() const { return open_; }
    ftdi_context* get() const { return ctx_.get(); }

private:
    FtdiPtr ctx_;
    bool open_ = false;
};

}  // namespace

bool LibFtdiUsable() { return FtdiPtr(ftdi_new()) != nullptr; }

bool LibFtdiSetCbusBitMode(unsigned bus, unsigned address, std::uint8_t mask) {
    const OpenChip chip(bus, address);
    return chip.IsOpen() && ftdi_set_bitmode(chip.get(), mask, kCbusBitBangMode) == 0;
}

std::optional<std::uint8_t> LibFtdiReadPins(unsigned bus, unsigned address) {
    const OpenChip chip(bus, address);
    if (!chip.IsOpen()) return std::nullopt;
    unsigned char pins = 0;
    if (ftdi_read_pins(chip.get(), &pins) != 0) return std::nullopt;
    return static_cast<std::uint8_t>(pins);
}

}  // namespace korven::adapter
