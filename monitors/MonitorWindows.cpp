#include "monitors/MonitorWindows.h"
