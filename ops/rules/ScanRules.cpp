/*
 * Works out which baud rates a scan visits and whether a device that answered belongs to the pass.
 * The sweep position pingBaud climbs from pass to pass: under generation 1, zero and up are baud
 * codes and negatives are rates above 2000000; under 2 and 3, negatives index a short table and
 * zero ends the sweep. ScanStartPosition gives the start, ScanSweep::next turns positions into
 * passes through SweepRate, and AdmitDevice compares a device's own rate with the port's.
 */
#include "ScanRules.h"

#include "catalogue/registry/DeviceRegistry.h"
#include "app/util/Rounding.h"

#include <algorithm>
#include <charconv>

namespace korven {

// The code must not be -1, which would divide by zero; both callers here pass zero or more.
std::uint32_t Protocol1Rate(int code) {
    return static_cast<std::uint32_t>(RoundHalfAway(2000000.0 / (code + 1)));
}

namespace {

std::uint32_t p1HighRate(std::int32_t pingBaud) {
    switch (pingBaud) {
        case -5: return 4000000;
        case -4: return 3500000;
        case -3: return 3000000;
        case -2: return 2500000;
        default: return 2250000;  // -1
    }
}

}  // namespace

ScanStart ScanStartPosition(int generation, std::string_view rateText, std::uint32_t sysMax) {
    if (generation == 2) return {-4, 1000000};
    if (generation == 3) return {-6, 3000000};
    std::int64_t rate = 3000000;
    {
        std::int64_t v = 0;
        const auto [p, ec] = std::from_chars(rateText.data(), rateText.data() + rateText.size(), v, 10);
        if (ec == std::errc() && p == rateText.data() + rateText.size() && !rateText.empty()) rate = v;
    }
    // The inner max keeps the upper bound from falling below 200, as std::clamp requires.
    rate = std::clamp<std::int64_t>(rate, 200, std::max<std::int64_t>(200, sysMax));
    ScanStart s;
    if (rate <= 2000000) {
        // Inverse of Protocol1Rate: 57600 gives 34.72, rounded to 35, so position 34 and a start
        // rate of 57143. A rate of 200 gives 9999, held at 254.
        const std::int64_t pb = RoundHalfAway(2000000.0 / static_cast<double>(rate)) - 1;
        s.pingBaud = static_cast<std::int32_t>(std::clamp<std::int64_t>(pb, 0, 254));
    } else {
        switch (rate) {
            case 2250000: s.pingBaud = -1; break;
            case 2500000: s.pingBaud = -2; break;
            case 3000000: s.pingBaud = -3; break;
            case 3500000: s.pingBaud = -4; break;
            case 4000000: s.pingBaud = -5; break;
            default: s.pingBaud = 0; break;
        }
    }
    s.startRate = s.pingBaud >= 0 ? Protocol1Rate(s.pingBaud) : p1HighRate(s.pingBaud);
    return s;
}

SweepStep SweepRate(int generation, std::int32_t pingBaud, bool over3m) {
    SweepStep st;
    st.pingBaud = pingBaud;
    if (generation == 2 || generation == 3) {
        if (pingBaud >= 0) {
            st.done = true;
            return st;
        }
        static constexpr std::uint32_t kG2[] = {0, 0, 1000000, 115200, 57600, 9600};   // index pingBaud + 6
        static constexpr std::uint32_t kG3[] = {3000000, 2000000, 1000000, 115200, 57600, 38400};
        // Generation 2 enters at -4, index 2, and runs to 9600 at -1, index 5.
        const auto i = static_cast<std::size_t>(std::clamp(pingBaud + 6, 0, 5));
        st.rate = generation == 2 ? kG2[i] : kG3[i];
        if (st.rate == 0) {  // positions below the generation's list start at its first rate
            st.pingBaud = -4;
            st.rate = 1000000;
        }
        return st;
    }
    if (pingBaud >= 0) {
        st.rate = Protocol1Rate(pingBaud);
        return st;
    }
    // Without over3m, 3000000 is the only rate above 2000000: -4 and below are pulled up to -3,
    // while -2 and -1 skip on to 0.
    if (!over3m) {
        if (pingBaud <= -4) {
            st.pingBaud = -3;
            st.rate = 3000000;
            return st;
        }
        if (pingBaud >= -2) {
            st.pingBaud = 0;
            st.rate = 2000000;
            return st;
        }
        st.rate = 3000000;
        return st;
    }
    st.rate = p1HighRate(std::max(pingBaud, -5));
    if (pingBaud < -5) st.pingBaud = -5;
    return st;
}

std::optional<ScanSweep::Pass> ScanSweep::next() {
    if (ended_) return std::nullopt;
    const SweepStep st = SweepRate(generation_, pingBaud_, over3m_);
    if (st.done) {
        ended_ = true;
        return std::nullopt;
    }
    // The corrected position is stored before the increment; otherwise a start at -5 without
    // over3m would give 3000000 three times.
    pingBaud_ = st.pingBaud;
    const Pass pass{st.rate, ScanProgress(pingBaud_)};
    ++pingBaud_;
    if (pingBaud_ > 255) {
        // The port moves to this last rate, but no pass runs there.
        ended_ = true;
        finalRate_ = st.rate;
        return std::nullopt;
    }
    return pass;
}

int ScanProgress(std::int32_t pingBaud) {
    // Position 254 gives 25700 / 258 = 99; position -6 gives -1, which the clamp lifts to 0.
    const int p = (pingBaud + 3) * 100 / 258;
    return std::clamp(p, 0, 100);
}

std::uint32_t ExpectedRate(int generation, const TDXAXRXMemoryMap& image) {
    const DeviceModel& d = DeviceOf(generation, image.ModelNumber());
    // The rate byte must already be in the image, so any rest that IdentityBeyond reports has to
    // be read first.
    return d.admittedRate(image[static_cast<std::size_t>(d.identity.rateAddress)]);
}

IdentityRest IdentityBeyond(int generation, const TDXAXRXMemoryMap& image, int read) {
    // The end is exclusive: an end of 13 after 9 bytes read gives start 9 and count 4.
    const int end = DeviceOf(generation, image.ModelNumber()).identity.end();
    return end > read ? IdentityRest{read, end - read} : IdentityRest{read, 0};
}

std::optional<int> OtherGenerationOf(int generation, const TDXAXRXMemoryMap& image) {
    if (generation != 2 && generation != 3) return std::nullopt;
    const DeviceModel* own = DeviceHeardAs(2, image.ModelNumber());
    if (own == nullptr || own->generation == generation) return std::nullopt;
    return own->generation;
}

bool AdmitDevice(int generation, const TDXAXRXMemoryMap& image, std::uint32_t portRate) {
    return ExpectedRate(generation, image) == portRate;
}

}  // namespace korven
