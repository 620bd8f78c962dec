#include "PacketTrace.h"

#include "CheckedOutput.h"
#include "CliError.h"
#include "CommandLine.h"
#include "app/settings/OutputFile.h"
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
        if (const auto problem = OutputPathProblem(*file)) throw FileError("Cannot write the trace file " + *file + ": " + *problem + ".");
        csvPath_ = *file;
    }
    if (toStderr_ || csvPath_) gCurrent = this;
}

PacketTrace::~PacketTrace() {
    detach();
    if (gCurrent == this) gCurrent = nullptr;
}

PacketTrace* PacketTrace::current() { return gCurrent; }

void PacketTrace::openFile() {
    if (!csvPath_ || csv_.isOpen() || csv_.failed()) return;
    std::string error;
    if (!csv_.open(*csvPath_, error)) throw FileError(Sentence(error));
    if (!csv_.append(std::string(trace::CsvHeader()) + '\n')) NoteOutputFailure(Sentence(*csv_.error()));
    CheckOutput();
}

void PacketTrace::finish() {
    detach();
    openFile();
    if (csv_.isOpen() && !csv_.close()) NoteOutputFailure(Sentence(*csv_.error()));
    CheckOutput();
}

void PacketTrace::start(int protocol, int generation) {
    detach();
    openFile();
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
    std::lock_guard lock(mutex_);
    if (csv_.isOpen() && !csv_.flush()) NoteOutputFailure(Sentence(*csv_.error()));
}

void PacketTrace::write(trace::TraceRecord&& record) {
    std::lock_guard lock(mutex_);
    int protocol = protocol_;
    if (protocol == 0) protocol = !record.packets.empty() && trace::ProtocolOfHeader(record.packets.front().bytes) == 2 ? 2 : 1;
    trace::CaptionBook* captions = protocol == 1 ? captions1_.get() : captions2_.get();
    for (const trace::TraceLine& line : trace::LinesOf(record, protocol, captions)) {
        if (!originUs_) originUs_ = line.timeUs;
        if (toStderr_) err_ << trace::TextLine(line, *originUs_) << '\n';
        if (csv_.isOpen() && !csv_.failed() && !csv_.append(trace::CsvLine(line) + '\n'))
            NoteOutputFailure(Sentence(*csv_.error()));
    }
}

}  // namespace korven::cli
