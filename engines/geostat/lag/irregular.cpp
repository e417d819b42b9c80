// The experimental variogram of scattered points: every ordered pair binned by distance
// class and direction.
#include <cmath>
#include <new>
#include <vector>

#include "records.h"
#include "results.h"

using ovlag_detail::ClassSums;
using ovlag_detail::kNoValue;
using ovlag_detail::PairTerms;

VariogramIrregularly::VariogramIrregularly(int nDir, int nVar, float l, const int *measures)
    : VariogramControl(nDir, nVar, measures) {
    if (l >= 0)
        lag = l;
}

VariogramIrregularly::VariogramIrregularly(int nVar, float l, const int *measures)
    : VariogramControl(nVar, measures) {
    if (l >= 0)
        lag = l;
}

void VariogramIrregularly::FreeMembers() {
    VariogramControl::FreeMembers();
}

void VariogramIrregularly::Free(int keep) {
    if (!keep)
        FreeMembers();
}

int VariogramIrregularly::VariogramBuilder(const TTable &table, ProgressCallback progress) {
    try {
        T_point_data data;
        if (!data.AcceptTable(table))
            return -1;
        if (lag == 0.0f)
            lag = data.DefineVarXlag();
        BlkArr<float> *values[2] = {&data.values, &data.values};
        const int produced = VariogramBuilder(data.points, values, data.blank, progress);
        if (produced >= 0)
            nLags = produced;
        return produced;
    } catch (const std::bad_alloc &) {
        FreeMembers();
        return -1;
    }
}

namespace {

// One direction class: its axis and the cosine of its half-opening.
struct Direction {
    double axisX, axisY, minCos;
};

} // namespace

int VariogramIrregularly::VariogramBuilder(const BlkArr<T_point_XY> &points, BlkArr<float> **values,
                                           float blank, ProgressCallback progress) {
    FreeMembers();
    try {
        const int n = points.count;
        const BlkArr<float> &first = *values[0];
        const BlkArr<float> &second = *values[1];

        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, points[i].x);
            x1 = std::max(x1, points[i].x);
            y0 = std::min(y0, points[i].y);
            y1 = std::max(y1, points[i].y);
        }
        const double diagonal =
            n > 0 ? std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)) : 0.0;
        // Without a usable lag only class 0 is made; a lag so small that the tables could not
        // be held counts as running out of memory.
        const double classes = lag > 0.0f ? diagonal * 0.5 / lag + 1 : 1.0;
        if (!(classes < 1e7))
            return -1;
        const int count = std::max(static_cast<int>(classes), 1);
        const float cutoff = (count - 1) * lag;
        const float cutoff2 = cutoff * cutoff;

        std::vector<Direction> dirs(static_cast<size_t>(nDirections));
        for (int a = 0; a < nDirections; ++a) {
            const double phi = M_PI / 2 - azimuth[a] * M_PI / 180;
            dirs[static_cast<size_t>(a)] = {std::cos(phi), std::sin(phi),
                                            std::cos(tolerance[a] * M_PI / 180)};
        }
        ClassSums sums(nDirections, nVariables, count, 1);

        // The points with a value, in index order, each with its position in that order.
        std::vector<double> px, py;
        std::vector<float> pz, pw;
        std::vector<int> firstOf(static_cast<size_t>(n) + 1);
        px.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            firstOf[static_cast<size_t>(i)] = static_cast<int>(px.size());
            if (std::fabs(static_cast<double>(first[i]) - blank) < 1e-5)
                continue;
            px.push_back(points[i].x);
            py.push_back(points[i].y);
            pz.push_back(first[i]);
            pw.push_back(second[i]);
        }
        firstOf[static_cast<size_t>(n)] = static_cast<int>(px.size());

        auto wUsable = [&](double w) {
            return std::fabs(w - blank) >= 1e-5 && w >= trimLow && w <= trimHigh;
        };
        const float inverseLag = 1.0f / lag;
        const bool plainSemivariogram = nVariables == 1 && measure[0] == 1;
        const size_t nDirs = dirs.size();
        PairTerms terms{};
        double dot[6];
        // A pair counts only when both values lie within the trimming limits.
        std::vector<unsigned char> inLimits(px.size());
        for (size_t i = 0; i < px.size(); ++i)
            inLimits[i] = pz[i] >= trimLow && pz[i] <= trimHigh;

        // Both orientations of a pair share its distance and class; each finds its own
        // direction (the second sees the reversed displacement) and adds its own sums.
        auto addPair = [&](size_t i, size_t j, bool self) __attribute__((always_inline)) {
            const float dx = static_cast<float>(px[j] - px[i]);
            const float dy = static_cast<float>(py[j] - py[i]);
            const float d2 = dx * dx + dy * dy;
            if (d2 > cutoff2 || !inLimits[j])
                return;
            const double zi = pz[i], zj = pz[j];
            const float dist = std::sqrt(d2);
            // Points far apart overflow the float displacement (and a lag beyond the floats
            // leaves no class width): such a pair lies in no class.
            const float place = dist > 1e-5f ? dist * inverseLag + 0.5f : 0.0f;
            if (!(place < static_cast<float>(count)))
                return;
            const int k = static_cast<int>(place);
            if (plainSemivariogram) {
                terms.value[0] = (zi - zj) * (zi - zj);
                terms.usable[0] = true;
            } else {
                const double wi = pw[i], wj = pw[j];
                ovlag_detail::MeasureTerms(measure, nVariables, zi, zj, wi, wj,
                                           wUsable(wi) && wUsable(wj), terms);
            }
            if (k == 0) {
                for (size_t a = 0; a < nDirs; ++a) {
                    sums.Add(static_cast<int>(a), 0, zi, zj, terms);
                    if (!self)
                        sums.Add(static_cast<int>(a), 0, zj, zi, terms);
                }
                return;
            }
            const double inverse = 1.0 / dist;
            unsigned forward = 0, backward = 0, across = 0;
            for (size_t a = 0; a < nDirs; ++a) {
                dot[a] = (dx * dirs[a].axisX + dy * dirs[a].axisY) * inverse;
                forward |= static_cast<unsigned>(dot[a] >= dirs[a].minCos) << a;
                backward |= static_cast<unsigned>(-dot[a] >= dirs[a].minCos) << a;
                across |= static_cast<unsigned>(dot[a] == 0.0) << a;
            }
            if (!(across & (forward | backward))) {
                // The first direction that takes each orientation; what none takes goes to
                // the spare row. Chosen without branches: directions fall at random.
                const int nd = static_cast<int>(nDirs);
                const int to = forward ? __builtin_ctz(forward) : nd;
                const int back = backward ? __builtin_ctz(backward) : nd;
                sums.Add(to, k, zi, zj, terms);
                sums.Add(back, k, zj, zi, terms);
                return;
            }
            // From i to j: the first direction that takes it, and the later ones while the
            // pair lies exactly across the axis; from j to i the same with the reversed
            // displacement.
            for (size_t a = 0; a < nDirs; ++a)
                if (dot[a] >= dirs[a].minCos) {
                    sums.Add(static_cast<int>(a), k, zi, zj, terms);
                    if (dot[a] != 0.0)
                        break;
                }
            for (size_t a = 0; a < nDirs; ++a)
                if (-dot[a] >= dirs[a].minCos) {
                    sums.Add(static_cast<int>(a), k, zj, zi, terms);
                    if (dot[a] != 0.0)
                        break;
                }
        };

        for (int i = 0; i < n; ++i) {
            if (progress && !progress(static_cast<int32_t>(100LL * i / n)))
                return -1;
            if (firstOf[static_cast<size_t>(i)] == firstOf[static_cast<size_t>(i) + 1])
                continue; // no value
            const size_t a = static_cast<size_t>(firstOf[static_cast<size_t>(i)]);
            if (!inLimits[a])
                continue;
            addPair(a, a, true);
            for (size_t b = a + 1; b < px.size(); ++b)
                addPair(a, b, false);
        }

        ovlag_detail::Finish(sums, measure, false, results, counts);

        // From the last class down, classes without pairs or with a value of exactly 0 have
        // no value, up to the first that has both; the count is the farthest class reached.
        int produced = 0;
        for (int d = 0; d < nDirections; ++d) {
            for (int v = 0; v < nVariables; ++v) {
                int k = count - 1;
                for (; k >= 0; --k) {
                    if (counts[d][k] > 0 && results[v][d][k] != 0.0f)
                        break;
                    results[v][d][k] = kNoValue;
                }
                produced = std::max(produced, k + 1);
            }
        }
        nLags = count;
        return produced;
    } catch (const std::bad_alloc &) {
        FreeMembers();
        return -1;
    }
}
