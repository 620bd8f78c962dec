#pragma once
#include <QEventLoop>

#include <chrono>

namespace korven {

// Waits `duration` while the calling thread's event loop keeps running (timers, sockets, windows), asleep
// between events; `flags` may hold back some (the user's input).
void WaitKeepingEventLoop(std::chrono::milliseconds duration,
                          QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

// The pause after a port-open notice, which gives an instance holding the port time to let it go.
inline constexpr std::chrono::milliseconds kPortOpenNoticeWait{300};

}  // namespace korven
