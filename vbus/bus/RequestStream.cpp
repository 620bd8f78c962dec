/*
 * Runs the same bytes through two packet parsers and merges their findings into one list ordered
 * by stream offset. Both entry points drain the parsers through collect, which turns each result
 * into an event, then trim the byte history. That history exists because a frame with a bad
 * checksum arrives without its fields, which are read back by offset.
 */
#include "RequestStream.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <algorithm>

namespace korven::vbus {

using protocol::ParseFault;
using protocol::ProtocolVersion;

RequestStream::RequestStream() : v1_(ProtocolVersion::V1), v2_(ProtocolVersion::V2) {}

std::vector<StreamEvent> RequestStream::feed(std::span<const std::uint8_t> bytes) {
    history_.insert(history_.end(), bytes.begin(), bytes.end());
    v1_.feed(bytes);
    v2_.feed(bytes);
    std::vector<StreamEvent> out;
    collect(v1_, out, false);
    collect(v2_, out, false);
    // The lists were appended one after the other, so offsets 0, 20 from one parser and 10 from
    // the other must be merged to 0, 10, 20. On a tie the protocol 1.0 event stays first.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    trim();
    return out;
}

std::vector<StreamEvent> RequestStream::idle() {
    std::vector<StreamEvent> out;
    collect(v1_, out, true);
    collect(v2_, out, true);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    trim();
    return out;
}

std::size_t RequestStream::pending() const { return std::max(v1_.pending(), v2_.pending()); }

void RequestStream::collect(protocol::PacketParser& parser, std::vector<StreamEvent>& out, bool salvage) {
    while (true) {
        std::optional<protocol::ParseResult> result = parser.next();
        // Salvaging is tried only once the parser has nothing more to give by itself.
        if (!result && salvage && parser.pending() > 0) result = parser.salvage();
        if (!result) return;
        if (auto event = toEvent(*result, parser.version())) out.push_back(std::move(*event));
    }
}

std::optional<StreamEvent> RequestStream::toEvent(const protocol::ParseResult& result,
                                                  ProtocolVersion version) const {
    StreamEvent e;
    e.version = version;
    e.offset = result.offset;
    if (result.fault == ParseFault::None) {
        e.wireBytes = result.packet.raw.size();
        e.packet = result.packet;
        return e;
    }
    if (result.fault != ParseFault::Checksum) return std::nullopt;
    // A faulty frame comes without its fields; read them from the bytes kept here.
    const std::size_t o = result.offset;
    if (version == ProtocolVersion::V1) {
        e.faultId = at(o + 2);
        // The length field counts what follows it, so the two header bytes, the ID and the length
        // itself add 4: a length of 4 means 8 bytes on the line.
        e.wireBytes = std::size_t{at(o + 3)} + 4;
    } else {
        e.faultId = at(o + protocol::p2::kHeaderSize);
        e.wireBytes = (std::size_t{at(o + 5)} | (std::size_t{at(o + 6)} << 8)) + protocol::p2::kPrefixSize;
    }
    return e;
}

std::uint8_t RequestStream::at(std::size_t offset) const {
    // An offset outside the kept bytes reads as 0.
    if (offset < historyBase_ || offset - historyBase_ >= history_.size()) return 0;
    return history_[offset - historyBase_];
}

void RequestStream::trim() {
    // The slower parser decides: at stream offset 100 with 0 and 12 bytes pending, everything from
    // 88 on is kept.
    const std::size_t keepFrom = std::min(v1_.streamOffset() - v1_.pending(), v2_.streamOffset() - v2_.pending());
    while (historyBase_ < keepFrom && !history_.empty()) {
        history_.pop_front();
        ++historyBase_;
    }
}

}  // namespace korven::vbus
