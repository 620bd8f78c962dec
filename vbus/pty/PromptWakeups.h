#pragma once
// The bus thread keeps the timing model only as well as it is woken on time: when a request arrives and
// when a reply falls due. On a busy machine a woken thread may wait for the running one to use up its
// time slice. The bus thread works for microseconds per wake-up, so it asks the scheduler for a short
// slice (which lets it run before threads with longer ones, at its own fair share of the processor) and
// for timers without slack. Both are requests any unprivileged thread may make; a kernel that does not
// know them leaves the thread as it was.

namespace korven::vbus {

// Applies to the calling thread.
void RequestPromptWakeups();

}  // namespace korven::vbus
