/*
 * Checks three pure functions that place windows on the virtual screen: one moves and shrinks a
 * window, one limits a window while it is dragged, and one centres a dialog on its owner. Each
 * table row holds the input rectangles and the exact result, with the screen given as a parameter,
 * so no real display is needed.
 */
#include "app/util/ScreenPlacement.h"

#include <gtest/gtest.h>

using namespace korven;

namespace {

// Turns a position and size into the corner form of TRect, where right and bottom are left plus
// width and top plus height.
TRect Rect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    return TRect{left, top, left + width, top + height};
}

const TRect kScreen = Rect(0, 0, 1920, 1080);
// Spans x from -1920 to 1920, so negative positions are valid here and must not be pulled to zero.
const TRect kTwoMonitors = Rect(-1920, 0, 3840, 1080);  // a second monitor left of the primary

struct Case {
    const char* what;
    TRect window;
    TRect screen;
    TRect expected;
};

}  // namespace

TEST(KeepOnVirtualScreen, Cases) {
    // The margin is 5. Off the right and bottom, left becomes 1920 - 5 - 560 = 1355 and top 1080 -
    // 5 - 700 = 375. If the width does not fit, the right edge wins: 1915 - 2000 = -85. If the
    // height does not fit, the top wins and the height shrinks to 1080 - 10 = 1070, or to 0 when
    // that would be negative.
    const Case cases[] = {
        {"inside: unchanged", Rect(100, 100, 560, 700), kScreen, Rect(100, 100, 560, 700)},
        {"off the left and top", Rect(-300, -50, 560, 700), kScreen, Rect(5, 5, 560, 700)},
        {"off the right and bottom", Rect(1800, 900, 560, 700), kScreen, Rect(1355, 375, 560, 700)},
        {"wider than the screen: flush right", Rect(0, 0, 2000, 700), kScreen, Rect(-85, 5, 2000, 700)},
        {"taller than the screen: top, height shrunk", Rect(10, 300, 560, 1200), kScreen, Rect(10, 5, 560, 1070)},
        {"left monitor kept", Rect(-1500, 100, 560, 700), kTwoMonitors, Rect(-1500, 100, 560, 700)},
        {"off the far left", Rect(-2500, 100, 560, 700), kTwoMonitors, Rect(-1915, 100, 560, 700)},
        {"tiny screen: height never negative", Rect(0, 0, 50, 50), Rect(0, 0, 8, 8), Rect(-47, 5, 50, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepOnVirtualScreen(c.window, c.screen, 5), c.expected) << c.what;
}

TEST(ClampMovingRect, Cases) {
    // The margin is 10, and the lower right limits win: the tall window gets top 1080 - 10 - 1200
    // = -130.
    const Case cases[] = {
        {"inside: unchanged", Rect(100, 100, 560, 700), kScreen, Rect(100, 100, 560, 700)},
        {"dragged off the top-left", Rect(-40, -40, 560, 700), kScreen, Rect(10, 10, 560, 700)},
        {"dragged off the bottom-right", Rect(1500, 500, 560, 700), kScreen, Rect(1350, 370, 560, 700)},
        // No resizing while dragging: a window taller than the screen ends flush with the bottom.
        {"taller than the screen", Rect(10, 300, 560, 1200), kScreen, Rect(10, -130, 560, 1200)},
        {"onto the left monitor", Rect(-1000, 0, 560, 700), kTwoMonitors, Rect(-1000, 10, 560, 700)},
    };
    for (const Case& c : cases) {
        const TRect r = ClampMovingRect(c.window, c.screen, 10);
        EXPECT_EQ(r, c.expected) << c.what;
        // Dragging may move the window but must keep its size.
        EXPECT_EQ(r.Width(), c.window.Width()) << c.what;
        EXPECT_EQ(r.height(), c.window.height()) << c.what;
    }
}

TEST(CenteredDialogTopLeft, Cases) {
    struct DialogCase {
        const char* what;
        TRect owner;
        TSize dialog;
        TRect screen;
        TPoint expected;
    };
    // The first row gives 100 + (560 - 300) / 2 = 230 and 100 + (700 - 150) / 2 = 375. With a
    // dialog larger than its owner, (101 - 200) / 2 is -49, so 500 becomes 451; rounding down
    // would give 450. Results are then kept 10 from the screen edges, as in 1920 - 10 - 300 =
    // 1610.
    const DialogCase cases[] = {
        {"centred", Rect(100, 100, 560, 700), {300, 150}, kScreen, {230, 375}},
        {"centring truncates toward zero", Rect(500, 500, 101, 101), {200, 200}, kScreen, {451, 451}},
        {"owner near the top-left: (10, 10)", Rect(0, 0, 100, 80), {300, 150}, kScreen, {10, 10}},
        {"owner off the bottom-right", Rect(1800, 1000, 560, 700), {300, 150}, kScreen, {1610, 920}},
        // With a monitor left of the primary the bounds follow the virtual screen, so a dialog
        // stays on its owner's monitor.
        {"owner on the left monitor", Rect(-1900, 0, 560, 700), {300, 150}, kTwoMonitors, {-1770, 275}},
        {"owner at the far left edge", Rect(-1920, 0, 100, 80), {300, 150}, kTwoMonitors, {-1910, 10}},
    };
    for (const DialogCase& c : cases) {
        EXPECT_EQ(CenteredDialogTopLeft(c.owner, c.dialog, c.screen), c.expected) << c.what;
    }
}
