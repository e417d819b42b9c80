// Point-to-point intervisibility: whether two points of a numeric elevation grid, each with
// a height above the ground, see each other over flat ground or over the curved earth; by
// how much the worst obstruction blocks the line or the tightest place clears it; how much
// either height could be lowered or must be raised. The samples fill the caller's profile
// and, on request, a profile table and a line layer coloured by visibility as MIF/MID files.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"

#include "ovwin/crt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr ApiErrorCode kNoSampleRoom = 0x208A3105u;
constexpr ApiErrorCode kNoProfile = 0x208A51DFu;
// A base value: Run merges the grid query's own code into it, shifted left by 12 bits, so a code
// of 2 gives 0x200021DF.
constexpr ApiErrorCode kQueryFailed = 0x200001DFu;
constexpr ApiErrorCode kNoElevation = 0x208AF1DFu;
constexpr ApiErrorCode kFileNotOpened = 0x2089A102u;
constexpr ApiErrorCode kFileNotWritten = 0x2089A106u;
constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);
// A path of 259 bytes is accepted and one of 260 is refused, not counting the closing zero.
constexpr size_t kPathLimit = 259;
// Target system when the two end points are turned into degrees; the constant below is the source
// system when the computed samples are turned back.
constexpr const char *kLongLatFrom = "CoordSys Earth Projection 1,0";
constexpr const char *kLongLatBack = "CoordSys Earth Projection 1, 0";
// GRS 80.
constexpr double kSemiMajor = 6378137.0;
constexpr double kSemiMinor = 6356752.3141;

// Metres per unit as this call has always counted them; codes without a factor of their own
// count as kilometres.
double MetresPerUnit(int32_t code) {
    switch (code) {
    case 0:
        return 1609.344;
    case 2:
        return 0.0254;
    case 3:
        return 0.3048;
    case 4:
        return 0.9144;
    case 5:
        return 0.001;
    case 6:
        return 0.01;
    case 7:
        return 1.0;
    case 8:
        return 0.30480060960121924;
    case 9:
        return 1852.0;
    case 30:
        return 0.201168;
    case 31:
        return 20.1168;
    case 32:
        return 5.0292;
    default:
        return 1000.0;
    }
}

// A text file whose lines end in CR LF; the texts given use "\n".
class CrLfFile {
public:
    // Binary mode keeps the C library from changing the line ends that Put writes itself.
    explicit CrLfFile(const std::string &path) : file_(std::fopen(path.c_str(), "wb")) {}
    ~CrLfFile() { Close(); }
    CrLfFile(const CrLfFile &) = delete;
    CrLfFile &operator=(const CrLfFile &) = delete;
    bool Valid() const { return file_ != nullptr; }
    // "a\nb\n" is written as "a\r\nb\r\n"; the piece after the last line break is then empty and
    // Raw skips it. The input must not contain "\r\n" already, or the carriage return would be
    // doubled.
    void Put(const std::string &text) {
        size_t start = 0;
        for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
            Raw(text.data() + start, nl - start);
            Raw("\r\n", 2);
            start = nl + 1;
        }
        Raw(text.data() + start, text.size() - start);
    }
    // Tells whether all writes and the closing itself worked. fclose comes first in the expression
    // so that it runs even after a failed write, and its result counts because buffered data may
    // reach the disk only then. A second call returns the same answer.
    bool Close() {
        if (file_) {
            ok_ = std::fclose(file_) == 0 && ok_;
            file_ = nullptr;
        }
        return ok_;
    }

private:
    void Raw(const char *data, size_t size) {
        if (file_ && size && std::fwrite(data, 1, size, file_) != size)
            ok_ = false;
    }
    std::FILE *file_;
    bool ok_ = true;
};

// "out/line.mif" gives "out/line.mid". A dot that belongs to a folder is no extension, so
// "a.b/line" gives "a.b/line.mid". Both slash and backslash count as separators.
std::string MidPathOf(const std::string &mifPath) {
    const size_t nameStart = mifPath.find_last_of("/\\");
    const size_t dot = mifPath.rfind('.');
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart))
        return mifPath + ".mid";
    return mifPath.substr(0, dot) + ".mid";
}

// A null, empty or one-character path means that the file is not wanted.
bool Requested(const char *path) {
    return path && std::strlen(path) > 1;
}

bool HasControlCharacter(const char *text) {
    // The cast keeps bytes from 0x80 up, as in accented letters, from being negative where char is
    // signed and so passing for control characters.
    for (const char *c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
            return true;
    return false;
}

std::string Header(const char *charSet) {
    return crt::Format("Version 300\ncharset \"%s\"\n", charSet) + "Delimiter \",\"\n";
}

// Both files of an interchange pair, or the first failure.
ApiErrorCode WritePair(const std::string &mifPath, const std::string &mif,
                       const std::string &mid) {
    // Both files are opened before anything is put into either. If the second cannot be opened,
    // the first is left behind empty.
    CrLfFile mifFile(mifPath);
    if (!mifFile.Valid())
        return kFileNotOpened;
    CrLfFile midFile(MidPathOf(mifPath));
    if (!midFile.Valid())
        return kFileNotOpened;
    mifFile.Put(mif);
    midFile.Put(mid);
    // Both are closed explicitly, not by the destructors, so that an error found on closing still
    // reaches the result.
    const bool mifDone = mifFile.Close();
    const bool midDone = midFile.Close();
    return mifDone && midDone ? 0 : kFileNotWritten;
}

ApiErrorCode WriteProfileTable(const char *path, const VisibilityProfileSample *profile,
                               uint32_t n) {
    std::string mif = Header(GetCharSetName());
    mif += "Columns 5\n  Distance Float\n";
    mif += "\tViewable_Elevation  Float\n \tSurface_Elevation Float\n";
    mif += "  Relative_Viewable_Elevation Float\n  Relative_Elevation Float\nData\n\n";
    std::string mid;
    // Each sample adds one "none" to the MIF text, as the table has no map objects, and one row to
    // the MID text. The two belong together by position, so their numbers must stay equal.
    for (uint32_t i = 0; i < n; ++i) {
        mif += "none\n";
        const VisibilityProfileSample &s = profile[i];
        mid += crt::Format("%11.8g, %11.8g, %11.8g, %11.8g, %11.8g\n", s.distance,
                           s.viewableElevation, s.surfaceElevation, s.relativeViewableElevation,
                           s.relativeElevation);
    }
    return WritePair(path, mif, mid);
}

// The line from the From point to the To point in stretches of one visibility each, green
// ("T") where the samples are seen and red ("F") where they are hidden.
ApiErrorCode WriteLineLayer(const char *path, const char *coordSys, const double *xy,
                            const VisibilityProfileSample *profile, uint32_t n, double fromX,
                            double fromY, double toX, double toY) {
    std::string mif = Header(GetCharSetName());
    mif += coordSys;
    mif += "\nColumns 1\n  Visible Logical\nData\n\n";
    std::string mid;
    // Adds a line object and its data row in one step, which keeps the two files in the same
    // order.
    auto stretch = [&](bool seen, double x0, double y0, double x1, double y1) {
        mif += crt::Format("Line %11.8g %11.8g %11.8g %11.8g\n", x0, y0, x1, y1);
        mif += seen ? "    Pen (3,2,65280)\n" : "    Pen (3,2,16711680)\n";
        mid += seen ? "T\n" : "F\n";
    };
    // Starting as seen agrees with the first sample, whose elevations Run sets all equal.
    bool seen = true;
    double startX = fromX, startY = fromY;
    for (uint32_t i = 0; i < n; ++i) {
        // Exact comparison works here because Run stores the same quotient in both fields of a
        // sample it finds visible.
        const bool sampleSeen = profile[i].relativeViewableElevation == profile[i].relativeElevation;
        if (sampleSeen == seen)
            continue;
        // A stretch ends at the first sample whose visibility differs, and the next begins there.
        // For seen, seen, hidden, hidden, seen there are three: From to the third sample in green,
        // third to fifth in red, and fifth to the To point in green, with practically no length.
        stretch(seen, startX, startY, xy[2 * i], xy[2 * i + 1]);
        seen = sampleSeen;
        startX = xy[2 * i];
        startY = xy[2 * i + 1];
    }
    // The last stretch has no change to end it, so it is written here; a line seen throughout is
    // this one object.
    stretch(seen, startX, startY, toX, toY);
    return WritePair(path, mif, mid);
}

struct Call {
    GridHeader *grid;
    const char *profilePath;
    const char *linePath;
    // Heights are in the grid's elevation units. k scales the earth's radius, and a k of 0 selects
    // flat ground.
    double fromX, fromY, fromHeight, toX, toY, toHeight, k;
    uint32_t n;
    VisibilityProfileSample *profile;
};

// visible decides how the rest reads: for 1, the tightest clearance and how far each height could
// be lowered; for 0, the worst obstruction and how far each must be raised.
struct Verdict {
    uint32_t visible = 0;
    double obstruction = 0, toAdjust = 0, fromAdjust = 0;
};

// Works in four steps: place n samples between the points, read all their elevations, walk them
// once from the From end while keeping the extremes, then write the requested files. Heights and
// distances are in metres during the walk and are divided by fz on the way out. It relies on
// ovInterVisibility for n of at least 2 and for pointers that are not null.
ApiErrorCode Run(const Call &c, Verdict *verdict) {
    GridHeader *grid = c.grid;
    const uint32_t n = c.n;
    const double fz = MetresPerUnit(grid->numericInfo ? grid->numericInfo->zUnitsCode : 999);
    const double fromH = c.fromHeight * fz, toH = c.toHeight * fz;
    const bool curved = c.k != 0;
    const double dx = c.toX - c.fromX, dy = c.toY - c.fromY;
    const double D = std::sqrt(dx * dx + dy * dy);
    const double pi = 4 * std::atan(1.0), rad = pi / 180;

    // Widened before doubling, so that a large n cannot wrap in 32 bits.
    std::unique_ptr<double[]> xy(new (std::nothrow) double[2 * size_t{n}]);
    if (!xy)
        return kNoSampleRoom;

    // fc, metres per map unit, matters only on flat ground; theta, re and rk are set only for the
    // curved earth. step is in map units when flat and in radians when curved.
    double fc = 1, theta = 0, re = 0, rk = 0, step;
    if (!curved) {
        fc = MetresPerUnit(grid->unitsCode);
        step = D / (n - 1);
        for (uint32_t i = 0; i < n; ++i) {
            // Each position comes from its own fraction, so rounding does not add up along the
            // line. With n of 5 the fractions are 0, 0.25, 0.5, 0.75 and 1.
            const double f = static_cast<double>(i) / (n - 1);
            xy[2 * i] = c.fromX + dx * f;
            xy[2 * i + 1] = c.fromY + dy * f;
        }
    } else {
        double ends[4] = {c.fromX, c.fromY, c.toX, c.toY};
        int32_t two = 2;
        // Errors of the conversions are not reported, as the dialog has always had it.
        ovReProjectPoints(&two, ends, grid->coordSys, kLongLatFrom, nullptr, nullptr);
        const double l1 = ends[0] * rad, p1 = ends[1] * rad, l2 = ends[2] * rad,
                     p2 = ends[3] * rad;
        // The angle between the two points seen from the earth's centre. Rounding can push the sum
        // slightly past 1 for points that nearly coincide, and acos would then return NaN, hence
        // the clamp.
        theta = std::acos(std::clamp(std::cos(l2 - l1) * std::cos(p2) * std::cos(p1) +
                                         std::sin(p2) * std::sin(p1),
                                     -1.0, 1.0));
        // A and B are the east and north parts of the starting direction. When both are 0, as for
        // coinciding points, there is no direction, and north is used to avoid dividing by 0.
        const double A = std::sin(l2 - l1) * std::cos(p2);
        const double B = std::sin(p2) * std::cos(p1) - std::cos(l2 - l1) * std::cos(p2) * std::sin(p1);
        const double h = std::sqrt(A * A + B * B);
        const double sinA = h > 0 ? A / h : 0, cosA = h > 0 ? B / h : 1;
        step = theta / (n - 1);
        for (uint32_t i = 0; i < n; ++i) {
            // Walks the great circle by the angle t from the From point. Heading due east from
            // latitude 0 and longitude 0, sinA is 1 and cosA is 0, so the latitude stays 0 and the
            // longitude equals t.
            const double t = i * step;
            const double lat = std::asin(std::sin(p1) * std::cos(t) +
                                         std::cos(p1) * std::sin(t) * cosA);
            const double X = std::cos(t) * std::cos(p1) * std::cos(l1) -
                             std::sin(t) * cosA * std::sin(p1) * std::cos(l1) -
                             std::sin(t) * sinA * std::sin(l1);
            const double Y = std::cos(t) * std::cos(p1) * std::sin(l1) -
                             std::sin(t) * cosA * std::sin(p1) * std::sin(l1) +
                             std::sin(t) * sinA * std::cos(l1);
            // atan2 keeps the right quadrant for longitudes beyond 90 degrees either way.
            xy[2 * i] = std::atan2(Y, X) / rad;
            xy[2 * i + 1] = lat / rad;
        }
        auto count = static_cast<int32_t>(n);
        // Needed before the elevations are read and the line layer is written, as both use xy in
        // the grid's own system.
        ovReProjectPoints(&count, xy.get(), kLongLatBack, grid->coordSys, nullptr, nullptr);
        const double s1 = std::sin(p1), c1 = std::cos(p1);
        // The ellipsoid's radius at the From point's latitude: the semi-major axis at the equator
        // and the semi-minor axis at a pole. It serves for the whole line.
        re = kSemiMajor * kSemiMinor /
             std::sqrt(kSemiMajor * kSemiMajor * s1 * s1 + kSemiMinor * kSemiMinor * c1 * c1);
        rk = re * c.k;
    }

    // Every elevation first, so that a failure writes nothing.
    std::unique_ptr<double[]> z(new (std::nothrow) double[n]);
    if (!z)
        return kNoSampleRoom;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t kind = 0;
        double value = 0;
        const char *text = nullptr;
        if (ApiErrorCode rc = ovGetGridValue(xy[2 * i], xy[2 * i + 1], grid, &kind, &value, &text))
            return kQueryFailed | (rc << 12);
        // One sample off the grid or without a number fails the whole call, for the walk below
        // needs each elevation.
        if (kind != OV_VALUE_NUMBER)
            return kNoElevation;
        z[i] = value * fz;
    }

    const double z0 = z[0], zN = z[n - 1];
    const double e1 = z0 + fromH;
    // On the curved earth the far point sinks below the level of the From point. At 10 km with a
    // radius of 6,371,000 m, a k of 1 lowers it by about 7.8 m and a k of 4/3 by about 5.9 m.
    double e2 = zN + toH;
    if (curved)
        e2 -= (1 - std::cos(theta / c.k)) * rk;
    const double L = curved ? re * std::sin(theta) : fc * D;
    // Slope of the straight sight line between the two raised ends.
    const double m = (e2 - e1) / L;
    const double quarterCell = grid->cellSize / 4;

    VisibilityProfileSample *profile = c.profile;
    // The walk starts at sample 1, because the distance of sample 0 is 0 and its slope could not
    // be computed; its entry is therefore filled here.
    profile[0] = {0, z0 / fz, z0 / fz, z0 / fz, z0 / fz};
    double horizon = -1e37, worst = -1e37, clearance = 1e37, toRaise = -1e37, fromRaise = -1e37;
    // Starting from the full heights keeps the amounts to lower from exceeding them.
    double toLower = toH, fromLower = fromH, t = 0;
    for (uint32_t i = 1; i < n; ++i) {
        const double zi = z[i];
        t += step;
        double drop = 0, x;
        if (curved) {
            drop = (1 - std::cos(std::asin(std::sin(t / c.k)))) * rk;
            x = re * std::sin(t);
        } else {
            x = fc * t;
        }
        // Ground elevation measured in the same frame as e1 and e2, with the earth's curvature
        // taken off.
        const double zr = zi - drop;
        const double s = (zr - e1) / x;
        horizon = std::max(horizon, s);
        // The elevation needed at the To end for the line from the From end to just touch this
        // sample.
        const double hFwd = e1 + s * L;
        // The same seen from the To end: where a line from e2 over this sample arrives at the From
        // point. At the last sample L - x would be 0 apart from rounding, so a hugely negative
        // value stands in, which cannot win the minimum for fromLower.
        const double hBack = i == n - 1 ? e2 - 1e10 * L : e2 + L * (zr - e2) / (L - x);
        // Height of the sight line above the ground here. With level ground at 0, both heights 10
        // and a hill of 14 halfway along 100 m, the gap at the hill is 10 - 14 = -4, so worst
        // becomes 4. Both hFwd and hBack are 18 there, so either end must be raised by 8.
        const double gap = e1 + x * m - zr;
        if (gap <= 0)
            worst = std::max(worst, -gap);
        else
            clearance = std::min(clearance, gap);
        // Until a sample reaches the line, the amounts to lower are narrowed. After that only the
        // raises matter, since a blocked verdict does not use the other two.
        if (worst == -1e37) {
            toLower = std::min(toLower, e2 - hFwd);
            fromLower = std::min(fromLower, e1 - hBack);
        } else {
            if (x > quarterCell)
                toRaise = std::max(toRaise, hFwd - e2);
            if (L - x > quarterCell)
                fromRaise = std::max(fromRaise, hBack - e1);
        }
        VisibilityProfileSample &p = profile[i];
        p.distance = x / fz;
        p.surfaceElevation = zi / fz;
        p.relativeElevation = zr / fz;
        // Elevation, at this sample, of the steepest sight line so far. In the example above, the
        // sample at 75 m has v = 10 + 75 * 0.08 = 16. Ground 0 plus the target's height 10 stays
        // below that, so it is hidden, and the ground would have to reach 6.
        const double v = e1 + x * horizon;
        if (v < zr + toH) {
            p.relativeViewableElevation = zr / fz;
            p.viewableElevation = p.surfaceElevation;
        } else {
            p.relativeViewableElevation = (v - toH) / fz;
            // Puts the curvature back, so that this value compares with surfaceElevation as the
            // relative one does with relativeElevation.
            p.viewableElevation = drop / fz + p.relativeViewableElevation;
        }
    }
    // A worst of exactly 0, where the ground just touches the line, still counts as visible.
    if (worst > 0) {
        *verdict = {0, worst / fz, toRaise / fz, fromRaise / fz};
    } else {
        *verdict = {1, clearance / fz, toLower / fz, fromLower / fz};
    }

    // The files come last, when the profile is complete. If the table fails, the line layer is not
    // tried, but the caller's profile array is already filled.
    if (Requested(c.profilePath))
        if (ApiErrorCode rc = WriteProfileTable(c.profilePath, profile, n))
            return rc;
    if (Requested(c.linePath))
        if (ApiErrorCode rc = WriteLineLayer(c.linePath, grid->coordSys, xy.get(), profile, n,
                                             c.fromX, c.fromY, c.toX, c.toY))
            return rc;
    return 0;
}

} // namespace

extern "C" {

BVTERRA_API ApiErrorCode ovInterVisibility(GridHeader *grid, const char *profilePath,
                                           const char *linePath, double *fromX, double *fromY,
                                           double *fromHeight, double *toX, double *toY,
                                           double *toHeight, double *curvature,
                                           intptr_t reserved, uint32_t *visible,
                                           double *obstruction, double *toAdjust,
                                           double *fromAdjust, uint32_t *sampleCount,
                                           VisibilityProfileSample *profile) {
    (void)reserved;
    // On failure visible receives the low 16 bits of the code, for example 0x51DF for kNoProfile,
    // so the return value must be checked before visible is read as a yes or no.
    auto fail = [visible](ApiErrorCode rc) {
        if (visible)
            *visible = rc & 0xFFFFu;
        return rc;
    };
    // Fewer than 2 samples would make n - 1 zero or wrap it, and Run divides by it. The negated
    // comparison refuses a NaN cell size as well as one of 0 or less.
    if (!grid || !grid->coordSys || !fromX || !fromY || !fromHeight || !toX || !toY ||
        !toHeight || !curvature || !visible || !obstruction || !toAdjust || !fromAdjust ||
        !sampleCount || *sampleCount < 2 || !(grid->cellSize > 0))
        return fail(kBadArgument);
    if (!profile)
        return fail(kNoProfile);
    if ((profilePath && std::strlen(profilePath) > kPathLimit) ||
        (linePath && std::strlen(linePath) > kPathLimit))
        return fail(kBadArgument);
    // The system's clause becomes a line of the layer's header: a line break in it would
    // make lines of the file of its own.
    if (Requested(linePath) && HasControlCharacter(grid->coordSys))
        return fail(kBadArgument);
    // The values are matched to the fields of Call by position alone, so a change in the order of
    // the fields must be made here too.
    const Call call{grid,    profilePath, linePath, *fromX,     *fromY,
                    *fromHeight, *toX,     *toY,     *toHeight, *curvature,
                    *sampleCount, profile};
    Verdict verdict;
    // The verdict is copied out only after success; on failure, visible is the one result variable
    // that changes.
    if (ApiErrorCode rc = Run(call, &verdict))
        return fail(rc);
    *visible = verdict.visible;
    *obstruction = verdict.obstruction;
    *toAdjust = verdict.toAdjust;
    *fromAdjust = verdict.fromAdjust;
    return 0;
}

} // extern "C"

BVTERRA_TWIN(ovInterVisibilityStdCall, ovInterVisibility)
