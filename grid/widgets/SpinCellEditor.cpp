/*
 * A whole-number spin editor whose limits bind stepping but not typing. The line edit's text is
 * the only state besides the limits, and it is parsed afresh for each step, validation and button
 * state.
 */
#include "SpinCellEditor.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace korven::gui {
namespace {

std::optional<std::int64_t> wholeNumber(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

}  // namespace

// The limits may come in either order; they are sorted because std::clamp needs the lower one
// first.
SpinCellEditor::SpinCellEditor(std::int64_t minimum, std::int64_t maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(std::min(minimum, maximum)), maximum_(std::max(minimum, maximum)) {
    setAlignment(Qt::AlignRight);
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    // Twenty characters hold the longest 64-bit value, 19 digits and a minus sign.
    lineEdit()->setMaxLength(20);
}

void SpinCellEditor::setEditText(const QString& text) {
    lineEdit()->setText(text);
    selectAll();
}

void SpinCellEditor::stepBy(int steps) {
    // A text that is no number steps from the nearer end of the range.
    const std::int64_t from = wholeNumber(text()).value_or(steps > 0 ? minimum_ - 1 : maximum_ + 1);
    const std::int64_t clamped = std::clamp(from, minimum_, maximum_);
    // A value outside the range is first brought to the nearer limit without stepping further.
    // With limits 0 and 10, a typed 50 becomes 10 on either arrow, and the next Down gives 9.
    const std::int64_t next = std::clamp(clamped == from ? from + steps : clamped, minimum_, maximum_);
    lineEdit()->setText(QString::number(next));
    selectAll();
}

QValidator::State SpinCellEditor::validate(QString& input, int&) const {
    static const QRegularExpression digits("^[-+]?[0-9]*$");
    if (!digits.match(input).hasMatch()) return QValidator::Invalid;
    // An empty text, a lone sign or a number too big for 64 bits is Intermediate, so typing can go
    // on; the limits are not consulted.
    return wholeNumber(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

QAbstractSpinBox::StepEnabled SpinCellEditor::stepEnabled() const {
    const auto v = wholeNumber(text());
    if (!v) return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (*v < maximum_) e |= StepUpEnabled;
    if (*v > minimum_) e |= StepDownEnabled;
    return e;
}

}  // namespace korven::gui
