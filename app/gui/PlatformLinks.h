#pragma once
// The window's links to the platform: serial ports and virtual buses, device-change notices, the port
// sharing channel between running copies, the adapter's latency timer, the bus terminator and the
// process priority.

#include "bus/ports/PortEntry.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace korven::gui {

class TForm1;
struct TForm1Options;

struct AdapterLatency {
    int latencyMs = 0;
    QString description;  // the adapter, for the properties dialog
    QString instance;     // where its settings live (sysfs path)
};

class PlatformLinks : public QObject {
    Q_OBJECT
public:
    // Port listing and the adapter latency always work; device notices, port sharing and the terminator
    // only with `options.platformServices`.
    PlatformLinks(TForm1& window, const TForm1Options& options);
    ~PlatformLinks() override;

    std::vector<ports::PortEntry> listPorts() const;

    // Port notices to the other running copies: kind 0 before opening, 1 after closing.
    void sendPortNotice(int kind, const QString& name);

    // The window's close steps: whether the port was still active; the user's own close.
    void notePortClosing(bool active);
    void noteUserClosing();

    std::optional<AdapterLatency> adapterLatency(const QString& portName) const;
    // Offers the adapter's properties (latency timer) to the user; returns when the dialog closes.
    void showAdapterProperties(const QString& portName, const AdapterLatency& latency);

    bool terminatorAvailable() const;
    std::optional<bool> readTerminator();
    bool writeTerminator(bool on);

    // Raises the process priority where the system permits it (silently otherwise); restoring puts back
    // the priority the process had before. The destructor restores as well.
    void raiseProcessPriority();
    void restoreProcessPriority();

    void shutdown();

private:
    struct Impl;
    TForm1& window_;
    bool enabled_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korven::gui
