/*
 * Combines several grids into one on the lattice of the first. Each added grid is opened as a
 * resampled source and checked against the job, whose extent and z range or class list grow to
 * take it in. A job lives in the handle table from CreateSpliceJob to DestroySpliceJob; between
 * BeginSpliceWrite and EndSpliceWrite its busy flag makes changes and destruction fail.
 * ComposeSpliceRow builds one output row of 16-bit codes, 0 being null: stamped sources come first
 * and merged ones fill what is left. SpliceGrids runs the whole sequence, while ovAreGridsJoinable
 * compares two grids without a job.
 */
#include "grid_splice.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "handle_tables.h"
#include "resampled_source.h"
#include "step_failure.h"

#include "ovwin/crt.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace terra {

namespace {

// Failure numbers given to FailureStep; ovAreGridsJoinable adds some of them to kJoinKind instead.
constexpr uint32_t kBadSystemText = 708;
constexpr uint32_t kUnitsDiffer = 709;
constexpr uint32_t kTooLarge = 710;
constexpr uint32_t kBusy = 711;
constexpr uint32_t kSystemDiffers = 712;
constexpr uint32_t kWrongKind = 713;
constexpr uint32_t kNoSuchSource = 714;
constexpr uint32_t kTooManyClasses = 715;
// With this units code the units are told apart by their text, so the texts are compared as well
// as the codes.
constexpr uint8_t kUserUnits = 65;
// A class is written as its position in the merged list plus 1, so the largest code is 65534 and 0
// stays free for null.
constexpr size_t kMaxMergedClasses = 65534;

struct MergedClass {
    uint8_t red = 0, green = 0, blue = 0;
    std::string label;
    // Later sources are matched against this label, not the one above, which may have gained a
    // suffix such as _1 in the meantime.
    std::string baseLabel; // the label it came with
    double value = 0;
};

// One added grid as placed in the output. The job owns the resampled source behind the handle and
// closes it when it is destroyed.
struct SpliceSource {
    uint32_t source = 0;
    bool stamp = false;
    // Position in the order of adding; among stamped sources the lowest order wins a node.
    uint16_t order = 0;
    // Start of this source's slice in the job's remap, or -1 while it has none. The slice holds
    // classCount entries.
    int32_t remapOffset = -1;
    bool rowActive = false, coversSegment = false, done = false;
    // Half-open ranges of output columns and rows, worked out anew by PlaceSources whenever a grid
    // is added.
    uint16_t colStart = 0, colEnd = 0, rowStart = 0, rowEnd = 0;
    uint16_t ncols = 0, nrows = 0; // of the source's target
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    float zMin = 0, zMax = 0;
    uint16_t classCount = 0;
};

// State of one splice. The extent, z range and class list cover the sources added so far, and the
// output positions of the sources follow from them.
struct SpliceJob {
    int32_t gridType = 0;
    // Set while a writer is using the job. Adding, setting options and destroying are refused
    // until EndSpliceWrite clears it.
    bool busy = false;
    uint16_t sourceCount = 0;
    double originX = 0, originY = 0, cellSize = 0;
    std::string coordSys;
    CoordStruct system{};
    int32_t method = kSpliceAverage;
    uint16_t valueFlag = 0;
    std::vector<MergedClass> mergedClasses;
    // Slices of positions in mergedClasses, one slice for each classified source active on the
    // current row, laid end to end.
    std::vector<uint16_t> remap;
    uint8_t zUnitsCode = 0;
    std::string zUnitsText;
    float zMin = 0, zMax = 0, scale = 0;
    // Coordinates of the outermost nodes, not of cell edges: an extent of 40 at cell size 10 holds
    // 5 nodes.
    double outXmin = 0, outXmax = 0, outYmin = 0, outYmax = 0;
    uint16_t outNcols = 0, outNrows = 0;
    std::vector<SpliceSource> sources;
    // The row composer's working memory, kept between rows.
    std::vector<float> values;
    std::vector<float> merged;
    std::vector<double> sums;
    std::vector<uint16_t> counts;
    std::vector<float> lows, highs;
    std::vector<float> collected;
};

SpliceJob *Find(uint32_t handle) {
    void *object = nullptr;
    if (!LookUpHandle(SpliceTable(), handle, &object) || !object)
        return nullptr;
    return static_cast<SpliceJob *>(object);
}

// Source ids: the handle rotated and its bytes permuted, so that an id is no handle.
uint32_t Rotl(uint32_t v, int n) {
    // n must lie from 1 to 31, as a shift by 32 bits is undefined.
    return (v << n) | (v >> (32 - n));
}
// Moves byte 0 to 2, 1 to 0, 2 to 3 and 3 to 1, counting from the lowest. Unpermute must stay its
// exact inverse: 0x11223344 becomes 0x22441133 and back.
uint32_t Permute(uint32_t v) {
    return ((v & 0xFF) << 16) | ((v >> 8 & 0xFF) << 0) | ((v >> 16 & 0xFF) << 24) |
           ((v >> 24) << 8);
}
uint32_t Unpermute(uint32_t v) {
    return ((v >> 16 & 0xFF) << 0) | ((v & 0xFF) << 8) | ((v >> 24) << 16) |
           ((v >> 8 & 0xFF) << 24);
}
uint32_t SourceId(uint32_t handle) {
    return Permute(Rotl(handle, 11));
}
uint32_t SourceHandle(uint32_t id) {
    // Undoes the steps of SourceId in reverse order. The rotation by 21 completes the earlier one
    // by 11 to a full turn of 32 bits.
    return Rotl(Unpermute(id), 21);
}

// Looks only among this job's own sources, so an id from another job is not found. A zero id
// decodes to a zero handle, which is turned down.
SpliceSource *FindSpliceSource(SpliceJob *job, uint32_t id) {
    const uint32_t handle = SourceHandle(id);
    for (SpliceSource &s : job->sources)
        if (handle != 0 && s.source == handle)
            return &s;
    return nullptr;
}

// The bounds are zeroed because AddSpliceGrid compares the whole structure byte by byte, and two
// grids of one system may well differ in bounds.
CoordStruct WithoutBounds(const char *text) {
    CoordStruct cs;
    ovCoordString2CoordStruct(text, &cs);
    cs.xmin = cs.ymin = cs.xmax = cs.ymax = 0;
    return cs;
}

bool SameLabel(const std::string &a, const std::string &b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Tells whether two classes mean the same thing, leaving colour aside: by exact value in a value
// grid, else by original label without regard to case. Callers compare the colours themselves.
bool SameClass(const MergedClass &m, const SourceClass &c, bool values) {
    return values ? m.value == c.value : SameLabel(m.baseLabel, c.label ? c.label : "");
}

// Appends those classes of a source that the job lacks. A class counts as present only when
// meaning and colour both agree. On failure the classes appended so far stay in the list, so the
// caller has to restore it.
bool MergeSourceClasses(SpliceJob *job, const SpliceSource &entry) {
    if (job->gridType != OV_GRID_CLASSIFIED)
        return false;
    const bool values = job->valueFlag != 0;
    for (uint16_t ordinal = 0; ordinal < entry.classCount; ++ordinal) {
        SourceClass c;
        if (!GetSourceClass(entry.source, ordinal, &c))
            return false;
        const std::string label = c.label ? c.label : "";
        size_t matches = 0, lastMatch = 0;
        bool present = false;
        for (size_t i = 0; i < job->mergedClasses.size() && !present; ++i) {
            const MergedClass &m = job->mergedClasses[i];
            if (!SameClass(m, c, values))
                continue;
            ++matches;
            lastMatch = i;
            // A match in another colour does not end the search, since a later entry may agree in
            // colour too. The count of such matches decides the suffix below.
            present = m.red == c.red && m.green == c.green && m.blue == c.blue;
        }
        if (present)
            continue;
        if (job->mergedClasses.size() >= kMaxMergedClasses)
            return false;
        MergedClass added;
        added.red = c.red;
        added.green = c.green;
        added.blue = c.blue;
        added.value = c.value;
        added.baseLabel = label;
        added.label = label;
        // Labels shared by differently coloured classes are numbered. A second Forest in another
        // colour turns the first into Forest_1 and becomes Forest_2; a third colour finds two
        // matches and becomes Forest_3. In a value grid the labels are left alone, as the value
        // tells the classes apart.
        if (!values && matches == 1) {
            MergedClass &earlier = job->mergedClasses[lastMatch];
            earlier.label = crt::Format("%s_1", earlier.baseLabel.c_str());
            added.label = crt::Format("%s_2", earlier.baseLabel.c_str());
        } else if (!values && matches >= 2) {
            added.label = crt::Format("%s_%hu", job->mergedClasses[lastMatch].baseLabel.c_str(),
                                      static_cast<unsigned short>(matches + 1));
        }
        job->mergedClasses.push_back(std::move(added));
    }
    return true;
}

// Builds the table from a source's class ordinals to positions in the merged list, appended to the
// shared remap. A slice already built is kept, so only the first row a source takes part in pays
// for the search.
bool BuildSourceRemap(SpliceJob *job, SpliceSource *entry) {
    if (entry->remapOffset >= 0)
        return true;
    const bool values = job->valueFlag != 0;
    const size_t offset = job->remap.size();
    for (uint16_t ordinal = 0; ordinal < entry->classCount; ++ordinal) {
        SourceClass c;
        bool found = GetSourceClass(entry->source, ordinal, &c) != 0;
        size_t position = 0;
        if (found) {
            found = false;
            for (size_t i = 0; i < job->mergedClasses.size() && !found; ++i) {
                const MergedClass &m = job->mergedClasses[i];
                if (m.red == c.red && m.green == c.green && m.blue == c.blue &&
                    SameClass(m, c, values)) {
                    found = true;
                    position = i;
                }
            }
        }
        if (!found) {
            // Cuts off the entries appended for this source, so that a failure leaves no partial
            // slice behind.
            job->remap.resize(offset);
            return false;
        }
        job->remap.push_back(static_cast<uint16_t>(position));
    }
    entry->remapOffset = static_cast<int32_t>(offset);
    return true;
}

// Removes a source's slice once the row lies outside it, which keeps the remap as small as the set
// of active sources.
void ReleaseSourceRemap(SpliceJob *job, SpliceSource *entry) {
    if (entry->remapOffset < 0)
        return;
    const auto offset = static_cast<size_t>(entry->remapOffset);
    const size_t count = std::min<size_t>(entry->classCount, job->remap.size() - offset);
    job->remap.erase(job->remap.begin() + static_cast<ptrdiff_t>(offset),
                     job->remap.begin() + static_cast<ptrdiff_t>(offset + count));
    // The slices behind the removed one have moved down by its length, so their offsets must
    // follow or they would read another source's entries.
    for (SpliceSource &other : job->sources)
        if (other.remapOffset > entry->remapOffset)
            other.remapOffset -= static_cast<int32_t>(count);
    entry->remapOffset = -1;
}

// Recomputes where each source lies in the output. It has to cover all sources, not just the new
// one, because a grid that extends the output to the left or top shifts the rows and columns of
// the others.
void PlaceSources(SpliceJob *job) {
    const double c = job->cellSize;
    auto clip = [](double v) { return static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0)); };
    for (SpliceSource &s : job->sources) {
        // Adding 0.5 rounds to the nearest node, and 1.5 gives one past the last. With cell size
        // 10 and a top of 100, a source from 80 down to 50 gets rowStart 2 and rowEnd 6, so four
        // rows.
        s.rowStart = clip(std::floor((job->outYmax - s.ymax) / c + 0.5));
        s.rowEnd = clip(std::floor((job->outYmax - s.ymin) / c + 1.5));
        s.colStart = clip(std::floor((s.xmin - job->outXmin) / c + 0.5));
        s.colEnd = clip(std::floor((s.xmax - job->outXmin) / c + 1.5));
    }
    if (job->gridType == OV_GRID_NUMERIC && !job->sources.empty()) {
        job->zMin = job->sources.front().zMin;
        job->zMax = job->sources.front().zMax;
        for (const SpliceSource &s : job->sources) {
            job->zMin = std::min(job->zMin, s.zMin);
            job->zMax = std::max(job->zMax, s.zMax);
        }
        // Spreads the z range over the codes 1 to 65535. A flat range gets scale 0, which avoids
        // the division by zero and gives its value code 1.
        job->scale = job->zMax == job->zMin ? 0.0f : 65534.0f / (job->zMax - job->zMin);
    }
}

// Rounds a value to its code. With zMin 0 and zMax 65534 the scale is 1, so 0 gives 1, 10.6 gives
// 12 and 65534 gives 65535. The clamp keeps a real value from ever becoming 0, the null code.
uint16_t CodeOf(const SpliceJob &job, float value) {
    double code = std::trunc((double(value) - job.zMin) * job.scale + 1.5);
    return static_cast<uint16_t>(std::clamp(code, 1.0, 65535.0));
}

void DestroyFromTable(uint32_t handle) {
    DestroySpliceJob(handle);
}
// The initializer runs the registration at load time through the comma operator. The handle table
// thus reaches the destroy function by pointer.
[[maybe_unused]] const bool closerRegistered = (SetSpliceCloser(&DestroyFromTable), true);

// Merges the covering merge sources of one segment into job->merged; false when a read fails.
bool MergeSegment(SpliceJob *job, uint16_t row, uint16_t start, uint16_t length) {
    std::vector<SpliceSource *> merging;
    for (SpliceSource &s : job->sources)
        if (s.coversSegment && !s.stamp)
            merging.push_back(&s);
    const size_t m = merging.size();
    // Nodes where no source has a value keep this null, and the caller leaves them at code 0.
    job->merged.assign(length, kSourceNullValue);
    job->values.resize(length);
    if (m >= 2) {
        job->sums.assign(length, 0.0);
        job->counts.assign(length, 0);
        job->lows.assign(length, 0);
        job->highs.assign(length, 0);
        if (job->method == kSpliceMedian)
            job->collected.assign(size_t{length} * m, 0);
    }
    for (SpliceSource *s : merging) {
        if (!ReadResampledRow(s->source, job->values.data(),
                              static_cast<uint16_t>(row - s->rowStart),
                              static_cast<uint16_t>(start - s->colStart), length, 1))
            return false;
        // A single source needs no statistics, so its values are taken over as read, nulls
        // included.
        if (m == 1) {
            job->merged = job->values;
            return true;
        }
        for (size_t j = 0; j < length; ++j) {
            const float v = job->values[j];
            // Skips nulls, so they count neither in the average nor in the median. Written as a
            // negation, the test drops NaN as well.
            if (!(v > -1e37f))
                continue;
            const uint16_t n = job->counts[j];
            job->sums[j] += v;
            job->lows[j] = n == 0 ? v : std::min(job->lows[j], v);
            job->highs[j] = n == 0 ? v : std::max(job->highs[j], v);
            if (job->method == kSpliceMedian)
                job->collected[j * m + n] = v;
            // Each node has m slots, filled from the front, so its n values lie together at j * m
            // whatever sources were null there.
            job->counts[j] = static_cast<uint16_t>(n + 1);
        }
    }
    for (size_t j = 0; j < length; ++j) {
        const uint16_t n = job->counts[j];
        if (n == 0)
            continue;
        float result = 0;
        switch (job->method) {
        case kSpliceMinimum:
            result = job->lows[j];
            break;
        case kSpliceMaximum:
            result = job->highs[j];
            break;
        case kSpliceMinMaxAverage:
            // The middle of the extremes, whatever lies between them: 2, 3 and 10 give 6, where
            // the average would give 5.
            result = (job->lows[j] + job->highs[j]) * 0.5f;
            break;
        case kSpliceMedian: {
            float *v = &job->collected[j * m];
            std::sort(v, v + n);
            // An even count takes the mean of the two middle values: 1, 3, 8 and 10 give 5.5.
            result = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
            break;
        }
        default:
            result = static_cast<float>(job->sums[j] / n);
        }
        job->merged[j] = result;
    }
    return true;
}

} // namespace

// Makes an empty job and returns its handle, or 0 on failure. Origin and cell size fix the lattice
// onto which each later grid is resampled.
uint32_t CreateSpliceJob(int32_t gridType, uint16_t valueFlag, const char *coordSys,
                         double cellSize, double originX, double originY) {
    FailureStep step;
    step.Next(kBadSystemText);
    CoordStruct system;
    if (!coordSys || std::strlen(coordSys) > 256 || !ovCoordString2CoordStruct(coordSys, &system))
        return static_cast<uint32_t>(step.Fail());
    step.Next(kStepMemory);
    const uint32_t handle = NewHandle(SpliceTable());
    auto *job = handle ? new (std::nothrow) SpliceJob : nullptr;
    if (!job) {
        // The job pointer is null either when no handle was given or when the allocation failed;
        // only in the second case is there a handle to drop.
        if (handle)
            DropHandle(SpliceTable(), handle);
        return static_cast<uint32_t>(step.Fail());
    }
    step.Next(kStepHandle);
    if (!StoreHandleObject(SpliceTable(), handle, job)) {
        delete job;
        DropHandle(SpliceTable(), handle);
        return static_cast<uint32_t>(step.Fail());
    }
    if (gridType != OV_GRID_NUMERIC && gridType != OV_GRID_CLASSIFIED) {
        // The job is already in the table here, so the ordinary destruction frees both the object
        // and the handle.
        DestroySpliceJob(handle);
        return static_cast<uint32_t>(step.Fail(kWrongKind));
    }
    job->gridType = gridType;
    job->valueFlag = valueFlag;
    job->coordSys = coordSys;
    job->system = WithoutBounds(coordSys);
    job->cellSize = cellSize;
    job->originX = originX;
    job->originY = originY;
    job->method = kSpliceAverage;
    return handle;
}

// Opens a grid as a source of the job and returns its id, or 0 on failure. The checks come before
// the job's extent is changed, and the first numeric grid sets the z units that the later ones
// must match.
uint32_t AddSpliceGrid(uint32_t handle, GridHeader *grid) {
    FailureStep step;
    step.Next(kStepHandle);
    SpliceJob *job = Find(handle);
    if (!job || !grid)
        return static_cast<uint32_t>(step.Fail());
    if (job->busy)
        return static_cast<uint32_t>(step.Fail(kBusy));
    step.Next(0);
    SpliceSource entry;
    entry.source = OpenResampledSource(job->gridType, grid, job->cellSize, job->originX,
                                       job->originY, kSourceFromHeader);
    if (!entry.source)
        return static_cast<uint32_t>(step.Fail());
    SourceSummary summary;
    auto failed = [&](uint32_t number) {
        // The number is recorded before the source is closed, which clears the last error.
        CloseResampledSource(entry.source);
        step.Next(number);
        return static_cast<uint32_t>(step.Fail());
    };
    if (!DescribeResampledSource(entry.source, &summary)) {
        // The code is saved and put back because closing the source clears the last error.
        uint32_t code = win::GetLastError();
        CloseResampledSource(entry.source);
        win::SetLastError(code);
        return 0;
    }
    // Reads at most 32 bytes, so a text that fills its field without a terminator is handled too.
    const std::string units(summary.zUnitsText, strnlen(summary.zUnitsText, 32));
    if (job->gridType == OV_GRID_NUMERIC) {
        if (job->sourceCount > 0) {
            if (summary.zUnitsCode != job->zUnitsCode ||
                (summary.zUnitsCode == kUserUnits && !SameLabel(units, job->zUnitsText)))
                return failed(kUnitsDiffer);
        }
    }
    const CoordStruct system = WithoutBounds(summary.coordSys);
    if (std::memcmp(&system, &job->system, sizeof system) != 0)
        return failed(kSystemDiffers);

    double xmin = summary.xmin, xmax = summary.xmax, ymin = summary.ymin, ymax = summary.ymax;
    if (job->sourceCount > 0) {
        xmin = std::min(xmin, job->outXmin);
        xmax = std::max(xmax, job->outXmax);
        ymin = std::min(ymin, job->outYmin);
        ymax = std::max(ymax, job->outYmax);
    }
    const double cols = std::floor((xmax - xmin) / job->cellSize + 1.5);
    const double rows = std::floor((ymax - ymin) / job->cellSize + 1.5);
    // Node counts must fit in 16 bits. The negated form also turns down NaN, which would pass a
    // plain test for being too large.
    if (!(cols >= 1 && cols <= 65535 && rows >= 1 && rows <= 65535))
        return failed(kTooLarge);

    entry.xmin = summary.xmin;
    entry.xmax = summary.xmax;
    entry.ymin = summary.ymin;
    entry.ymax = summary.ymax;
    entry.ncols = summary.ncols;
    entry.nrows = summary.nrows;
    entry.order = job->sourceCount;
    if (job->gridType == OV_GRID_NUMERIC) {
        entry.stamp = false;
        entry.zMin = summary.zMin;
        entry.zMax = summary.zMax;
    } else {
        // Class codes cannot be averaged, so classified sources are always stamped.
        entry.stamp = true;
        GetSourceClassCount(entry.source, &entry.classCount);
        // MergeSourceClasses may fail after appending or relabelling some classes, so the list is
        // copied first and put back on failure.
        std::vector<MergedClass> kept = job->mergedClasses;
        if (!MergeSourceClasses(job, entry)) {
            job->mergedClasses = std::move(kept);
            return failed(kStepHandle);
        }
    }
    if (job->gridType == OV_GRID_NUMERIC && job->sourceCount == 0) {
        job->zUnitsCode = summary.zUnitsCode;
        job->zUnitsText = units;
    }
    job->outXmin = xmin;
    job->outXmax = xmax;
    job->outYmin = ymin;
    job->outYmax = ymax;
    job->outNcols = static_cast<uint16_t>(cols);
    job->outNrows = static_cast<uint16_t>(rows);
    try {
        job->sources.push_back(entry);
    } catch (const std::bad_alloc &) {
        return failed(kStepMemory);
    }
    // Needs the new extent and the new entry both in place, as it derives the positions and the z
    // range from them.
    PlaceSources(job);
    ++job->sourceCount;
    return SourceId(entry.source);
}

int SetSpliceOptions(uint32_t handle, const SpliceOptions &options) {
    FailureStep step;
    SpliceJob *job = Find(handle);
    if (!job)
        return step.Fail(kStepHandle);
    if (job->busy)
        return step.Fail(kBusy);
    if (job->sourceCount == 0)
        return step.Fail(kStepHandle);
    // A method outside this range leaves the current one in place, and the call still returns 1.
    // Stamping is not chosen here but for each source.
    if (options.setMethod && options.method >= kSpliceAverage && options.method <= kSpliceMedian)
        job->method = options.method;
    return 1;
}

int SetSpliceSourceOptions(uint32_t handle, uint32_t sourceId, const SpliceSourceOptions &options) {
    FailureStep step;
    SpliceJob *job = Find(handle);
    if (!job)
        return step.Fail(kStepHandle);
    if (job->busy)
        return step.Fail(kBusy);
    SpliceSource *source = FindSpliceSource(job, sourceId);
    if (!source)
        return step.Fail(kNoSuchSource);
    // Ignored for classified grids, whose sources stay stamped.
    if (options.setStamp && job->gridType == OV_GRID_NUMERIC)
        source->stamp = options.stamp;
    return 1;
}

// Builds one output row in out, which must hold outNcols codes. The row is cut into segments
// within which the set of covering sources does not change, and each segment is filled by itself.
// On failure out may be partly filled.
int ComposeSpliceRow(uint32_t handle, uint16_t *out, uint16_t row) {
    FailureStep step;
    SpliceJob *job = Find(handle);
    if (!job || !out)
        return step.Fail(kStepHandle);
    const bool classified = job->gridType == OV_GRID_CLASSIFIED;
    std::vector<SpliceSource *> active;
    for (SpliceSource &s : job->sources) {
        s.rowActive = s.coversSegment = s.done = false;
        // Only sources that reach this row are made active and given a class remap; the others are
        // switched off and their remap released.
        if (s.rowStart <= row && row < s.rowEnd) {
            step.Next(kStepHandle);
            if (classified && !BuildSourceRemap(job, &s))
                return step.Fail();
            step.Next(0);
            if (!SetSourceActive(s.source, 1))
                return 0;
            s.rowActive = true;
            active.push_back(&s);
        } else {
            SetSourceActive(s.source, 0);
            if (classified)
                ReleaseSourceRemap(job, &s);
        }
    }
    std::fill(out, out + job->outNcols, uint16_t{0});
    std::vector<SpliceSource *> stamps;
    std::vector<uint16_t> ranks;
    // The loop runs from one source edge to the next. Sources on columns [0, 10) and [6, 15) of a
    // 15 column row give the segments [0, 6), [6, 10) and [10, 15). Only edges beyond start are
    // considered, so each pass moves forward.
    for (uint32_t start = 0; start < job->outNcols && !active.empty();) {
        uint32_t end = job->outNcols;
        for (const SpliceSource *s : active) {
            if (s->colStart > start)
                end = std::min<uint32_t>(end, s->colStart);
            if (s->colEnd > start)
                end = std::min<uint32_t>(end, s->colEnd);
        }
        const auto length = static_cast<uint16_t>(end - start);
        stamps.clear();
        size_t merging = 0;
        for (SpliceSource *s : active) {
            // Beside the placed range, the source's own size is checked, since rounding the edges
            // may place a row or column more than the source holds.
            s->coversSegment = s->colStart <= start && start < s->colEnd &&
                               row - s->rowStart < s->nrows && end - s->colStart <= s->ncols;
            if (!s->coversSegment)
                continue;
            if (s->stamp)
                stamps.push_back(s);
            else
                ++merging;
        }
        std::sort(stamps.begin(), stamps.end(),
                  [](const SpliceSource *a, const SpliceSource *b) { return a->order < b->order; });
        uint16_t *segment = out + start;
        for (SpliceSource *s : stamps) {
            uint32_t first = 0;
            // Reading starts at the first node still null, and a segment without one ends the
            // stamping early.
            while (first < length && segment[first] != 0)
                ++first;
            if (first == length)
                break;
            const auto count = static_cast<uint16_t>(length - first);
            const auto sourceRow = static_cast<uint16_t>(row - s->rowStart);
            const auto sourceColumn = static_cast<uint16_t>(start + first - s->colStart);
            step.Next(0);
            if (classified) {
                ranks.resize(count);
                if (!ReadResampledRow(s->source, ranks.data(), sourceRow, sourceColumn, count, 0))
                    return 0;
                for (uint32_t j = 0; j < count; ++j) {
                    const uint16_t rank = ranks[j];
                    // Only nodes still at 0 are set, so earlier stamps are kept. Rank 0 is null
                    // and ranks start at 1, hence the minus 1 for the slice; the plus 1 turns a
                    // position into a code. Rank 3 mapped to position 7 is written as 8.
                    if (segment[first + j] == 0 && rank > 0 && rank <= s->classCount)
                        segment[first + j] = static_cast<uint16_t>(
                            job->remap[static_cast<size_t>(s->remapOffset) + rank - 1] + 1);
                }
            } else {
                job->values.resize(count);
                if (!ReadResampledRow(s->source, job->values.data(), sourceRow, sourceColumn, count,
                                      1))
                    return 0;
                for (uint32_t j = 0; j < count; ++j)
                    if (segment[first + j] == 0 && job->values[j] > -1e37f)
                        segment[first + j] = CodeOf(*job, job->values[j]);
            }
            s->done = true;
        }
        const bool full = std::all_of(segment, segment + length, [](uint16_t c) { return c != 0; });
        // Merged sources fill only what the stamps left null, so a full segment spares reading
        // them.
        if (!classified && merging > 0 && !full) {
            step.Next(0);
            if (!MergeSegment(job, row, static_cast<uint16_t>(start), length))
                return 0;
            for (uint32_t j = 0; j < length; ++j)
                if (segment[j] == 0 && job->merged[j] > -1e37f)
                    segment[j] = CodeOf(*job, job->merged[j]);
        }
        start = end;
    }
    return 1;
}

// Frees the job and the sources it owns. A busy job is refused and stays alive.
int DestroySpliceJob(uint32_t handle) {
    FailureStep step;
    SpliceJob *job = Find(handle);
    if (!job)
        return step.Fail(kStepHandle);
    if (job->busy)
        return step.Fail(kBusy);
    for (const SpliceSource &s : job->sources)
        CloseResampledSource(s.source);
    // The handle goes before the object, so the table never leads to a deleted job.
    DropHandle(SpliceTable(), handle);
    delete job;
    return 1;
}

// Marks the job busy and fills the plan for the writer. A success must be followed by
// EndSpliceWrite, or the job can be neither changed nor destroyed.
int BeginSpliceWrite(uint32_t handle, LatticeGridPlan *plan) {
    FailureStep step;
    SpliceJob *job = Find(handle);
    if (!job || job->sourceCount == 0)
        return step.Fail(kStepHandle);
    if (job->busy)
        return step.Fail(kBusy);
    job->busy = true;
    *plan = LatticeGridPlan{};
    plan->gridType = job->gridType;
    plan->ncols = job->outNcols;
    plan->nrows = job->outNrows;
    // Rows are placed from the top and columns from the left edge of the spliced extent.
    plan->xmin = job->outXmin;
    // Counted in whole cells from the left edge, so the extent agrees exactly with the node count:
    // 5 columns of 10 from 0 end at 40.
    plan->xmax = job->outXmin + (job->outNcols - 1) * job->cellSize;
    plan->ymax = job->outYmax;
    plan->ymin = job->outYmax - (job->outNrows - 1) * job->cellSize;
    plan->cellSize = job->cellSize;
    plan->coordSys = job->coordSys;
    if (job->gridType == OV_GRID_NUMERIC) {
        plan->zMin = job->zMin;
        plan->zMax = job->zMax;
        plan->zUnitsCode = job->zUnitsCode;
        plan->zUnitsText = job->zUnitsText;
    } else {
        plan->valueClasses = job->valueFlag != 0;
        for (const MergedClass &m : job->mergedClasses)
            plan->classes.push_back({m.red, m.green, m.blue, m.label, m.value});
    }
    return 1;
}

// Clears the busy flag and switches the sources off, so that the job can be destroyed. An unknown
// handle is ignored.
void EndSpliceWrite(uint32_t handle) {
    if (SpliceJob *job = Find(handle)) {
        job->busy = false;
        for (SpliceSource &s : job->sources)
            SetSourceActive(s.source, 0);
    }
}

} // namespace terra

using namespace terra;

namespace {

// Base for the codes of ovAreGridsJoinable: differing units give 0x08000000 + 709.
constexpr ApiErrorCode kJoinKind = 0x08000000u;

// Runs a splice from creation to destruction. While the job exists its handle stands in jobOut, so
// that the caller can destroy it if an allocation throws.
ApiErrorCode SpliceGrids(GridHeader **grids, int32_t count, int32_t method, const char *output,
                         ProgressCallback progress, uint32_t *jobOut) {
    if (!grids || count < 1 || !grids[0])
        return Fail(OV_API_ERROR_K2(kStepHandle));
    // The first grid sets the kind, coordinate system, cell size and origin; the others are
    // resampled onto its lattice.
    GridHeader *first = grids[0];
    const uint16_t valueFlag = first->gridType == OV_GRID_CLASSIFIED && first->classDictionary
                                   ? first->classDictionary->valueFlag
                                   : 0;
    const uint32_t job = CreateSpliceJob(first->gridType, valueFlag, first->coordSys,
                                         first->cellSize, first->xmin, first->ymin);
    *jobOut = job;
    if (!job) {
        const ApiErrorCode code = win::GetLastError();
        return code ? code : Fail(OV_API_ERROR_K2(kStepHandle));
    }
    ApiErrorCode result = 0;
    bool failed = false;
    bool added = true;
    for (int32_t i = 0; i < count && !failed; ++i) {
        const uint32_t id = AddSpliceGrid(job, grids[i]);
        bool ok = id != 0;
        if (ok && first->gridType == OV_GRID_NUMERIC && method == kSpliceStamp)
            ok = SetSpliceSourceOptions(job, id, SpliceSourceOptions{true, true}) != 0;
        if (!ok) {
            failed = true;
            added = false;
            // Bits 12 to 25 of the code are cleared to take the index of the grid that failed,
            // counted from 0: the third grid adds 2 * 4096 = 8192.
            result = (win::GetLastError() & 0xFC000FFFu) + static_cast<uint32_t>(i) * 4096u;
        }
    }
    // Has to follow the adding, as SetSpliceOptions refuses a job without sources.
    if (!failed && first->gridType == OV_GRID_NUMERIC && method != kSpliceStamp)
        SetSpliceOptions(job, SpliceOptions{true, method});
    if (!failed && !WriteSplicedGrid(job, output, progress)) {
        failed = true;
        result = win::GetLastError();
    }
    // The grids' files were read through the sources; bvcells opens them again on demand.
    if (added)
        for (int32_t i = 0; i < count; ++i)
            if (grids[i])
                ovFastAccess(grids[i], 0);
    // The result was read before this call, since closing the sources clears the last error. It is
    // set again at the end.
    const ApiErrorCode destroyed = DestroySpliceJob(job) ? 0 : win::GetLastError();
    *jobOut = 0;
    // A failure must not be returned as 0, so the code of the destruction or a general one stands
    // in. An earlier failure code takes precedence over one from the destruction.
    if (failed && result == 0)
        result = destroyed ? destroyed : OV_API_ERROR_K2(kStepHandle);
    if (!failed && destroyed)
        result = destroyed;
    win::SetLastError(result);
    return result;
}

} // namespace

extern "C" {

// Returns 0 if the two grids may be joined, else a code for the first difference found. The code
// is only returned; this function does not set the last error itself.
BVTERRA_API ApiErrorCode ovAreGridsJoinable(GridHeader *a, GridHeader *b) {
    if (!a || !b)
        return kJoinKind + kStepHandle;
    if (a->gridType != b->gridType)
        return kJoinKind + kWrongKind;
    const bool classified = a->gridType == OV_GRID_CLASSIFIED;
    if (classified && (!a->classDictionary || !b->classDictionary ||
                       a->classDictionary->valueFlag != b->classDictionary->valueFlag))
        return kJoinKind + kWrongKind;
    if (!DoCoordSysMatchNoBounds(a->coordSys, b->coordSys))
        return kJoinKind + kSystemDiffers;
    if (a->gridType == OV_GRID_NUMERIC) {
        if (!a->numericInfo || !b->numericInfo)
            return kJoinKind + kWrongKind;
        const NumericGridInfo &na = *a->numericInfo, &nb = *b->numericInfo;
        // The texts count only for user units, and a missing text is taken as empty.
        if (na.zUnitsCode != nb.zUnitsCode ||
            (na.zUnitsCode == kUserUnits &&
             strcasecmp(na.zUnitsText ? na.zUnitsText : "", nb.zUnitsText ? nb.zUnitsText : "")))
            return kJoinKind + kUnitsDiffer;
    }
    // Takes the worst case, in which the grids share no class. The sum is formed in 32 bits so
    // that it cannot wrap around.
    if (classified &&
        uint32_t{a->classDictionary->classCount} + b->classDictionary->classCount > 65535)
        return kJoinKind + kTooManyClasses;
    return 0;
}

BVTERRA_API ApiErrorCode ovSpliceGrids(GridHeader **grids, int32_t count, int32_t method,
                                       const char *output, ProgressCallback progress) {
    win::SetLastError(0);
    uint32_t job = 0;
    try {
        return SpliceGrids(grids, count, method, output, progress, &job);
    } catch (const std::bad_alloc &) {
        // The handle is 0 if the job was never made or is already destroyed, so it is not
        // destroyed twice.
        if (job)
            DestroySpliceJob(job);
        return Fail(OV_API_ERROR_K2(kStepMemory));
    }
}

} // extern "C"

BVTERRA_TWIN(ovAreGridsJoinableStdCall, ovAreGridsJoinable)
BVTERRA_TWIN(ovSpliceGridsStdCall, ovSpliceGrids)
