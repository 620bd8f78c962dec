/*
 * Gathers the bytes of one combined reply into a single buffer and scans that whole buffer again
 * after each read, until the scan reports that it is finished or the read yields no more data. The
 * last scan is then turned into one GroupReply per requested part, in the order of the request.
 * The scan gives positions as offsets into the buffer, so the buffer is kept whole until the data
 * has been copied out.
 */
#include "FastReplyReader.h"

#include <array>

namespace korven::buslib {

using protocol::FastPartState;

std::vector<GroupReply> AwaitFastReply(Line& port, const Tracer* trace, std::span<const protocol::FastPart> parts,
                                       std::uint8_t refusedMask, Line::Clock::time_point deadline) {
    std::vector<GroupReply> out(parts.size());
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> chunk{};
    protocol::FastReplyScan scan;
    for (;;) {
        const Line::ReadResult r = port.readSome(chunk, deadline);
        // A port error overrides parts that have already arrived, so all entries carry the same
        // status. fastGroupRead relies on this: it looks at the first failed device alone to tell
        // that the port failed.
        if (r.status == Line::ReadStatus::Error) {
            for (GroupReply& g : out) g.outcome = Outcome::failure(VARNEL_STATUS_IO_ERROR);
            return out;
        }
        if (r.status != Line::ReadStatus::Data) break;
        const std::span<const std::uint8_t> got(chunk.data(), r.count);
        if (trace != nullptr) trace->received(got);
        bytes.insert(bytes.end(), got.begin(), got.end());
        scan = protocol::ScanFastReply(bytes, parts);
        if (scan.finished) break;
    }
    // If the very first read runs into the deadline, no scan has run yet, and the loop below needs
    // a result for each part.
    scan = protocol::ScanFastReply(bytes, parts);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const protocol::FastPartResult& p = scan.parts[i];
        GroupReply& g = out[i];
        switch (p.state) {
        case FastPartState::Taken:
            // The refused outcome keeps the device's own error byte, below 0x100, which is how
            // fastGroupRead knows not to read this device again.
            if (p.error & refusedMask) {
                g.outcome = Outcome::refused(p.error);
                break;
            }
            g.outcome = Outcome::success(p.error);
            g.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(p.dataAt),
                          bytes.begin() + static_cast<std::ptrdiff_t>(p.dataAt + parts[i].length));
            break;
        case FastPartState::Checksum: g.outcome = Outcome::failure(VARNEL_STATUS_CHECKSUM); break;
        case FastPartState::Truncated: g.outcome = Outcome::failure(VARNEL_STATUS_TRUNCATED); break;
        case FastPartState::Missing:
            // With no bytes at all, or with a header but no such part, the device counts as
            // silent. Five bytes of noise without a header give MALFORMED instead.
            g.outcome = Outcome::failure(scan.header || bytes.empty() ? VARNEL_STATUS_TIMEOUT : VARNEL_STATUS_MALFORMED);
            break;
        }
    }
    return out;
}

}  // namespace korven::buslib
