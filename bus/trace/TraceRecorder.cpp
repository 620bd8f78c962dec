/*
 * Gathers the trace events of one line into a TraceRecord per transaction, and puts status words
 * into text. attach gives the line Callback with this as its context; onEvent then collects
 * packets in current_, passing received bytes through the splitter, until the outcome event
 * completes the record and sends it to the sink. mutex_ guards current_ and the splitter while
 * events come in.
 */
#include "TraceRecorder.h"

#include "PacketDecoder.h"
#include "TraceOrigin.h"

namespace korven::trace {

std::string OutcomeText(std::uint16_t status) {
    if (status < 0x100) return "reply";
    switch (status) {
    case VARNEL_STATUS_TIMEOUT: return "time-out";
    case VARNEL_STATUS_CHECKSUM: return "checksum error";
    case VARNEL_STATUS_WRONG_ID: return "reply from another ID";
    case VARNEL_STATUS_TRUNCATED: return "reply cut short";
    case VARNEL_STATUS_MALFORMED: return "malformed reply";
    case VARNEL_STATUS_SHORT_DATA: return "wrong data length";
    case VARNEL_STATUS_INVALID_ARGUMENT: return "invalid argument";
    case VARNEL_STATUS_BAD_HANDLE: return "port not open";
    case VARNEL_STATUS_IO_ERROR: return "port failed";
    case VARNEL_STATUS_INTERNAL: return "library failure";
    case VARNEL_STATUS_TOO_EARLY: return "a reply came sooner than the line can carry it";
    case VARNEL_STATUS_UNSUPPORTED: return "no such group instruction";
    default: return "failure " + std::to_string(status);
    }
}

TraceRecorder::TraceRecorder(int protocol, Sink sink)
    : protocol_(protocol), sink_(std::move(sink)),
      splitter_(protocol == 1 ? StreamProtocol::P1 : protocol == 2 ? StreamProtocol::P2 : StreamProtocol::Auto, 65542 + 1) {}

// The line holds a pointer to this object, so it must be told to stop before the members go.
TraceRecorder::~TraceRecorder() { detach(); }

bool TraceRecorder::attach(const BusEntries& bus, VarnelHandle handle) {
    // Runs before the checks, so a call that returns false has still ended the earlier trace.
    detach();
    if (bus.SetTrace == nullptr || handle == 0) return false;
    const VarnelSetTraceFn setTrace = bus.SetTrace;
    // Captures the function pointer and handle by value, since the lambda is kept in source_ for
    // detach and outlives the reference to bus.
    return attach([setTrace, handle](VarnelTraceFn callback, void* context) {
        return setTrace(handle, callback, context) != 0;
    });
}

bool TraceRecorder::attach(Source source) {
    detach();
    // source_ is set only after the line accepts, so attached() stays false on a refusal.
    if (!source || !source(&TraceRecorder::Callback, this)) return false;
    source_ = std::move(source);
    return true;
}

void TraceRecorder::detach() {
    if (source_) (void)source_(nullptr, nullptr);
    source_ = nullptr;
}

void TraceRecorder::Callback(void* context, const VarnelTraceEvent* event) {
    if (context != nullptr && event != nullptr) static_cast<TraceRecorder*>(context)->onEvent(*event);
}

// Without flushing, an incomplete packet stays in the splitter for the next event; with it, the
// rest comes out as truncated, so no bytes run over into the next transaction. The caller holds
// mutex_.
void TraceRecorder::drainSplitter(std::uint64_t timeUs, bool flushing) {
    for (;;) {
        auto piece = flushing ? splitter_.flush() : splitter_.next();
        if (!piece) return;
        current_.packets.push_back({timeUs, Direction::Received, piece->kind, std::move(piece->bytes)});
    }
}

void TraceRecorder::onEvent(const VarnelTraceEvent& e) {
    TraceRecord done;
    {
        std::lock_guard lock(mutex_);
        const std::span<const std::uint8_t> bytes(e.bytes, e.bytes != nullptr ? static_cast<std::size_t>(e.count) : 0);
        switch (e.kind) {
        case VARNEL_TRACE_SENT:
            current_.packets.push_back(
                {e.timeUs, Direction::Sent, StreamPiece::Kind::Packet, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
            return;
        case VARNEL_TRACE_DISCARDED:
            current_.packets.push_back({e.timeUs, Direction::Discarded, StreamPiece::Kind::Noise,
                                        std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
            return;
        case VARNEL_TRACE_RECEIVED:
            splitter_.feed(bytes);
            drainSplitter(e.timeUs, false);
            return;
        case VARNEL_TRACE_OUTCOME:
            drainSplitter(e.timeUs, true);
            current_.endUs = e.timeUs;
            current_.roundTripUs = e.roundTripUs;
            // The start is worked back from the outcome: 5000 less a round trip of 1200 gives
            // 3800. A round trip longer than the clock value gives 0 instead of wrapping.
            current_.startUs = e.timeUs >= e.roundTripUs ? e.timeUs - e.roundTripUs : 0;
            current_.status = e.status;
            current_.ok = e.ok != 0;
            current_.id = e.id;
            current_.instruction = e.instruction;
            // The origin is thread-local, so this relies on the event arriving on the thread that
            // runs the transaction.
            current_.origin = tTraceOrigin != nullptr ? tTraceOrigin : "";
            done = std::move(current_);
            current_ = TraceRecord{};
            break;
        default: return;
        }
    }
    // Called after the lock is released, so a slow sink does not hold mutex_.
    if (sink_) sink_(std::move(done));
}

}  // namespace korven::trace
