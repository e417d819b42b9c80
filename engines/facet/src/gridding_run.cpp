/*
 * Reads a TinFile into a GriddingRun and moves its vertices from the file's normalised coordinates
 * through source units into those of the grid's frame. The triangles are then measured to give
 * cell counts for the widest one and the largest box. Progress is reported between the stages, and
 * a refusal ends the run with kCancelled.
 */
#include "gridding_run.h"

#include "tin_file.h"

#include <algorithm>
#include <cmath>

namespace facet {

namespace {

constexpr ApiErrorCode kNoTriangles = OV_API_ERROR(0x15D);
constexpr ApiErrorCode kCellTooSmall = OV_API_ERROR(0x183);

} // namespace

ApiErrorCode ReadTinForGridding(const std::string &path, double cellSize, const TinReadCodes &codes,
                                GriddingRun *run) {
    using Status = TinReader::Status;
    // Running out of memory has its own code for points and for triangles, so the caller supplies
    // it with each call.
    auto codeOf = [&](Status status, ApiErrorCode noMemory) -> ApiErrorCode {
        switch (status) {
        case Status::Ok:
            return 0;
        case Status::OpenFailed:
            return codes.openFailed;
        case Status::NoMemory:
            return noMemory;
        case Status::NoTriangles:
            return kNoTriangles;
        case Status::Damaged:
            break;
        }
        return codes.damaged;
    };
    TinReader reader;
    if (ApiErrorCode code = codeOf(reader.Open(path), codes.noPointMemory))
        return code;
    run->head = reader.Head();
    run->coordSys = reader.CoordSys();
    if (ApiErrorCode code = codeOf(reader.ReadPoints(&run->xy, &run->z), codes.noPointMemory))
        return code;
    // Must come before the head's scale and centre are replaced below, since these are still the
    // file's own.
    const double s = run->head.scale, cx = run->head.centreX, cy = run->head.centreY;
    for (XY &p : run->xy)
        p = {p.x * s + cx, p.y * s + cy};
    if (!run->progress.Always(codes.afterPoints))
        return kCancelled;
    if (ApiErrorCode code =
            codeOf(reader.ReadTriangles(&run->triangles, true), codes.noTriangleMemory))
        return code;
    reader.Close();
    if (!run->progress.Always(codes.afterTriangles))
        return kCancelled;

    GridFrame &f = run->frame;
    switch (MakeGridFrame(run->head, cellSize, &f)) {
    case FrameStatus::Ok:
        break;
    case FrameStatus::BadExtents:
        return codes.damaged;
    case FrameStatus::TooManyCells:
        return kCellTooSmall;
    }
    // From here on the vertices are in the frame's coordinates, the same units as f.cell, which
    // the measuring below relies on.
    for (XY &p : run->xy)
        p = {f.NormX(p.x), f.NormY(p.y)};
    run->head.scale = f.scale;
    run->head.centreX = f.centreX;
    run->head.centreY = f.centreY;

    double widest = 0, box = 0;
    for (const Triangle &t : run->triangles) {
        const XY &a = run->xy[t.v[0]];
        const XY &b = run->xy[t.v[1]];
        const XY &c = run->xy[t.v[2]];
        const double wx = std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x});
        const double wy = std::max({a.y, b.y, c.y}) - std::min({a.y, b.y, c.y});
        widest = std::max({widest, wx, wy});
        // Three cells are added to each side: a triangle 3.4 cells wide and 1.5 high counts as 6.4
        // x 4.5, or 28 whole cells.
        box = std::max(box, (3 * f.cell + wx) * (3 * f.cell + wy));
    }
    // Triangles reach no further than the frame; larger figures only come from damaged files.
    const double cells = static_cast<double>(f.ncols) * f.nrows;
    // A widest side of 3.4 cells gives 3 + 2 = 5. The limit is applied before the cast so that the
    // figure fits the integer.
    run->spanCells = static_cast<uint32_t>(std::min(std::floor(widest / f.cell) + 2, 131072.0));
    run->boxCells = static_cast<uint64_t>(std::min(std::floor(box / (f.cell * f.cell)), 4 * cells));
    if (!run->progress.Always(codes.afterFrame))
        return kCancelled;
    return 0;
}

} // namespace facet
