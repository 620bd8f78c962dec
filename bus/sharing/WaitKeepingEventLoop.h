#pragma once
#include <chrono>

namespace korven {

// Waits `duration` while the calling thread's event loop keeps running (timers, sockets, windows).
void WaitKeepingEventLoop(std::chrono::milliseconds duration);

// The pause after a port-open notice, which gives an instance holding the port time to let it go.
inline constexpr std::chrono::milliseconds kPortOpenNoticeWait{300};

}  // namespace korven
