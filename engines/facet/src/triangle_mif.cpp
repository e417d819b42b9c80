/*
 * Exports the triangles of a gridding run as MIF regions, with each circumcentre as a row of the
 * MID file. WriteTriangleMif picks a number format from the size of the coordinates, writes the
 * MIF header, then goes through the triangles once, adding one region and one row for each, so
 * that rows and regions stay in step. Corners and centres are computed in frame coordinates and
 * mapped to source units only when printed. Write errors are collected in each CrLfFile and
 * surface at Close; a failed run leaves its files in place.
 */
#include "triangle_mif.h"

#include "coord_text.h"

#include "ovwin/crt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace facet {

namespace {

constexpr double kMissingCentreX = 200.0;

// A text file whose lines end in CR LF; the texts given use "\n".
class CrLfFile {
public:
    explicit CrLfFile(const std::string &path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_)
            std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~CrLfFile() { Close(); }
    bool Valid() const { return file_ != nullptr; }
    // Splits the text at each "\n" and writes CR LF in its place; a tail without a line end is
    // written as it is, so a line can be built from several calls. Without an open file it does
    // nothing.
    void Put(const std::string &text) {
        if (!file_)
            return;
        size_t start = 0;
        for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
            Raw(text.data() + start, nl - start);
            Raw("\r\n", 2);
            start = nl + 1;
        }
        Raw(text.data() + start, text.size() - start);
    }
    // Can be called again, as the destructor does: later calls return the stored result.
    bool Close() {
        if (!file_)
            return ok_;
        ok_ = std::fclose(file_) == 0 && ok_;
        file_ = nullptr;
        return ok_;
    }

private:
    void Raw(const char *data, size_t size) {
        if (size && std::fwrite(data, 1, size, file_) != size)
            ok_ = false;
    }
    std::FILE *file_ = nullptr;
    bool ok_ = true;
};

} // namespace

std::string MidPathOf(const std::string &mifPath) {
    const size_t nameStart = mifPath.find_last_of("/\\");
    const size_t dot = mifPath.rfind('.');
    // A dot in a directory name is no extension: "a.b/tri" becomes "a.b/tri.mid", while
    // "a/tri.mif" becomes "a/tri.mid".
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart))
        return mifPath + ".mid";
    return mifPath.substr(0, dot) + ".mid";
}

XY MifCircumcentre(const XY &p0, const XY &p1, const XY &p2) {
    const XY m01{0.5 * (p0.x + p1.x), 0.5 * (p0.y + p1.y)};
    const XY m12{0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y)};
    const double dx01 = p1.x - p0.x, dy01 = p1.y - p0.y;
    const double dx12 = p2.x - p1.x, dy12 = p2.y - p1.y;
    // A steep edge has the horizontal line through its middle as its bisector.
    const bool steep01 = std::fabs(dy01) * 0.00001 > std::fabs(dx01);
    const bool steep12 = std::fabs(dy12) * 0.00001 > std::fabs(dx12);
    if (steep01 && steep12)
        return {kMissingCentreX, p0.y};
    if (steep01) {
        const double cy = m01.y;
        return {m12.x + (dy12 / dx12) * (m12.y - cy), cy};
    }
    if (steep12) {
        const double cy = m12.y;
        return {m01.x + (dy01 / dx01) * (m01.y - cy), cy};
    }
    const double s01 = dy01 / dx01, s12 = dy12 / dx12;
    // Nearly equal slopes mean corners almost in line, whose bisectors do not meet usefully. The
    // negated form also catches the NaN slope of two equal corners.
    if (!(std::fabs(s01 - s12) >= 0.00001))
        return {kMissingCentreX, p0.y};
    // Intersection of the two bisectors, x = m.x + s * (m.y - y). For (0,0), (2,2), (4,0) the
    // slopes are 1 and -1 and the middles (1,1) and (3,1), so cx is 4 / 2 = 2 and cy is 0.
    const double cx = (s01 * (m12.x + s12 * (m12.y - m01.y)) - s12 * m01.x) / (s01 - s12);
    // Dividing by the steeper slope avoids a zero divisor, since one of the edges may be level.
    const double cy =
        std::fabs(s12) < std::fabs(s01) ? m01.y + (m01.x - cx) / s01 : m12.y + (m12.x - cx) / s12;
    return {cx, cy};
}

ApiErrorCode WriteTriangleMif(const GriddingRun &run, const std::string &mifPath,
                              const MifCodes &codes) {
    CrLfFile mif(mifPath);
    if (!mif.Valid())
        return codes.mifFailed;

    const TinFileHead &h = run.head;
    const double largest =
        std::max({std::fabs(h.xmin), std::fabs(h.xmax), std::fabs(h.ymin), std::fabs(h.ymax)});
    std::string pointForm = "% 16.9E % 16.9E\n";
    std::string centreForm = "% 16.9E, % 16.9E\n";
    if (largest > 0) {
        const double k = std::ceil(std::log10(largest));
        // Larger coordinates get fewer decimals: 500000 gives k = 6 and "% 14.6f". Outside 0 to 8,
        // or when all bounds are 0, the exponent form stays.
        if (k >= 0 && k <= 8) {
            const unsigned decimals = 12u - static_cast<unsigned>(k);
            pointForm = crt::Format("%% %u.%uf %% %u.%uf\n", 14u, decimals, 14u, decimals);
            centreForm = crt::Format("%% %u.%uf, %% %u.%uf\n", 14u, decimals, 14u, decimals);
        }
    }

    const GridFrame &f = run.frame;
    mif.Put("Version 300\nCharset \"WindowsLatin1\"\n");
    mif.Put("Delimiter \",\"\n");
    mif.Put(run.coordSys);
    // The CoordString was written without a line end so that the bounds can continue its line.
    if (!IsNonEarth(run.coordSys))
        mif.Put(crt::Format(" Bounds (%g, %g) (%g, %g)\n", f.x0, f.y0, f.x1, f.y1));
    mif.Put("\nColumns 2\n X_centre Float\n Y_centre Float\nData\n\n");

    CrLfFile mid(MidPathOf(mifPath));
    if (!mid.Valid())
        return codes.midFailed;
    auto line = [&](const std::string &form, const XY &p) {
        return crt::Format(form.c_str(), f.MapX(p.x), f.MapY(p.y));
    };
    for (const Triangle &t : run.triangles) {
        const XY &a = run.xy[t.v[0]];
        const XY &b = run.xy[t.v[1]];
        const XY &c = run.xy[t.v[2]];
        mid.Put(line(centreForm, MifCircumcentre(a, b, c)));
        mif.Put("Region 1\n 4\n");
        mif.Put(line(pointForm, a));
        mif.Put(line(pointForm, b));
        mif.Put(line(pointForm, c));
        // The first corner is repeated to close the ring, which makes the 4 points announced
        // above.
        mif.Put(line(pointForm, a));
    }
    // Both files are closed before either result is returned; if both failed, the MIF code wins.
    const bool midWritten = mid.Close();
    if (!mif.Close())
        return codes.mifFailed;
    return midWritten ? 0 : codes.midFailed;
}

} // namespace facet
