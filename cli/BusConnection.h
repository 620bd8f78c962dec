#pragma once
// The bus library of one protocol generation and one port opened through it, released in reverse order.

#include "bus/binding/BusLibrary.h"
#include "bus/binding/LineFacts.h"

#include <cstdint>
#include <string>

namespace korven::cli {

// "Cannot open COM port. PATH at RATE bit/s: REASON.": how every command says that a port did not open;
// without a reason, the one the port's state shows.
std::string CannotOpenPortText(const std::string& path, std::uint32_t rate, std::string reason = {});

class BusConnection {
public:
    // Binds the generation's bus library from the tool's folder; a bus failure when it cannot.
    explicit BusConnection(int generation);
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;
    ~BusConnection();

    // Opens the port at a rate; a bus failure when the library refuses.
    void open(const std::string& path, std::uint32_t rate);
    void close();
    // Moves the open port to another rate; false when the library refuses (the old rate stays).
    bool setRate(std::uint32_t rate);
    void setTimeOutOffset(int ms);
    bool active() const;
    // What the line adds to each reply and why it ended (see LineFacts).
    LineFacts lineFacts() const { return LineFactsOf(bus(), handle_); }
    // "the port failed", naming a network port and what happened to its connection.
    std::string failedText() const;

    int generation() const { return generation_; }
    const BusEntries& bus() const { return library_.entries(); }
    VarnelHandle handle() const { return handle_; }
    std::uint32_t rate() const { return rate_; }
    const std::string& path() const { return path_; }

private:
    int generation_;
    BusLibrary library_;
    VarnelHandle handle_ = 0;
    std::uint32_t rate_ = 0;
    std::string path_;
};

}  // namespace korven::cli
