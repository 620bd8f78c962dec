#pragma once
// The grid's value-cell editors.

#include "MainWindow.h"

#include "grid/rules/EditRules.h"
#include "grid/widgets/SpinCellEditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTimer>

namespace korven::gui {

// The value column's editors. Every editor that is created is ended exactly once: either committed
// (the edit is confirmed), closed without a commit (cancelled) or deleted; the bus lock taken when the editor
// was chosen is released in every case.
class GridEditing : public QStyledItemDelegate {
public:
    explicit GridEditing(TForm1& w) : QStyledItemDelegate(w.SG), w_(w) {
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor, EndEditHint) { ended(editor); });
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int gridRow = index.row() + 1;
        w_.SGGetEditorType(gridRow);
        QWidget* editor = makeEditor(parent, gridRow);
        current_ = editor;
        // An editor can also go without a close notice (the rows are rebuilt under it, the window closes):
        // its end still ends the edit and its hold of the bus lock.
        connect(editor, &QObject::destroyed, this, [this, editor] { ended(editor); });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = w_.SGGetEditText(index.row() + 1);
        if (auto* c = qobject_cast<QComboBox*>(editor)) {
            bool ok = false;
            const int v = text.toInt(&ok);
            if (ok && v >= 0 && v < c->count()) c->setCurrentIndex(v);
        } else if (auto* s = qobject_cast<SpinCellEditor*>(editor)) {
            s->setEditText(text);
        } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
            e->setText(editor->property("hexEditor").toBool() ? "0x" + text : text);
            e->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        QString text;
        if (auto* c = qobject_cast<QComboBox*>(editor))
            text = c->currentText();
        else if (auto* s = qobject_cast<SpinCellEditor*>(editor))
            text = s->text();
        else if (auto* e = qobject_cast<QLineEdit*>(editor))
            text = e->text();
        if (editor == current_) current_ = nullptr;
        w_.SGEditCellDone(index.row() + 1, text);
    }

private:
    QWidget* makeEditor(QWidget* parent, int gridRow) const {
        const int a = w_.MemMapInfo().addressOfGridRow(gridRow);
        if (a < 0) return new QLineEdit(parent);
        const TMemMapInfo& row = w_.MemMapInfo().rows[static_cast<std::size_t>(a)];
        const EditorSpec editorSpec = EditorFor(row, w_.MemMapInfo().gridSpan[static_cast<std::size_t>(gridRow)]);
        switch (editorSpec.kind) {
            case EditorKind::Spin:
                return new SpinCellEditor(editorSpec.spinMin, editorSpec.spinMax, parent);
            case EditorKind::Hex: {
                // Hexadecimal digits behind a "0x" prefix; the prefix counts in the length.
                auto* e = new QLineEdit(parent);
                e->setAlignment(Qt::AlignRight);
                e->setMaxLength(editorSpec.maxLength);
                e->setValidator(new QRegularExpressionValidator(QRegularExpression("(0x)?[0-9A-Fa-f]*"), e));
                e->setProperty("hexEditor", true);
                return e;
            }
            case EditorKind::List: {
                auto* c = new QComboBox(parent);
                for (const std::string& s : editorSpec.listEntries) c->addItem(QString::fromStdString(s));
                // The click that opens the editor also drops its list down.
                QTimer::singleShot(0, c, &QComboBox::showPopup);
                return c;
            }
            case EditorKind::Text: break;
        }
        return new QLineEdit(parent);
    }

    // The open edit ends without a commit: the edit's hold of the bus lock goes (an older editor that is
    // only now deleted changes nothing).
    void ended(const QObject* editor) const {
        if (editor == nullptr || editor != current_) return;
        current_ = nullptr;
        w_.SGEditCancelled();
    }

    TForm1& w_;
    mutable const QObject* current_ = nullptr;  // the editor of the open edit; none after its end
};

}  // namespace korven::gui
