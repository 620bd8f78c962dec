#pragma once
// Receives the packet trace of one open line (from its bus library, or from discovery's own exchanges) and
// hands out one record per transaction. The line calls in on whatever thread runs the transaction; records
// are handed to the sink on that thread, right after the transaction's outcome.

#include "TraceRecord.h"
#include "bus/binding/BusLibrary.h"

#include <functional>
#include <utility>
#include <mutex>
#include <string>

namespace korven::trace {

class TraceRecorder {
public:
    using Sink = std::function<void(TraceRecord&&)>;

    // Sets the trace callback of a line (a null callback ends it); false when the line refuses.
    using Source = std::function<bool(VarnelTraceFn, void*)>;

    // `protocol` 1 or 2: how received bytes are split into packets; 0 for a line that speaks both.
    TraceRecorder(int protocol, Sink sink);
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    // Starts the trace of a handle; false when the library has no trace ("no trace available") or
    // refuses the handle. Detaches from a handle traced before.
    bool attach(const BusEntries& bus, VarnelHandle handle);
    // Starts the trace of another line, whose trace `source` sets.
    bool attach(Source source);
    // Ends the trace (before the port is closed or the library released).
    void detach();
    bool attached() const { return static_cast<bool>(source_); }

    // The library's callback.
    static void Callback(void* context, const VarnelTraceEvent* event);

private:
    void onEvent(const VarnelTraceEvent& e);
    void drainSplitter(std::uint64_t timeUs, bool flushing);

    const int protocol_;
    Sink sink_;
    Source source_;
    std::mutex mutex_;
    TraceRecord current_;
    StreamSplitter splitter_;
};

}  // namespace korven::trace
