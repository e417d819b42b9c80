/*
 * Maps a grid's 16-bit height codes into model space and back, and answers picking, normals and
 * unit names. PlaceInModel sets the model extents and UpdateScales derives scale and zStep from
 * them and the world extents, so they run in that order, and again after either changes. ModelZ
 * then turns a code into a height for CellQuad and NodeNormal. PickRay walks the rows and columns
 * under a ray, builds each candidate cell with CellQuad and tests it with RayQuad.
 */
#include "grid_layer.h"

#include "coordsys_units.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kestrane {

namespace {

struct UnitName {
    uint8_t code;
    const char *text;
};

// The texts accepted for each unit code; the first text of a code is not always the one
// shown, see kAbbreviations.
const UnitName kUnitTexts[] = {
    {0, "miles"},  {0, "mi"},          {1, "kilometers"}, {1, "km"},          {2, "in"},
    {2, "inches"}, {3, "ft"},          {3, "feet"},       {4, "yd"},          {4, "yards"},
    {5, "mm"},     {5, "millimeters"}, {6, "cm"},         {6, "centimeters"}, {7, "m"},
    {7, "meters"}, {7, "metres"},      {8, "survey ft"},  {9, "nmi"},         {9, "nautical miles"},
    {30, "li"},    {31, "ch"},         {32, "rd"},        {32, "rods"},
};

const UnitName kAbbreviations[] = {
    {0, "mi"}, {1, "km"},        {2, "in"},  {3, "ft"},  {4, "yd"},  {5, "mm"},  {6, "cm"},
    {7, "m"},  {8, "survey ft"}, {9, "nmi"}, {30, "li"}, {31, "ch"}, {32, "rd"},
};

// i / n as a fraction of a side, 0 for a side of one node.
double Fraction(double i, double n) {
    return n > 0.0 ? i / n : 0.0;
}

} // namespace

std::string GridLayer::BaseName() const {
    std::string name = filePath;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    return name;
}

int GridLayer::AddDrape() {
    drapes.emplace_back();
    return int(drapes.size()) - 1;
}

void GridLayer::RemoveDrape(int index) {
    if (drapes.empty())
        return;
    if (index < 0)
        index = int(drapes.size()) - 1;
    if (index >= int(drapes.size()))
        return;
    drapes.erase(drapes.begin() + index);
    if (ActiveDrape >= int(drapes.size()))
        ActiveDrape = drapes.empty() ? 0 : int(drapes.size()) - 1;
}

uint8_t GridLayer::UnitCodeFromText(const std::string &text) {
    std::string lower = text.substr(0, 31);
    for (char &ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const UnitName &u : kUnitTexts)
        if (lower == u.text)
            return u.code;
    // 99 is in neither table, so UnitAbbreviation answers it with an empty string and
    // CoordinateUnits falls back to the raw name. 0 could not serve here, as it means miles.
    return 99;
}

std::string GridLayer::UnitAbbreviation(uint8_t code) {
    for (const UnitName &u : kAbbreviations)
        if (u.code == code)
            return u.text;
    return {};
}

std::string GridLayer::CoordinateUnits() const {
    const std::string name = cells::UnitsFromCoordSys(coordSys);
    const std::string shown = UnitAbbreviation(UnitCodeFromText(name));
    return shown.empty() ? name : shown;
}

void GridLayer::PlaceInModel(double size, double cx, double cy) {
    modelXMin = cx - size / 2.0;
    modelXMax = cx + size / 2.0;
    double d = ncols > 1 ? size / (ncols - 1.0) * (nrows - 1.0) / 2.0 : 0.0;
    modelYMin = cy - d;
    modelYMax = cy + d;
    modelZMin = 0.0;
    modelZMax = 1.0;
}

void GridLayer::UpdateScales() {
    double worldWidth = xmax - xmin;
    scale = worldWidth != 0.0 ? (modelXMax - modelXMin) / worldWidth : 0.0;
    // Code 0 is reserved, so codes 1 to 65535 span the z range in 65534 steps.
    zStep = (zmax - zmin) / 65534.0;
}

// With the default settings, code 65534 in mode 0 gives 0.2 of relief plus the 0.2 skirt, 0.4 in
// all. Exaggeration stretches the relief only, so skirt and base stay put.
double GridLayer::ModelZ(uint32_t code) const {
    if (code == 0)
        return Height;
    double relief = ExaggerationMode != 0 ? code * zStep * scale : code * 0.2 / 65534.0;
    return relief * HeightExaggeration + SkirtHeight + Height;
}

// Undoes the true-scale branch of ModelZ. After UpdateScales, (zmax - zmin) / 65534 / zStep is 1,
// which leaves zmin + relief / scale / HeightExaggeration. A height at or below the base gives 0.
double GridLayer::WorldZFromModel(double h) const {
    if (h == 0.0 || !(h > Height))
        return 0.0;
    if (HeightExaggeration == 0.0 || zStep == 0.0 || scale == 0.0)
        return zmin;
    return zmin + (h - SkirtHeight - Height) * (zmax - zmin) / 65534.0 / zStep / scale /
                      HeightExaggeration;
}

// Lengths carry no base, skirt or exaggeration. After UpdateScales this comes to h / scale, and
// WorldToModelLength to h * scale.
double GridLayer::ModelToWorldLength(double h) const {
    if (zStep == 0.0 || scale == 0.0)
        return 0.0;
    return (zmax - zmin) * h / 65534.0 / zStep / scale;
}

double GridLayer::WorldToModelLength(double h) const {
    if (zmax == zmin)
        return 0.0;
    return h / (zmax - zmin) * 65534.0 * zStep * scale;
}

CellStepPair GridLayer::CellSteps() const {
    CellStepPair s;
    s.xStep = ncols > 1 ? (modelXMax - modelXMin) / (ncols - 1.0) : 0.0;
    s.yStep = nrows > 1 ? -(modelYMax - modelYMin) / (nrows - 1.0) : 0.0;
    return s;
}

// The corners are n0 north-west, n1 north-east, n2 south-west and n3 south-east. Order 0 winds
// them anticlockwise seen from above, which RayQuad needs to hit the upper side; any other order
// winds them clockwise.
bool GridLayer::CellQuad(int r, int c, int rowStep, int colStep, double xStep, double yStep,
                         int order, Quad *quad) const {
    if (heights.empty() || heights.size() < size_t(ncols) * nrows)
        return false;
    r = std::max(r, 0);
    c = std::max(c, 0);
    if (r >= int(nrows) || c >= int(ncols))
        return false;
    // The last block may be shorter than the step: with 100 rows, r = 96 and a step of 5 become a
    // step of 3, ending on row 99. At the last row itself the step is 0 and the quad has no area,
    // so RayQuad skips it.
    if (r + rowStep >= int(nrows))
        rowStep = int(nrows) - r - 1;
    if (c + colStep >= int(ncols))
        colStep = int(ncols) - c - 1;
    double x = modelXMin + Fraction(c, ncols - 1.0) * (modelXMax - modelXMin);
    double y = modelYMax - Fraction(r, nrows - 1.0) * (modelYMax - modelYMin);
    Vec3 n0{x, y, ModelZ(Code(r, c))};
    Vec3 n1{x + colStep * xStep, y, ModelZ(Code(r, c + colStep))};
    Vec3 n2{x, y + rowStep * yStep, ModelZ(Code(r + rowStep, c))};
    Vec3 n3{x + colStep * xStep, y + rowStep * yStep, ModelZ(Code(r + rowStep, c + colStep))};
    if (order == 0) {
        quad->v[0] = n0, quad->v[1] = n2, quad->v[2] = n3, quad->v[3] = n1;
    } else {
        quad->v[0] = n0, quad->v[1] = n1, quad->v[2] = n3, quad->v[3] = n2;
    }
    return true;
}

// Adds the cross products of neighbouring edges, taken anticlockwise so that they point up, for
// the up to six triangles meeting at the node when cells are split from north-west to south-east.
// Larger triangles weigh more, since their cross products are longer. Border nodes use the
// triangles they have: three on an edge, one or two at a corner.
Vec3 GridLayer::NodeNormal(int r, int c, double xStep, double yStep) const {
    if (heights.empty() || r < 0 || c < 0 || r >= int(nrows) || c >= int(ncols))
        return {};
    auto node = [&](int rr, int cc) {
        return Vec3{modelXMin + cc * xStep, modelYMax + rr * yStep, ModelZ(Code(rr, cc))};
    };
    const bool top = r < 1, bottom = r >= int(nrows) - 1;
    const bool left = c <= 0, right = c >= int(ncols) - 1;
    const Vec3 o = node(r, c);
    Vec3 sum;
    if (!top && !left) {
        Vec3 up = node(r - 1, c) - o, upLeft = node(r - 1, c - 1) - o, l = node(r, c - 1) - o;
        sum += up.Cross(upLeft);
        sum += upLeft.Cross(l);
    }
    if (!bottom && !left)
        sum += (node(r, c - 1) - o).Cross(node(r + 1, c) - o);
    if (!bottom && !right) {
        Vec3 down = node(r + 1, c) - o, downRight = node(r + 1, c + 1) - o, rt = node(r, c + 1) - o;
        sum += down.Cross(downRight);
        sum += downRight.Cross(rt);
    }
    if (!top && !right)
        sum += (node(r, c + 1) - o).Cross(node(r - 1, c) - o);
    return sum.Normalised();
}

// Tests the quad as two triangles and reports the first one hit. A triangle seen from behind or
// edge-on, or lying behind the origin, is skipped. The point on its plane counts when it falls
// within the triangle's bounding box, edges included.
bool GridLayer::RayQuad(const Vec3 &origin, const Vec3 &direction, const Quad &quad, Vec3 *hit) {
    const Vec3 *tris[2][3] = {{&quad.v[0], &quad.v[1], &quad.v[3]},
                              {&quad.v[1], &quad.v[2], &quad.v[3]}};
    for (auto &tri : tris) {
        const Vec3 &a = *tri[0], &b = *tri[1], &c = *tri[2];
        Vec3 n = (b - a).Cross(c - a);
        double facing = n.Dot(direction);
        if (!(facing < 0.0))
            continue;
        double t = n.Dot(a - origin) / facing;
        if (!(t > 0.0))
            continue;
        Vec3 p = origin + direction * t;
        double lo[3] = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                        std::min({a.z, b.z, c.z})};
        double hi[3] = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}),
                        std::max({a.z, b.z, c.z})};
        // A flat triangle has a box of no height, which rounding in p.z could miss; flat cells and
        // PickRay's ground quad depend on this snap.
        if (lo[2] == hi[2] && std::fabs(p.z - lo[2]) <= 0.0000001)
            p.z = lo[2];
        if (p.x >= lo[0] && p.x <= hi[0] && p.y >= lo[1] && p.y <= hi[1] && p.z >= lo[2] &&
            p.z <= hi[2]) {
            *hit = p;
            return true;
        }
    }
    return false;
}

bool GridLayer::PickRay(const Vec3 &a, const Vec3 &b, bool preview, Vec3 *hit) const {
    if (!Visible || heights.empty() || ncols < 2 || nrows < 2)
        return false;
    Vec3 direction = b - a;
    if (direction.Length() > 0.0)
        direction = direction.Normalised();
    // Where the ray meets the base plane, that point's x and y replace those of b, which limits
    // the search to the stretch above the base.
    Vec3 far = b;
    Quad ground;
    ground.v[0] = {-100.0, 100.0, Height};
    ground.v[1] = {-100.0, -100.0, Height};
    ground.v[2] = {100.0, -100.0, Height};
    ground.v[3] = {100.0, 100.0, Height};
    Vec3 onGround;
    if (RayQuad(a, direction, ground, &onGround)) {
        far.x = onGround.x;
        far.y = onGround.y;
    }
    int colStep = 1, rowStep = 1;
    if (preview && previewCols > 0 && previewRows > 0) {
        // At least 1, because a step of 0 would never end the loops. 1000 columns with 20 in the
        // preview give a step of 50.
        colStep = std::max(1, int(ncols / previewCols));
        rowStep = std::max(1, int(nrows / previewRows));
    }
    const CellStepPair steps = CellSteps();
    auto rowY = [&](int r) {
        return modelYMax - Fraction(r, nrows - 1.0) * (modelYMax - modelYMin);
    };
    auto colX = [&](int c) {
        return modelXMin + Fraction(c, ncols - 1.0) * (modelXMax - modelXMin);
    };
    const double yLowRay = std::min(a.y, far.y), yHighRay = std::max(a.y, far.y);
    bool found = false;
    double best = 0.0;
    for (int r = MinClipExtentY; r <= MaxClipExtentY - rowStep; r += rowStep) {
        double y0 = rowY(r), y1 = rowY(std::min(r + rowStep, int(nrows) - 1));
        double ylo = std::min(y0, y1), yhi = std::max(y0, y1);
        bool edgeBetween = (y0 > yLowRay && y0 < yHighRay) || (y1 > yLowRay && y1 < yHighRay);
        bool farInside = far.y >= ylo && far.y <= yhi;
        if (!edgeBetween && !farInside)
            continue;
        // The part of the segment from A to the far end (in x and y) inside the strip gives
        // the columns to try; a full crossing gives the two meeting points.
        double t0 = 0.0, t1 = 1.0;
        double dy = far.y - a.y;
        if (dy != 0.0) {
            double ta = (ylo - a.y) / dy, tb = (yhi - a.y) / dy;
            // With a.y = 0 and far.y = 2, a strip from 0.5 to 1 gives ta = 0.25 and tb = 0.5, so
            // only the x values between those fractions of the way matter.
            t0 = std::max(0.0, std::min(ta, tb));
            t1 = std::min(1.0, std::max(ta, tb));
            if (t0 > t1)
                continue;
        } else if (!(a.y >= ylo && a.y <= yhi)) {
            continue;
        }
        double xa = a.x + (far.x - a.x) * t0, xb = a.x + (far.x - a.x) * t1;
        // colX gives a cell's west edge, so a cell that starts just left of the range can still
        // reach into it.
        double widen = colStep * std::fabs(steps.xStep);
        double xlo = std::min(xa, xb) - widen, xhi = std::max(xa, xb) + widen;
        for (int c = MinClipExtentX; c <= MaxClipExtentX - colStep; c += colStep) {
            double x = colX(c);
            if (x < xlo || x > xhi)
                continue;
            Quad quad;
            if (!CellQuad(r, c, rowStep, colStep, steps.xStep, steps.yStep, 0, &quad))
                continue;
            Vec3 p;
            if (!RayQuad(a, direction, quad, &p))
                continue;
            double distance = (p - a).Length();
            // A ray can pass through several cells of the relief, so the one nearest to its start
            // wins.
            if (!found || distance < best) {
                found = true;
                best = distance;
                *hit = p;
            }
        }
    }
    return found;
}

void GridLayer::NodeWorldPoint(uint32_t c, uint32_t r, double *x, double *y, uint16_t *code) const {
    if (ncols == 0 || nrows == 0 || heights.empty()) {
        *x = *y = 0.0;
        *code = 0;
        return;
    }
    *x = xmin + c * (xmax - xmin) / ncols;
    *y = ymin + (ymax - ymin) * r / nrows;
    *code = (c >= ncols || r >= nrows) ? heights.back() : Code(r, c);
}

void GridLayer::WorldToNode(double x, double y, double *col, double *row) const {
    if (xmax > xmin && ymax > ymin && zmax >= zmin) {
        *col = (x - xmin) / (xmax - xmin) * ncols + 0.5;
        *row = (y - ymin) / (ymax - ymin) * nrows + 0.5;
    } else {
        *col = *row = 0.0;
    }
}

Vec3 GridLayer::WorldCentre() const {
    return {(xmin + xmax) / 2.0, (ymin + ymax) / 2.0, (zmin + zmax) / 2.0};
}

long long GridLayer::PolygonCount(bool fullResolution) const {
    if (!Visible)
        return 0;
    // The cast on the first factor makes the whole product 64-bit: 40000 x 40000 cells with two
    // triangles each come to 3.2 billion, more than an int holds.
    long long count =
        (long long)(MaxClipExtentY - MinClipExtentY) * (MaxClipExtentX - MinClipExtentX) * 2;
    if (!fullResolution && previewCols != 0 && previewRows != 0) {
        uint32_t ratio = ncols / previewCols;
        count = ratio == 0 ? 0 : count / ratio;
    }
    return count;
}

uint32_t PreviewCount(uint32_t n) {
    double factor = n >= 10000  ? 0.0002
                    : n >= 5000 ? 0.005
                    : n >= 1000 ? 0.02
                    : n >= 250  ? 0.1
                    : n >= 100  ? 0.2
                    : n >= 50   ? 0.4
                    : n >= 25   ? 0.7
                                : 1.0;
    // The fraction is cut off: 249 uses the factor 0.2 and gives 49.8, so 49. Sides below 25 keep
    // all their nodes.
    return static_cast<uint32_t>(n * factor);
}

} // namespace kestrane
