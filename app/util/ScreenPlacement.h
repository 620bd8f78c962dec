#pragma once
#include "common/Geometry.h"

namespace korven {

// Where windows and dialogs may go on the virtual screen (the union of all monitors, given as a
// rectangle). Pure geometry: the caller fetches the rectangles and moves the windows.

// The main window's rectangle after keeping it `margin` pixels inside the virtual screen. The
// left and top corrections come first, the right and bottom ones after, so a window wider than
// the screen ends flush with the right edge less the margin. A window taller than the screen is
// put at the top and its height shrunk to the screen height less both margins (never below 0);
// the width never changes.
TRect KeepOnVirtualScreen(const TRect& window, const TRect& screen, std::int32_t margin);

// The rectangle proposed while a window is dragged, moved (never resized) so that it stays
// `margin` pixels inside the virtual screen; the same four corrections as KeepOnVirtualScreen.
TRect ClampMovingRect(const TRect& proposed, const TRect& screen, std::int32_t margin);

// Top-left corner of a message dialog of the given size, centred on the owner window and kept
// at least 10 pixels inside the virtual screen.
TPoint CenteredDialogTopLeft(const TRect& owner, const TSize& dialog, const TRect& screen);

}  // namespace korven
