#pragma once
// One device as the main window sees it: the working control table, the memory image and the value column
// of the grid, read through the shared Read All. The settings backup's device snapshot is that very thing.

#include "ops/backup/DeviceSnapshot.h"

namespace korven::cli {

using DeviceView = ops::DeviceSnapshot;

}  // namespace korven::cli
