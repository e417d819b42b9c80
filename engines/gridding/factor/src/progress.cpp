/*
 * Maps percentages of one part onto the whole scale and passes them to the progress window; Report
 * and the window calls do nothing when switched off.
 */
#include "progress.h"

#include "bvterra/bvterra.h"

namespace factor {

bool BadRange(uint32_t start, uint32_t end) {
    return end < start || start > 100 || end > 100;
}

uint32_t Progress::At(int32_t percent) const {
    // Subtracted as doubles; a part 20 ... 50 at 33 percent gives 20 + trunc(9.9) = 29.
    const double unit = (static_cast<double>(end_) - static_cast<double>(start_)) * 0.01;
    return start_ + static_cast<uint32_t>(percent * unit);
}

void Progress::Report(int32_t percent) const {
    if (on_)
        ovUpdateProgress(static_cast<int32_t>(At(percent)));
}

ProgressWindow::ProgressWindow(bool on, const char *caption, uint32_t start) : on_(on) {
    if (on_) {
        ovInitProgress(caption, static_cast<int32_t>(start));
        ovUpdateProgress(static_cast<int32_t>(start));
    }
}

void ProgressWindow::Close() {
    if (on_)
        ovDestroyProgress();
    // Makes a second Close do nothing.
    on_ = false;
}

} // namespace factor
