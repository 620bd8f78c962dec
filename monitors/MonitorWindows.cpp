#include "MonitorWindows.h"
