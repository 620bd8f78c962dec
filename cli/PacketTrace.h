#pragma once
// --trace and --trace-file: every packet of the command's bus connections, decoded, one line each on
// stderr and as CSV in a file. One per run of the tool; each BusConnection attaches it to the port it
// opens, and so does the line of discovery and commissioning. The file is made only once the command has
// checked its options and opens its first port (or at its end), so that a refused command line leaves an
// existing file alone; a failed write of it ends the command (CheckedOutput.h) with the file ending on a
// whole line.

#include "bus/binding/BusLibrary.h"
#include "bus/trace/CaptionBook.h"
#include "bus/trace/TraceRecorder.h"

#include "app/settings/LineFile.h"

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>

namespace korven::discovery {
class LineProbe;
}

namespace korven::cli {

class Invocation;

class PacketTrace {
public:
    // Nothing to do unless the invocation asks for a trace; a file error when the file cannot be written.
    PacketTrace(const Invocation& inv, std::ostream& err);
    ~PacketTrace();
    PacketTrace(const PacketTrace&) = delete;
    PacketTrace& operator=(const PacketTrace&) = delete;

    // The trace of this run, if one was asked for.
    static PacketTrace* current();

    // Traces an open port; says once on stderr when the library has no trace.
    void attach(const BusEntries& bus, VarnelHandle handle, int generation);
    // Traces the exchanges of discovery or commissioning, of either protocol, until detach().
    void attach(discovery::LineProbe& probe);
    void detach();
    // The command went well: the file exists (also when no port was opened) and holds every line.
    void finish();

private:
    void start(int protocol, int generation);
    void write(trace::TraceRecord&& record);
    void openFile();

    bool toStderr_ = false;
    std::ostream& err_;
    std::optional<std::string> csvPath_;
    LineFile csv_;
    std::mutex mutex_;
    int protocol_ = 1;  // 0: either, told by each record's first packet
    std::unique_ptr<trace::CaptionBook> captions1_, captions2_;
    std::unique_ptr<trace::TraceRecorder> recorder_;
    std::optional<std::uint64_t> originUs_;
    bool toldNoTrace_ = false;
};

}  // namespace korven::cli
