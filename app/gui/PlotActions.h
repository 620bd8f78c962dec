#pragma once
// "Plot" for the grid's chosen rows (the grid's context menu and Ctrl+P): a plot window per choice,
// fed from every image the auto update hands to the window.

#include "MonitorHostAdapter.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

class QAction;

namespace korven::monitors {
class PlotWindow;
}
namespace korven::ops {
struct WatchItem;
}

namespace korven::gui {

class TForm1;

class PlotActions : public QObject {
    Q_OBJECT
public:
    explicit PlotActions(TForm1& window);
    ~PlotActions() override;

    QAction* ActionPlot = nullptr;
    void actionPlotExecute();
    // A plot window of these items of the selected device.
    void plotItems(std::vector<ops::WatchItem> items);

    // The plot windows open now, oldest first.
    QList<monitors::PlotWindow*> windows() const;
    // Ends every running recording, each saying why.
    void endRecordings(const QString& why);

private:
    TForm1& w_;
    MonitorHostAdapter host_;
    QList<QPointer<monitors::PlotWindow>> windows_;
};

}  // namespace korven::gui
