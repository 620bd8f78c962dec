/*
 * Decides what a rebuilt port list means for the selection and for the open port, and how wide its
 * columns are. Entries are matched by name, since an index may point to another port after a
 * refresh. The functions keep no state: the caller passes in what it remembers and carries out the
 * result.
 */
#include "PortListRules.h"

#include "PortEventText.h"
#include "app/util/Rounding.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace korven::ports {
namespace {

// Starting at 0 makes an empty span or purely negative widths yield 0.
std::int64_t Widest(std::span<const int> widths) {
    int widest = 0;
    for (const int w : widths) widest = std::max(widest, w);
    return widest;
}

int Saturate(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

}  // namespace

int FindPortItem(const std::vector<PortEntry>& list, std::string_view name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

bool PortStillListed(const std::vector<PortEntry>& list, std::string_view openPortName) {
    // An empty name never counts as listed, even if an entry had one.
    return !openPortName.empty() && FindPortItem(list, openPortName) >= 0;
}

int SelectionAfterRefresh(const std::vector<PortEntry>& list, std::string_view previousName) {
    return previousName.empty() ? -1 : FindPortItem(list, previousName);
}

int defaultPortChoice(const std::vector<PortEntry>& list) {
    const auto first = [&](auto&& pred) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (pred(list[i])) return static_cast<int>(i);
        return -1;
    };
    const auto usbAdapter = [](const PortEntry& p) {
        return !p.isVirtual && (p.name.starts_with("ttyUSB") || p.name.starts_with("ttyACM"));
    };
    if (const int usb = first(usbAdapter); usb >= 0) return usb;
    if (const int bus = first([](const PortEntry& p) { return p.isVirtual; }); bus >= 0) return bus;
    // With no virtual bus in the list, entry 0 is necessarily a hardware port that is not a USB
    // adapter.
    return list.empty() ? -1 : 0;
}

RefreshFollowUp FollowUpRefresh(const std::vector<PortEntry>& list, int selection, bool portOpen,
                                std::string_view heldPortName, bool portEverOpened) {
    RefreshFollowUp out;
    // An index outside the list becomes −1, so the result can be used on this list directly.
    out.selection = selection >= 0 && static_cast<std::size_t>(selection) < list.size() ? selection : -1;
    if (portOpen && !PortStillListed(list, heldPortName)) {
        out.closeOpenPort = true;
        out.portEventText = DeviceClosedText(heldPortName);
        // Returns before the step below, so a vanished port leaves nothing selected whatever the
        // caller passed in.
        out.selection = -1;
        return out;
    }
    if (portEverOpened) {
        // The port opened last overrides the passed selection, even when it is closed by now.
        if (const int held = FindPortItem(list, heldPortName); held >= 0) out.selection = held;
    }
    return out;
}

PortColumnWidths ComputePortColumnWidths(std::span<const int> nameWidths, std::span<const int> descriptionWidths) {
    const std::int64_t first = RoundHalfAway(1.2 * static_cast<double>(Widest(nameWidths)));
    const std::int64_t second = RoundHalfAway(1.2 * static_cast<double>(Widest(descriptionWidths))) + 10;
    PortColumnWidths w;
    w.first = Saturate(first);
    w.second = Saturate(second);
    // Added in 64 bits because both columns may already sit at the int limit. Widest texts of 55
    // and 100 pixels give 66, 130 and a drop-down of 196.
    w.dropDown = Saturate(static_cast<std::int64_t>(w.first) + w.second);
    return w;
}

}  // namespace korven::ports
