// Port-list rules the window follows: finding entries, the selection over a refresh, the vanished open
// port, the column widths and the port-event texts.

#include "bus/ports/PortEventText.h"
#include "bus/ports/PortListRules.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using namespace korven::ports;

// Feeds short hand-made port lists, measurements and names to the rules and compares the index,
// decision, width or text that comes back. List keeps the order of its names, so a name's place in
// the call is the index to expect, and -1 means no entry. Its entries have false as their last
// field; the default-choice test appends one with true there to stand for the virtual bus.
std::vector<PortEntry> List(std::initializer_list<const char*> names) {
    std::vector<PortEntry> list;
    for (const char* n : names) list.push_back({n, std::string("/dev/") + n, "", false});
    return list;
}

TEST(PortListRules, FindAndStillListedMatchWholeNamesOnly) {
    // ttyUSB1 stands before ttyUSB10 and is the start of it, so a lookup that compared only
    // beginnings could return 1 where 2 is expected.
    const auto list = List({"ttyACM0", "ttyUSB1", "ttyUSB10"});
    EXPECT_EQ(FindPortItem(list, "ttyUSB10"), 2);
    EXPECT_EQ(FindPortItem(list, "ttyUSB"), -1);
    EXPECT_EQ(FindPortItem(list, ""), -1);
    EXPECT_EQ(FindPortItem({}, "ttyUSB1"), -1);
    EXPECT_TRUE(PortStillListed(list, "ttyUSB1"));
    EXPECT_FALSE(PortStillListed(list, "ttyUSB2"));
    EXPECT_FALSE(PortStillListed(list, ""));
}

TEST(PortListRules, SelectionIsKeptOnlyWhileThePortIsListed) {
    const auto after = List({"ttyACM0", "ttyUSB0", "vbus0"});
    EXPECT_EQ(SelectionAfterRefresh(after, "ttyUSB0"), 1);  // moved from index 0 to 1: still selected
    EXPECT_EQ(SelectionAfterRefresh(after, "ttyUSB1"), -1);  // unplugged: nothing selected
    EXPECT_EQ(SelectionAfterRefresh(after, ""), -1);         // nothing was selected
}

TEST(PortListRules, DefaultChoiceIsTheUsbAdapterThenTheVirtualBusThenAnyPort) {
    auto withBus = [](std::vector<PortEntry> list) {
        // Added at the end, so the bus has the index after the last name: 4 in the first check,
        // where ttyUSB0 at 2 wins, and 1 in the third, where it is chosen over ttyS0.
        list.push_back({"demo", "/run/demo", "virtual bus", true});
        return list;
    };
    EXPECT_EQ(defaultPortChoice(withBus(List({"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0"}))), 2);
    EXPECT_EQ(defaultPortChoice(List({"ttyS0", "ttyACM0"})), 1);
    EXPECT_EQ(defaultPortChoice(withBus(List({"ttyS0"}))), 1);  // a UART does not hide the demo bus
    EXPECT_EQ(defaultPortChoice(List({"ttyS0", "ttyAMA0"})), 0);
    EXPECT_EQ(defaultPortChoice({}), -1);
}

TEST(PortListRules, FollowUpAfterRefresh) {
    const auto list = List({"ttyACM0", "ttyUSB0", "ttyUSB1"});
    struct Case {
        const char* what;
        int selection;
        bool open;
        const char* held;
        bool everOpened;
        bool close;
        const char* text;
        int expectedSelection;
    };
    const Case cases[] = {
        {"open port unplugged", -1, true, "ttyUSB3", true, true, "[Device] ttyUSB3 Close", -1},
        {"open port still there", 1, true, "ttyUSB0", true, false, "", 1},
        {"closed, last port listed, other one selected", 2, false, "ttyUSB0", true, false, "", 1},
        {"closed, last port gone: refresh selection stays", 2, false, "ttyUSB7", true, false, "", 2},
        {"never opened: refresh selection stays", 0, false, "", false, false, "", 0},
        {"selection out of range is dropped", 9, false, "", false, false, "", -1},
    };
    for (const Case& c : cases) {
        // The held name can override the selection passed in. In the third row 2 points at
        // ttyUSB1, but the port is closed and ttyUSB0 is listed at 1, so 1 comes back; ttyUSB7 is
        // not listed, so 2 stays.
        const auto out = FollowUpRefresh(list, c.selection, c.open, c.held, c.everOpened);
        EXPECT_EQ(out.closeOpenPort, c.close) << c.what;
        EXPECT_EQ(out.portEventText, c.text) << c.what;
        EXPECT_EQ(out.selection, c.expectedSelection) << c.what;
    }
}

TEST(PortListRules, ColumnWidthsAreTheWidestTimesOnePointTwo) {
    struct Case {
        std::vector<int> names;
        std::vector<int> descriptions;
        PortColumnWidths expected;
    };
    // The second column gets 10 beyond its scaled width even for an empty list, and the drop-down
    // is the sum of both columns: 58 + 160 = 218, 1 + 14 = 15.
    const Case cases[] = {
        {{35, 48, 40}, {120, 125}, {58, 160, 218}},  // 57.6 -> 58, 150 + 10
        {{1}, {3}, {1, 14, 15}},                     // 1.2 -> 1, 3.6 -> 4
        {{}, {}, {0, 10, 10}},                       // empty list
        {{-5}, {-7}, {0, 10, 10}},                   // nonsense measurements count as 0
        {{INT_MAX}, {INT_MAX}, {INT_MAX, INT_MAX, INT_MAX}},  // saturates instead of overflowing
    };
    for (const Case& c : cases) {
        const auto w = ComputePortColumnWidths(c.names, c.descriptions);
        EXPECT_EQ(w.first, c.expected.first);
        EXPECT_EQ(w.second, c.expected.second);
        EXPECT_EQ(w.dropDown, c.expected.dropDown);
    }
}

TEST(PortEventText, Texts) {
    EXPECT_EQ(kPortEventCleared, "[]");
    // A space follows [Device] but not [Remote]; the comparison is exact, so a change to either
    // spacing fails here.
    EXPECT_EQ(DeviceClosedText("ttyUSB0"), "[Device] ttyUSB0 Close");
    EXPECT_EQ(RemotePortText("ttyUSB0", false), "[Remote]ttyUSB0 Close");
    EXPECT_EQ(RemotePortText("vbus0", true), "[Remote]vbus0 Open");
}

}  // namespace
