// Exports of open grids into interchange forms: XYZ text, DXF points and meshes, a VRML
// elevation grid, a host point table, an ASCII grid and a map-data set; pictures and USGS DEM
// files are handed on to their own writers. Nodes are read one at a time through the grid's
// open file handle.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"

#include "ovwin/crt.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr ApiErrorCode kOpenFailed = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kInvalid = OV_API_ERROR(OV_ERR_INVALID);
// Returned when a classified grid is asked for in a form that needs numeric heights.
constexpr ApiErrorCode kWrongKind = 0x200001c3;
// Covers a failed create, append or close of the point table alike.
constexpr ApiErrorCode kTableFailed = 0x20000191;

// Callers pass these numbers as the type argument of ovExportGrid, so they must not be renumbered.
// Export also relies on kXyz being the lowest and kMapData the highest for its range check.
enum ExportType {
    kXyz = 0,
    kDxfPoints = 1,
    kDxfMesh = 2,
    kDxfStrips = 3,
    kVrml = 4,
    kPointTable = 5,
    kBmp = 6,
    kAsciiGrid = 7,
    kTiff = 8,
    kDem = 9,
    kMapData = 10
};

// A text output whose line ends are CR LF.
class TextFile {
public:
    // Binary mode keeps the C library from touching line ends, since Write puts in the CR itself.
    // Opening empties an existing file of that name.
    explicit TextFile(const std::string &path) : f_(std::fopen(path.c_str(), "wb")) {}
    // Closing here lets the writers return early, on cancel for instance, without leaking the
    // file. What was written up to then stays on disk.
    ~TextFile() { Close(); }
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;
    explicit operator bool() const { return f_ != nullptr; }
    void Close() {
        if (f_)
            std::fclose(f_);
        f_ = nullptr;
    }
    // The attribute lets the compiler check arguments against the format. Its indices are 2 and 3
    // because the hidden this pointer counts as argument 1.
    void Print(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        Write(crt::FormatV(format, args));
        va_end(args);
    }
    // Sends the text out in pieces cut at each LF and puts CR LF in place of the LF, so "a\nb"
    // becomes "a", CR LF, "b". Text passed in must use a bare LF, as a CR already there would be
    // kept and doubled.
    void Write(const std::string &text) {
        if (!f_)
            return;
        size_t from = 0;
        for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
            std::fwrite(text.data() + from, 1, at - from, f_);
            std::fwrite("\r\n", 1, 2, f_);
        }
        std::fwrite(text.data() + from, 1, text.size() - from, f_);
    }

private:
    FILE *f_;
};

const char *Text(const char *s) {
    return s ? s : "";
}

// The grid being exported: node positions and values.
struct Nodes {
    GridHeader *grid;
    // Number of code steps between zMin and zMax. Export raises it for grids with 32-bit codes;
    // with the wrong count, all values above zMin would be scaled wrongly.
    double steps = OV_CODE_STEPS_16;

    // Positions are cell centres. With xmin 100 and cellSize 10, column 3 lies at 130.
    double X(int c) const { return grid->xmin + c * grid->cellSize; }
    // Row 0 is the northern edge, so y falls from ymax as r grows.
    double Y(int r) const { return grid->ymax - r * grid->cellSize; }
    // The stored code, 0 for no value or a node that cannot be read.
    uint32_t Code(int r, int c) const {
        uint32_t code = 0;
        if (ovGetRawNode(grid, static_cast<uint16_t>(r), static_cast<uint16_t>(c), &code) != 0)
            return 0;
        return code;
    }
    // The value of a numeric node; false for no value.
    bool Value(int r, int c, double *z) const {
        const uint32_t n = Code(r, c);
        if (n == 0)
            return false;
        const NumericGridInfo &info = *grid->numericInfo;
        *z = (info.zMax - info.zMin) * (1 / steps) * (n - 1.0) + info.zMin;
        return true;
    }
};

// Progress and cancel before each row.
class RowProgress {
public:
    RowProgress(ProgressCallback callback, int rows) : callback_(callback), rows_(rows) {}
    // False when the callback cancelled.
    bool Row(int r) {
        const auto percent = static_cast<int32_t>(double(r + 1) / rows_ * 100);
        // Without a callback the export simply goes on. A cancel can only be noticed at a row
        // where the percentage moves, since the callback is not asked in between.
        if (!callback_ || percent == last_)
            return true;
        last_ = percent;
        return callback_(percent) != 0;
    }

private:
    ProgressCallback callback_;
    int rows_;
    int32_t last_ = 0;
};

constexpr ApiErrorCode kCancelled = OV_CODE_CANCELLED;

// Writes four header lines, then one "x y z" line per cell that has a value, row by row from the
// north. Cells without a value are left out, so the line count can be below ncols * nrows.
ApiErrorCode WriteXyz(const Nodes &g, const char *path, RowProgress &progress) {
    TextFile out(path);
    if (!out)
        return kOpenFailed;
    const GridHeader &h = *g.grid;
    out.Print("Ovrelle Grid Export (XYZ format)   File = %s    Description = %s    ZUnits = %s "
              "CoordSys = %s\n",
              Text(h.path), Text(h.description), Text(h.numericInfo->zUnitsText), Text(h.coordSys));
    out.Print("Dimensions (%d x %d)\n", h.ncols, h.nrows);
    out.Print("Coords of Center of Cell (0,0) (%g,%g)\n", h.xmin, h.ymax);
    out.Print("Coords of Center of Cell (%d,%d) (%g,%g)\n", h.ncols - 1, h.nrows - 1, h.xmax,
              h.ymin);
    for (int r = 0; r < h.nrows; ++r) {
        if (!progress.Row(r))
            return kCancelled;
        for (int c = 0; c < h.ncols; ++c) {
            double z;
            if (g.Value(r, c, &z))
                out.Print("%.8f %.8f %.8f\n", g.X(c), g.Y(r), z);
        }
    }
    return 0;
}

// Leaves the ENTITIES section open; WriteDxf fills it and writes the closing ENDSEC and EOF.
void DxfHeader(TextFile &out, const GridHeader &h, double nullValue) {
    const NumericGridInfo &info = *h.numericInfo;
    out.Print("999\nOvrelle Grid DXF Export.  File = %s\n", Text(h.path));
    out.Print("999\nDescription = %s    ZUnits = %s    CoordSys = %s\n", Text(h.description),
              Text(info.zUnitsText), Text(h.coordSys));
    out.Write("0\nSECTION\n2\nHEADER\n");
    // The extents take in nullValue because meshes put empty cells at that height. With nullValue
    // 0 and heights from 50 to 90, the z extent runs from 0 to 90.
    out.Print("9\n$EXTMIN\n10\n%lf\n20\n%lf\n30\n%lf\n", h.xmin, h.ymin,
              std::min(nullValue, info.zMin));
    out.Print("9\n$EXTMAX\n10\n%lf\n20\n%lf\n30\n%lf\n", h.xmax, h.ymax,
              std::max(nullValue, info.zMax));
    out.Write("0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
}

// Starts a polyline flagged 16, a polygon mesh of rows by cols vertices. The caller must follow it
// with exactly that many vertices, in row order, and then a SEQEND.
void MeshHeader(TextFile &out, int rows, int cols) {
    out.Write("0\nPOLYLINE\n8\n0\n66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n");
    out.Print("70\n16\n71\n%d\n72\n%d\n", rows, cols);
}

// Writes one vertex for every column, empty cells included, because the mesh header has promised a
// full row. Flag 64 marks the vertex as belonging to a polygon mesh.
void MeshRow(TextFile &out, const Nodes &g, int r, double nullValue) {
    for (int c = 0; c < g.grid->ncols; ++c) {
        double z;
        if (!g.Value(r, c, &z))
            z = nullValue;
        out.Print("0\nVERTEX\n8\n0\n10\n%.8f\n20\n%.8f\n30\n%.8f\n70\n64\n", g.X(c), g.Y(r), z);
    }
}

// Handles three layouts: separate points, which skip empty cells; one mesh over the whole grid; or
// a two-row mesh per pair of neighbouring rows. nullValue stands in for empty cells in the two
// mesh forms.
ApiErrorCode WriteDxf(const Nodes &g, int type, const char *path, double nullValue,
                      RowProgress &progress) {
    TextFile out(path);
    if (!out)
        return kOpenFailed;
    const GridHeader &h = *g.grid;
    DxfHeader(out, h, nullValue);
    if (type == kDxfMesh)
        MeshHeader(out, h.nrows, h.ncols);
    for (int r = 0; r < h.nrows; ++r) {
        if (!progress.Row(r))
            return kCancelled;
        if (type == kDxfPoints) {
            for (int c = 0; c < h.ncols; ++c) {
                double z;
                if (g.Value(r, c, &z))
                    out.Print("0\nPOINT\n8\n0\n10\n%.8f\n20\n%.8f\n30\n%.8f\n", g.X(c), g.Y(r), z);
            }
        } else if (type == kDxfMesh) {
            MeshRow(out, g, r, nullValue);
        } else if (r > 0) { // the strip of this row and the one above it
            MeshHeader(out, 2, h.ncols);
            MeshRow(out, g, r - 1, nullValue);
            MeshRow(out, g, r, nullValue);
            out.Write("0\nSEQEND\n8\n0\n");
        }
    }
    // The single mesh was opened before the row loop, so its end mark comes after the last row.
    // Strips have each closed their own.
    if (type == kDxfMesh)
        out.Write("0\nSEQEND\n8\n0\n");
    out.Write("0\nENDSEC\n0\nEOF\n");
    return 0;
}

// Makes two passes over the grid, since the format wants the full height list before the colour
// list. Both must give one entry per cell in the same order, so empty cells get a height of 0 and
// white instead of being skipped.
ApiErrorCode WriteVrml(const Nodes &g, const char *path, RowProgress &progress) {
    TextFile out(path);
    if (!out)
        return kOpenFailed;
    const GridHeader &h = *g.grid;
    const NumericGridInfo &info = *h.numericInfo;
    out.Write("#VRML V2.0 utf8\n");
    out.Print("NavigationInfo{speed .25 avatarSize [0.01,%f,0.75]}\n", 1.0 / h.ncols);
    out.Write("Background {skyAngle [0, 1.05, 1.4, 1.57, 1.75, 2.09] skyColor [0 0 0,0 0 0.5,"
              "0.13 0.13 1,1 1 1,0.13 0.13 1,0 0.63 0.31,0 0.5 0,]}\n");
    out.Write("Transform{rotation 0 1 0 5.55 translation 4  .5  0 children Viewpoint{orientation "
              "1 0 0 0.03 description \"Start\" fieldOfView .7}}\n");
    out.Write("\nTransform{rotation  0 1 0 0 translation  0  0  0 children\n");
    out.Write("Shape{\ngeometry ElevationGrid{\nsolid TRUE\ncreaseAngle 2\n");
    out.Print("xDimension %d\n", h.ncols);
    out.Print("zDimension %d\n", h.nrows);
    // The scene is scaled to about 2 units across whatever the real cell size. Both spacings use
    // ncols because the cells are square; dividing by nrows would stretch the relief.
    out.Print("xSpacing %f\n", 2.0 / h.ncols);
    out.Print("zSpacing %f\n", 2.0 / h.ncols);
    out.Write("height [\n");
    // A grid with a single value has no range, and the height formula below would divide by zero;
    // all its heights stay 0.
    const bool flat = info.zMax == info.zMin;
    for (int r = 0; r < h.nrows; ++r) {
        if (!progress.Row(r))
            return kCancelled;
        std::string line;
        for (int c = 0; c < h.ncols; ++c) {
            double z, height = 0;
            // Heights are squeezed into 0 to 0.1 to suit the 2-unit width. For a range of 100 to
            // 200, a value of 150 gives 0.05.
            if (!flat && g.Value(r, c, &z))
                height = (z - info.zMin) / (info.zMax - info.zMin) * 0.1;
            line += crt::Format("%.2f,", height);
        }
        out.Write(line + "\n");
    }
    out.Write("]\ncolor Color{color[\n");
    // This pass reports no progress and cannot be cancelled; the callback has already reached 100
    // in the height pass.
    for (int r = 0; r < h.nrows; ++r) {
        std::string line;
        for (int c = 0; c < h.ncols; ++c) {
            double z;
            uint8_t red = 255, green = 255, blue = 255;
            // White is used both for an empty cell and for a value whose colour lookup fails.
            if (g.Value(r, c, &z) && ovGetRGBColorForValue(&info, z, &red, &green, &blue) == 0)
                line += crt::Format("%.2f %.2f %.2f, ", red / 255.0, green / 255.0, blue / 255.0);
            else
                line += "1 1 1, ";
        }
        out.Write(line);
    }
    // The bracket ends the colour list; the four braces close Color, ElevationGrid, Shape and
    // Transform.
    out.Write("]\n}\n}\n}\n}\n");
    return 0;
}

// A column name the table library takes: letters, digits and '_', not starting with a digit.
std::string ColumnName(const GridHeader &h) {
    const char *description = h.description;
    std::string name = description && *description ? std::string(description).substr(0, 31)
                                                   : std::string(ovApiGetString(501));
    for (char &ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && c != '_' && c < 128)
            ch = '_';
    }
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        name = ("_" + name).substr(0, 31);
    return name;
}

// Gives the class number when values are wanted or the class has no label, otherwise the label.
// Tabs and line ends become spaces because the result goes into row text and single-line lists,
// which they would split.
std::string ClassText(const ClassEntry &e, bool values) {
    const char *label = e.label;
    std::string text = values || !label ? crt::Format("%g", double{e.value}) : std::string(label);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Null for index 0, for an index past the dictionary and for an unused slot within it.
// highestIndex is itself a valid index, hence the > in the test.
const ClassEntry *ClassOf(const GridHeader &h, uint32_t index) {
    const ClassDictionary *d = h.classDictionary;
    if (!d || !d->entries || index == 0 || index > d->highestIndex)
        return nullptr;
    return d->entries[index];
}

// Appends one point row per cell that has a value, or a known class, with a single column holding
// that value or class. The table must be closed on every way out, as the handle does not close
// itself.
ApiErrorCode WritePointTable(const Nodes &g, const char *path, RowProgress &progress) {
    const GridHeader &h = *g.grid;
    const bool classified = h.gridType == OV_GRID_CLASSIFIED;
    ColumnDescriptor column{};
    std::snprintf(column.name, sizeof column.name, "%s", ColumnName(h).c_str());
    column.type = classified ? kColumnChar : kColumnFloat;
    column.width = classified ? 64 : 0;
    CoordStruct cs;
    ovCoordString2CoordStruct(Text(h.coordSys), &cs);
    const TableHandle table = TableCreate(path, &column, 1, &cs, kTableCreateOption);
    if (!table)
        return kTableFailed;
    TableObject point{};
    point.kind = kObjectPoint;
    point.point.shape = 49;
    point.point.colour = 0;
    point.point.size = 5;
    const bool values = h.classDictionary && h.classDictionary->valueFlag;
    for (int r = 0; r < h.nrows; ++r) {
        if (!progress.Row(r)) {
            TableClose(table);
            return kCancelled;
        }
        for (int c = 0; c < h.ncols; ++c) {
            std::string text;
            if (classified) {
                const ClassEntry *e = ClassOf(h, g.Code(r, c));
                if (!e)
                    continue;
                text = '"';
                // Cut to the 64 characters of the column; the quotes around it are not part of the
                // stored width.
                text += ClassText(*e, values).substr(0, 64);
                text += '"';
            } else {
                double z;
                if (!g.Value(r, c, &z))
                    continue;
                text = crt::Format("%g", z);
            }
            point.point.x = g.X(c);
            point.point.y = g.Y(r);
            int32_t counter = 0;
            if (!TableAppendRow(table, text.c_str(), &point, &counter)) {
                TableClose(table);
                return kTableFailed;
            }
        }
    }
    // The result of closing counts too: a table that fails to close is reported as a failed
    // export.
    if (!TableClose(table))
        return kTableFailed;
    return 0;
}

// Numeric grids get a NODATA line and values. Classified grids get a class list instead, and their
// cells hold numbers into that list, with 0 for no class.
ApiErrorCode WriteAsciiGrid(const Nodes &g, const char *path, RowProgress &progress) {
    TextFile out(path);
    if (!out)
        return kOpenFailed;
    const GridHeader &h = *g.grid;
    const double half = h.cellSize / 2;
    out.Print("ncols          %d\n", h.ncols);
    out.Print("nrows          %d\n", h.nrows);
    // The header keeps cell centres while this format wants the outer corner, hence the half cell.
    // An xmin of 100 with cells of 10 is written as 95.
    out.Print("xllcorner      %.8f\n", h.xmin - half);
    out.Print("yllcorner      %.8f\n", h.ymin - half);
    out.Print("cellsize       %.8f\n", h.cellSize);
    const bool classified = h.gridType == OV_GRID_CLASSIFIED;
    double noData = -9999;
    std::vector<int> numbers; // class index -> its number in the list
    if (classified) {
        const ClassDictionary *d = h.classDictionary;
        // Without a usable dictionary this is 0, so the loop below never touches d and numbers
        // holds just the 0 for no class.
        const int highest = d && d->entries ? d->highestIndex : 0;
        const bool values = d && d->valueFlag;
        numbers.assign(static_cast<size_t>(highest) + 1, 0);
        std::string list;
        int count = 0;
        for (int i = 1; i <= highest; ++i)
            if (const ClassEntry *e = d->entries[i]) {
                // Renumbers without gaps: classes at 1, 3 and 7 become 1, 2 and 3, and the unused
                // slots between them stay 0.
                numbers[i] = ++count;
                list += crt::Format("%d \"%s\" %d %d %d\n", count, ClassText(*e, values).c_str(),
                                    e->red, e->green, e->blue);
            }
        out.Print("nClasses %d\n", count);
        out.Write(list);
    } else {
        // Keeps the no-data number below the data. With a zMin of -12000 it becomes -12001.
        if (h.numericInfo->zMin <= -9999)
            noData = h.numericInfo->zMin - 1;
        out.Print("NODATA_value  %g\n", noData);
    }
    for (int r = 0; r < h.nrows; ++r) {
        if (!progress.Row(r))
            return kCancelled;
        std::string line;
        for (int c = 0; c < h.ncols; ++c) {
            if (classified) {
                const uint32_t index = g.Code(r, c);
                // Codes past the dictionary are written as 0, like cells without a class; the test
                // also keeps the lookup inside numbers.
                line += crt::Format("%d ", index < numbers.size() ? numbers[index] : 0);
            } else {
                double z;
                line += crt::Format("%g ", g.Value(r, c, &z) ? z : noData);
            }
        }
        out.Write(line + "\n");
    }
    return 0;
}

const char *EllipsoidName(int number) {
    static const char *const kNames[] = {
        "GRS-1980",    "WGS-72",      "Australian-1965", "Krasovsky-1940", "International-1924",
        nullptr,       "Clark-1880",  "Clark-1866",      nullptr,          "Airy",
        "Bessel-1841", "Everest-1830"};
    // The null slots, 5 and 8, give the same answer as a number out of range, and WriteMapData
    // then writes no projection file.
    return number >= 0 && number < 12 ? kNames[number] : nullptr;
}

// Writes up to three files in one folder: "index" with the extents, "projection" when the
// coordinate system can be expressed, and the heights under the given name. The first two names
// are fixed, so a second export to the same folder replaces them.
ApiErrorCode WriteMapData(const Nodes &g, const char *path, RowProgress &progress) {
    const GridHeader &h = *g.grid;
    const std::string output = path;
    const size_t slash = output.find_last_of('/');
    // The slash stays on the folder so that names can be appended directly: "/data/out/hill"
    // splits into "/data/out/" and "hill". Without a slash the files go to the current directory.
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    const double half = h.cellSize / 2;
    {
        TextFile index(folder + "index");
        if (!index)
            return kOpenFailed;
        // The extents are moved out by half a cell, from the centres of the border cells to their
        // outer edges.
        index.Print("%s %9.2f %9.2f %9.2f %9.2f %9.2f\n", name.c_str(), h.xmin - half,
                    h.xmax + half, h.ymin - half, h.ymax + half, h.cellSize);
    }
    CoordStruct cs;
    // Other system types, and strings that do not parse, are no error: the export goes on without
    // a projection file.
    if (ovCoordString2CoordStruct(Text(h.coordSys), &cs) &&
        (cs.type == 3 || cs.type == 8 || cs.type == 18)) {
        if (const char *ellipsoid = EllipsoidName(cs.u.datum.ellipsoid)) {
            const double *p = cs.params;
            int zone = 0;
            std::string projection, parameters;
            if (cs.type == 3) {
                projection = "Lambert-Conformal";
                // The parameters are stored in another order than the file wants them, so each
                // type has its own index order here.
                parameters = crt::Format("%f %f %f %f %f %f", p[1], p[0], p[4], p[5], p[2], p[3]);
            } else {
                // Numbers the 6-degree zone from its central meridian in p[0]: 9 gives (9 - 3) / 6
                // + 31 = 32, and -177 gives 1. Type 3 keeps zone 0.
                zone = static_cast<int>((p[0] - 3) / 6 + 31);
                projection = cs.type == 8 ? "UTM" : "New-Zealand";
                parameters = cs.type == 8 ? crt::Format("%f %f %f %f", p[1], p[0], p[3], p[4])
                                          : crt::Format("%f %f %f %f", p[0], p[1], p[2], p[3]);
            }
            TextFile file(folder + "projection");
            if (!file)
                return kOpenFailed;
            file.Print("%s\n%d\n%s\n%s\n\n", ellipsoid, zone, projection.c_str(),
                       parameters.c_str());
        }
    }
    FILE *heights = std::fopen(path, "wb");
    if (!heights)
        return kOpenFailed;
    // Two bytes per cell; ncols is widened to size_t before doubling.
    std::vector<uint8_t> row(size_t{h.ncols} * 2);
    for (int r = 0; r < h.nrows; ++r) {
        if (!progress.Row(r)) {
            std::fclose(heights);
            return kCancelled;
        }
        for (int c = 0; c < h.ncols; ++c) {
            double z;
            // Heights beyond the 16-bit range are held at its ends.
            const int v = g.Value(r, c, &z)
                              ? static_cast<int>(std::clamp(std::round(z), -32768.0, 32767.0))
                              : -9999;
            // Stored as signed 16-bit numbers, high byte first, whatever the machine's own byte
            // order. 300 becomes 01 2C and -2 becomes FF FE.
            const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
            row[2 * c] = static_cast<uint8_t>(u >> 8);
            row[2 * c + 1] = static_cast<uint8_t>(u);
        }
        std::fwrite(row.data(), 1, row.size(), heights);
    }
    std::fclose(heights);
    return 0;
}

// Checks the request, hands pictures and DEM files to their own writers, and for the rest opens
// the grid's file if needed and runs one writer. nullValue matters only to the DXF forms.
ApiErrorCode Export(GridHeader *grid, int32_t type, const char *path, double nullValue,
                    ProgressCallback progress) {
    if (!grid || !ovValidateGrid(grid) || !path || !*path)
        return kInvalid;
    const bool classified = grid->gridType == OV_GRID_CLASSIFIED;
    // Classified grids have no heights, so only the point table, the pictures and the ASCII grid
    // accept them. This runs before the range check, so an unknown type gives kWrongKind for them
    // and kInvalid for numeric grids.
    if (classified && type != kPointTable && type != kBmp && type != kAsciiGrid && type != kTiff)
        return kWrongKind;
    if (type == kBmp || type == kTiff)
        return ovGrid2BitMap(grid, path, type, progress);
    if (type == kDem)
        return ExportUsgsDem(grid, path, progress);
    // The writers read numericInfo without testing it, so a numeric grid lacking it must be
    // stopped here.
    if (type < kXyz || type > kMapData || (!classified && !grid->numericInfo))
        return kInvalid;

    // Remembers whether the file was opened here. A grid the caller already had open must stay
    // open afterwards, and ovFastAccess at the end is skipped for it.
    const bool opened = grid->fileHandle == 0 || grid->fileHandle == OV_INVALID_FILE_HANDLE;
    if (opened && ovFastAccess(grid, 1) != 0)
        return kOpenFailed;
    Nodes nodes{grid};
    if (grid->dataKind & OV_KIND_CODES32 && !classified)
        nodes.steps = OV_CODE_STEPS_32;
    RowProgress rows(progress, grid->nrows);
    ApiErrorCode code = 0;
    switch (type) {
    case kXyz:
        code = WriteXyz(nodes, path, rows);
        break;
    case kDxfPoints:
    case kDxfMesh:
    case kDxfStrips:
        code = WriteDxf(nodes, type, path, nullValue, rows);
        break;
    case kVrml:
        code = WriteVrml(nodes, path, rows);
        break;
    case kPointTable:
        code = WritePointTable(nodes, path, rows);
        break;
    case kAsciiGrid:
        code = WriteAsciiGrid(nodes, path, rows);
        break;
    // Only kMapData gets here, as the checks above have turned away or handled the remaining
    // types.
    default:
        code = WriteMapData(nodes, path, rows);
        break;
    }
    // Runs for failed and cancelled exports too, because the writers return their code through the
    // switch instead of leaving Export.
    if (opened)
        ovFastAccess(grid, 0);
    return code;
}

} // namespace

extern "C" {

BVTERRA_API ApiErrorCode ovExportGrid(GridHeader *grid, int32_t type, const char *path,
                                      double nullValue, ProgressCallback progress) {
    const ApiErrorCode code = Export(grid, type, path, nullValue, progress);
    // The last error is set on failure and on cancel; success leaves an earlier error as it was,
    // so callers should go by the returned code.
    if (code)
        win::SetLastError(code);
    return code;
}

} // extern "C"

BVTERRA_TWIN(ovExportGridStdCall, ovExportGrid)
