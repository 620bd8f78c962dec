/*
 * Keeps one deque of points per series, appended at the back and trimmed at the front as time
 * moves on. The lookups are binary searches, so add must be called with times that do not
 * decrease.
 */
#include "SampleBuffer.h"

#include <algorithm>

namespace korven::ops {

void SampleBuffer::add(double t, std::span<const double> values) {
    latest_ = t;
    for (std::size_t s = 0; s < series_.size() && s < values.size(); ++s) {
        auto& pts = series_[s];
        // With 10 s kept, a sample at t = 25 drops points before 15; one at exactly 15 stays.
        pts.push_back({t, values[s]});
        while (!pts.empty() && pts.front().t < t - keep_) pts.pop_front();
    }
}

void SampleBuffer::clear() {
    for (auto& s : series_) s.clear();
    latest_ = 0;
}

// Returns the series' size when all points are earlier, which makes the loop in range() run zero
// times.
std::size_t SampleBuffer::firstAtOrAfter(std::size_t series, double t) const {
    const auto& pts = series_[series];
    return static_cast<std::size_t>(
        std::lower_bound(pts.begin(), pts.end(), t, [](const SamplePoint& p, double x) { return p.t < x; }) -
        pts.begin());
}

std::optional<std::pair<double, double>> SampleBuffer::range(std::size_t series, double from) const {
    const auto& pts = series_[series];
    std::optional<std::pair<double, double>> r;
    for (std::size_t i = firstAtOrAfter(series, from); i < pts.size(); ++i) {
        const double v = pts[i].v;
        if (!r) r = std::pair{v, v};
        r->first = std::min(r->first, v);
        r->second = std::max(r->second, v);
    }
    return r;
}

std::optional<double> SampleBuffer::valueAt(std::size_t series, double t) const {
    const auto& pts = series_[series];
    const auto it = std::upper_bound(pts.begin(), pts.end(), t, [](double x, const SamplePoint& p) { return x < p.t; });
    // The search found the first point after t; if that is the first of all, nothing precedes t.
    if (it == pts.begin()) return std::nullopt;
    return std::prev(it)->v;
}

}  // namespace korven::ops
