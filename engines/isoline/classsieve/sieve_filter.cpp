/*
 * Replaces small spots in a classified grid with the class that prevails around them and writes
 * the outcome to a new grid. RunFilter loads the source into a 16-bit working grid, collects and
 * orders its class positions, runs FilterPass and hands the grid to WriteOutput. FilterPass takes
 * one class at a time, finds its spots, measures each and lets DecideSpot overwrite it in place,
 * so a decision can change what later ones see.
 */
#include "sieve_filter.h"

#include "spots.h"

#include <algorithm>
#include <cstring>

namespace classsieve {

namespace {

// The first position of every value, or -1.
std::vector<int32_t> FirstPositions(const std::vector<ClassPosition> &positions) {
    // One slot per 16-bit pattern lets a cell value index the table directly once cast to
    // unsigned; -32768, for example, lands in slot 32768.
    std::vector<int32_t> first(65536, -1);
    for (size_t i = 0; i < positions.size(); ++i) {
        int32_t &slot = first[static_cast<uint16_t>(positions[i].value)];
        if (slot < 0)
            slot = static_cast<int32_t>(i);
    }
    return first;
}

void DecideSpot(T_net_parm *grid, const SpotMask &mask, const std::vector<ClassPosition> &positions,
                const std::vector<int32_t> &first, const FilterSettings &settings,
                std::vector<int64_t> *counters) {
    // The empty-ring test also keeps the share below from dividing by zero.
    if (mask.ring.empty() || mask.cellCount > settings.areaCells)
        return;
    std::fill(counters->begin(), counters->end(), 0);
    for (int16_t value : mask.ring) {
        // A ring value without a position gets no counter but still counts in mask.ring.size(),
        // which lowers the share of the others.
        const int32_t p = first[static_cast<uint16_t>(value)];
        if (p >= 0)
            ++(*counters)[static_cast<size_t>(p)];
    }
    // The first position with the highest counter that does not hold the null class.
    int32_t dominant = -1;
    for (size_t p = 0; p < positions.size(); ++p)
        if (positions[p].value != 0 &&
            (dominant < 0 || (*counters)[p] > (*counters)[static_cast<size_t>(dominant)]))
            dominant = static_cast<int32_t>(p);
    if (dominant < 0)
        return;
    const double share = static_cast<double>((*counters)[static_cast<size_t>(dominant)]) /
                         static_cast<double>(mask.ring.size());
    // The share must exceed the level: at 50 percent, 12 of 20 ring entries (0.6) replace the spot
    // and 10 of 20 (0.5) do not.
    if (!(share > settings.uniformityPercent * 0.01))
        return;
    const int16_t value = positions[static_cast<size_t>(dominant)].value;
    for (int r = 0; r < mask.height; ++r)
        for (int c = 0; c < mask.width; ++c)
            if (mask.marked[static_cast<size_t>(r) * mask.width + c])
                grid->At(mask.c0 + c, mask.r0 + r) = value;
}

} // namespace

bool FilterPass(T_net_parm *grid, const std::vector<ClassPosition> &positions,
                const FilterSettings &settings, const FilterProgress &progress,
                const char *text) {
    const std::vector<int32_t> first = FirstPositions(positions);
    std::vector<int64_t> counters(positions.size());
    std::vector<uint8_t> taken;
    ovblocks::BlkArr<Spot> spots;
    SpotMask mask;
    const size_t n = positions.size();
    for (size_t i = 0; i < n; ++i) {
        // The spots of this class are all outlined before the first is replaced, while AnalyseSpot
        // reads the ring from the current grid and so sees replacements made earlier in the loop.
        DetectSpots(*grid, positions[i].value, &taken, &spots);
        for (int32_t s = 0; s < spots.Count(); ++s)
            if (AnalyseSpot(*grid, spots[s], &mask))
                DecideSpot(grid, mask, positions, first, settings, &counters);
        spots.Clear();
        // As i stops at n - 1, four positions report 0, 25, 50 and 75, never 100.
        if (progress && !progress(static_cast<int32_t>(100 * i / n), text))
            return false;
    }
    return true;
}

int32_t RunFilter(const GridHeader &source, const char *outName, const FilterSettings &settings,
                  const FilterProgress &progress, const std::function<bool(const char *)> &caption,
                  const RunTexts &texts) {
    // The output's table name replaces the last three characters of outName.
    if (source.gridType != OV_GRID_CLASSIFIED || !source.classDictionary || !outName ||
        std::strlen(outName) < 4 || (source.bytesPerValue != 1 && source.bytesPerValue != 2))
        return kFailed;
    // Cells are signed 16-bit: a higher index would turn negative and be lost.
    if (source.bytesPerValue == 2 && source.classDictionary->highestIndex > 32767)
        return kFailed;
    T_net_parm grid;
    // ShapeLike has to come first, as ReadCells takes its row and column counts from the grid.
    if (!ShapeLike(source, &grid) || !ReadCells(source, &grid))
        return kFailed;
    std::vector<ClassPosition> positions;
    const auto step = [&](int32_t percent) {
        return !progress || progress(percent, texts.distribution);
    };
    if (!ClassDistribution(grid, source.classDictionary->classCount, step, &positions))
        return kCancelled;
    // The order settles which class is filtered first and which wins a tie in DecideSpot, and it
    // must be final before FilterPass builds its table of position indices.
    OrderPositions(&positions);
    if (texts.between) {
        if (caption)
            caption(texts.between);
        if (progress && !progress(0, ""))
            return kCancelled;
    }
    if (!FilterPass(&grid, positions, settings, progress, texts.filter))
        return kCancelled;
    // The output is created only here, so a run cancelled in either pass leaves none behind.
    return WriteOutput(source, grid, outName, settings);
}

} // namespace classsieve
