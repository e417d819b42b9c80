/*
 * Builds training samples from regions, and cuts out and paints the window to be classified.
 * PrepareTraining leaves regions, stack and samples in one TrainingJob, which the callers keep
 * alive because CellFeatures refers into it. WindowOf, GatherWindow and ClassRaster share one
 * order: rows from the south, columns from the west, so the n-th gathered feature vector belongs
 * to the n-th item class. Lattice arrays use the same order over the full width; the output raster
 * alone is flipped to start in the north.
 */
#include "classification_job.h"

#include <algorithm>
#include <cmath>

namespace affinity {

void PrepareTraining(int32_t count, GridHeader **grids, const char *trainingTable,
                     int32_t classColumn, double *weights, int32_t cellRule, int32_t mode,
                     const Progress &whole, TrainingJob *job) {
    Wrapped(kRegionsNotRead, [&] {
        job->regions = ReadTrainingRegions(trainingTable ? trainingTable : "", classColumn);
    });
    const std::vector<TrainingRegion> &regions = job->regions.regions;
    const std::vector<int32_t> &classes = job->regions.classes;
    whole.Absolute(0);
    PreparedStack &prepared = job->prepared;
    // The overlap test needs the lattice cell size, which exists only once the stack is prepared,
    // and running it before the loading spares that work when regions clash. Regions of the same
    // class may overlap.
    PrepareFeatures(count, grids, weights, cellRule, mode, whole, {30, 32, 35}, &prepared, [&] {
        for (size_t a = 0; a < regions.size(); ++a) {
            for (size_t b = a + 1; b < regions.size(); ++b) {
                if (regions[a].code != regions[b].code &&
                    RegionsOverlap(regions[a], regions[b], prepared.lattice.cell))
                    Raise(kRegionsOverlap);
            }
        }
    });
    const Lattice &lattice = prepared.lattice;
    const double c = lattice.cell;

    std::vector<int64_t> points(classes.size(), 0);
    for (const TrainingRegion &region : regions)
        points[static_cast<size_t>(ClassIndexOf(region.code, classes))] +=
            CountLatticePoints(region, c);
    // A class without lattice points would make the quota 0 and leave every class without samples.
    if (std::find(points.begin(), points.end(), 0) != points.end())
        Raise(kEmptyClass);
    // The smallest class sets the limit for all: with 120, 40 and 75 points, each class gives at
    // most 40 samples, so none dominates the training.
    const int64_t quota = *std::min_element(points.begin(), points.end());

    // Modes 0 and 1 had their weights set by CompositeFeatures; mode 2 skips that step, so they
    // are normalised here, before the first feature is read.
    if (mode == kNone) {
        whole.Absolute(46);
        NormaliseWeights(count, weights);
    }
    const CellFeatures features(mode, weights, prepared.stack, prepared.composite);
    job->features = features.Count();
    const size_t f = static_cast<size_t>(job->features);
    std::vector<int64_t> taken(classes.size(), 0);
    std::vector<double> vector(f);
    const int32_t r = static_cast<int32_t>(regions.size());
    for (int32_t l = 0; l < r; ++l) {
        // The division is between integers: 4 regions report 47, 50, 53 and 56, while more than 13
        // regions stay at 47.
        whole.Absolute(47 + l * (13 / r));
        const TrainingRegion &region = regions[static_cast<size_t>(l)];
        const size_t cls = static_cast<size_t>(ClassIndexOf(region.code, classes));
        Box box;
        int32_t across = 0, up = 0;
        RegionBox(region, c, &box, &across, &up);
        // Lattice index of a coordinate: with origin 100 and cell 10, a box from 125 to 147 gives
        // columns 2 to 4. Column 2 lies at 120, outside the box, and is dropped by the point test
        // below.
        const auto first = [&](double v, double origin) { return std::trunc((v - origin) / c); };
        const double i0 = std::max(0.0, first(box.xmin, lattice.x0));
        const double i1 = std::min<double>(lattice.ncols - 1, first(box.xmax, lattice.x0));
        const double j0 = std::max(0.0, first(box.ymin, lattice.y0));
        const double j1 = std::min<double>(lattice.nrows - 1, first(box.ymax, lattice.y0));
        // An earlier region of the same class may already have used up the quota; regions are
        // served in table order, each from its southern row upwards.
        bool full = taken[cls] >= quota;
        for (double j = j0; !full && j <= j1; ++j) {
            for (double i = i0; !full && i <= i1; ++i) {
                const int32_t where = PointInRegion(lattice.x0 + i * c, lattice.y0 + j * c, region);
                if (where == -10)
                    Raise(kBrokenRegion);
                // Only a result of 1 makes a sample.
                if (where != 1)
                    continue;
                const size_t cell = static_cast<size_t>(j) * static_cast<size_t>(lattice.ncols) +
                                    static_cast<size_t>(i);
                features.Of(cell, vector.data());
                job->samples.classes.push_back(static_cast<int32_t>(cls));
                job->samples.values.insert(job->samples.values.end(), vector.begin(), vector.end());
                full = ++taken[cls] >= quota;
            }
        }
    }
    // Lattice points on a boundary count but are no samples, so a class can end without one;
    // its function could never be trained, nor the samples shuffled.
    if (std::find(taken.begin(), taken.end(), 0) != taken.end())
        Raise(kEmptyClass);
}

Window WindowOf(const ExtentRect *rect, const Lattice &lattice) {
    Window w;
    if (!rect) {
        w.z = lattice.ncols - 1;
        w.o = lattice.nrows - 1;
        return w;
    }
    const auto at = [&](double v, double origin, int32_t last) {
        // Clamped while still a double, so that a far-off coordinate cannot overflow the integer
        // cast. The values -1 and last + 1 are kept on purpose: with 100 columns, a rectangle
        // wholly to the east gives u = 100 and z = 99, which is an empty window.
        const double cells = std::trunc((v - origin) / lattice.cell);
        return static_cast<int32_t>(std::clamp(cells, -1.0, static_cast<double>(last) + 1));
    };
    // A rectangle beyond the lattice (the union of the grids is larger than their common
    // region) classifies only the lattice cells it covers.
    w.u = std::max(0, at(rect->xmin, lattice.x0, lattice.ncols - 1));
    w.t = std::max(0, at(rect->ymin, lattice.y0, lattice.nrows - 1));
    w.z = std::min(lattice.ncols - 1, at(rect->xmax, lattice.x0, lattice.ncols - 1));
    w.o = std::min(lattice.nrows - 1, at(rect->ymax, lattice.y0, lattice.nrows - 1));
    return w;
}

std::vector<double> GatherWindow(const Window &window, const Lattice &lattice,
                                 const CellFeatures &features) {
    const size_t f = static_cast<size_t>(features.Count());
    std::vector<double> values(window.Cells() * f);
    double *out = values.data();
    for (int32_t j = window.t; !window.Empty() && j <= window.o; ++j) {
        for (int32_t i = window.u; i <= window.z; ++i, out += f)
            features.Of(static_cast<size_t>(j) * static_cast<size_t>(lattice.ncols) +
                            static_cast<size_t>(i),
                        out);
    }
    return values;
}

std::vector<uint8_t> ClassRaster(const Window &window, const Lattice &lattice,
                                 const StandardizedStack &stack,
                                 const std::vector<int32_t> &classes, uint8_t background) {
    const size_t ncols = static_cast<size_t>(lattice.ncols);
    std::vector<uint8_t> raster(lattice.Cells(), background);
    size_t item = 0;
    for (int32_t j = window.t; !window.Empty() && j <= window.o; ++j) {
        // Row 0 is the southernmost in the lattice but the last in the raster: with 5 rows, j = 0
        // goes to raster row 4.
        const size_t north = static_cast<size_t>(lattice.nrows - 1 - j);
        for (int32_t i = window.u; i <= window.z; ++i, ++item) {
            const size_t cell = static_cast<size_t>(j) * ncols + static_cast<size_t>(i);
            // A cell that is invalid or still has class -1 keeps the background, yet item advances
            // for it too; otherwise all later classes would shift.
            if (stack.Valid(cell) && classes[item] >= 0)
                raster[north * ncols + static_cast<size_t>(i)] = static_cast<uint8_t>(classes[item]);
        }
    }
    return raster;
}

} // namespace affinity
