#pragma once
// Rules of the port list that do not depend on widgets: finding an entry, keeping the selection over a
// refresh, noticing that the open port has gone, and the column widths.

#include "PortEntry.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ports {

// The index of the entry whose name (first column) equals `name`, −1 if none.
int FindPortItem(const std::vector<PortEntry>& list, std::string_view name);

// True if the port `openPortName` (the name held for the open port) is still in `list`.
bool PortStillListed(const std::vector<PortEntry>& list, std::string_view openPortName);

// The entry to select after the list was rebuilt: the one selected before (`previousName`, empty when
// nothing was selected) if it is still listed, else none (−1).
int SelectionAfterRefresh(const std::vector<PortEntry>& list, std::string_view previousName);

// The entry a first start selects when no port was ever chosen: the first USB adapter (ttyUSB*, ttyACM*),
// else the first virtual bus (only live ones are listed), else the first other port; −1 for an empty list.
int defaultPortChoice(const std::vector<PortEntry>& list);

// What the window does after the delayed refresh that follows a device-change notice.
struct RefreshFollowUp {
    bool closeOpenPort = false;  // the open port vanished: close it
    std::string portEventText;   // new port-event text when not empty ("[Device] ttyUSB0 Close")
    int selection = -1;          // the entry to select, −1 for none
};

// `selection` is the entry SelectionAfterRefresh chose; `portOpen` tells whether the port button is
// down; `heldPortName` is the name of the port opened last (the open port while one is open);
// `portEverOpened` whether any port was opened in this session.
//  - The open port is gone: close it, "[Device] " + name + " Close", nothing selected.
//  - Otherwise, once a port was opened, the entry of the port opened last is selected when listed;
//    when it is not, `selection` stays.
RefreshFollowUp FollowUpRefresh(const std::vector<PortEntry>& list, int selection, bool portOpen,
                                std::string_view heldPortName, bool portEverOpened);

struct PortColumnWidths {
    int first = 0;     // name column
    int second = 0;    // description column
    int dropDown = 0;  // width of the opened list: the two together
};

// From the measured widths of every entry's texts as the list shows them (pixels, in each column's font,
// with the margins an entry keeps around its text): first :=
// RoundHalfAway(1.2 × widest name), second := RoundHalfAway(1.2 × widest description) + 10, drop-down
// := first + second. Negative measurements count as 0; results saturate at the int range.
PortColumnWidths ComputePortColumnWidths(std::span<const int> nameWidths, std::span<const int> descriptionWidths);

}  // namespace korven::ports
