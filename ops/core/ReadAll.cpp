/*
 * Fetches a device's table when its model may not be the selected one. The host supplies the table
 * length and switches tables; each switch changes how much the next read asks for. A good first
 * read needs a second only if the identified model differs from the host's, while a failed one is
 * followed by a table change and another try.
 */
#include "ReadAll.h"

#include "catalogue/selection/Selection.h"

#include <algorithm>

namespace korven {

ReadAllResult ReadAllCore(const BusEntries& bus, VarnelHandle handle, std::uint8_t id, ReadAllHost& host,
                          const FirstRead* first) {
    ReadAllResult r;
    r.bytes.assign(TDXAXRXMemoryMap::kSize, 0);
    if (bus.ReadBlockData == nullptr) return r;

    auto read = [&] {
        const int len = std::clamp(host.tableSize(), 0, static_cast<int>(TDXAXRXMemoryMap::kSize));
        if (first != nullptr) {
            // Supplied bytes shorter than the table count as a failed read, just as a bus read
            // would.
            const std::size_t n = std::min(first->bytes.size(), static_cast<std::size_t>(len));
            std::copy_n(first->bytes.begin(), n, r.bytes.begin());
            r.status = first->status;
            host.showStatus(first->status);
            // Used up here, so the next call of this lambda goes to the bus.
            first = nullptr;
            return n == static_cast<std::size_t>(len);
        }
        host.sending();
        std::uint16_t status = 0;
        const bool ok = bus.ReadBlockData(handle, id, 0, r.bytes.data(), len, &status) != 0;
        ++r.reads;
        r.status = status;
        host.showStatus(status);
        return ok;
    };
    // Low byte first: bytes 0x1E 0x01 give 0x011E, model 286.
    auto modelInBuffer = [&] { return static_cast<std::uint16_t>(r.bytes[0] | r.bytes[1] << 8); };
    auto identify = [&] {
        TDXAXRXMemoryMap image;
        std::copy(r.bytes.begin(), r.bytes.end(), image.bytes.begin());
        return WhoAreYou(host.generation(), image, host.factoryDefault());
    };

    if (read()) {
        if (identify() != host.deviceType()) {
            host.selectControlTable(modelInBuffer());
            r.ok = read();
        } else {
            r.ok = true;
        }
        return r;
    }

    // In generation 1 only bit 3 counts as a refusal; otherwise any status but 0 and 0x80 does.
    const bool refused = host.generation() == 1 ? (r.status & 0x08) != 0 : (r.status & 0xFF7F) != 0;
    if (refused) {
        // The short table is read just to get the model number into bytes 0 and 1, which then
        // selects the table for the final read.
        host.selectControlTable(0);
        read();
        host.selectControlTable(modelInBuffer());
    }
    host.selectControlTable(modelInBuffer());
    r.ok = read();
    return r;
}

}  // namespace korven
