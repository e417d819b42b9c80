// Polyline contours: one row per traced line, with its level and the level's pen.
#include "contour_runs.h"
#include "contour_table.h"
#include "level_pool.h"
#include "node_grid.h"
#include "result_codes.h"
#include "scratch_file.h"

#include "ovwin/crt.h"

#include <new>
#include <vector>

namespace isoline {

// Null levels give an empty list. Only the low 16 bits of nLevels count, so 65537 means 1; callers
// take the record count from the size of values to stay in step with this.
bool CopyLevelValues(int32_t nLevels, const ContourLevel *levels, std::vector<float> *values) {
    const size_t n = levels ? static_cast<uint16_t>(nLevels) : 0;
    try {
        values->resize(n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (size_t i = 0; i < n; ++i)
        (*values)[i] = static_cast<float>(levels[i].value);
    return true;
}

namespace {

constexpr int32_t kValueText = 1601;
const char *const kDefaultCoordSys = "CoordSys Earth Projection 1, 0";

// The lines' points are in map units already.
ApiErrorCode WriteLines(const LevelLines &lines, float level, const ContourLevel &pen, bool smooth,
                        ContourTable *table) {
    // One text serves all lines of the level. %g keeps six significant digits, so 1234567 becomes
    // 1.23457e+06.
    const std::string attributes = crt::Format("%g", static_cast<double>(level));
    for (size_t i = 0; i < lines.LineCount(); ++i) {
        TableObject object{};
        object.polyline.kind = kObjectPolyline;
        // Taken from the copied coordinates rather than from the store's own count, so it matches
        // the array that points refers to.
        object.polyline.count = static_cast<int32_t>(lines.PointCount(i));
        object.polyline.flags = smooth ? 1u : 0u;
        object.polyline.pen.width = static_cast<uint16_t>(pen.penWidth & 0xFFFF);
        object.polyline.pen.pattern = pen.penPattern;
        object.polyline.pen.colour = pen.penColour;
        // The table library only reads the points.
        object.polyline.points = const_cast<double *>(lines.Coordinates(i));
        if (ApiErrorCode code = table->Append(attributes, object))
            return code;
    }
    return 0;
}

} // namespace

// The grid is read and the scratch name made before the table is created, so a bad grid or path
// fails before outTab is used.
ApiErrorCode PlineContour(const char *gridPath, const char *outTab, int32_t nLevels,
                          const ContourLevel *levels, ProgressCallback progress) {
    const TracerCodes &codes = kPolylineCodes;
    std::vector<float> values;
    if (!CopyLevelValues(nLevels, levels, &values))
        return kLevelArrayMemory;
    const size_t records = values.size();

    GridRead read;
    if (ApiErrorCode code = ReadNodeGrid(gridPath, values, LevelRule::kPolyline, codes, &read))
        return code;
    const NodeGrid &grid = read.grid;

    ScratchFile scratch;
    if (!scratch.Name())
        return codes.scratchName;

    ContourTable table;
    table.StartRowCounter(1);
    // An empty or one-character clause falls back to the default.
    const std::string clause = read.coordSys.size() < 2 ? kDefaultCoordSys : read.coordSys;
    if (ApiErrorCode code =
            table.Create(outTab, {kValueText}, clause,
                         {grid.x0, grid.y0, grid.x0 + grid.Width(), grid.y0 + grid.Height()}))
        return code;

    const bool smooth = SmoothPolylines();
    const size_t n = read.levels.Size();
    // Traced points are relative to node (0, 0); passing the origin has it added as the lines are
    // copied, which is why WriteLines can use them unchanged.
    const Point origin{grid.x0, grid.y0};
    int32_t reported = 0;
    const ApiErrorCode traced = TraceLevels(
        grid, read.levels, LevelRule::kPolyline, codes, &scratch,
        [&](size_t i) -> ApiErrorCode {
            // Called back only when the whole percentage changes: of 200 levels the first gives 0
            // and is silent, the second gives 1. A callback that returns 0 cancels.
            const int32_t percent = static_cast<int32_t>((i + 1) * 100 / n);
            if (percent != reported) {
                reported = percent;
                if (progress && progress(percent) == 0)
                    return kCancelled;
            }
            return 0;
        },
        [&](size_t i, const LevelLines &lines) {
            const float level = read.levels.Value(i);
            // The kept levels need not line up with the caller's records, so the pen is looked up
            // by value and not by i.
            const ContourLevel &pen = levels[PenRecord(levels, records, level)];
            return WriteLines(lines, level, pen, smooth, &table);
        },
        &origin);
    if (traced)
        return traced;
    return table.Close();
}

} // namespace isoline
