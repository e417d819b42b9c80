// The one job of ovfield: the settings an export fills, the points it read, and the codes
// the frame reports.
#pragma once
#include "bvcells/api_error.h"
#include "ovfield/ovfield.h"

#include <cstdint>
#include <string>
#include <vector>

namespace field {

// Frame codes; the extended value (bits 12-25) names the failing step.
enum : ApiErrorCode {
    kPointFileOpen = 0x20000102,
    kPointFileRead = 0x20000103,
    kPointFileMagic = 0x20000104,
    kPointMemory = 0x2006E105,
    kBadCellSize = 0x20000183,
    kBadSearchRadius = 0x20000184,
    kBadArgument = 0x20000185,
    kOutputCreate = 0x20066102,
    kOutputClose = 0x20083102,
    kNegativeValues = 0x20000155,
    kIndexCountMemory = 0x2006F105,
    kIndexFirstMemory = 0x20070105,
    kIndexOrderMemory = 0x20071105,
    kBucketOverflow = 0x2007E105,
    kIndexCountMismatch = 0x2007A156,
    kIndexLastMismatch = 0x2007B1DF,
    kRowMemory = 0x20072105,
    kCandidateMemory = 0x20073105,
    kCosineMemory = 0x20074105,
    kTempName = 0x20069108,
    kTempCreate = 0x20069102,
    kTempSpace = 0x20069107,   // no room for the row file
    kOutputSpace = 0x20000109, // no room for the grid, as the grid library reports it
    kEarthCosine = 0x2007D1DF,
    kCancelled = 0x28000100,
    kNoValues = 0x2007F322,
    kTempClose = 134,
    kTempDelete = 135,
};

// Null node value; its f32 bit pattern is 0xFCF0BDC2.
constexpr float kNullNode = -1e37f;

enum class EstimatorKind {
    InverseDistance = 0,
    Rectangular = 1,
    LocationMeanDistance = 2,
    HuffModel = 3,
    PointDensity = 5,
    LocationSum = 6,
};

struct GriddingJob {
    double cellSize = 0;
    double searchRadius = 0; // strictly nearer points count
    double exponent = 0;
    double factor = 0;        // radius multiplier (inverse distance), area divisor (density)
    double displayRadius = 0; // a node whose nearest point is farther gets no value
    uint16_t sectors = 0;     // 1 to 100
    double orientation = 0;   // degrees, start of sector 0 counter-clockwise from +x
    uint16_t minPoints = 0;   // per sector; 0: one point anywhere in the radius
    uint16_t maxPoints = 0;   // per sector; 0: sized from the data
    uint16_t inverseDistanceOrDensity = 0; // 1 inverse distance, 2 point density
    uint16_t rectangular = 0;
    uint16_t locationProfile = 0; // 1 mean distance, 2 sum
    uint16_t huff = 0;
    uint16_t metric = 0;   // 1 straight line, otherwise Manhattan
    uint16_t huffSite = 0; // 0 all sites, n the trade area of point n
    double exclusionRadius = 0;
    double decayA = 0, decayB = 0, decayS = 0;
    double huffAttraction = 0;
    double exclusionC = 0, exclusionD = 0, exclusionG = 0;
    uint16_t earth = 0; // longitude/latitude degrees
    std::string outputPath;
    std::string coordSys;
    std::string description; // at most 32 characters
    std::string zUnitName;   // at most 32 characters
    uint8_t zUnitCode = 0;
    uint8_t densityKernel = 0; // 0 quartic, else power
    uint8_t radiusMode = 0;    // 1: weighting radius = search radius x factor
    ProgressCallback progress = nullptr;

    // The points as read: x, y pairs and z; the driver normalises them in place.
    uint32_t pointCount = 0;
    std::vector<double> xy;
    std::vector<float> z;
};

EstimatorKind KindOf(const GriddingJob &job);

} // namespace field
