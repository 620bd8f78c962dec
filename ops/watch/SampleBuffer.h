#pragma once
// The samples of a plot: per series, (time, value) pairs in time order, kept for a span of time. Answers
// what a chart needs: the points inside a time window, a series' range there, and the value at a moment.

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace korven::ops {

struct SamplePoint {
    double t = 0;
    double v = 0;
};

class SampleBuffer {
public:
    SampleBuffer(std::size_t seriesCount, double keepSeconds) : series_(seriesCount), keep_(keepSeconds) {}

    // One sample of every series at time t (values in series order); older points beyond the kept span go.
    void add(double t, std::span<const double> values);
    void clear();

    std::size_t seriesCount() const { return series_.size(); }
    std::size_t size(std::size_t series) const { return series_[series].size(); }
    const SamplePoint& at(std::size_t series, std::size_t i) const { return series_[series][i]; }
    const std::deque<SamplePoint>& points(std::size_t series) const { return series_[series]; }
    // Time of the latest sample (0 before the first).
    double latest() const { return latest_; }

    // Index of the first point at or after t.
    std::size_t firstAtOrAfter(std::size_t series, double t) const;
    // Smallest and largest value from `from` on; nothing when no point lies there.
    std::optional<std::pair<double, double>> range(std::size_t series, double from) const;
    // The value a series held at time t: the last sample at or before t; nothing before the first sample.
    std::optional<double> valueAt(std::size_t series, double t) const;

private:
    std::vector<std::deque<SamplePoint>> series_;
    double keep_;
    double latest_ = 0;
};

}  // namespace korven::ops
