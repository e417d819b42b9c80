/*
 * Splits grids into groups by walking a ranking of their correlated pairs. GroupGrids lists the
 * pairs that reach the threshold and sorts them, then builds one group per pass: a seed pair opens
 * it and the remaining pairs offer candidates. The groupOf array and the used marks carry over
 * from pass to pass, so a grid joins one group at most and a spent pair is not tried again. Grids
 * that no pass took are listed at the end.
 */
#include "grouping.h"

#include <algorithm>
#include <cmath>

namespace factor {
namespace {

struct Pair {
    int first, second;
    double r; // |r|
    bool used = false;
};

} // namespace

Grouping GroupGrids(const Matrix &matrix, double threshold) {
    const int n = static_cast<int>(matrix.size());
    std::vector<Pair> ranked;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double r = std::fabs(matrix[i][j]);
            // The second test matters at threshold 0, where uncorrelated pairs would otherwise be
            // ranked.
            if (r >= threshold && r != 0)
                ranked.push_back({i, j, r});
        }
    }
    // Listing order reversed, then a stable sort by |r|: among equals the later pair first.
    std::reverse(ranked.begin(), ranked.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Pair &a, const Pair &b) { return a.r > b.r; });

    std::vector<int> groupOf(static_cast<size_t>(n), 0);
    Grouping result;
    // Each pass that finds a seed takes at least one ungrouped grid, so n passes are enough.
    for (int g = 1; g <= n; ++g) {
        auto seed = ranked.begin();
        for (; seed != ranked.end(); ++seed) {
            if (seed->used)
                continue;
            if (groupOf[seed->first] && groupOf[seed->second]) {
                seed->used = true;
                continue;
            }
            break;
        }
        if (seed == ranked.end())
            break;
        const int a = seed->first, b = seed->second;
        std::vector<int> members;
        // A seed grid already in an earlier group stays there; only newly taken grids enter
        // members.
        for (int grid : {a, b}) {
            if (!groupOf[grid]) {
                groupOf[grid] = g;
                members.push_back(grid);
            }
        }
        seed->used = true;

        auto passes = [&](int candidate) {
            for (int m : members) {
                if (m != candidate && std::fabs(matrix[m][candidate]) < threshold)
                    return false;
            }
            return true;
        };
        bool lastFailedOnB = false;
        for (Pair &p : ranked) {
            if (p.used)
                continue;
            int candidate = -1;
            bool stepFour = false;
            if (p.first == a)
                candidate = p.second;
            else if (p.first == b)
                candidate = p.second;
            else if (p.second == a)
                candidate = p.first;
            else if (p.second == b) {
                candidate = p.first;
                stepFour = true;
            }
            // Reset by every unused pair, so after the loop it speaks of the last one only.
            lastFailedOnB = false;
            if (candidate < 0)
                continue;
            const bool pass = passes(candidate);
            if (pass && !groupOf[candidate]) {
                groupOf[candidate] = g;
                members.push_back(candidate);
                p.used = true;
            }
            lastFailedOnB = stepFour && !pass;
        }
        result.groups.push_back(std::move(members));
        if (lastFailedOnB)
            break;
    }
    for (int i = 0; i < n; ++i) {
        if (!groupOf[i])
            result.ungrouped.push_back(i);
    }
    return result;
}

} // namespace factor
