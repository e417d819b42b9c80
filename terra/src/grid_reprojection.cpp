// Grid reprojection: the check that estimates the target extent and cell sizes by walking
// the grid's border with quadratic fits, and the reprojection that writes the new grid file
// and its .tab itself, byte for byte from the source's own header. Coordinates are converted
// only at a few points through ovReProjectPoints; the tiles approximate the rest.
#include "bvterra/bvterra.h"

#include "src/grid_file.h"

#include "call_outs.h"
#include "file_services.h"
#include "reprojection.h"

#include "ovwin/crt.h"
#include "ovwin/environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>

namespace terra {

namespace {

constexpr ApiErrorCode kNoCoordSys = 0x200001DF;
constexpr ApiErrorCode kUnparsable = 0x210E21DF;
constexpr ApiErrorCode kNoExtent = 0x210E31DF;
constexpr ApiErrorCode kSameSystem = 0x290E4179;
constexpr ApiErrorCode kRoundTripFailed = 0x210E51DF;
constexpr ApiErrorCode kRoundTripDrift = 0x290E617A;
// Returned by Reproject; the codes above it belong to CheckReproject.
constexpr ApiErrorCode kFourByteCells = 0x20000174;

uint32_t Plain(ReprojectResult r) {
    return static_cast<uint32_t>(r);
}

// Owns one descriptor, with -1 for none. A copy would close the same descriptor a second time, so
// hand on the number, not the object.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

// The range of one quantity over the border: X, Y or the transformed cell length D.
struct Range {
    // Pointers to the caller's variables, so a temporary such as Range{&minX_, &maxX_} widens the
    // members themselves. A NaN leaves both bounds as they are, because its comparisons are false.
    double *lo, *hi;
    void Widen(double v) const {
        *lo = std::min(*lo, v);
        *hi = std::max(*hi, v);
    }
};

// The quadratic through samples 0, 2 and 4 has the value (3 f0 + 6 f2 - f4) / 8 at the first
// quarter, and the mirrored formula holds at the third. Both sides are kept times 8, so the
// deviation really allowed is tol / 8. The squares 0, 1, 4, 9, 16 give 0 + 24 - 16 - 8 = 0 and fit
// exactly.
bool Fits(const double f[5], double tol) {
    return std::fabs(3 * f[0] + 6 * f[2] - f[4] - 8 * f[1]) <= tol &&
           std::fabs(3 * f[4] + 6 * f[2] - f[0] - 8 * f[3]) <= tol;
}

// Widens a range by the turning point of the quadratic through (0, f0), (L/2, f2), (L, f4).
void WidenByTurningPoint(const double f[5], double L, const Range &range) {
    // With L = 4 and samples 0, 3, 4, 3, 0, b is 16 / 4 = 4 and a is -8 / 8 = -1. The turning
    // point is then t = 2 with value 4.
    const double b = (4 * f[2] - 3 * f[0] - f[4]) / L;
    const double a = (f[0] - 2 * f[2] + f[4]) / (L * L / 2);
    double t;
    // A nearly straight piece has no usable turning point, and dividing by a tiny a would throw t
    // far off. A point next to the higher end is taken instead, which adds next to nothing, since
    // both ends are already in the range.
    if (std::fabs(a) >= (L / 2) * 1e-10)
        t = -b / (2 * a);
    else
        t = b <= 0 ? L * 1e-10 : L * 0.9999999999;
    // A turning point outside the piece is not on the stretch that the samples describe, so it is
    // ignored.
    if (t > 0 && t < L)
        range.Widen(a * t * t + b * t + f[0]);
}

// X_, Y_ and D_ hold the five samples of the piece being walked, while the ranges grow over all
// four sides. The cell length range is not reset, so an object serves one Run. The grid is held by
// reference and must outlive the walk.
class BorderWalk {
public:
    BorderWalk(const GridHeader &grid, const CoordStruct &from, const CoordStruct &to)
        : grid_(grid), from_(from), to_(to) {}

    // 0, or the converter's code.
    uint32_t Run(ReprojectEstimate *e) {
        double corners[8] = {grid_.xmin, grid_.ymin, grid_.xmin, grid_.ymax,
                             grid_.xmax, grid_.ymax, grid_.xmax, grid_.ymin};
        if (uint32_t rc = Transform(corners, 4))
            return rc;
        // The corners start the X and Y ranges, and the tolerances are fixed from them before the
        // first side, so that all sides are judged alike. A width of 50000 gives tolX_ = 5, which
        // Fits turns into a deviation of 0.625.
        minX_ = maxX_ = corners[0];
        minY_ = maxY_ = corners[1];
        for (int k = 1; k < 4; ++k) {
            Range{&minX_, &maxX_}.Widen(corners[2 * k]);
            Range{&minY_, &maxY_}.Widen(corners[2 * k + 1]);
        }
        tolX_ = 0.0001 * (maxX_ - minX_);
        tolY_ = 0.0001 * (maxY_ - minY_);
        for (int side = 0; side < 4; ++side)
            if (uint32_t rc = WalkSide(side))
                return rc;
        e->maxX = maxX_;
        e->minX = minX_;
        e->maxY = maxY_;
        e->minY = minY_;
        e->cellSizeMax = maxD_;
        e->cellSizeMin = minD_;
        return 0;
    }

private:
    // Side 0 top, 1 left, 2 bottom, 3 right; a is the running coordinate.
    void Point(int side, double a, double *xy) const {
        const bool horizontal = side == 0 || side == 2;
        xy[0] = horizontal ? a : (side == 1 ? grid_.xmin : grid_.xmax);
        xy[1] = horizontal ? (side == 0 ? grid_.ymax : grid_.ymin) : a;
    }

    uint32_t Transform(double *points, int32_t n) {
        int32_t count = n;
        return ovReProjectPoints(&count, points, nullptr, nullptr, &from_, &to_);
    }

    // Transforms the samples named in which (with their companions) at a0 + k L / 4.
    uint32_t Sample(int side, double a0, double L, const int *which, int n) {
        // Room for five samples, each with a companion, at two coordinates a point.
        double points[20];
        for (int i = 0; i < n; ++i) {
            const double a = a0 + which[i] * L / 4;
            Point(side, a, points + 4 * i);
            // The companion lies one source cell further along the side, which can be past the
            // corner. The distance between the two after conversion is D, the length of a source
            // cell in the target system.
            Point(side, a + grid_.cellSize, points + 4 * i + 2);
        }
        if (uint32_t rc = Transform(points, 2 * n))
            return rc;
        // D_ is computed from X_ and Y_ of the same sample, so those must be stored first.
        for (int i = 0; i < n; ++i) {
            const int k = which[i];
            X_[k] = points[4 * i];
            Y_[k] = points[4 * i + 1];
            D_[k] = std::hypot(points[4 * i + 2] - X_[k], points[4 * i + 3] - Y_[k]);
        }
        // Goes over all five samples, although fewer may be new. The kept ones are already in the
        // ranges and change nothing.
        for (int k = 0; k < 5; ++k) {
            Range{&minX_, &maxX_}.Widen(X_[k]);
            Range{&minY_, &maxY_}.Widen(Y_[k]);
            Range{&minD_, &maxD_}.Widen(D_[k]);
        }
        return 0;
    }

    // Covers a side in pieces. A piece that a quadratic describes well is finished and the walk
    // moves on; otherwise it is halved and tested again. L shrinks but does not grow back, and it
    // stays the side length divided by a power of two, so the pieces meet the far corner.
    uint32_t WalkSide(int side) {
        const bool horizontal = side == 0 || side == 2;
        const double start = horizontal ? grid_.xmin : grid_.ymin;
        const double end = horizontal ? grid_.xmax : grid_.ymax;
        double a0 = start, L = end - start;
        static const int kAll[5] = {0, 1, 2, 3, 4};
        static const int kNext[4] = {1, 2, 3, 4};
        static const int kHalves[2] = {1, 3};
        if (uint32_t rc = Sample(side, a0, L, kAll, 5))
            return rc;
        // Taken after the first samples, because minD_ holds no real length before that. It then
        // covers this side and those walked earlier.
        const double tolD = 0.001 * minD_;
        while (grid_.cellSize <= L) {
            if (Fits(X_, tolX_) && Fits(Y_, tolY_) && Fits(D_, tolD)) {
                WidenByTurningPoint(X_, L, Range{&minX_, &maxX_});
                WidenByTurningPoint(Y_, L, Range{&minY_, &maxY_});
                WidenByTurningPoint(D_, L, Range{&minD_, &maxD_});
                // The slack of a millionth of a piece keeps rounding from starting another piece
                // past the corner.
                if (!(a0 + L <= end - L * 1e-6))
                    break;
                // The end sample of the finished piece becomes the start sample of the next, so
                // four points are converted instead of five.
                a0 += L;
                X_[0] = X_[4];
                Y_[0] = Y_[4];
                D_[0] = D_[4];
                if (uint32_t rc = Sample(side, a0, L, kNext, 4))
                    return rc;
            } else {
                L /= 2;
                // Halving keeps three samples. With L = 80 they lie at 0, 20, 40, 60 and 80; with
                // L = 40 the points 0, 20 and 40 move to slots 0, 2 and 4, and only 10 and 30 are
                // converted. Slot 4 must be filled before slot 2 is overwritten.
                for (double *f : {X_, Y_, D_}) {
                    f[4] = f[2];
                    f[2] = f[1];
                }
                if (uint32_t rc = Sample(side, a0, L, kHalves, 2))
                    return rc;
            }
        }
        return 0;
    }

    const GridHeader &grid_;
    CoordStruct from_, to_;
    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    double tolX_ = 0, tolY_ = 0;
    double minD_ = 1e37, maxD_ = -1e37;
    double X_[5] = {}, Y_[5] = {}, D_[5] = {};
};

// The source description from the file's own header.
bool TakeSource(const cells::GridFileHeader &h, ReprojectionState *st) {
    st->classified = h.typeChar == cells::kTypeClassified;
    st->ncols = h.ncols;
    st->nrows = h.nrows;
    st->xmin = h.xmin;
    st->xmax = h.xmax;
    st->ymin = h.ymin;
    st->ymax = h.ymax;
    // Two columns and two rows are the least that give a cell size, as it is divided by ncols - 1.
    // The negated comparisons refuse a NaN extent too.
    if (st->ncols < 2 || st->nrows < 2 || !(st->xmax > st->xmin) || !(st->ymax > st->ymin))
        return false;
    // The extent runs from node to node, so 101 columns over 1000 units give a cell size of 10.
    st->s = (st->xmax - st->xmin) / (st->ncols - 1);
    st->area = (st->xmax - st->xmin) * (st->ymax - st->ymin);
    // Cells take one byte only in a classified grid with byte indices and two otherwise. Reproject
    // refuses 4-byte numeric cells after this.
    st->w = st->classified && (h.dataKind & OV_KIND_BYTE_INDEX) ? 1 : 2;
    st->sourceRowBytes = uint64_t{st->w} * st->ncols;
    st->mode = st->classified ? 1 : 0;
    return true;
}

// The offset comes with each call, so the file position plays no part and writes may come in any
// order. A short write counts as a failure; ReadAll treats a short read the same way.
bool WriteAll(int fd, const void *bytes, size_t n, uint64_t offset) {
    return pwrite(fd, bytes, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}
bool ReadAll(int fd, void *bytes, size_t n, uint64_t offset) {
    return pread(fd, bytes, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

std::string TabText(const ReprojectionState &st, const std::string &gridName, const char *target,
                    const char *sourcePath) {
    // The three points give the upper left corner of a pixel, while minX and maxY are the centre
    // of the first node. With minX 0, maxX 100 and cell size 10, pixel 0 starts at -5 and the last
    // one at 95. In Y the same half cell is added, because rows run downwards.
    const double h = st.c / 2;
    std::string t =
        crt::Format("!table\n!Version 300\n!charset %s\nDefinition Table\n", GetCharSetName());
    t += crt::Format("\tFile \"%s\"\n\tType \"RASTER\"\n", gridName.c_str());
    t += crt::Format("\t( %lf, %lf ) ( %d, %d ) Label \"Pt 1\",\n", st.minX - h, st.maxY + h, 0, 0);
    t += crt::Format("\t( %lf, %lf ) ( %d, %d ) Label \"Pt 2\",\n", st.maxX - h, st.minY + h,
                     int(st.cols) - 1, int(st.rows) - 1);
    t += crt::Format("\t( %lf, %lf ) ( %d, %d ) Label \"Pt 3\"\n", st.minX - h, st.minY + h, 0,
                     int(st.rows) - 1);
    t += crt::Format("\t%s\n", target);
    t += "\nReadOnly\nbegin_metadata\n";
    t += crt::Format("\"%s\" = \"%s\"\n", ovApiGetString(6),
                     ovApiGetString(st.classified ? 801 : 802));
    t += crt::Format("\"%s\" = \"Grid Reprojection (2.1)\"\n", ovApiGetString(1));
    t += crt::Format("\"%s\" = \"%s\"\n", ovApiGetString(4), sourcePath);
    t += crt::Format("\"%s\" = \"%s\"\n", ovApiGetString(3), win::UserName().c_str());
    char date[32];
    t += crt::Format("\"%s\" = \"%s\"\n", ovApiGetString(2), DateText(date));
    t += "\"\\IsReadOnly\" = \"FALSE\"\nend_metadata\n";
    std::string crlf;
    crlf.reserve(t.size() + 64);
    // The text is built with plain line feeds and gets its carriage returns in one pass here, so
    // the format strings above must not contain any of their own.
    for (char ch : t) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    return crlf;
}

// Copies the class dictionary behind the source's cells to the new file's offset; its
// length in *length.
bool CopyDictionary(const ReprojectionState &st, uint8_t dataKind, uint64_t to, uint64_t *length) {
    // The dictionary starts right behind the header of 1024 bytes and the rows. It opens with a
    // 16-bit count, which is copied like the rest.
    uint64_t from = 1024 + uint64_t{st.nrows} * st.sourceRowBytes;
    uint16_t count = 0;
    if (!ReadAll(st.sourceFd, &count, 2, from) || !WriteAll(st.targetFd, &count, 2, to))
        return false;
    from += 2;
    to += 2;
    const bool values = (dataKind & OV_KIND_VALUE_DICT) != 0;
    uint8_t piece[256];
    for (uint32_t i = 0; i < count; ++i) {
        // A record has a fixed length of 15 bytes in a value dictionary. In the other kind it has
        // 9 bytes, the last two being the length of the label that follows.
        const size_t recordBytes = values ? 15 : 9;
        if (!ReadAll(st.sourceFd, piece, recordBytes, from) ||
            !WriteAll(st.targetFd, piece, recordBytes, to))
            return false;
        from += recordBytes;
        to += recordBytes;
        if (values)
            continue;
        uint16_t labelLength;
        std::memcpy(&labelLength, piece + 7, 2);
        // The label goes through the buffer in pieces, so its length is not bound by the buffer:
        // 600 bytes are copied as 256, 256 and 88. The length was taken out of the buffer before,
        // as the first piece overwrites it.
        for (size_t left = labelLength; left > 0;) {
            const size_t n = std::min<size_t>(left, sizeof piece);
            if (!ReadAll(st.sourceFd, piece, n, from) || !WriteAll(st.targetFd, piece, n, to))
                return false;
            from += n;
            to += n;
            left -= n;
        }
    }
    *length = to - (1024 + uint64_t{st.rows} * st.targetRowBytes);
    return true;
}

// The clause parser takes "CoordSys" followed by any other word for an empty record; a
// target that a user typed must name one of the two families to be usable at all.
bool ParseTargetSystem(const char *text, CoordStruct *cs) {
    if (!text || !ovCoordString2CoordStruct(text, cs))
        return false;
    // Just the second word counts, in any letter case: "CoordSys Earth Projection" gives "earth".
    // A text with a single word leaves family empty and is refused.
    std::istringstream words{std::string(text)};
    std::string keyword, family;
    words >> keyword >> family;
    for (char &ch : family)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return family == "earth" || family == "nonearth";
}

// The new files that this call has made, removed again unless the reprojection completes: a
// grid left half written (or empty) beside its .tab would open as a picture of nulls.
class NewFiles {
public:
    NewFiles() = default;
    // Copying is barred because the destructor of a copy would remove the files that the other
    // object still looks after.
    NewFiles(const NewFiles &) = delete;
    NewFiles &operator=(const NewFiles &) = delete;
    ~NewFiles() {
        if (kept_)
            return;
        for (const std::string &path : made_)
            std::remove(path.c_str());
    }
    void Made(const std::string &path) { made_.push_back(path); }
    void Keep() { kept_ = true; }

private:
    std::vector<std::string> made_;
    bool kept_ = false;
};

// weakly_canonical resolves links and dots and accepts a path whose last parts do not exist yet,
// as is normal for an output. If it fails, the plain texts are compared.
bool SameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    if (ec)
        return a == b;
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    return ec ? a == b : ca == cb;
}

// Tests the source, the two systems and the target size before it creates a file. It then writes
// the header, the .tab, rows of nulls and the dictionary, and lets the tiles fill in the cells. A
// return before Keep removes both new files.
uint32_t Reproject(GridHeader *grid, const char *output, const char *target, double c,
                   ReprojectionState &st) {
    constexpr uint32_t kFile = static_cast<uint32_t>(ReprojectResult::kFile);
    if (!grid || !grid->path || !output || !target)
        return kFile;
    Fd source;
    source.fd = open(grid->path, O_RDONLY | O_CLOEXEC);
    if (source.fd < 0)
        return kFile;
    cells::GridFileHeader header;
    if (!ReadAll(source.fd, &header, sizeof header, 0))
        return kFile;
    // Only a version-2.0 grid file can be read as its header says.
    if (std::memcmp(header.magic, "DOZE", 4) != 0 || header.version != cells::kFormatVersion ||
        (header.typeChar != cells::kTypeNumeric && header.typeChar != cells::kTypeClassified) ||
        !TakeSource(header, &st))
        return kFile;
    // Cells are handled as 16-bit codes: 4-byte numeric codes would be cut.
    if (!st.classified && (header.dataKind & OV_KIND_CODES32))
        return kFourByteCells;
    // The state borrows the descriptor. It closes when this function returns, although the
    // caller's state object lives on.
    st.sourceFd = source.fd;

    // The header field may be full to its last byte without a terminator, so its length is bounded
    // by its size.
    const std::string sourceSystem(header.coordSys,
                                   strnlen(header.coordSys, sizeof header.coordSys));
    if (!ovCoordString2CoordStruct(sourceSystem.c_str(), &st.from) ||
        !ParseTargetSystem(target, &st.to))
        return Plain(ReprojectResult::kBadSystem);

    const std::string out = output;
    // The directory is split off first, so that a dot in a directory name is not taken for an
    // extension: "/data.v1/out" keeps the base "out". Of several dots in the name the last one
    // counts, so "a.b.tab" becomes "a.b".
    const size_t slash = out.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : out.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos)
        base.erase(dot);
    const std::string gridName = base + (st.classified ? ".grc" : ".grd");
    const std::string gridPath = directory + gridName, tabPath = directory + base + ".tab";
    // Both outputs are opened with O_TRUNC, which would empty the source before its cells are
    // read.
    if (SameFile(gridPath, grid->path) || SameFile(tabPath, grid->path))
        return kFile;

    double border[16] = {st.xmin,
                         st.ymax,
                         st.xmax,
                         st.ymax,
                         st.xmin,
                         st.ymin,
                         st.xmax,
                         st.ymin,
                         (st.xmin + st.xmax) / 2,
                         st.ymax,
                         st.xmin,
                         (st.ymin + st.ymax) / 2,
                         (st.xmin + st.xmax) / 2,
                         st.ymin,
                         st.xmax,
                         (st.ymin + st.ymax) / 2};
    // The target is tried on the border before any file is made: a system that the converter
    // refuses (a datum without values, an empty record) fails here with nothing to clean up.
    if (TransformPoints(&st, border, 8) != 0)
        return Plain(ReprojectResult::kBadSystem);
    st.minX = st.minY = 1e37;
    st.maxX = st.maxY = -1e37;
    for (int k = 0; k < 8; ++k) {
        st.minX = std::min(st.minX, border[2 * k]);
        st.maxX = std::max(st.maxX, border[2 * k]);
        st.minY = std::min(st.minY, border[2 * k + 1]);
        st.maxY = std::max(st.maxY, border[2 * k + 1]);
    }
    if (!std::isfinite(st.minX) || !std::isfinite(st.maxX) || !std::isfinite(st.minY) ||
        !std::isfinite(st.maxY))
        return Plain(ReprojectResult::kBadSystem);
    st.c = c;
    // The extent is pushed outwards to multiples of the cell size: with c = 25, 12 becomes 0 and
    // 1010 becomes 1025. The nodes then run from 0 to 1025, which makes 42 columns.
    st.minX = std::floor(st.minX / c) * c;
    st.maxX = std::ceil(st.maxX / c) * c;
    st.minY = std::floor(st.minY / c) * c;
    st.maxY = std::ceil(st.maxY / c) * c;
    // The small extra amount keeps a quotient such as 40.9999999999 from losing a column when it
    // is truncated.
    const double cols = std::trunc((st.maxX - st.minX) / c + 1.000001);
    const double rows = std::trunc((st.maxY - st.minY) / c + 1.000001);
    // The cell size is tested after the divisions. Floating-point division by zero yields an
    // infinity or NaN instead of a trap, and the negated conditions refuse both.
    if (!(c > 0) || !(cols >= 1 && cols <= 65535 && rows >= 1 && rows <= 65535))
        return Plain(ReprojectResult::kTooLarge);
    st.cols = static_cast<uint32_t>(cols);
    st.rows = static_cast<uint32_t>(rows);
    st.targetRowBytes = uint64_t{st.w} * st.cols;

    // Declared before the descriptors and so destroyed after them: on a failure the files are
    // closed first and then removed.
    NewFiles made;
    Fd targetFile;
    targetFile.fd = open(gridPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (targetFile.fd < 0)
        return kFile;
    made.Made(gridPath);
    st.targetFd = targetFile.fd;
    Fd table;
    table.fd = open(tabPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (table.fd < 0)
        return kFile;
    made.Made(tabPath);


    // 1000 nodes on the longer side give floor(9.97 + 1.0001) = 10 levels and 1024 give 11. The
    // odd 0.0001 protects exact powers of two from rounding down.
    st.maxLevel = static_cast<int>(std::floor(std::log2(std::max(cols, rows)) + 1.0001));
    // Half of the levels but at least 3, and not more than there are: 10 gives 5, 4 gives 3, and 2
    // gives 2.
    st.levelThreshold = std::min(std::max(st.maxLevel / 2, 3), st.maxLevel);
    st.tolerance = 0.05 * c;
    st.ceiling = 0.5 * c;

    // Starts as a copy of the source header, so fields not set below, such as the data kind, carry
    // over and the 16-bit codes keep their meaning.
    cells::GridFileHeader head = header;
    head.ncols = static_cast<uint16_t>(st.cols);
    head.nrows = static_cast<uint16_t>(st.rows);
    head.xmin = st.minX;
    head.xmax = st.maxX;
    head.ymin = st.minY;
    head.ymax = st.maxY;
    std::memset(head.coordSys, 0, sizeof head.coordSys);
    // One byte less than the field is copied, and the field was cleared before, so the text ends
    // in a zero even if it had to be cut.
    std::strncpy(head.coordSys, target, sizeof head.coordSys - 1);
    // The copied flags would announce shading that belongs to the source grid.
    head.displayFlags &= static_cast<uint8_t>(~(OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN));
    if (!WriteAll(st.targetFd, &head, sizeof head, 0))
        return kFile;

    const std::string tab = TabText(st, gridName, target, grid->path);
    if (write(table.fd, tab.data(), tab.size()) != static_cast<ssize_t>(tab.size()))
        return kFile;

    std::vector<uint8_t> nullRow;
    try {
        // Code 0 is the null cell. Filling all rows first means that nodes which no tile reaches
        // stay null.
        nullRow.assign(st.targetRowBytes, 0);
    } catch (const std::bad_alloc &) {
        return Plain(ReprojectResult::kNullRowMemory);
    }
    for (uint32_t r = 0; r < st.rows; ++r)
        if (!WriteAll(st.targetFd, nullRow.data(), nullRow.size(), 1024 + r * st.targetRowBytes))
            return kFile;
    uint64_t dictionaryLength = 0;
    // The dictionary goes right behind the last row, where its start depends on the target row
    // length, so it cannot keep the offset it had in the source.
    if (st.classified &&
        !CopyDictionary(st, header.dataKind, 1024 + uint64_t{st.rows} * st.targetRowBytes,
                        &dictionaryLength))
        return kFile;

    // From here on a failed allocation is reported by ovReprojectGrid with this code; before this
    // line it is the state's initial one.
    st.memoryFailure = ReprojectResult::kTileMemory;
    const double W = st.xmax - st.xmin, H = st.ymax - st.ymin;
    // One more division for each full 1000 nodes of the shorter target side. With 2500 by 3000
    // nodes n is 3; a source of 9000 by 12000 with cells of 10 then gives ceil(300 + 1e-10) = 301
    // cells, so tiles of 3010, 3 across and 4 down.
    const double n = std::trunc(std::min(cols, rows) / 1000) + 1;
    st.t0 = std::ceil(std::min(W, H) / n / st.s + 1e-10) * st.s;
    // A tile must start more than this inside the far edge, so rounding does not add a row or
    // column of empty tiles.
    const double eps = st.t0 * 1e-10;
    for (int64_t j = 0; st.ymax - double(j) * st.t0 > st.ymin + eps; ++j)
        for (int64_t i = 0; st.xmin + double(i) * st.t0 < st.xmax - eps; ++i)
            if (uint32_t rc = ProcessTile(&st, st.xmin + double(i) * st.t0,
                                          st.ymax - double(j) * st.t0, st.t0))
                return rc;

    if (st.classified) {
        const uint8_t trailer[4] = {0, 0, 0, 0};
        if (!WriteAll(st.targetFd, trailer, 4,
                      1024 + uint64_t{st.rows} * st.targetRowBytes + dictionaryLength))
            return kFile;
    }
    // Comes after the last step that can fail; any earlier and a half-written pair could be left
    // behind.
    made.Keep();
    return 0;
}

// Tests the cheap conditions first and walks the border last. *out is written on success alone, so
// after an error the caller's estimate is unchanged.
ApiErrorCode CheckReproject(GridHeader *grid, const char *target, ReprojectEstimate *out) {
    std::string lower = target ? target : "";
    for (char &ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Searched in a lower-case copy, so the keyword counts in any letter case; the parser below
    // gets the text as given.
    if (lower.find("coordsys") == std::string::npos || !grid || !out)
        return Fail(kNoCoordSys);
    CoordStruct from, to;
    if (!grid->coordSys || !ovCoordString2CoordStruct(grid->coordSys, &from) ||
        !ParseTargetSystem(target, &to))
        return kUnparsable;
    const double D = std::hypot(grid->xmax - grid->xmin, grid->ymax - grid->ymin);
    if (!(std::fabs(D) >= 1e-9))
        return kNoExtent;
    if (ovDoCoordSysMatch(target, grid->coordSys))
        return kSameSystem;
    // Two opposite corners go to the target system and back. Their distance must return within
    // 0.02 percent: a diagonal of 10000 may drift by up to 2. This catches a target that cannot
    // represent the area even though the conversion reports success.
    double trip[4] = {grid->xmin, grid->ymin, grid->xmax, grid->ymax};
    int32_t two = 2;
    if (ovReProjectPoints(&two, trip, nullptr, nullptr, &from, &to) != 0)
        return kRoundTripFailed;
    // Set again because the count was passed by address to the call before.
    two = 2;
    if (ovReProjectPoints(&two, trip, nullptr, nullptr, &to, &from) != 0)
        return kRoundTripFailed;
    const double back = std::hypot(trip[2] - trip[0], trip[3] - trip[1]);
    if (!(std::fabs(back - D) / D <= 0.0002))
        return kRoundTripDrift;
    ReprojectEstimate e{};
    BorderWalk walk(*grid, from, to);
    if (walk.Run(&e) != 0)
        return kRoundTripFailed;
    // Uses the longest cell found on the border, which gives the smallest count. A width of 1000
    // with a longest cell of 30 gives trunc(33.33 + 1.000001) = 34 columns.
    const double columns = std::trunc((e.maxX - e.minX) / e.cellSizeMax + 1.000001);
    const double rows = std::trunc((e.maxY - e.minY) / e.cellSizeMax + 1.000001);
    // Sized in doubles, so the product cannot overflow an integer. At 2 bytes a value 30000 by
    // 30000 cells pass with 1.8 billion bytes, while 40000 by 30000 are refused.
    if (!(columns <= 65535 && rows <= 65535) ||
        double(grid->bytesPerValue) * rows * columns + 1024 > 2147483647.0)
        return Plain(ReprojectResult::kTooLargeEstimate);
    e.columns = columns;
    e.rows = rows;
    e.cells = columns * rows;
    *out = e;
    return 0;
}

} // namespace

// Converts n points in place, x and y alternating, from the source system to the target. It lies
// outside the unnamed namespace, so other sources can call it.
uint32_t TransformPoints(ReprojectionState *st, double *points, int32_t n) {
    int32_t count = n;
    if (ovReProjectPoints(&count, points, nullptr, nullptr, &st->from, &st->to) != 0)
        return Plain(ReprojectResult::kBadSystem);
    return 0;
}

} // namespace terra

using namespace terra;

extern "C" {

// Catches the failed allocation here, so that it reaches the caller as a code and not as an
// exception.
BVTERRA_API ApiErrorCode ovCheckReprojectParameters(GridHeader *grid, const char *target,
                                                    ReprojectEstimate *out) {
    try {
        return CheckReproject(grid, target, out);
    } catch (const std::bad_alloc &) {
        return Plain(ReprojectResult::kWalkMemory);
    }
}

BVTERRA_API uint32_t ovReprojectGrid(GridHeader *grid, const char *output, const char *target,
                                     double cellSize, ProgressCallback progress) {
    // Declared outside the try block, because the handler reads memoryFailure to tell at which
    // stage the memory ran out.
    ReprojectionState state;
    state.progress = progress;
    try {
        return Reproject(grid, output, target, cellSize, state);
    } catch (const std::bad_alloc &) {
        return Plain(state.memoryFailure);
    }
}

} // extern "C"

BVTERRA_TWIN(ovCheckReprojectParametersStdCall, ovCheckReprojectParameters)
BVTERRA_TWIN(ovReprojectGridStdCall, ovReprojectGrid)
