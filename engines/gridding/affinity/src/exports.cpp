// The exports: each runs its job inside one frame that turns every raised code into the
// result, so nothing is thrown across the boundary and every array is freed on every path.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "affinity_codes.h"
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"
#include "classification_job.h"
#include "classified_output.h"
#include "grid_stack.h"
#include "potential_model.h"

namespace affinity {
namespace {

// AffinityError does not derive from std::exception and needs its own handler, which passes its
// code through. Exhausted memory and other standard exceptions that no inner step has wrapped are
// reported as 920. Locals of the job are destroyed on the way out.
template <class Job> int32_t Guarded(Job &&job) {
    try {
        job();
        return kOk;
    } catch (const AffinityError &error) {
        return error.code;
    } catch (const std::bad_alloc &) {
        return kLoadFailed;
    } catch (const std::exception &) {
        return kLoadFailed;
    }
}

// A classified raster stores Background as one byte above the last class.
void CheckClassCount(size_t classes) {
    // At most 254 classes pass: they take the values 0 to 253 and Background takes 254.
    if (classes + 1 > 255)
        Raise(kGridNotCreated);
}

// Background goes last, so its index equals the number of classes, the same value the callers give
// ClassRaster as background.
std::vector<DictionaryEntry> Dictionary(std::vector<DictionaryEntry> classes) {
    classes.push_back({"Background", 237, 245, 211});
    return classes;
}

} // namespace
} // namespace affinity

using namespace affinity;

// Trains on the regions and classifies the window in one run, without storing coefficients. The
// caller's weights are overwritten with the normalised ones, and stats, when given, must hold one
// double more than there are classes.
extern "C" OVAFFINITY_API int32_t ovPotentialFunctionsGRD(
    int32_t count, GridHeader **grids, const char *trainingTable, int32_t classColumn,
    double *weights, int32_t degree, const ExtentRect *rect, int32_t cellRule, int32_t mode,
    const char *outGrc, double *stats, ProgressCallback progress) {
    return Guarded([&] {
        if (count < 2 || !grids || !weights)
            Raise(kTooFewGrids);
        const Progress whole(progress);
        TrainingJob job;
        PrepareTraining(count, grids, trainingTable, classColumn, weights, cellRule, mode, whole,
                        &job);
        const std::vector<int32_t> &classes = job.regions.classes;
        const int32_t m = static_cast<int32_t>(classes.size());
        CheckClassCount(classes.size());
        const Lattice &lattice = job.prepared.lattice;
        whole.Absolute(80);
        const Window window = WindowOf(rect, lattice);
        // Mode 2's weights were already normalised by PrepareTraining. The object refers to the
        // job's stack and composite, so the job must outlive it.
        const CellFeatures features(mode, weights, job.prepared.stack, job.prepared.composite);
        const std::vector<double> items = GatherWindow(window, lattice, features);
        whole.Absolute(90);
        Samples &samples = job.samples;
        // PrepareTraining appends the samples region by region, hence class by class in long runs;
        // the shuffle breaks these up. Classes and values are passed together because sample s
        // must keep its own feature vector.
        ShuffleSamples(job.features, samples.Count(), 2 * static_cast<int64_t>(samples.Count()),
                       samples.classes.data(), samples.values.data());
        whole.Absolute(100);
        // The value -1 means no class yet; a cell that keeps it is painted as background.
        std::vector<int32_t> itemClasses(window.Cells(), -1);
        std::vector<double> statistics(static_cast<size_t>(m) + 1, 0.0);
        RunPotentialFunctions(job.features, degree, m, samples.Count(), samples.classes.data(),
                              samples.values.data(), window.Cells(), items.data(),
                              itemClasses.data(), statistics.data(), whole);
        // Copied only after the run has succeeded, so an earlier failure leaves the caller's array
        // untouched. A grid that then cannot be written still leaves the statistics filled in.
        if (stats)
            std::copy(statistics.begin(), statistics.end(), stats);
        const std::vector<uint8_t> raster = ClassRaster(window, lattice, job.prepared.stack,
                                                        itemClasses, static_cast<uint8_t>(m));
        std::vector<DictionaryEntry> entries;
        for (int32_t code : classes) {
            // The first region of a class lends it its colour. The search cannot come up empty: a
            // class without a region has no lattice points, and PrepareTraining has refused that
            // with 923.
            const auto first = std::find_if(job.regions.regions.begin(), job.regions.regions.end(),
                                            [&](const TrainingRegion &r) { return r.code == code; });
            entries.push_back({"Class " + std::to_string(code), first->red, first->green, first->blue});
        }
        WriteClassifiedGrid(lattice, raster, Dictionary(entries), outGrc ? outGrc : "");
    });
}

// The same training and classification on plain arrays, with no grids, weights or regions. Each
// sample and item pointer must lead to at least `features` doubles, and class indices count from
// 0, unlike the free codes of a training table.
extern "C" OVAFFINITY_API int32_t ovPotentialFunctionsArr(
    int32_t features, int32_t degree, int32_t classes, uint32_t samples, int32_t *sampleClasses,
    double **sampleFeatures, uint32_t items, double **itemFeatures, int32_t *itemClasses,
    double *stats, ProgressCallback progress) {
    return Guarded([&] {
        if (features < 1 || degree < 2)
            Raise(kNoTerms);
        // Every class index counts an error of its class: one outside 0 ... M − 1 is no class.
        if (classes < 1 || (samples > 0 && !sampleClasses) ||
            !std::all_of(sampleClasses, sampleClasses + samples,
                         [&](int32_t c) { return c >= 0 && c < classes; }))
            Raise(kCodeNotFound);
        const size_t f = static_cast<size_t>(features);
        // The pointers to separate rows are copied into one flat block, the layout
        // RunPotentialFunctions is also given by the grid export: with 3 features, sample 2
        // occupies values 6 to 8.
        std::vector<double> sampleValues(static_cast<size_t>(samples) * f);
        for (uint32_t s = 0; s < samples; ++s)
            std::copy(sampleFeatures[s], sampleFeatures[s] + f, sampleValues.begin() + s * f);
        std::vector<double> itemValues(static_cast<size_t>(items) * f);
        for (uint32_t i = 0; i < items; ++i)
            std::copy(itemFeatures[i], itemFeatures[i] + f, itemValues.begin() + i * f);
        RunPotentialFunctions(features, degree, classes, samples, sampleClasses,
                              sampleValues.data(), items, itemValues.data(), itemClasses, stats,
                              Progress(progress));
    });
}

// Does the training half alone and stores its result as a table, which ovPotFuncMakeClass can
// apply to a stack later. Mode and degree are not written to the table, so the caller has to
// remember them along with the order of the classes.
extern "C" OVAFFINITY_API int32_t ovPotFuncCalcCoeff(
    int32_t count, GridHeader **grids, const char *trainingTable, int32_t classColumn,
    double *weights, int32_t degree, const ExtentRect *, int32_t cellRule, int32_t mode,
    const char *coefficientTable, ProgressCallback progress) {
    return Guarded([&] {
        if (count < 2 || !grids || !weights)
            Raise(kTooFewGrids);
        const Progress whole(progress);
        TrainingJob job;
        PrepareTraining(count, grids, trainingTable, classColumn, weights, cellRule, mode, whole,
                        &job);
        whole.Absolute(80);
        Samples &samples = job.samples;
        ShuffleSamples(job.features, samples.Count(), 2 * static_cast<int64_t>(samples.Count()),
                       samples.classes.data(), samples.values.data());
        whole.Absolute(85);
        const int32_t m = static_cast<int32_t>(job.regions.classes.size());
        int32_t terms = 0;
        std::vector<double> coefficients;
        // Sets the number of terms and fills one flat array, function after function.
        TrainCoefficients(job.features, degree, m, samples.Count(), samples.classes.data(),
                          samples.values.data(), &terms, &coefficients, 85, 100, progress);
        std::vector<std::string> names;
        for (int32_t t = 1; t <= terms; ++t)
            names.push_back("Coeff#" + std::to_string(t));
        std::vector<std::vector<double>> rows;
        // There is one function fewer than classes. With 4 classes and 10 terms the flat array is
        // cut into values 0 to 9, 10 to 19 and 20 to 29, the classes - 1 rows that
        // ovPotFuncMakeClass asks for.
        for (int32_t l = 0; l + 1 < m; ++l)
            rows.emplace_back(coefficients.begin() + static_cast<ptrdiff_t>(l) * terms,
                              coefficients.begin() + static_cast<ptrdiff_t>(l + 1) * terms);
        WriteCoefficientTable(names, rows, coefficientTable ? coefficientTable : "");
    });
}

// Applies stored coefficients to a stack without any training regions. Degree, mode and, in mode
// 2, the number of grids determine the number of terms, so settings that give another number than
// the table has columns end in 918. classColours holds three bytes per class plus three for the
// background.
extern "C" OVAFFINITY_API int32_t ovPotFuncMakeClass(
    int32_t count, GridHeader **grids, const char *coefficientTable, const void *,
    double *weights, int32_t degree, const ExtentRect *rect, int32_t cellRule, int32_t mode,
    int32_t classes, const uint8_t *classColours, const char *outGrc, ProgressCallback progress) {
    return Guarded([&] {
        if (count < 2 || !grids || !weights)
            Raise(kTooFewGrids);
        // A single class would leave no function to read, since the table holds one row fewer than
        // classes.
        if (classes < 2 || !classColours)
            Raise(kStackFailed);
        CheckClassCount(static_cast<size_t>(classes));
        const Progress whole(progress);
        whole.Absolute(0);
        PreparedStack prepared;
        // Without regions there is nothing to test for overlap, so the step in between is empty.
        PrepareFeatures(count, grids, weights, cellRule, mode, whole, {5, 30, 35}, &prepared,
                        [] {});
        // Must come before GatherWindow, which multiplies by these weights in mode 2.
        if (mode == kNone) {
            whole.Absolute(50);
            NormaliseWeights(count, weights);
        }
        const Lattice &lattice = prepared.lattice;
        const Window window = WindowOf(rect, lattice);
        std::vector<int32_t> itemClasses(window.Cells(), -1);
        whole.Absolute(60);
        const CellFeatures features(mode, weights, prepared.stack, prepared.composite);
        const std::vector<double> items = GatherWindow(window, lattice, features);
        whole.Absolute(70);
        // The term count derived here is the column count the table must have.
        const TermTable table = TermTable::Build(features.Count(), degree);
        const std::vector<std::vector<double>> rows =
            ReadCoefficientTable(coefficientTable ? coefficientTable : "", table.Terms(), classes - 1);
        whole.Absolute(75);
        whole.Absolute(80);
        // An upper bound, since cells already decided are skipped: 1000 cells and 4 classes give
        // 3000 steps of 0.005, so progress runs from 80 to at most 95. An empty window has no
        // work, and the step is set to 0 instead of dividing by it.
        const double work = static_cast<double>(window.Cells()) * (classes - 1);
        SteppedProgress stepped(whole, 80.0, work > 0 ? 15.0 / work : 0.0);
        TermRoom room(table);
        const size_t f = static_cast<size_t>(features.Count());
        // Functions run in row order, and a cell decided by one is not offered to the next. The
        // order of the table rows therefore affects the result.
        for (int32_t l = 0; l + 1 < classes; ++l) {
            for (size_t i = 0; i < window.Cells(); ++i) {
                if (itemClasses[i] != -1)
                    continue;
                stepped.Next();
                DecideClass(table, items.data() + i * f, l, classes, rows[static_cast<size_t>(l)].data(),
                            &itemClasses[i], room);
            }
        }
        whole.Absolute(100);
        const std::vector<uint8_t> raster = ClassRaster(window, lattice, prepared.stack, itemClasses,
                                                        static_cast<uint8_t>(classes));
        std::vector<DictionaryEntry> entries;
        // Labels are numbered by position from 1, as the table carries no class codes: a class
        // with code 7 that ovPotentialFunctionsGRD labels Class 7 may be Class 2 here.
        for (int32_t k = 0; k < classes; ++k)
            entries.push_back({"Class " + std::to_string(k + 1), classColours[3 * k],
                               classColours[3 * k + 1], classColours[3 * k + 2]});
        std::vector<DictionaryEntry> dictionary = Dictionary(entries);
        // Replaces the default background colour. With 3 classes it is read from bytes 9 to 11, so
        // the array needs 12 bytes.
        dictionary.back() = {"Background", classColours[3 * classes], classColours[3 * classes + 1],
                             classColours[3 * classes + 2]};
        WriteClassifiedGrid(lattice, raster, dictionary, outGrc ? outGrc : "");
    });
}

// Finds the extent shared by all grids, using only their paths: each one is opened again, read and
// closed before the next. No lattice is built. The result is written only on success; on failure
// out stays as it was.
extern "C" OVAFFINITY_API int32_t ovCommonRegion(int32_t count, GridHeader **grids,
                                                 ExtentRect *out) {
    return Guarded([&] {
        if (count < 2 || !grids || !out)
            Raise(kTooFewGrids);
        std::vector<factor::Extent> extents;
        for (int32_t i = 0; i < count; ++i) {
            if (!grids[i] || !grids[i]->path)
                Raise(kNoOverlap);
            auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(grids[i]->path, nullptr));
            // A grid that cannot be opened again has no extent to share.
            if (!grid)
                Raise(kNoOverlap);
            // The extent is copied out while the grid is still open, since the record belongs to
            // the open grid.
            extents.push_back({grid->xmin, grid->ymin, grid->xmax, grid->ymax});
            ovCloseGrid(reinterpret_cast<intptr_t>(grid));
        }
        factor::Extent common{};
        // Any nonzero result is reported as 906, the same code as for a grid without a path.
        if (factor::CommonExtent(extents, &common) != 0)
            Raise(kNoOverlap);
        *out = {common.xmin, common.ymin, common.xmax, common.ymax};
    });
}
