// Progress through the caller's callback: every point is called twice, and a 0 answer to
// the first call raises the cancel (256). A part start ... end of the whole maps its own
// percentages as start + trunc(p × (end − start) × 0.01).
#pragma once
#include <cstdint>

#include "ovaffinity/ovaffinity.h"

namespace affinity {

class Progress {
public:
    explicit Progress(ProgressCallback callback, uint32_t start = 0, uint32_t end = 100);
    // With a callback: 917 when end lies below start or either above 100.
    static Progress Part(ProgressCallback callback, uint32_t start, uint32_t end);

    bool On() const { return callback_ != nullptr; }
    ProgressCallback Callback() const { return callback_; }
    // The whole's percentage of p percent of the part.
    int32_t At(double percent) const;
    // Reports p percent of the part.
    void Report(double percent) const;
    // Reports an absolute percentage as it stands.
    void Absolute(int32_t percent) const;
    // False instead of raising, for the shared stack preparation.
    bool Offer(int32_t percent) const;

private:
    ProgressCallback callback_;
    uint32_t start_, end_;
};

// Progress that grows by a step per unit of work and reports only when its whole value
// changes, so a pass over millions of cells does not call the callback for each.
class SteppedProgress {
public:
    SteppedProgress(const Progress &progress, double from, double step)
        : progress_(progress), value_(from), step_(step) {}
    void Next();
    double Value() const { return value_; }

private:
    const Progress &progress_;
    double value_, step_;
    int32_t reported_ = -1;
};

} // namespace affinity
