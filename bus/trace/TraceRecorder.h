#pragma once
// Receives the packet trace of one open port from its bus library and hands out one record per
// transaction. The library calls in on whatever thread runs the transaction; records are handed to the
// sink on that thread, right after the transaction's outcome.

#include "TraceRecord.h"
#include "bus/binding/BusLibrary.h"

#include <functional>
#include <mutex>
#include <string>

namespace korven::trace {

class TraceRecorder {
public:
    using Sink = std::function<void(TraceRecord&&)>;

    // `protocol` 1 or 2: how received bytes are split into packets.
    TraceRecorder(int protocol, Sink sink);
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    // Starts the trace of a handle; false when the library has no trace ("no trace available") or
    // refuses the handle. Detaches from a handle traced before.
    bool attach(const BusEntries& bus, VarnelHandle handle);
    // Ends the trace (before the port is closed or the library released).
    void detach();
    bool attached() const { return bus_ != nullptr; }

    // The library's callback.
    static void Callback(void* context, const VarnelTraceEvent* event);

private:
    void onEvent(const VarnelTraceEvent& e);
    void drainSplitter(std::uint64_t timeUs, bool flushing);

    const int protocol_;
    Sink sink_;
    const BusEntries* bus_ = nullptr;
    VarnelHandle handle_ = 0;
    std::mutex mutex_;
    TraceRecord current_;
    StreamSplitter splitter_;
};

}  // namespace korven::trace
