// The steps the classification exports share up to the feature vectors: training regions,
// the stack on its lattice, the standardised grids and their features, the lattice counts
// with the per-class quota and the samples; then the classified window and its raster.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "affinity_codes.h"
#include "bvcells/grid_records.h"
#include "cell_features.h"
#include "ovaffinity/ovaffinity.h"
#include "progress.h"
#include "stack_files.h"
#include "training_regions.h"

namespace affinity {

struct Samples {
    std::vector<int32_t> classes;
    std::vector<double> values; // classes.size() × F
    size_t Count() const { return classes.size(); }
};

// The stack of one job, standardised, with the features of its cells.
struct PreparedStack {
    Lattice lattice;
    StandardizedStack stack;
    CompositeStack composite;
};

// Stack preparation in the range stackStart ... stackEnd (918 for any failure of it), then
// the loading (920; progress 32 and 35 or as given) and, in modes 0 and 1, the composite
// features in 36 ... 45 (919). overlapCheck runs between the preparation and the loading.
struct StackSteps {
    uint32_t stackEnd;
    int32_t loadStart, loadEnd;
};
template <class Between>
void PrepareFeatures(int32_t count, GridHeader **grids, double *weights, int32_t cellRule,
                     int32_t mode, const Progress &whole, const StackSteps &steps,
                     PreparedStack *prepared, Between &&between);

// Steps up to the samples of the grid and coefficient exports: regions (930), the stack (918),
// overlaps of regions of different classes (927), loading (920), composite features (919),
// lattice counts and quota (926, 925, 923), mode 2's weights (progress 46), and the samples
// of each class (progress 47 + l × trunc(13 / R); 923 when a class gets none).
struct TrainingJob {
    RegionSet regions;
    PreparedStack prepared;
    int32_t features = 0;
    Samples samples;
};
void PrepareTraining(int32_t count, GridHeader **grids, const char *trainingTable,
                     int32_t classColumn, double *weights, int32_t cellRule, int32_t mode,
                     const Progress &whole, TrainingJob *job);

// The lattice window of a rectangle, clamped to the lattice (the whole lattice without one).
struct Window {
    int32_t u = 0, t = 0, z = -1, o = -1; // columns u ... z, rows t ... o from the south
    bool Empty() const { return z < u || o < t; }
    size_t Cells() const {
        return Empty() ? 0 : static_cast<size_t>(z - u + 1) * static_cast<size_t>(o - t + 1);
    }
};
Window WindowOf(const ExtentRect *rect, const Lattice &lattice);

// The features of the window's cells in lattice order.
std::vector<double> GatherWindow(const Window &window, const Lattice &lattice,
                                 const CellFeatures &features);

// The class raster, northern row first: background everywhere, the window's cells valid in
// all grids with their classes.
std::vector<uint8_t> ClassRaster(const Window &window, const Lattice &lattice,
                                 const StandardizedStack &stack,
                                 const std::vector<int32_t> &classes, uint8_t background);

} // namespace affinity

#include "classification_job_steps.h"
