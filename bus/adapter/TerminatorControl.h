#pragma once
// The bus terminator of the USB interface "KB-401": switched by the chip's CBUS3 pin in CBUS bit-bang
// mode. Every operation finds the interface afresh and holds the chip only while it works; nothing is
// kept open between operations.

#include "CbusDriver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korven::adapter {

// The USB product string of the interface, compared exactly (case matters).
inline constexpr std::string_view kTerminatorInterfaceProduct = "KB-401";
inline constexpr std::uint8_t kTerminatorOnMask = 0x88;   // CBUS3 output, high
inline constexpr std::uint8_t kTerminatorOffMask = 0x80;  // CBUS3 output, low
inline constexpr std::uint8_t kTerminatorPin = 0x08;      // CBUS3 among the pins read

class TerminatorControl {
public:
    // Uses the system's means (kernel GPIO lines, else libftdi).
    TerminatorControl();
    explicit TerminatorControl(std::unique_ptr<CbusDriver> driver);

    // Binds the chip access; true when it is usable. Decides whether the menu item starts enabled.
    bool FTDI_LoadFWEntries();
    // True while the chip access is bound and usable.
    bool FTDI_CheckFWEntries() const { return loaded_; }
    // Unbinds the chip access; later calls fail until it is bound again.
    void FTDI_FreeFWEntries() { loaded_ = false; }

    // Index of the interface among the attached chips (the lowest when there are several), −1 if none.
    int FTDI_GetUSBDevice();

    // Both fail, touching nothing, on a chip reachable only by detaching its serial driver while any of its
    // ports is open (by any process).
    // Switches the terminator; true on success.
    bool EnableTerminator(bool term);
    // Reads the terminator state into `term`; true on success (`term` untouched otherwise). Reading never
    // changes the terminator: where it would, the state is unknown and reported off.
    bool GetTerminator(bool& term);

    // The serial port the session has open (empty: none). A chip that carries it is not touched when
    // the only way to reach the chip would take the port away from its user.
    void setOpenPort(std::string portName) { openPort_ = std::move(portName); }

private:
    // The interface's chip, when it is attached and may be worked on now.
    std::optional<FtdiChip> interface();

    std::unique_ptr<CbusDriver> driver_;
    bool loaded_ = false;
    std::string openPort_;
};

}  // namespace korven::adapter
