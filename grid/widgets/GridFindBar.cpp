/*
 * Finds items of the control-table grid by caption and can hide the rows that do not match. Each
 * text change counts the matches anew, applies the filter and moves the grid to the first match;
 * Enter and F3 step on from the grid's current cell. Matches are not stored but computed from the
 * current table on each use, so a table change leaves no old row numbers behind. Everything works
 * in 1-based grid rows, with a joined item standing for its first row.
 */
#include "GridFindBar.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace korven::gui {

GridFindBar::GridFindBar(ControlTableGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
    setObjectName("GridFindBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName("FindEdit");
    FindEdit->setPlaceholderText("Find item");
    FindEdit->setAccessibleName("Find item by caption");
    FindEdit->setClearButtonEnabled(true);
    // Lets eventFilter see the keys typed in the box before the line edit handles them.
    FindEdit->installEventFilter(this);
    FilterCheckBox = new QCheckBox("Filter", this);
    FilterCheckBox->setObjectName("FilterCheckBox");
    FilterCheckBox->setToolTip("Show only the items whose caption holds the text");
    MatchLabel = new QLabel(this);
    MatchLabel->setObjectName("MatchLabel");
    CloseButton = new QToolButton(this);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    CloseButton->setAutoRaise(true);
    CloseButton->setAccessibleName("Close the find box");
    layout->addWidget(FindEdit, 1);
    layout->addWidget(FilterCheckBox);
    layout->addWidget(MatchLabel);
    layout->addWidget(CloseButton);
    setVisible(false);

    ActionGridFind = new QAction("Find...", &grid_);
    ActionGridFind->setObjectName("ActionGridFind");
    ActionGridFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Ctrl+F works while the grid or one of its child widgets has the focus, not in the whole
    // window; this is why the action is added to the grid.
    ActionGridFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid_.addAction(ActionGridFind);
    connect(ActionGridFind, &QAction::triggered, this, [this] { openFind(); });
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { textChanged(); });
    connect(FilterCheckBox, &QCheckBox::toggled, this, [this] { applyFilter(); });
    connect(CloseButton, &QToolButton::clicked, this, [this] { closeFind(); });
    // A new table has its own rows: the filter is applied to them.
    connect(&grid_.tableModel(), &QAbstractItemModel::modelReset, this, [this] { applyFilter(); });
}

void GridFindBar::openFind() {
    show();
    FindEdit->setFocus();
    // With the old text selected, typing replaces it.
    FindEdit->selectAll();
}

void GridFindBar::closeFind() {
    // Unchecking a set box fires toggled, and applyFilter then shows all rows again. Without this
    // the grid would stay filtered while the bar that controls it is hidden.
    FilterCheckBox->setChecked(false);
    hide();
    grid_.setFocus();
}

// Walks up from a covered row, whose span is 0, to the row that starts the item. With spans 4, 0,
// 0, 0 on rows 5 to 8, row 7 gives 5. Row 1 is the lower stop.
int GridFindBar::itemRowOf(int gridRow) const {
    const WorkingTable* t = grid_.tableModel().table();
    if (t == nullptr) return gridRow;
    while (gridRow > 1 && t->gridSpan[static_cast<std::size_t>(gridRow)] == 0) --gridRow;
    return gridRow;
}

std::vector<int> GridFindBar::matches() const {
    std::vector<int> out;
    const WorkingTable* t = grid_.tableModel().table();
    const QString text = FindEdit->text().trimmed();
    if (t == nullptr || text.isEmpty()) return out;
    for (int r = 1; r <= t->visibleRows(); ++r) {
        const int a = t->addressOfGridRow(r);
        if (a < 0) continue;
        const std::string_view caption = t->rows[static_cast<std::size_t>(a)].Caption;
        if (!QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())).contains(text, Qt::CaseInsensitive))
            continue;
        const int item = itemRowOf(r);
        // Several rows of a joined item may match, but they follow one another, so comparing with
        // the last entry is enough to list the item once. The result is ascending, which the
        // binary searches in findNext and applyFilter need.
        if (out.empty() || out.back() != item) out.push_back(item);
    }
    return out;
}

bool GridFindBar::findNext(bool backwards) {
    const std::vector<int> found = matches();
    if (found.empty()) return false;
    const QModelIndex current = grid_.currentIndex();
    // Without a current cell the search starts from 0, below every grid row: forwards gives the
    // first match, backwards wraps to the last.
    const int at = current.isValid() ? itemRowOf(ControlTableModel::gridRow(current.row())) : 0;
    int next = 0;
    // Both directions leave out the current item and wrap at the ends. With matches 3, 9 and 20
    // and the current item at 9, forwards gives 20 and backwards 3; from 20 forwards gives 3
    // again.
    if (backwards) {
        const auto it = std::lower_bound(found.begin(), found.end(), at);
        next = it == found.begin() ? found.back() : *std::prev(it);
    } else {
        const auto it = std::upper_bound(found.begin(), found.end(), at);
        next = it == found.end() ? found.front() : *it;
    }
    const QModelIndex target = grid_.tableModel().index(ControlTableModel::modelRow(next), 2);
    grid_.setCurrentIndex(target);
    grid_.scrollTo(target, QAbstractItemView::PositionAtCenter);
    return true;
}

void GridFindBar::textChanged() {
    const std::vector<int> found = matches();
    MatchLabel->setText(FindEdit->text().trimmed().isEmpty() ? QString()
                        : found.empty()                       ? QString("none")
                                                              : QString("%1 found").arg(found.size()));
    // The filter runs before the jump, so that the target row is no longer hidden when the grid
    // scrolls to it.
    applyFilter();
    // Typing jumps to the first item from the top that holds the text.
    if (!found.empty()) {
        const QModelIndex target = grid_.tableModel().index(ControlTableModel::modelRow(found.front()), 2);
        grid_.setCurrentIndex(target);
        grid_.scrollTo(target, QAbstractItemView::PositionAtCenter);
    }
}

void GridFindBar::applyFilter() {
    const WorkingTable* t = grid_.tableModel().table();
    if (t == nullptr) return;
    // A checked box with a blank text does not filter; the loop then shows every row, which also
    // undoes an earlier filter. With a text that matches nothing, all rows are hidden.
    const bool filter = FilterCheckBox->isChecked() && !FindEdit->text().trimmed().isEmpty();
    const std::vector<int> found = filter ? matches() : std::vector<int>();
    grid_.setUpdatesEnabled(false);
    for (int r = 1; r <= t->visibleRows(); ++r) {
        // Each row is judged by its item's first row, so the rows of a joined cell are shown or
        // hidden together.
        const int item = itemRowOf(r);
        const bool shown = !filter || std::binary_search(found.begin(), found.end(), item);
        grid_.setRowHidden(ControlTableModel::modelRow(r), !shown);
    }
    grid_.setUpdatesEnabled(true);
}

// Returning true consumes the key, so the line edit does not act on it as well. Shift reverses the
// search direction for Enter and F3 alike.
bool GridFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FindEdit && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const bool back = (k->modifiers() & Qt::ShiftModifier) != 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_F3) {
            findNext(back);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            closeFind();
            return true;
        }
        // Hands the keyboard to the grid, whose current cell is the one the search last moved to,
        // unless it was changed since.
        if (k->key() == Qt::Key_Down) {
            grid_.setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace korven::gui
