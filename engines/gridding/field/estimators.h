// The estimators: what each method makes of the candidates the search kept for one node.
#pragma once
#include "gridding_job.h"
#include "sector_search.h"

namespace field {

// The location profiler's decay and exclusion curves with their prepared exponents.
struct LocationCurves {
    double a = 0, b = 0, s = 0; // decay turning point, weight there, slope there
    double c = 0, d = 0, g = 0; // the same for the exclusion curve
    double p1 = 0, p2 = 0;      // decay exponents below and above the turning point
    double q1 = 0, q2 = 0;      // exclusion exponents
    bool used = false;          // slope below 0
    bool exclusion = false;     // an exclusion radius above 0
};

LocationCurves PrepareCurves(double a, double b, double s, double c, double d, double g,
                             double exclusionRadius);
// Decay weight w(t) and exclusion weight x(t) of a relative distance t in 0..1.
double DecayWeight(const LocationCurves &curves, double t);
double ExclusionWeight(const LocationCurves &curves, double t);

struct EstimatorContext {
    EstimatorKind kind = EstimatorKind::InverseDistance;
    bool earth = false;
    double radius = 0; // search radius in the distances' units
    double zMin = 0;   // real value = normalised value x zRange + zMin
    double zRange = 1;
    // inverse distance
    double exponent = 0;
    double factor = 0;
    uint8_t radiusMode = 0;
    // rectangular: the points in the search's units
    const double *xy = nullptr;
    // Huff
    double attraction = 0;
    uint16_t site = 0;
    // location profiler
    LocationCurves curves;
    double exclusionRadius = 0;
    double span = 0;  // search radius - exclusion radius
    double scale = 1; // distances into coordinate units (plain mean distance)
    // point density
    double divisor = 1;
    bool quartic = true;
};

// The value of a node that qualified, or kNullNode. (x, y) is the node in the search's units.
float Estimate(const EstimatorContext &context, const SectorSearch &search, double x, double y);

} // namespace field
