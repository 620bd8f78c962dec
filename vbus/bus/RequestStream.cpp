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
    v1_.Feed(bytes);
    v2_.Feed(bytes);
    std::vector<StreamEvent> out;
    collect(v1_, out, false);
    collect(v2_, out, false);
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

std::size_t RequestStream::pending() const { return std::max(v1_.Pending(), v2_.Pending()); }

void RequestStream::collect(protocol::PacketParser& parser, std::vector<StreamEvent>& out, bool salvage) {
    while (true) {
        std::optional<protocol::ParseResult> result = parser.Next();
        if (!result && salvage && parser.Pending() > 0) result = parser.Salvage();
        if (!result) return;
        if (auto event = toEvent(*result, parser.Version())) out.push_back(std::move(*event));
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
        e.wireBytes = std::size_t{at(o + 3)} + 4;
    } else {
        e.faultId = at(o + protocol::p2::kHeaderSize);
        e.wireBytes = (std::size_t{at(o + 5)} | (std::size_t{at(o + 6)} << 8)) + protocol::p2::kPrefixSize;
    }
    return e;
}

std::uint8_t RequestStream::at(std::size_t offset) const {
    if (offset < historyBase_ || offset - historyBase_ >= history_.size()) return 0;
    return history_[offset - historyBase_];
}

void RequestStream::trim() {
    const std::size_t keepFrom = std::min(v1_.StreamOffset() - v1_.Pending(), v2_.StreamOffset() - v2_.Pending());
    while (historyBase_ < keepFrom && !history_.empty()) {
        history_.pop_front();
        ++historyBase_;
    }
}

}  // namespace korven::vbus
