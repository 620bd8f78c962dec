#pragma once
// The grid's find box, opened by Ctrl+F in the grid: the items whose caption holds the text (upper and
// lower case alike) are jumped to one after another (Enter or F3; with Shift, backwards), or, with
// "Filter", are the only rows shown. Escape or the close button hides the box and shows every row again.

#include "ControlTableGrid.h"

#include <QWidget>

#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace korven::gui {

class GridFindBar : public QWidget {
    Q_OBJECT
public:
    GridFindBar(ControlTableGrid& grid, QWidget* parent);

    QAction* ActionGridFind = nullptr;  // Ctrl+F, in the grid
    QLineEdit* FindEdit = nullptr;
    QCheckBox* FilterCheckBox = nullptr;
    QLabel* MatchLabel = nullptr;
    QToolButton* CloseButton = nullptr;

    void openFind();
    void closeFind();
    // Makes the next (or previous) matching item the current cell; false when none matches.
    bool findNext(bool backwards = false);
    // The first grid rows of the items whose caption holds the text, ascending; none for an empty text.
    std::vector<int> matches() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged();
    void applyFilter();
    int itemRowOf(int gridRow) const;

    ControlTableGrid& grid_;
};

}  // namespace korven::gui
