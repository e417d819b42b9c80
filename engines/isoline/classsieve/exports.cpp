// ClassSieve's entry points: plain result numbers, nothing thrown across the boundary.
#include "classsieve/classsieve.h"

#include "parameters_dialog.h"
#include "sieve_filter.h"

#include "bvcells/bvcells.h"
#include "ovforms/application.h"

#include <new>

namespace {

// ovClassSieve's progress during a call; one filter runs at a time per process.
ProgressCallback g_progress = nullptr;

// Turns any exception into kFailed. As it always returns normally, the callers can put their
// clean-up straight after it.
int32_t Guarded(const auto &run) noexcept {
    try {
        return run();
    } catch (...) {
        return classsieve::kFailed;
    }
}

} // namespace

extern "C" {

CLASSSIEVE_API int32_t ovClassSieve(const GridHeader *grid, const char *outName, int32_t areaCells,
                                    double uniformityPercent, ProgressCallback progress,
                                    ProgressTextCallback progressText) {
    if (!grid)
        return classsieve::kFailed;
    // Set before the run and cleared after it, so no callback outlives its call.
    g_progress = progress;
    const int32_t result = Guarded([&] {
        // The filter reports percent and text; this entry point passes the percent on.
        const classsieve::FilterProgress report = [](int32_t percent, const char *) {
            // Without a callback the filter runs on; a callback that returns 0 cancels.
            return !g_progress || g_progress(percent) != 0;
        };
        const auto caption = [progressText](const char *text) {
            return !progressText || progressText(text) != 0;
        };
        classsieve::RunTexts texts;
        texts.between = "Making Filtering";
        return classsieve::RunFilter(*grid, outName, {areaCells, uniformityPercent}, report,
                                     caption, texts);
    });
    g_progress = nullptr;
    return result;
}

// Opens the grid by name, filters it into outName and closes it again. A null name, null params or
// a grid that does not open gives kNotOpened.
CLASSSIEVE_API int32_t ApplyFilter(const char *gridName, const char *outName,
                                   FilterParameters *params, FilterProgressFn progress) {
    if (!gridName || !params)
        return classsieve::kNotOpened;
    // The handle comes as an integer and is cast back to one for closing.
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(gridName, nullptr));
    if (!grid)
        return classsieve::kNotOpened;
    const int32_t result = Guarded([&] {
        // Stays empty when the caller gives no callback; otherwise percent and text are both
        // passed on, unlike in ovClassSieve.
        classsieve::FilterProgress report;
        if (progress)
            report = [progress](int32_t percent, const char *text) {
                return progress(percent, text) != 0;
            };
        classsieve::RunTexts texts;
        texts.distribution = "Find Distribution of Classes";
        texts.filter = "Filtering Best Server Grid";
        return classsieve::RunFilter(*grid, outName,
                                     {params->areaCells, params->uniformityPercent}, report,
                                     nullptr, texts);
    });
    // The grid was opened for this call alone.
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    return result;
}

// params gives the dialog its starting values and takes the result. It is written here only after
// OK; on any other answer, or an exception, this function assigns nothing and reports nothing.
CLASSSIEVE_API void SetFilterParameters(FilterParameters *params) {
    if (!params)
        return;
    try {
        forms::EnsureApplication();
        classsieve::CFilterParametersDlg dialog(forms::ApplicationOwner(), *params);
        if (dialog.DoModal() == forms::IDOK_RESULT)
            *params = dialog.Result();
    } catch (...) {
    }
}

} // extern "C"
