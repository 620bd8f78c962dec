#pragma once
// The grid's value-cell editors.

#include "MainWindow.h"

#include "rules/EditRules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace korven::gui {

// The value column's editors. Every editor that is created is ended exactly once: either committed
// (the edit is confirmed) or closed without a commit (cancelled); the bus lock taken when the editor was
// chosen is released in both cases.
class GridEditing : public QStyledItemDelegate {
public:
    explicit GridEditing(TForm1& w) : QStyledItemDelegate(w.SG), w_(w) {
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, EndEditHint) {
            if (open_ && !committed_) w_.SGEditCancelled();
            open_ = false;
        });
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int gridRow = index.row() + 1;
        w_.SGGetEditorType(gridRow);
        open_ = true;
        committed_ = false;
        const int a = w_.MemMapInfo.addressOfGridRow(gridRow);
        if (a < 0) return new QLineEdit(parent);
        const TMemMapInfo& row = w_.MemMapInfo.rows[static_cast<std::size_t>(a)];
        const EditorSpec spec = EditorFor(row, w_.MemMapInfo.gridSpan[static_cast<std::size_t>(gridRow)]);
        switch (spec.kind) {
            case EditorKind::Spin: {
                auto* e = new QLineEdit(parent);
                e->setAlignment(Qt::AlignRight);
                e->setMaxLength(spec.maxLength);
                return e;
            }
            case EditorKind::Hex: {
                auto* e = new QLineEdit(parent);
                e->setAlignment(Qt::AlignRight);
                e->setMaxLength(spec.maxLength);
                return e;
            }
            case EditorKind::List: {
                auto* c = new QComboBox(parent);
                for (const std::string& s : spec.listEntries) c->addItem(QString::fromStdString(s));
                return c;
            }
            case EditorKind::Text: break;
        }
        return new QLineEdit(parent);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = w_.SGGetEditText(index.row() + 1);
        if (auto* c = qobject_cast<QComboBox*>(editor)) {
            bool ok = false;
            const int v = text.toInt(&ok);
            if (ok && v < c->count()) c->setCurrentIndex(v);
        } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
            e->setText(text);
            e->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        QString text;
        if (auto* c = qobject_cast<QComboBox*>(editor))
            text = c->currentText();
        else if (auto* e = qobject_cast<QLineEdit*>(editor))
            text = e->text();
        committed_ = true;
        open_ = false;
        w_.SGEditCellDone(index.row() + 1, text);
    }

private:
    TForm1& w_;
    mutable bool open_ = false;
    mutable bool committed_ = false;
};

}  // namespace korven::gui
