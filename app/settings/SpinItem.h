#pragma once

namespace korven {

// The value of a spin-edit menu item: it keeps its designed value until a new value arrives
// that differs from the current one and lies within the item's range. Only an accepted value
// runs the item's change handler, which is why SetValue reports acceptance.
class TSpinItem {
public:
    constexpr TSpinItem(double minValue, double maxValue, double designedValue)
        : min_(minValue), max_(maxValue), value_(designedValue) {}

    [[nodiscard]] constexpr double value() const { return value_; }
    [[nodiscard]] constexpr double MinValue() const { return min_; }
    [[nodiscard]] constexpr double MaxValue() const { return max_; }

    // Takes value when it differs from the current value and lies within [min, max];
    // returns whether it was taken (NaN never is).
    constexpr bool SetValue(double value) {
        if (!(value >= min_ && value <= max_) || value == value_) return false;
        value_ = value;
        return true;
    }

private:
    double min_;
    double max_;
    double value_;
};

}  // namespace korven
