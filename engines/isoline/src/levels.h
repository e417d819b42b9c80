// The kept levels of a contour run, their tolerances, the push of node values off them, and
// the caller's record that styles a level or a band.
#pragma once
#include "ovisoline/ovisoline.h"

#include <cstddef>
#include <vector>

namespace isoline {

// Polylines keep a last value just above zmax as zmax itself; bands end the list there.
enum class LevelRule { kPolyline, kBand };

class LevelList {
public:
    // The caller's values in order: the first always (moved just below zmin when it is at or
    // below it), each later one when it is above the last kept one and below zmax. The first
    // later value at or above zmax ends the list; polylines keep it as zmax when it lies
    // within a relative 1e-5 of zmax.
    static LevelList Keep(const std::vector<float> &values, float zmin, float zmax, LevelRule rule);

    size_t Size() const { return value_.size(); }
    bool Empty() const { return value_.empty(); }
    float Value(size_t k) const { return value_[k]; }
    float Tolerance(size_t k) const { return tolerance_[k]; }

    // v moved off every level it lies within that level's tolerance of: up by the tolerance
    // when it is at or above the level or the level is the first or the last, else down; the
    // moved value is tested against the next levels again.
    float PushOff(float v) const;

private:
    void SetTolerances(float zmin, float zmax);

    std::vector<float> value_;
    std::vector<float> tolerance_;
    // Every level and tolerance is a finite number, so PushOff may skip the levels that lie
    // far below v.
    bool ordered_ = false;
    float widestTolerance_ = 0;
};

// The record whose pen draws the lines of level L: 0 at or below the first record's value,
// the last above the last record's, else the first record L lies below by less than the
// tolerance (value[1] - value[0]) * 1e-5. With a single record there is no second value to
// read and the answer is 0.
size_t PenRecord(const ContourLevel *levels, size_t count, float level);

// The record that styles the band from lower to upper: as PenRecord for lower, but a record
// is also taken when upper lies below the value of the record after it by less than the
// tolerance.
size_t BandStyleRecord(const ContourLevel *levels, size_t count, float lower, float upper);

} // namespace isoline
