/*
 * Builds the widget that a menu shows for a ranged number and keeps it in step with the stored
 * value. An edit in the spin box goes to setValue, which offers it to item_; if it is taken,
 * valueChanged fires and every spin box made by createWidget updates itself from that signal. A
 * refused value sends no signal.
 */
#include "SpinMenuItem.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

namespace korven::gui {

SpinMenuItem::SpinMenuItem(const QString& caption, double minValue, double maxValue, double designed,
                           QObject* parent)
    : QWidgetAction(parent), caption_(caption), item_(minValue, maxValue, designed) {
    setText(caption);
}

bool SpinMenuItem::setValue(double v) {
    if (!item_.SetValue(v)) return false;
    emit valueChanged(item_.value());
    return true;
}

QWidget* SpinMenuItem::createWidget(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(new QLabel(caption_, w));
    layout->addStretch(1);
    auto* spin = new QDoubleSpinBox(w);
    spin->setMinimumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 40);
    spin->setDecimals(0);
    // The range comes before the value, because QDoubleSpinBox clamps to its current range, by
    // default 0 to 99.99: a stored 500 would otherwise show as 99.
    spin->setRange(item_.MinValue(), item_.MaxValue());
    spin->setValue(item_.value());
    // Without keyboard tracking a typed number is offered once, when editing ends, and not after
    // each digit.
    spin->setKeyboardTracking(false);
    layout->addWidget(spin);
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this](double v) { setValue(v); });
    // The comparison ends the round trip from box to item and back. Using spin as the context
    // drops the connection when the box is destroyed.
    connect(this, &SpinMenuItem::valueChanged, spin, [spin](double v) {
        if (spin->value() != v) spin->setValue(v);
    });
    return w;
}

}  // namespace korven::gui
