#include "PacketTrace.h"

#include "CliError.h"
#include "CommandLine.h"
#include "bus/trace/PacketDecoder.h"
#include "bus/trace/TraceLines.h"
#include "ops/discovery/LineProbe.h"

namespace korven::cli {

namespace {

PacketTrace* gCurrent = nullptr;

}  // namespace

PacketTrace::PacketTrace(const Invocation& inv, std::ostream& err) : err_(err) {
    if (inv.command == nullptr) return;
    toStderr_ = inv.has("trace");
    if (const auto file = inv.get("trace-file")) {
        csv_.emplace(*file, std::ios::out | std::ios::trunc);
        if (!*csv_) throw UsageError("Cannot write the trace file " + *file + ".");
        *csv_ << trace::CsvHeader() << '\n';
    }
    if (toStderr_ || csv_) gCurrent = this;
}

PacketTrace::~PacketTrace() {
    detach();
    if (gCurrent == this) gCurrent = nullptr;
}

PacketTrace* PacketTrace::current() { return gCurrent; }

void PacketTrace::start(int protocol, int generation) {
    detach();
    protocol_ = protocol;
    captions1_ = std::make_unique<trace::CaptionBook>(1);
    captions2_ = std::make_unique<trace::CaptionBook>(generation == 1 ? 2 : generation);
    recorder_ = std::make_unique<trace::TraceRecorder>(protocol_, [this](trace::TraceRecord&& r) { write(std::move(r)); });
}

void PacketTrace::attach(const BusEntries& bus, VarnelHandle handle, int generation) {
    start(generation == 1 ? 1 : 2, generation);
    if (!recorder_->attach(bus, handle) && !toldNoTrace_) {
        toldNoTrace_ = true;
        err_ << "korven-cli: no trace available: the bus library has no packet trace.\n";
    }
}

void PacketTrace::attach(discovery::LineProbe& probe) {
    start(0, 2);
    (void)recorder_->attach([&probe](VarnelTraceFn callback, void* context) {
        probe.setTrace(callback, context);
        return true;
    });
}

void PacketTrace::detach() {
    if (recorder_) recorder_->detach();
    recorder_.reset();
    if (csv_) csv_->flush();
}

void PacketTrace::write(trace::TraceRecord&& record) {
    std::lock_guard lock(mutex_);
    int protocol = protocol_;
    if (protocol == 0) protocol = !record.packets.empty() && trace::ProtocolOfHeader(record.packets.front().bytes) == 2 ? 2 : 1;
    trace::CaptionBook* captions = protocol == 1 ? captions1_.get() : captions2_.get();
    for (const trace::TraceLine& line : trace::LinesOf(record, protocol, captions)) {
        if (!originUs_) originUs_ = line.timeUs;
        if (toStderr_) err_ << trace::TextLine(line, *originUs_) << '\n';
        if (csv_) *csv_ << trace::CsvLine(line) << '\n';
    }
}

}  // namespace korven::cli
