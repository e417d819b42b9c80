/*
 * Turns the candidates that a sector search has kept around one node into that node's value.
 * Estimate picks one of six methods by the context's kind; the methods keep no state and walk the
 * candidates through ForEachCandidate, except the rectangular one, which reads four slots
 * directly. Candidate values arrive scaled to the z range: inverse distance and rectangular
 * interpolation return results on that same scale, while the others first convert with RealValue.
 * The location methods weight by curves whose exponents PrepareCurves must have worked out
 * beforehand. A node without a usable result gets kNullNode.
 */
#include "estimators.h"

#include <algorithm>
#include <cmath>

namespace field {

namespace {

// Calls f(candidate) for every kept candidate: each sector's slots in order, or the earth
// list in file order.
template <typename F> void ForEachCandidate(const SectorSearch &search, bool earth, F f) {
    if (earth) {
        for (uint32_t i = 0; i < search.EarthCount(); ++i)
            f(search.Slot(i));
        return;
    }
    // Each sector owns a block of cap slots, of which only the first count are filled; the rest
    // must not be read.
    const uint32_t cap = search.Capacity();
    const std::vector<SectorRecord> &sectors = search.Sectors();
    for (size_t s = 0; s < sectors.size(); ++s)
        for (uint32_t i = 0; i < sectors[s].count; ++i)
            f(search.Slot(s * cap + i));
}

// x to the power e; the common small whole exponents by multiplication.
double Power(double x, double e) {
    if (e == 2.0)
        return x * x;
    if (e == 1.0)
        return x;
    return std::pow(x, e);
}

// Undoes the scaling to the z range: 0 gives zMin and 1 gives zMin + zRange.
double RealValue(const EstimatorContext &cx, float zn) {
    return static_cast<double>(zn) * cx.zRange + cx.zMin;
}

// A weighted mean, with weights falling from 1 at the node to 0 at the distance c. That distance
// is either a fixed share of the search radius or, in the other mode, a multiple of the farthest
// kept distance, capped at the radius: factor 1.5, farthest 4 and radius 5 give 6, cut to 5.
float InverseDistance(const EstimatorContext &cx, const SectorSearch &search) {
    double c;
    if (cx.radiusMode == 1) {
        c = cx.radius * cx.factor;
    } else if (cx.factor >= 100) {
        c = cx.radius;
    } else {
        double farthest = 0;
        for (const SectorRecord &s : search.Sectors())
            farthest = std::max(farthest, s.farDistance);
        c = cx.factor * farthest;
        if (c > cx.radius)
            c = cx.radius;
    }
    double sumW = 0, sumWZ = 0;
    ForEachCandidate(search, false, [&](const Candidate &k) {
        // A weighting radius inside the kept points gives the points beyond it no weight; one
        // of zero (every point at the node) weighs them all alike.
        double w;
        // With c = 4, a distance of 1 and exponent 2 the weight is 0.75 * 0.75 = 0.5625. The test
        // also keeps a c of zero out of the division, as no distance is below it.
        if (k.distance < c)
            w = Power((c - k.distance) / c, cx.exponent);
        else
            w = k.distance <= 0 ? 1.0 : 0.0;
        sumW += w;
        sumWZ += w * static_cast<double>(k.z);
    });
    // Reached when no candidate has weight; written as a negation so that a NaN sum gives the null
    // node as well.
    if (!(sumW > 1e-35))
        return kNullNode;
    return static_cast<float>(sumWZ / sumW);
}

// Two points level with each other leave no span to divide by; the halfway position is used
// instead.
double Ratio(double numerator, double denominator) {
    return denominator <= 1e-9 ? 0.5 : numerator / denominator;
}

float Rectangular(const EstimatorContext &cx, const SectorSearch &search, double x, double y) {
    const uint32_t cap = search.Capacity();
    double px[4], py[4], pz[4];
    // Takes the first slot of each of four sectors without looking at their counts, so the caller
    // must make sure that four sectors exist and that each holds a point.
    for (int k = 0; k < 4; ++k) {
        const Candidate c = search.Slot(k * cap);
        px[k] = cx.xy[2 * c.point];
        py[k] = cx.xy[2 * c.point + 1];
        pz[k] = c.z;
    }
    // P0 north-east, P1 north-west, P2 south-west, P3 south-east of the node.
    double t = Ratio(x - px[1], px[0] - px[1]);
    // The height and the y of the top edge at the node's x. The bottom, left and right edges are
    // worked out likewise.
    const double zTop = pz[1] + t * (pz[0] - pz[1]);
    const double yTop = py[1] + t * (py[0] - py[1]);
    t = Ratio(x - px[2], px[3] - px[2]);
    const double zBottom = pz[2] + t * (pz[3] - pz[2]);
    const double yBottom = py[2] + t * (py[3] - py[2]);
    double s = Ratio(y - py[2], py[1] - py[2]);
    const double zLeft = pz[2] + s * (pz[1] - pz[2]);
    const double xLeft = px[2] + s * (px[1] - px[2]);
    s = Ratio(y - py[3], py[0] - py[3]);
    const double zRight = pz[3] + s * (pz[0] - pz[3]);
    const double xRight = px[3] + s * (px[0] - px[3]);
    const double u = Ratio(x - xLeft, xRight - xLeft);
    const double v = Ratio(y - yBottom, yTop - yBottom);
    // The mean of interpolating from bottom to top and from left to right. With the points at the
    // corners of a square and the node in its middle, every ratio is 0.5 and the result is the
    // plain mean of the four values.
    return static_cast<float>(((zBottom + v * (zTop - zBottom)) + (zLeft + u * (zRight - zLeft))) /
                              2.0);
}

// Each candidate's pull is its value to the power attraction over its distance to the power
// exponent, and the result is one pull as a share of the sum. Pulls of 6, 3 and 1 give 0.6 when no
// site is chosen, and 0.3 when the second one is.
float Huff(const EstimatorContext &cx, const SectorSearch &search) {
    double sum = 0, largest = 0, chosen = 0;
    bool atSite = false;
    // Sites are counted from 1 and points from 0. A site of 0 means none is chosen and becomes -1.
    const int32_t chosenPoint = static_cast<int32_t>(cx.site) - 1;
    ForEachCandidate(search, cx.earth, [&](const Candidate &k) {
        // The walk cannot be broken off, so the remaining candidates are passed over here.
        if (atSite)
            return;
        // Also keeps a distance of zero out of the division below.
        if (k.distance <= 1e-13) {
            atSite = true;
            return;
        }
        double u = Power(RealValue(cx, k.z), cx.attraction) / Power(k.distance, cx.exponent);
        sum += u;
        largest = std::max(largest, u);
        if (k.point == chosenPoint)
            chosen = u;
    });
    if (atSite)
        return 1.0f;
    if (chosen > 0)
        return static_cast<float>(chosen / sum);
    // A chosen site that is not among the kept candidates gives the null node, not the largest
    // share.
    if (!(largest > 0) || cx.site != 0)
        return kNullNode;
    return static_cast<float>(largest / sum);
}

// The weight of a candidate at distance d, or a negative number when it is skipped.
double LocationWeight(const EstimatorContext &cx, double d) {
    if (d < cx.exclusionRadius)
        return -1;
    const LocationCurves &k = cx.curves;
    if (!k.used)
        return 1;
    // With so steep a slope and the bend almost at the far end, (t / a) to the power p1 vanishes
    // nearly everywhere below a, so the weight is taken as 1 without evaluating the curves.
    if (k.s < -100000 && k.a > 0.9999)
        return 1;
    // Position along the curves: 0 at the exclusion radius and 1 at one span beyond it. A larger t
    // would put a negative base into the power functions.
    double t = (d - cx.exclusionRadius) / cx.span;
    double w = DecayWeight(k, t);
    if (k.exclusion)
        w *= ExclusionWeight(k, t);
    return w;
}

float LocationMeanDistance(const EstimatorContext &cx, const SectorSearch &search) {
    double sumD = 0, sumV = 0, sumVD = 0;
    uint32_t count = 0;
    ForEachCandidate(search, cx.earth, [&](const Candidate &k) {
        double w = LocationWeight(cx, k.distance);
        if (w < 0)
            return;
        ++count;
        sumD += k.distance;
        double v = w * RealValue(cx, k.z);
        sumV += v;
        sumVD += v * k.distance;
    });
    double value;
    // Without curves this is the plain mean of the distances and the values have no part in it;
    // with curves each distance counts by its weight times its value.
    if (!cx.curves.used) {
        if (count == 0)
            return kNullNode;
        value = sumD / count;
    } else {
        if (count == 0 || !(sumV > 0))
            return kNullNode;
        value = sumVD / sumV;
    }
    return static_cast<float>(value * cx.scale);
}

float LocationSum(const EstimatorContext &cx, const SectorSearch &search) {
    double sumZ = 0, sumV = 0;
    ForEachCandidate(search, cx.earth, [&](const Candidate &k) {
        double w = LocationWeight(cx, k.distance);
        if (w < 0)
            return;
        double z = RealValue(cx, k.z);
        sumZ += z;
        sumV += w * z;
    });
    // Both sums are gathered in the walk and the curves decide which one counts. A total of zero
    // or below becomes the null node.
    double sum = cx.curves.used ? sumV : sumZ;
    if (!(sum > 0))
        return kNullNode;
    return static_cast<float>(sum);
}

float PointDensity(const EstimatorContext &cx, const SectorSearch &search) {
    const double r = cx.radius;
    double sum = 0;
    ForEachCandidate(search, false, [&](const Candidate &k) {
        double kernel;
        if (cx.quartic) {
            // At half the radius q is 0.75 and the quartic kernel 0.5625; the other form gives 0.5
            // to the power exponent there.
            double q = 1.0 - k.distance * k.distance / (r * r);
            kernel = q * q;
        } else {
            kernel = Power((r - k.distance) / r, cx.exponent);
        }
        sum += kernel * RealValue(cx, k.z);
    });
    if (!(sum > 1e-35))
        return kNullNode;
    return static_cast<float>(cx.quartic ? 3.0 * sum / cx.divisor : sum / cx.divisor);
}

} // namespace

// Chooses the exponents so that the two branches of each curve meet with the same slope, s at t =
// a for the decay and g at t = c for the exclusion. With a = b = 0.5 and s = -2 both p1 and p2 are
// 2. When s is negative b must lie strictly between 0 and 1, and with an exclusion radius so must
// d, or the divisions fail.
LocationCurves PrepareCurves(double a, double b, double s, double c, double d, double g,
                             double exclusionRadius) {
    LocationCurves k;
    k.a = a, k.b = b, k.s = s, k.c = c, k.d = d, k.g = g;
    // Without a falling slope the curves stay unused and each candidate outside the exclusion
    // radius weighs 1.
    if (!(s < 0))
        return k;
    k.used = true;
    k.p1 = -s * a / (1 - b);
    k.p2 = -s * (1 - a) / b;
    if (exclusionRadius > 0) {
        k.exclusion = true;
        k.q1 = g * c / d;
        k.q2 = g * (1 - c) / (1 - d);
    }
    return k;
}

// Falls from 1 at t = 0 through b at t = a to 0 at t = 1. With a = b = 0.5 and both exponents 2, t
// = 0.25 gives 0.875 and t = 0.75 gives 0.125.
double DecayWeight(const LocationCurves &k, double t) {
    if (t < k.a)
        return 1 - (1 - k.b) * std::pow(t / k.a, k.p1);
    return k.b * std::pow((1 - t) / (1 - k.a), k.p2);
}

// The rising counterpart: 0 at t = 0, d at t = c and 1 at t = 1, which holds back candidates just
// outside the exclusion radius.
double ExclusionWeight(const LocationCurves &k, double t) {
    if (t < k.c)
        return k.d * std::pow(t / k.c, k.q1);
    return 1 - (1 - k.d) * std::pow((1 - t) / (1 - k.c), k.q2);
}

// The search must already have been run for this node; x and y are needed only by the rectangular
// method, the others work from the stored distances.
float Estimate(const EstimatorContext &cx, const SectorSearch &search, double x, double y) {
    switch (cx.kind) {
    case EstimatorKind::InverseDistance:
        return InverseDistance(cx, search);
    case EstimatorKind::Rectangular:
        return Rectangular(cx, search, x, y);
    case EstimatorKind::HuffModel:
        return Huff(cx, search);
    case EstimatorKind::LocationMeanDistance:
        return LocationMeanDistance(cx, search);
    case EstimatorKind::LocationSum:
        return LocationSum(cx, search);
    case EstimatorKind::PointDensity:
        return PointDensity(cx, search);
    }
    return kNullNode;
}

} // namespace field
