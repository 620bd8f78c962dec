/*
 * Works out when line bytes reach the host by grouping them into packets with a due time. fromLine
 * fills one open packet and seals it when full or when its tick has passed; takeDue and nextDue
 * then serve packets in due order.
 */
#include "UsbAdapter.h"

#include "buslib/protocol/WireTime.h"

namespace korven::vbus {

UsbAdapter::UsbAdapter(std::chrono::microseconds latency, Clock::time_point epoch)
    : latency_(latency), epoch_(epoch) {}

std::chrono::nanoseconds UsbAdapter::outDelay(std::size_t bytes) {
    // Rounds up: 65 bytes make 2 packets, so 100 us.
    const auto packets = static_cast<std::int64_t>((bytes + kOutPacketSize - 1) / kOutPacketSize);
    return packets * kOutPacketTime;
}

// The tick is strictly later than `t`: with 16 ms latency, a byte at 16 ms waits until 32 ms.
// Times before the epoch give the epoch itself.
Clock::time_point UsbAdapter::tickAfter(Clock::time_point t) const {
    const auto since = t - epoch_;
    const auto ticks = since < Clock::duration::zero() ? 0 : since / latency_ + 1;
    return epoch_ + ticks * latency_;
}

void UsbAdapter::seal() {
    if (open_.bytes.empty()) return;
    sealed_.push_back(std::move(open_));
    open_ = {};
}

void UsbAdapter::fromLine(std::span<const std::uint8_t> bytes, Clock::time_point leaves, std::uint32_t lineRate) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // Counts back from the last byte, which arrives exactly at `leaves`.
        const Clock::time_point arrives = leaves - protocol::WireTime(bytes.size() - 1 - k, lineRate);
        if (!open_.bytes.empty() && arrives >= open_.due) seal();
        if (open_.bytes.empty()) open_.due = tickAfter(arrives);
        open_.bytes.push_back(bytes[k]);
        if (open_.bytes.size() == kInPacketData) {
            open_.due = arrives;  // a full packet does not wait for the timer
            seal();
        }
    }
}

void UsbAdapter::takeDue(Clock::time_point now, std::deque<std::uint8_t>& out) {
    // The open packet is the newest, so it joins the queue behind the sealed ones.
    if (!open_.bytes.empty() && open_.due <= now) seal();
    while (!sealed_.empty() && sealed_.front().due <= now) {
        out.insert(out.end(), sealed_.front().bytes.begin(), sealed_.front().bytes.end());
        sealed_.pop_front();
    }
}

std::optional<Clock::time_point> UsbAdapter::nextDue() const {
    if (!sealed_.empty()) return sealed_.front().due;
    if (!open_.bytes.empty()) return open_.due;
    return std::nullopt;
}

}  // namespace korven::vbus
