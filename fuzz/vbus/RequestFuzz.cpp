// Arbitrary bytes from a client, cut into packets and answered by the demo bus: nothing may crash, read
// out of bounds or hang, whatever the packets claim (addresses, lengths, IDs, sync and bulk lists).
// The first byte picks the line rate; each following chunk of up to 64 bytes arrives as one read.

#include "vbus/bus/RequestStream.h"
#include "vbus/bus/VirtualBus.h"
#include "vbus/devices/DemoSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korven::vbus;
    if (size == 0) return 0;
    static constexpr std::array<std::uint32_t, 6> kRates{1000000, 57143, 57600, 500000, 3000000, 9600};
    const std::uint32_t rate = kRates[data[0] % kRates.size()];
    VirtualBus bus(DemoDevices());
    RequestStream stream;
    LineTimeline line;
    const auto now = Clock::now();
    const auto answer = [&](const std::vector<StreamEvent>& events) {
        for (const StreamEvent& e : events) {
            const auto replies = e.packet ? bus.handle(*e.packet, rate, now, line)
                                          : bus.handleChecksumFault(e.version, e.faultId, e.wireBytes, rate, now, line);
            for (const auto& r : replies) bus.complete(r);
        }
    };
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    for (std::size_t at = 0; at < bytes.size(); at += 64) answer(stream.feed(bytes.subspan(at, std::min<std::size_t>(64, bytes.size() - at))));
    answer(stream.idle());
    bus.tick(0.01);
    return 0;
}
