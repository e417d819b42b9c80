// The template step of classification_job.h.
#pragma once

namespace affinity {

// The stack files live only inside this call, so the loading must finish before it returns. The
// step in between is not wrapped: a code it raises, such as 927, reaches the caller unchanged,
// whereas failures of the other steps come out as 918, 920 or 919.
template <class Between>
void PrepareFeatures(int32_t count, GridHeader **grids, double *weights, int32_t cellRule,
                     int32_t mode, const Progress &whole, const StackSteps &steps,
                     PreparedStack *prepared, Between &&between) {
    StackFiles files;
    Wrapped(kStackFailed, [&] {
        PrepareStack(count, grids, cellRule, Progress::Part(whole.Callback(), 0, steps.stackEnd),
                     &files, &prepared->lattice);
    });
    between();
    whole.Absolute(steps.loadStart);
    Wrapped(kLoadFailed,
            [&] { LoadStandardizedStack(count, prepared->lattice, files, &prepared->stack); });
    whole.Absolute(steps.loadEnd);
    // Mode 2 leaves the composite empty and the weights as given; the caller normalises them.
    if (mode != kNone) {
        Wrapped(kFeaturesFailed, [&] {
            CompositeFeatures(count, mode, weights, prepared->stack, &prepared->composite, 36, 45,
                              whole.Callback());
        });
    }
}

} // namespace affinity
