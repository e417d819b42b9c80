// Model space through the master grid, the three viewing modes, and the tooltip text of a
// picking ray.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ks_doc.h"

namespace kestrane {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

Matrix4 RotationX(double t) {
    Matrix4 r = Matrix4::Identity();
    r.Set(1, 1, std::cos(t));
    r.Set(1, 2, -std::sin(t));
    r.Set(2, 1, std::sin(t));
    r.Set(2, 2, std::cos(t));
    return r;
}

Matrix4 RotationZ(double p) {
    Matrix4 r = Matrix4::Identity();
    r.Set(0, 0, std::cos(p));
    r.Set(0, 1, -std::sin(p));
    r.Set(1, 0, std::sin(p));
    r.Set(1, 1, std::cos(p));
    return r;
}

} // namespace

// Maps linearly through the first grid, the master. With no grid, or one without width or height,
// it returns the origin rather than divide by zero. Height is first spread over 0 to 65534 steps,
// then scaled: with zmin 100 and zmax 300, z 200 becomes 32767 x zStep x scale. A flat grid puts
// every height at 0.
Vec3 CKsDoc::RealToModel(const Vec3 &w) const {
    if (grids.empty())
        return {};
    const GridLayer &m = grids.front();
    if (m.xmin == m.xmax || m.ymin == m.ymax)
        return {};
    Vec3 r;
    r.x = m.modelXMin + (w.x - m.xmin) / (m.xmax - m.xmin) * (m.modelXMax - m.modelXMin);
    r.y = m.modelYMin + (w.y - m.ymin) / (m.ymax - m.ymin) * (m.modelYMax - m.modelYMin);
    r.z = m.zmin != m.zmax ? ((w.z - m.zmin) / (m.zmax - m.zmin) * 65534.0) * (m.zStep * m.scale)
                           : 0.0;
    return r;
}

// Inverse of RealToModel, with its own guards on the model extents it divides by. When zStep or
// scale is 0 the height cannot be recovered, and zmin is given instead.
Vec3 CKsDoc::ModelToReal(const Vec3 &v) const {
    if (grids.empty())
        return {};
    const GridLayer &m = grids.front();
    if (m.modelXMin == m.modelXMax || m.modelYMin == m.modelYMax)
        return {};
    Vec3 r;
    r.x = m.xmin + (m.xmax - m.xmin) * (v.x - m.modelXMin) / (m.modelXMax - m.modelXMin);
    r.y = m.ymin + (v.y - m.modelYMin) * (m.ymax - m.ymin) / (m.modelYMax - m.modelYMin);
    r.z = m.zStep != 0.0 && m.scale != 0.0
              ? m.zmin + (m.zmax - m.zmin) * v.z * (1.0 / 65534.0) / m.zStep / m.scale
              : m.zmin;
    return r;
}

// Stores both points, then derives the angles from the model-space vector that runs from target to
// eye. The distance is taken between the unconverted points, so it stays in real units.
void CKsDoc::SetCameraFromTo(double toX, double toY, double toZ, double fromX, double fromY,
                             double fromZ) {
    if (!scene)
        return;
    SceneProperties &s = *scene;
    s.ViewToPointX = toX, s.ViewToPointY = toY, s.ViewToPointZ = toZ;
    s.ViewFromPointX = fromX, s.ViewFromPointY = fromY, s.ViewFromPointZ = fromZ;
    Vec3 d = RealToModel({fromX, fromY, fromZ}) - RealToModel({toX, toY, toZ});
    if (d.x == 0.0 && d.y == 0.0) {
        s.ViewAzimuth = 0.0;
    } else {
        // With x as the first argument, azimuth is counted from +y towards +x: d (1, 0) gives 90,
        // and d (-1, 0) gives -90, shifted to 270.
        s.ViewAzimuth = std::atan2(d.x, d.y) * kDegreesPerRadian;
        if (s.ViewAzimuth < 0.0)
            s.ViewAzimuth += 360.0;
    }
    double len = d.Length();
    s.ViewInclination = len > 0.0 ? std::asin(d.z / len) * kDegreesPerRadian : 0.0;
    s.ViewDistance = (Vec3{fromX, fromY, fromZ} - Vec3{toX, toY, toZ}).Length();
}

// Returns the rotated offset as a position in real coordinates, not as a difference, because
// ModelToReal adds the grid's origin. Callers must take that origin out again.
Vec3 CKsDoc::CameraOffset(double azimuth, double inclination, double distance) const {
    if (grids.empty() || grids.front().xmin == grids.front().xmax)
        return {};
    const GridLayer &m = grids.front();
    // Negates the inclination while keeping the angle non-negative for inputs within 360 degrees:
    // 30 becomes 330, and -30 becomes 30.
    double theta = Radians(inclination > 0.0 ? 360.0 - inclination : -inclination);
    Matrix4 r = RotationX(theta) * RotationZ(Radians(azimuth));
    // Clears rounding residue such as cos(90 degrees), about 6e-17, so right-angle views give
    // exact zeros.
    for (double &v : r.m)
        if (std::fabs(v) < 1e-7)
            v = 0.0;
    // Converts the real distance to model units by the x extents alone; the guard above keeps this
    // divisor from being 0.
    double d = distance * (m.modelXMax - m.modelXMin) / (m.xmax - m.xmin);
    return ModelToReal(r.Transform({0.0, d, 0.0}));
}

void CKsDoc::SetCameraToLocation(double toX, double toY, double toZ, double azimuth,
                                 double inclination, double distance) {
    if (!scene || grids.empty())
        return;
    SceneProperties &s = *scene;
    const GridLayer &m = grids.front();
    s.ViewToPointX = toX, s.ViewToPointY = toY, s.ViewToPointZ = toZ;
    s.ViewAzimuth = azimuth, s.ViewInclination = inclination, s.ViewDistance = distance;
    Vec3 p = CameraOffset(azimuth, inclination, distance);
    // Removes the grid centre and zmin that CameraOffset's result contains. This fits model x and
    // y ranges centred on 0: for xmin 1000 and xmax 3000, a zero offset comes back as 2000, and
    // subtracting 2000 leaves toX.
    s.ViewFromPointX = toX - (m.xmin + (m.xmax - m.xmin) * 0.5) + p.x;
    s.ViewFromPointY = toY - (m.ymin + (m.ymax - m.ymin) * 0.5) + p.y;
    s.ViewFromPointZ = (toZ - m.zmin) + p.z;
}

void CKsDoc::SetCameraFromLocation(double fromX, double fromY, double fromZ, double azimuth,
                                   double inclination, double distance) {
    if (!scene || grids.empty())
        return;
    SceneProperties &s = *scene;
    const GridLayer &m = grids.front();
    s.ViewFromPointX = fromX, s.ViewFromPointY = fromY, s.ViewFromPointZ = fromZ;
    s.ViewAzimuth = azimuth, s.ViewInclination = inclination, s.ViewDistance = distance;
    Vec3 p = CameraOffset(azimuth, inclination, distance);
    // CameraOffset returns a position here too, so the same centre and zmin are taken out.
    s.ViewToPointX = fromX - (m.xmin + (m.xmax - m.xmin) * 0.5) + p.x;
    s.ViewToPointY = fromY - (m.ymin + (m.ymax - m.ymin) * 0.5) + p.y;
    s.ViewToPointZ = (fromZ - m.zmin) + p.z;
}

// A unit vector at right angles to the direction given by the stored angles. Inclination 0 gives
// +z; inclination 90 with azimuth 0 gives -y, so the view from straight above still has a defined
// up.
Vec3 CKsDoc::CameraUpVector() const {
    if (!scene)
        return {0.0, 0.0, 1.0};
    double a = Radians(180.0 - scene->ViewAzimuth), i = Radians(scene->ViewInclination);
    return {-std::sin(i) * std::sin(a), std::sin(i) * std::cos(a), std::cos(i)};
}

std::string CKsDoc::PickText(const Vec3 &rayStart, const Vec3 &rayEnd, bool preview) const {
    const int p = settings ? settings->precision : 2;
    auto shown = [p](double v) { return FormatFixed(RoundToPrecision(v, p), p); };
    std::string text;
    for (size_t i = 0; i < grids.size(); ++i) {
        const GridLayer &grid = grids[i];
        Vec3 hit;
        if (!grid.PickRay(rayStart, rayEnd, preview, &hit))
            continue;
        Vec3 w = ModelToReal(hit);
        double z = grid.WorldZFromModel(hit.z);
        // A height under the grid's zmin is turned into 0, which the line below prints as NULL.
        if (z < grid.zmin)
            z = 0.0;
        std::string line = grid.BaseName() + ": " + shown(w.x) + ", " + shown(w.y) + ", " +
                           (z != 0.0 ? shown(z) : std::string("NULL"));
        if (i + 1 < grids.size())
            line += "\n";
        text += line;
    }
    // The line break depends on the grid's position, not on later hits, so one is left over when
    // the last grids are missed; with no hits the text stays empty.
    size_t end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Rounds by printing and reading back, so the result is the double nearest to the decimal text:
// 3.14159 with 2 decimals passes through "3.14". The first snprintf builds the format itself, here
// "%.2f".
double RoundToPrecision(double value, int decimals) {
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return std::strtod(text, nullptr);
}

// Negative decimals count as 0, and whole numbers keep a trailing point: 12.4 with 0 decimals
// gives "12.".
std::string FormatFixed(double value, int decimals) {
    if (decimals < 0)
        decimals = 0;
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    if (decimals == 0)
        result += ".";
    return result;
}

} // namespace kestrane
