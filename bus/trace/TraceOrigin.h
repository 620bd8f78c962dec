#pragma once
// Which part of the program the calling thread's bus transactions belong to ("scan", "Read All", ...),
// for the packet trace. A scope names it for as long as it lives; without one the trace names none.
// Header-only, so that any part can name itself without linking the trace.

namespace korven::trace {

inline thread_local const char* tTraceOrigin = nullptr;

class TraceOriginScope {
public:
    // `origin` must outlive the scope (a string literal).
    explicit TraceOriginScope(const char* origin) : previous_(tTraceOrigin) { tTraceOrigin = origin; }
    ~TraceOriginScope() { tTraceOrigin = previous_; }
    TraceOriginScope(const TraceOriginScope&) = delete;
    TraceOriginScope& operator=(const TraceOriginScope&) = delete;

private:
    const char* previous_;
};

}  // namespace korven::trace
