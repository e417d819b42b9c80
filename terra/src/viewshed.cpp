// Viewsheds: which cells around one or more view points of a numeric elevation grid an
// observer can see (simple method, a classified grid) or how far each lies above or below
// the line of sight (complex method, a numeric grid). The call scales the grid and the points
// to metres while it runs, reads every stored code of the grid once, sweeps lines of sight
// over a window around the points, fills small gaps and writes the window as a new grid with
// its classes or ramp and its metadata.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "earth_geometry.h"
#include "file_services.h"
#include "output_grid.h"
#include "spaced_colours.h"
#include "viewshed_sweep.h"

#include "ovwin/crt.h"
#include "ovwin/environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using terra::SweepOutput;

constexpr ApiErrorCode kNoMemory = 0x105;
constexpr ApiErrorCode kNotOpened = 0x102;
constexpr ApiErrorCode kShortFile = 0x103;
constexpr ApiErrorCode kNotFinished = 87;
constexpr ApiErrorCode kClassifiedInput = OV_API_ERROR(0x51);
constexpr ApiErrorCode kNotLength = OV_API_ERROR_K2(0x178);
constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);
constexpr size_t kHeaderBytes = 1024;
constexpr int kGapThreshold = 5;

// The caller's grid record and points, scaled to metres for the run and put back as they
// were however the call ends.
class ScaledInputs {
public:
    // Save must succeed before Scale, and Restore acts only after a Scale. The grid and the points
    // must outlive this object, which holds pointers to them.
    ScaledInputs(GridHeader *grid, ViewshedPoint **points, uint16_t count)
        : grid_(grid), points_(points), count_(count) {}
    ~ScaledInputs() { Restore(); }
    ScaledInputs(const ScaledInputs &) = delete;
    ScaledInputs &operator=(const ScaledInputs &) = delete;

    // False when there is no room for the saved copies.
    bool Save() {
        try {
            saved_.resize(count_);
        } catch (const std::bad_alloc &) {
            return false;
        }
        for (uint16_t i = 0; i < count_; ++i)
            std::memcpy(&saved_[i], points_[i], sizeof(ViewshedPoint));
        xmin_ = grid_->xmin;
        xmax_ = grid_->xmax;
        ymin_ = grid_->ymin;
        ymax_ = grid_->ymax;
        cellSize_ = grid_->cellSize;
        zMin_ = grid_->numericInfo->zMin;
        zMax_ = grid_->numericInfo->zMax;
        return true;
    }
    // Positions and cell size take fc, heights and the z range fz, and radii fr, as the three may
    // be in different units. The points are multiplied in place, unlike the grid's fields, so a
    // second call without Restore would scale them twice.
    void Scale(double fc, double fz, double fr) {
        for (uint16_t i = 0; i < count_; ++i) {
            ViewshedPoint &p = *points_[i];
            p.x = p.x * fc;
            p.y = p.y * fc;
            p.viewpointHeight = p.viewpointHeight * fz;
            p.offset = p.offset * fz;
            p.radius = p.radius * fr;
        }
        grid_->xmin = xmin_ * fc;
        grid_->xmax = xmax_ * fc;
        grid_->ymin = ymin_ * fc;
        grid_->ymax = ymax_ * fc;
        grid_->cellSize = cellSize_ * fc;
        grid_->numericInfo->zMin = zMin_ * fz;
        grid_->numericInfo->zMax = zMax_ * fz;
        scaled_ = true;
    }
    void Restore() {
        // ViewShed restores by hand before it writes the output, and the destructor calls this
        // again; the flag makes that second call do nothing.
        if (!scaled_)
            return;
        scaled_ = false;
        for (uint16_t i = 0; i < count_; ++i)
            std::memcpy(points_[i], &saved_[i], sizeof(ViewshedPoint));
        grid_->xmin = xmin_;
        grid_->xmax = xmax_;
        grid_->ymin = ymin_;
        grid_->ymax = ymax_;
        grid_->cellSize = cellSize_;
        grid_->numericInfo->zMin = zMin_;
        grid_->numericInfo->zMax = zMax_;
    }

private:
    GridHeader *grid_;
    ViewshedPoint **points_;
    uint16_t count_;
    std::vector<ViewshedPoint> saved_;
    double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0, cellSize_ = 0, zMin_ = 0, zMax_ = 0;
    bool scaled_ = false;
};

// Codes per metre of elevation for the grid's cell width and (scaled) z range.
double CodesPerMetre(uint8_t bytesPerValue, double zMin, double zMax) {
    // Narrow codes spread 65,534 steps over the range, so 0 to 1,000 m gives 65.534 codes per
    // metre; four-byte codes spread 2^32 steps.
    const double steps = bytesPerValue == 4 ? 4294967296.0 : 65534.0;
    if (zMax - zMin >= 1e-10)
        return steps / (zMax - zMin);
    // A flat grid has no span to divide by, so its height takes that place: 50 m gives 65,534 / 50
    // = 1,310.68. A height of about 0 leaves the plain step count.
    if (std::fabs(zMax) >= 1e-10)
        return steps / zMax;
    return steps;
}

// Every stored code of the grid file, read once.
ApiErrorCode ReadElevations(const GridHeader &grid, terra::ElevationBuffer *buffer) {
    // Fills either the wide or the narrow vector by the grid's code width, and succeeds only when
    // the file yields a code for each cell.
    const int fd = grid.path ? ::open(grid.path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return kNotOpened;
    const size_t cells = static_cast<size_t>(grid.ncols) * grid.nrows;
    const size_t width = grid.bytesPerValue == 4 ? 4 : 2;
    void *data = nullptr;
    try {
        if (width == 4) {
            buffer->wide.resize(cells);
            data = buffer->wide.data();
        } else {
            buffer->narrow.resize(cells);
            data = buffer->narrow.data();
        }
    } catch (const std::bad_alloc &) {
        ::close(fd);
        return kNoMemory;
    }
    // The file holds little-endian codes, as this platform does.
    size_t want = cells * width, done = 0;
    auto *bytes = static_cast<char *>(data);
    while (done < want) {
        // pread may return fewer bytes than asked for, so the loop goes on from done until all
        // have come; the end of the file or an error stops it.
        const ssize_t n = ::pread(fd, bytes + done, want - done,
                                  static_cast<off_t>(kHeaderBytes + done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == want ? 0 : kShortFile;
}

// The part of the grid that the output covers, as cell indexes and as scaled coordinates. Rows
// count from the north, so y1 belongs to the first row and y0 to the last.
struct Window {
    terra::ViewWindow cells;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0; // node coordinates of the first and last columns
};

// Puts one box around the circles of all points and turns it into cells, clipped to the grid. With
// xmin 0, cells of 10 and one point at 50 with radius 25, the box runs from 25 to 75; that gives
// columns 2 to 8, so nc is 7, x0 is 20 and x1 is 80.
Window ViewWindowOf(const terra::SweepGrid &g, const std::vector<terra::SweepPoint> &points,
                    bool geographic) {
    double bx0 = INFINITY, bx1 = -INFINITY, by0 = INFINITY, by1 = -INFINITY;
    for (const terra::SweepPoint &p : points) {
        const double cx = g.xmin + terra::NearestColumn(g, p.x) * g.cellSize;
        const double cy = g.ymax - terra::NearestRow(g, p.y) * g.cellSize;
        double dx = p.radius, dy = p.radius;
        if (geographic) {
            // Radii are in metres but the axes in degrees here, so the radius is divided by the
            // length of one degree at the point. A degree of longitude shrinks towards the poles,
            // which makes dx larger than dy at high latitudes.
            dx = p.radius / terra::GetGreatCircleDistance(p.y, 0, p.y, 1);
            dy = p.radius / terra::GetGreatCircleDistance(0, p.x, 1, p.x);
        }
        bx0 = std::min(bx0, cx - dx);
        bx1 = std::max(bx1, cx + dx);
        by0 = std::min(by0, cy - dy);
        by1 = std::max(by1, cy + dy);
    }
    auto index = [](double v, int32_t low, int32_t high) {
        // The negated comparison sends a NaN to low as well. Both limits are tested before the
        // cast, because casting a double outside the range of int32_t is undefined.
        if (!(v > low))
            return low;
        if (v > high)
            return high;
        return static_cast<int32_t>(v);
    };
    Window w;
    const int32_t c0 = index(std::trunc((bx0 - g.xmin) / g.cellSize), 0, g.ncols - 1);
    // The added 1 takes in the node beyond the box's edge, so that a partly covered cell still
    // belongs to the window.
    const int32_t c1 = index(std::trunc((bx1 - g.xmin) / g.cellSize + 1), 0, g.ncols - 1);
    const int32_t r0 = index(std::trunc((g.ymax - by1) / g.cellSize), 0, g.nrows - 1);
    const int32_t r1 = index(std::trunc((g.ymax - by0) / g.cellSize + 1), 0, g.nrows - 1);
    // The window keeps at least one column and one row; a box wholly outside the grid is clamped
    // to its edge.
    w.cells = {c0, r0, std::max(c1 - c0 + 1, 1), std::max(r1 - r0 + 1, 1)};
    w.x0 = g.xmin + c0 * g.cellSize;
    w.x1 = g.xmin + (c0 + w.cells.nc - 1) * g.cellSize;
    w.y1 = g.ymax - r0 * g.cellSize;
    w.y0 = g.ymax - (r0 + w.cells.nr - 1) * g.cellSize;
    return w;
}

// The classes of the simple method: for one point "Invisible", "Visible" and "View Point";
// for several "NumVisible i" (i = 0 .. n - 1) in colours spread over a five-stop ramp from
// blue to red, then "View Point".
ApiErrorCode AddClasses(GridHeader *grid, uint16_t pointCount, size_t distinct) {
    uint16_t index = 0;
    constexpr uint32_t kGrey = 0x808080;
    if (pointCount == 1) {
        if (ApiErrorCode rc = ovAddGRCDictItem(grid, &index, ovApiGetString(1201), 0, 0x0000FF))
            return rc;
        if (ApiErrorCode rc = ovAddGRCDictItem(grid, &index, ovApiGetString(1202), 0, 0x00FF00))
            return rc;
        return ovAddGRCDictItem(grid, &index, ovApiGetString(1203), 0, kGrey);
    }
    const auto n = static_cast<uint16_t>(distinct);
    const uint8_t colours[5][3] = {
        {0, 0, 255}, {0, 255, 255}, {255, 255, 0}, {255, 128, 0}, {255, 0, 0}};
    ColourInflection stops[5];
    for (int k = 0; k < 5; ++k) {
        // The stops divide the class count into fifths: 10 classes put them at 2, 4, 6, 8 and 10.
        stops[k].value = static_cast<float>(std::trunc(n * (k + 1) / 5.0));
        stops[k].red = colours[k][0];
        stops[k].green = colours[k][1];
        stops[k].blue = colours[k][2];
    }
    // Zeroed because LinearSpacedColours writes nothing for n of 0 or stops without span; the
    // three extra bytes keep the buffer from being empty.
    std::vector<uint8_t> rgb(3 * size_t{n} + 3, 0);
    terra::LinearSpacedColours(stops, 5, n, rgb.data());
    for (uint16_t i = 0; i < n; ++i) {
        const std::string label = crt::Format(ovApiGetString(1204), static_cast<short>(i));
        // Packs red lowest and blue highest, as in the fixed colours above: red 255, green 128,
        // blue 0 gives 0x0080FF.
        const uint32_t colour = rgb[3 * i] | (rgb[3 * i + 1] << 8) | (uint32_t{rgb[3 * i + 2]} << 16);
        if (ApiErrorCode rc = ovAddGRCDictItem(grid, &index, label.c_str(), 0, colour))
            return rc;
    }
    // Added after the n counted classes, which makes it entry n + 1, the code WriteOutput gives
    // the view points' cells.
    return ovAddGRCDictItem(grid, &index, ovApiGetString(1203), 0, kGrey);
}

// The z range, units and ramp of the complex method's grid.
void SetHeightRamp(const GridHeader &input, float minimum, float maximum, GridHeader *grid) {
    // Widening by a hundred-thousandth of the range at each end leaves room for rounding at the
    // extremes: -50 to 150 becomes -50.002 to 150.002.
    const float widen = (maximum - minimum) * 1e-5f;
    minimum -= widen;
    maximum += widen;
    grid->displayFlags |= OV_DISPLAY_NEAREST_CORNER;
    // Equal extremes would give a range without span, so one unit is added on both sides.
    if (maximum - minimum < 1e-10) {
        maximum += 1;
        minimum -= 1;
    }
    NumericGridInfo &info = *grid->numericInfo;
    info.zMin = minimum;
    info.zMax = maximum;
    info.zUnitsCode = input.numericInfo->zUnitsCode;
    if (info.zUnitsText) {
        const char *text = input.numericInfo->zUnitsText ? input.numericInfo->zUnitsText : "";
        // strncpy does not terminate a text that fills the capacity, so the null is written
        // separately; the buffer therefore needs OV_Z_UNITS_CAPACITY + 1 characters.
        std::strncpy(info.zUnitsText, text, OV_Z_UNITS_CAPACITY);
        info.zUnitsText[OV_Z_UNITS_CAPACITY] = '\0';
    }
    // Reds stand for heights below the line of sight and greens for those above it; the close pair
    // of stops around 0 makes the change a hard edge.
    const struct {
        float value;
        uint8_t r, g, b;
    } ramp[] = {{minimum, 128, 0, 0}, {-0.0001f, 255, 0, 0}, {0.0001f, 0, 255, 0},
                {maximum, 0, 128, 0}};
    info.inflectionCount = 4;
    for (int i = 0; i < 4; ++i) {
        ColourInflection c;
        c.value = ramp[i].value;
        c.red = ramp[i].r;
        c.green = ramp[i].g;
        c.blue = ramp[i].b;
        info.inflections[i] = c;
    }
}

// The arguments of one call, handed from step to step. The pointers are borrowed, and ViewShed
// changes the points and the grid behind them while it runs.
struct Request {
    uint16_t pointCount;
    ViewshedPoint **points;
    GridHeader *grid;
    const char *outputPath;
    const char *description;
    uint16_t curvatureModel;
    bool complex;
    ProgressCallback progress;
};

// Expects the points to be restored already, so that the metadata shows positions, heights and
// radii in the units they were given in.
ApiErrorCode Describe(const Request &rq, terra::OutputGrid *output) {
    char date[32];
    const std::string user = win::UserName();
    const char *type = ovApiGetString(rq.complex ? 1216 : 1215);
    const std::string count = std::to_string(rq.pointCount);
    std::vector<std::pair<std::string, std::string>> pairs = {
        {ovApiGetString(1), ovApiGetString(1206)},
        {ovApiGetString(4), rq.grid->path ? rq.grid->path : ""},
        {ovApiGetString(2), terra::DateText(date)},
        {ovApiGetString(3), user},
        {ovApiGetString(1214), type}};
    if (!rq.complex)
        pairs.emplace_back(ovApiGetString(1217), count);
    // Relies on ViewShed having refused models above 2: models 0 to 2 use strings 1211 to 1213.
    pairs.emplace_back(ovApiGetString(1210), ovApiGetString(1211 + rq.curvatureModel));
    for (uint16_t i = 0; i < rq.pointCount; ++i) {
        const ViewshedPoint p = *rq.points[i];
        const std::string n = std::to_string(i + 1);
        pairs.emplace_back(ovApiGetString(1203) + n, crt::Format(" ( %15.6f , %15.6f )", p.x, p.y));
        pairs.emplace_back(ovApiGetString(1207) + n, crt::Format(" %15.6f ", p.viewpointHeight));
        pairs.emplace_back(ovApiGetString(1208) + n, crt::Format(" %15.6f ", p.offset));
        pairs.emplace_back(ovApiGetString(1209) + n, crt::Format(" %15.6f ", p.radius));
    }
    // One rewrite of the .tab for all of them: each would fsync and replace the file.
    return output->Describe(pairs);
}

// Creates the grid, sets its ramp or classes, writes the rows, finishes it and only then adds the
// metadata. The window is still in scaled units, hence the divisions by fc.
ApiErrorCode WriteOutput(const Request &rq, const Window &window, double fc, double fz,
                         SweepOutput *result) {
    const terra::ViewWindow &w = window.cells;
    const auto nc = static_cast<uint16_t>(w.nc), nr = static_cast<uint16_t>(w.nr);
    const size_t n = result->distinct.size();
    // One byte per cell holds the classes of up to 254 view points.
    const uint8_t classKind = n + 1 > 255 ? uint8_t{OV_KIND_CODES16} : uint8_t{OV_KIND_BYTE_INDEX};
    terra::OutputGrid output;
    if (ApiErrorCode rc = output.Create(
            rq.outputPath, rq.grid->coordSys, window.x0 / fc, window.x1 / fc, window.y0 / fc,
            window.y1 / fc, nc, nr, rq.complex ? OV_GRID_NUMERIC : OV_GRID_CLASSIFIED,
            rq.complex ? uint8_t{OV_KIND_CODES16} : classKind, rq.description))
        return rc;
    GridHeader *grid = output.Get();
    if (rq.complex) {
        // Heights go back from metres to the grid's z unit, but the marker of cells without a
        // result must stay unchanged to be recognised. ViewShed has converted the minimum and
        // maximum already.
        for (float &v : result->values)
            if (v != terra::kNoSightValue)
                v = static_cast<float>(v / fz);
        SetHeightRamp(*rq.grid, result->minimum, result->maximum, grid);
        for (uint16_t r = 0; r < nr; ++r)
            if (ApiErrorCode rc = ovWriteGRDRow(grid, r, 0, nc, &result->values[size_t{r} * nc]))
                return rc;
    } else {
        if (ApiErrorCode rc = AddClasses(grid, rq.pointCount, n))
            return rc;
        // The inputs are back in their own units here, while the window came from scaled ones.
        // Scaling them again finds the nearest cells on the same terms as ViewWindowOf.
        const terra::SweepGrid g{rq.grid->xmin * fc, rq.grid->ymax * fc, rq.grid->cellSize * fc,
                                 rq.grid->ncols, rq.grid->nrows};
        for (uint16_t i = 0; i < rq.pointCount; ++i) {
            const ViewshedPoint p = *rq.points[i];
            const int32_t c = terra::NearestColumn(g, p.x * fc) - w.c0;
            const int32_t r = terra::NearestRow(g, p.y * fc) - w.r0;
            // The view points are marked last, over whatever class the sweep or the gap filling
            // gave their cells. The bounds test keeps the index inside the window's buffer.
            if (c >= 0 && c < w.nc && r >= 0 && r < w.nr)
                result->classes[static_cast<size_t>(r) * nc + c] = static_cast<uint16_t>(n + 1);
        }
        for (uint16_t r = 0; r < nr; ++r)
            if (ApiErrorCode rc = ovWriteGRCRow(grid, r, 0, nc, &result->classes[size_t{r} * nc]))
                return rc;
    }
    if (output.Finish() != 0)
        return kNotFinished;
    return Describe(rq, &output);
}

// Checks arguments and units before it changes the grid, then scales, sweeps, restores, fills gaps
// and writes. From the scaling on, each return runs the destructor of inputs, which puts the
// caller's values back if that has not been done.
ApiErrorCode ViewShed(const Request &rq) {
    GridHeader *grid = rq.grid;
    if (!grid || !rq.points || rq.pointCount == 0 || !rq.outputPath)
        return terra::Fail(kBadArgument);
    for (uint16_t i = 0; i < rq.pointCount; ++i)
        if (!rq.points[i])
            return terra::Fail(kBadArgument);
    if (grid->gridType == OV_GRID_CLASSIFIED)
        return terra::Fail(kClassifiedInput);
    if (grid->gridType != OV_GRID_NUMERIC || !grid->numericInfo || grid->ncols == 0 ||
        grid->nrows == 0 || !(grid->cellSize > 0) || rq.curvatureModel > 2)
        return terra::Fail(kBadArgument);

    const uint8_t zUnits = grid->numericInfo->zUnitsCode;
    const double fz = terra::MetresPerUnit(zUnits);
    // The refused unit code travels in the error from bit 12 up, so code 40 adds 40 x 4,096 =
    // 163,840.
    if (fz == 0)
        return terra::Fail(kNotLength | (uint32_t{zUnits} << 12));
    // The first point's radius unit is applied to the radii of all points.
    const int16_t radiusUnits = rq.points[0]->radiusUnits;
    const double fr = terra::MetresPerUnit(radiusUnits);
    // The mask keeps the code to 14 bits, so that even a negative one stays within bits 12 to 25
    // and leaves the higher bits of the error alone.
    if (fr == 0)
        return terra::Fail(kNotLength | ((static_cast<uint32_t>(radiusUnits) & 0x3FFFu) << 12));
    double fc = terra::MetresPerUnit(static_cast<int16_t>(grid->unitsCode));
    // A cell unit that is no length is taken to mean degrees: positions keep their values through
    // a factor of 1, and ViewWindowOf converts the radii to degrees instead.
    const bool geographic = fc == 0;
    if (geographic)
        fc = 1;

    // Later readers of the grid open its file as they need it.
    if (grid->fileHandle != 0 && grid->fileHandle != OV_INVALID_FILE_HANDLE)
        ::close(static_cast<int>(grid->fileHandle));
    // Cleared because the system may hand the closed descriptor's number out again for another
    // file.
    grid->fileHandle = 0;

    ScaledInputs inputs(grid, rq.points, rq.pointCount);
    if (!inputs.Save())
        return kNoMemory;
    inputs.Scale(fc, fz, fr);

    terra::SweepSetup setup;
    setup.grid = {grid->xmin, grid->ymax, grid->cellSize, grid->ncols, grid->nrows};
    setup.geographic = geographic;
    setup.complex = rq.complex;
    setup.curvatureModel = rq.curvatureModel;
    std::vector<terra::SweepPoint> points;
    for (uint16_t i = 0; i < rq.pointCount; ++i) {
        const ViewshedPoint p = *rq.points[i];
        points.push_back({p.x, p.y, p.viewpointHeight, p.offset, p.radius});
    }
    const Window window = ViewWindowOf(setup.grid, points, geographic);
    setup.window = window.cells;

    terra::ElevationBuffer elevations;
    // Both values come from the scaled z range, so the sweep can relate codes to metres; this must
    // therefore follow Scale.
    elevations.zMin = grid->numericInfo->zMin;
    elevations.perMetre =
        CodesPerMetre(grid->bytesPerValue, grid->numericInfo->zMin, grid->numericInfo->zMax);
    if (ApiErrorCode rc = ReadElevations(*grid, &elevations))
        return rc;

    SweepOutput result;
    try {
        result.distinct.reserve(size_t{rq.pointCount} + 10);
        if (int32_t rc = terra::SweepViewshed(setup, elevations, points, rq.progress, &result))
            return static_cast<ApiErrorCode>(rc);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    // WriteOutput and Describe need the original units, so the inputs are restored here rather
    // than at the end.
    inputs.Restore();
    // Assigning an empty buffer releases the codes of the whole grid, up to four bytes per cell,
    // before the output is built.
    elevations = terra::ElevationBuffer();

    const terra::ViewWindow &w = window.cells;
    if (rq.complex) {
        // The extremes return to the grid's z unit here but the cell values only in WriteOutput,
        // so the gap filling still sees metres.
        result.minimum = static_cast<float>(result.minimum / fz);
        result.maximum = static_cast<float>(result.maximum / fz);
        terra::FillHeightGaps(&result.values, w.nc, w.nr, kGapThreshold);
    } else {
        terra::FillClassGaps(&result.classes, w.nc, w.nr, kGapThreshold);
    }
    return WriteOutput(rq, window, fc, fz, &result);
}

} // namespace

extern "C" {

BVTERRA_API ApiErrorCode ovViewShed(uint16_t pointCount, ViewshedPoint **points, GridHeader *grid,
                                    const char *outputPath, const char *description,
                                    uint16_t curvatureModel, ProgressCallback progress) {
    // The first point's method decides for all of them. This runs before ViewShed has checked its
    // arguments, hence the null tests.
    const bool complex = points && pointCount > 0 && points[0] && points[0]->method == 1;
    return ViewShed({pointCount, points, grid, outputPath, description ? description : "",
                     curvatureModel, complex, progress});
}

// Takes the points as one array and passes on pointers to copies, because ViewShed scales the
// records it is given and these are const. Radii count as being in the grid's z unit, whatever
// radiusUnits says.
BVTERRA_API ApiErrorCode MBViewShed(uint16_t pointCount, const ViewshedPoint *points,
                                    GridHeader *grid, const char *outputPath,
                                    const char *description, uint16_t curvatureModel,
                                    ProgressCallback progress) {
    // A missing array or grid is passed on as null, so that ViewShed refuses it with the same code
    // as for a direct call.
    if (!points || !grid)
        return ovViewShed(pointCount, nullptr, grid, outputPath, description, curvatureModel,
                          progress);
    std::vector<ViewshedPoint> copies;
    std::vector<ViewshedPoint *> pointers;
    try {
        copies.assign(points, points + pointCount);
        pointers.resize(pointCount);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    for (uint16_t i = 0; i < pointCount; ++i) {
        if (grid->numericInfo)
            copies[i].radiusUnits = grid->numericInfo->zUnitsCode;
        pointers[i] = &copies[i];
    }
    return ovViewShed(pointCount, pointers.data(), grid, outputPath, description, curvatureModel,
                      progress);
}

} // extern "C"

BVTERRA_TWIN(VBViewShedStdCall, MBViewShed)
