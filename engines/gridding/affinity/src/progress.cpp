/*
 * Passes percentages to the caller's callback and turns a refusal into a raised cancel. Report
 * scales through At, then Absolute raises when Offer is refused.
 */
#include "progress.h"

#include "affinity_codes.h"

namespace affinity {

Progress::Progress(ProgressCallback callback, uint32_t start, uint32_t end)
    : callback_(callback), start_(start), end_(end) {}

Progress Progress::Part(ProgressCallback callback, uint32_t start, uint32_t end) {
    // Without a callback nothing is reported, so the range goes unchecked.
    if (callback && (end < start || start > 100 || end > 100))
        Raise(kBadRange);
    return Progress(callback, start, end);
}

int32_t Progress::At(double percent) const {
    const double unit = (static_cast<double>(end_) - static_cast<double>(start_)) * 0.01;
    return static_cast<int32_t>(start_) + static_cast<int32_t>(percent * unit);
}

bool Progress::Offer(int32_t percent) const {
    if (!callback_)
        return true;
    if (callback_(percent) == 0)
        return false;
    callback_(percent);
    return true;
}

void Progress::Absolute(int32_t percent) const {
    if (!Offer(percent))
        Raise(kCancelled);
}

void Progress::Report(double percent) const {
    Absolute(At(percent));
}

void SteppedProgress::Next() {
    const int32_t whole = static_cast<int32_t>(value_);
    // Tested before the step is added: from 5.0 by 0.4, the values 5.0, 5.4, 5.8, 6.2 report 5 on
    // the first call and 6 on the fourth.
    if (progress_.On() && whole != reported_) {
        progress_.Absolute(whole);
        reported_ = whole;
    }
    value_ += step_;
}

} // namespace affinity
