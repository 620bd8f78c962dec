#include "ListenPort.h"

#include "bus/ports/PortOpenDiagnosis.h"
#include "buslib/serial/LineOpener.h"

namespace korven::trace {

std::optional<ListenPort> ListenPort::open(const std::string& name, std::uint32_t baudrate, std::string& error) {
    auto line = buslib::OpenLine(name, baudrate, &error);
    if (line) return ListenPort(std::move(line));
    if (error.empty()) error = ports::diagnosePortOpen(name, baudrate).reason;
    return std::nullopt;
}

ListenPort::Read ListenPort::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait, std::size_t& count) {
    count = 0;
    const buslib::Line::ReadResult r = line_->readSome(buffer, buslib::Line::Clock::now() + wait);
    switch (r.status) {
    case buslib::Line::ReadStatus::Data: count = r.count; return Read::Data;
    case buslib::Line::ReadStatus::Timeout: return Read::Quiet;
    case buslib::Line::ReadStatus::Error: break;
    }
    return Read::Gone;  // hung up: the adapter or the tap went away
}

}  // namespace korven::trace
