#pragma once
// A spin-edit item of a popup menu ("Timeout Offset [ms]", "Auto Update Interval [ms]"): a new value is
// taken only when it differs from the current one and lies within the item's range, and only then the
// change handler runs.

#include "app/settings/SpinItem.h"

#include <QWidgetAction>

class QDoubleSpinBox;

namespace korven::gui {

class SpinMenuItem : public QWidgetAction {
    Q_OBJECT
public:
    SpinMenuItem(const QString& caption, double minValue, double maxValue, double designed, QObject* parent);

    double value() const { return item_.value(); }
    // Offers a value; true when taken (then valueChanged fires).
    bool setValue(double v);
    QString caption() const { return caption_; }

signals:
    void valueChanged(double value);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QString caption_;
    TSpinItem item_;
};

}  // namespace korven::gui
