#pragma once
// The spin editor of an integer value cell: Up and Down (and the arrows) step within the row's limits,
// while any whole number may still be typed, so that the edit's own range check (with its beep) decides
// about a typed value outside them.

#include <QAbstractSpinBox>

#include <cstdint>

namespace korven::gui {

class SpinCellEditor : public QAbstractSpinBox {
    Q_OBJECT
public:
    SpinCellEditor(std::int64_t minimum, std::int64_t maximum, QWidget* parent = nullptr);

    // The text the edit starts with, wholly selected.
    void setEditText(const QString& text);

    std::int64_t minimum() const { return minimum_; }
    std::int64_t maximum() const { return maximum_; }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    std::int64_t minimum_;
    std::int64_t maximum_;
};

}  // namespace korven::gui
