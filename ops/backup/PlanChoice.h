#pragma once
// A restore plan narrowed to the items the user kept: the items left out are neither written nor checked
// afterwards, the device stays where it is when its ID or rate item is left out, and the torque is not
// switched when no settings write is left.

#include "ops/backup/RestorePlan.h"

#include <span>

namespace korven::ops {

RestorePlan WithoutItems(const RestorePlan& plan, std::span<const int> leftOut);

}  // namespace korven::ops
