/*
 * Computes corrected window positions from rectangles alone, with no state between calls. Each
 * function widens the coordinates to 64 bits, applies the edge corrections in a fixed order and
 * narrows the result at the very end. Because the right and bottom corrections run last, they win
 * when both sides cannot be satisfied.
 */
#include "ScreenPlacement.h"

#include <algorithm>
#include <limits>

namespace korven {
namespace {

using i64 = std::int64_t;

// Saturates instead of wrapping, so an extreme coordinate stays at the 32-bit limit on its own
// side.
std::int32_t Narrow(i64 v) {
    return static_cast<std::int32_t>(std::clamp<i64>(v, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

TRect MakeRect(i64 left, i64 top, i64 width, i64 height) {
    return TRect{Narrow(left), Narrow(top), Narrow(left + width), Narrow(top + height)};
}

}  // namespace

TRect KeepOnVirtualScreen(const TRect& window, const TRect& screen, std::int32_t margin) {
    const i64 a = margin;
    const i64 width = window.Width();
    i64 height = window.height();
    i64 left = window.Left;
    i64 top = window.Top;
    if (left < screen.Left + a) left = screen.Left + a;
    if (left > screen.Right - width - a) left = screen.Right - width - a;
    if (top < screen.Top + a) top = screen.Top + a;
    if (top > screen.Bottom - height - a) {
        top = screen.Bottom - height - a;
        // Too tall to fit: with a screen from 0 to 1080, margin 10 and height 1200, top becomes
        // -130, so it is reset to 10 and the height cut to 1060.
        if (top < screen.Top + a) {
            top = screen.Top + a;
            height = std::max<i64>(0, i64{screen.Bottom} - screen.Top - 2 * a);
        }
    }
    return MakeRect(left, top, width, height);
}

TRect ClampMovingRect(const TRect& proposed, const TRect& screen, std::int32_t margin) {
    const i64 a = margin;
    const i64 width = proposed.Width();
    const i64 height = proposed.height();
    i64 left = proposed.Left;
    i64 top = proposed.Top;
    if (left < screen.Left + a) left = screen.Left + a;
    if (left > screen.Right - width - a) left = screen.Right - width - a;
    if (top < screen.Top + a) top = screen.Top + a;
    // There is no shrinking here, so a window too tall for the screen keeps its height and its top
    // goes above the screen.
    if (top > screen.Bottom - height - a) top = screen.Bottom - height - a;
    return MakeRect(left, top, width, height);
}

TPoint CenteredDialogTopLeft(const TRect& owner, const TSize& dialog, const TRect& screen) {
    constexpr i64 kInset = 10;
    // Integer division truncates toward zero, as the centring always has.
    i64 top = owner.Top + (owner.height() - dialog.Height) / 2;
    i64 left = owner.Left + (owner.Width() - dialog.Width) / 2;
    if (top < screen.Top + kInset) top = screen.Top + kInset;
    if (left < screen.Left + kInset) left = screen.Left + kInset;
    if (top > screen.Bottom - i64{dialog.Height} - kInset) top = screen.Bottom - i64{dialog.Height} - kInset;
    // A dialog wider than the screen ends 10 pixels from the right edge, with its left side cut
    // off.
    if (left > screen.Right - i64{dialog.Width} - kInset) left = screen.Right - i64{dialog.Width} - kInset;
    return TPoint{Narrow(left), Narrow(top)};
}

}  // namespace korven
