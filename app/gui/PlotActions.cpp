/*
 * Turns the selected grid rows into plot windows and keeps track of the open ones. The action
 * takes the numeric items of the rows, and plotItems gives them to a new window that samples on
 * each autoUpdateDataShown of the main window. The windows are held as QPointers, which become
 * null when a window is destroyed, so readers of the list have to skip null entries.
 */
#include "PlotActions.h"

#include "MainWindow.h"

#include "app/widgets/Dialogs.h"
#include "monitors/plot/PlotWindow.h"
#include "ops/watch/WatchItem.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace korven::gui {

PlotActions::PlotActions(TForm1& window) : QObject(&window), w_(window), host_(window) {
    setObjectName("PlotActions");
    ActionPlot = new QAction("Plot", &window);
    ActionPlot->setObjectName("ActionPlot");
    ActionPlot->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    ActionPlot->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window.SG->addAction(ActionPlot);
    connect(ActionPlot, &QAction::triggered, this, [this] { actionPlotExecute(); });

    // The grid's menu is the model-choice list, refilled with each protocol: "Plot" goes on top of it
    // while it shows.
    QMenu* menu = window.SpTBXPopupMenu2;
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    connect(menu, &QMenu::aboutToShow, this, [menu, separator, this] {
        // Both inserts go before the same old first entry, so the separator lands between Plot and
        // the list. In an empty menu first is null, and insertAction then appends.
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
        menu->insertAction(first, ActionPlot);
        menu->insertAction(first, separator);
    });
    // Taken off once the menu has gone (a chosen entry has run by then).
    connect(menu, &QMenu::aboutToHide, this, [menu, separator, this] {
        QTimer::singleShot(0, this, [menu, separator, this] {
            menu->removeAction(ActionPlot);
            menu->removeAction(separator);
        });
    });
}

PlotActions::~PlotActions() = default;

QList<monitors::PlotWindow*> PlotActions::windows() const {
    QList<monitors::PlotWindow*> out;
    for (const auto& p : windows_)
        if (p) out << p.data();
    return out;
}

void PlotActions::endRecordings(const QString& why) {
    for (monitors::PlotWindow* p : windows()) p->endRecording(why);
}

void PlotActions::actionPlotExecute() {
    std::vector<ops::WatchItem> items = ops::NumericItemsOfGridRows(w_.MemMapInfo(), w_.SG->selectedGridRows());
    if (items.empty()) {
        ShowWarning(&w_, "Select one or more rows of numeric items in the grid to plot them.");
        return;
    }
    plotItems(std::move(items));
}

void PlotActions::plotItems(std::vector<ops::WatchItem> items) {
    auto* plot = new monitors::PlotWindow(host_, &w_);
    plot->plot(std::move(items));
    // Qt drops this connection when the plot window is destroyed, so it needs no disconnect.
    connect(&w_, &TForm1::autoUpdateDataShown, plot, &monitors::PlotWindow::takeSample);
    // Dead entries go before the new window is placed, so the offset counts windows that still
    // exist: with two open, the third is shifted by 24 * 2 = 48 pixels.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& p) { return p.isNull(); }),
                   windows_.end());
    windows_ << plot;
    const int offset = 24 * static_cast<int>(windows_.size() - 1);
    plot->move(w_.frameGeometry().right() + 1 + offset, w_.frameGeometry().top() + offset);
    plot->show();
}

}  // namespace korven::gui
