// Colour profile files (.ocp): a magic line, the count, then "%f %u %u %u" per stop (the
// value or the percentile, red, green, blue). Written with CR LF; read as whitespace-separated
// fields, so either line end reads.
#pragma once

#include "histogram_bins.h"

#include "ovhue/ovhue.h"

#include <string>
#include <vector>

namespace hue {

extern const char* const kMagicByValue;
extern const char* const kMagicByPercentile;

// The grid's range as the dialog holds it, with its bins.
struct ProfileRange {
    float zMin, zMax, zRange;
    const HistogramBins* bins;
};

// Writes the stops (z values, ascending) by value or as percentiles; false when the file
// cannot be made (nothing is left behind then).
bool WriteProfileFile(const std::string& path, bool byPercentile,
                      const std::vector<ColourGradientEntry>& stops, const ProfileRange& range);

enum class ProfileRead { Ok, NotAProfile, Damaged };
// Reads the stops as z values; NotAProfile for a wrong magic or count (ends silently),
// Damaged for a bad stop.
ProfileRead ReadProfileFile(const std::string& path, const ProfileRange& range,
                            std::vector<ColourGradientEntry>* stops);

}  // namespace hue
