#pragma once
#include "common/Geometry.h"

#include <cstdint>

namespace korven {

// A window's position and size as ReadWinPos/ReadWinSize keep them (".X", ".Y", ".XSize",
// ".YSize" = left, top, width, height).
struct TWindowGeometry {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const TWindowGeometry&, const TWindowGeometry&) = default;
};

// A window's full placement as ReadWin/WriteWin keep it. NormalPosition is the restored
// rectangle in absolute coordinates (".XSize"/".YSize" hold its right and bottom edges).
struct TWindowPlacement {
    std::int32_t Flags = 0;
    std::int32_t ShowCmd = 0;
    TPoint MaxPosition;
    TRect NormalPosition;
    friend bool operator==(const TWindowPlacement&, const TWindowPlacement&) = default;
};

}  // namespace korven
