#pragma once
// The group-read floor of the table of 20 XM430-W350 at 1 Mbps that `top` and the Robot View refresh: the
// table's items lie at 11, 64, 70, 116, 126, 128, 132, 144 and 146; at the factory return delay (500 us,
// 50 byte times) one span of 11..146 is cheapest, at delay 0 three (11; 64..70; 116..146), each one sync
// read of all 20. Refreshes a second the wire allows at 10 bits a byte, with each reply's return delay.

#include "buslib/protocol/Protocol2.h"

#include <vector>

namespace korven::bench {

inline constexpr int kTwentyServos = 20;

inline double TwentyServoFloor(int rdt, std::uint32_t rate = 1000000) {
    const double byteUs = 10.0 * 1e6 / rate;
    const std::vector<int> spans = rdt == 0 ? std::vector<int>{1, 7, 31} : std::vector<int>{136};
    double us = 0;
    for (const int length : spans)
        us += static_cast<double>(protocol::p2::PacketSize(4 + kTwentyServos) +
                                  kTwentyServos * protocol::p2::PacketSize(1 + static_cast<std::size_t>(length))) *
                  byteUs +
              kTwentyServos * 2.0 * rdt;
    return 1e6 / us;
}

}  // namespace korven::bench
