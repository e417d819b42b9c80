// Writes the seed corpora of the fuzz targets: small sound files made by the libraries' own
// writers (grids, .tab companions, tables, TinFiles, the registry store) or laid out byte by
// byte as their writers lay them out (point files), excerpts of the shipped text files, and a
// cut copy of most of them. The corpora are kept in the repository; run this again after a
// format changes and commit what changed:
//
//   cmake --build build-asan --target fuzz_make_seeds && build-asan/bin/fuzz_make_seeds fuzz/corpus
#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "bvterra/point_file.h"
#include "ovfacet/ovfacet.h"
#include "ovwin/registry.h"
#include "point_file_writer.h"
#include "sdts_transfer.h"
#include "tar_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// The grid, shape, field, three-point and coincident seeds all lie within these bounds of 1000 m
// either side of the origin. TextSeeds also writes the three clauses out as coordsys_clause seeds,
// so a change here changes those files too.
const char *const kNonEarth = "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";
const char *const kUtm15 = "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0";
const char *const kLongLat = "CoordSys Earth Projection 1, 104";

// Throws rather than exits, so that main can print the message, remove the work folder and return
// 1. Seeds written before the failure stay in the corpus.
[[noreturn]] void Fail(const std::string &what) {
    throw std::runtime_error(what);
}

// Reads in binary, so line ends and zero bytes come through unchanged. An empty file gives an
// empty string; a file that cannot be opened stops the run.
Bytes ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps one folder per fuzz target under the root. Existing seeds of the same name are overwritten
// but nothing is deleted, so a seed renamed here leaves its old file behind in the corpus.
class Corpus {
public:
    explicit Corpus(fs::path root) : root_(std::move(root)) {}
    // A seed and, unless told otherwise, its first `cut` bytes (half when 0) as "<name>-cut".
    void Add(const std::string &target, const std::string &name, const Bytes &bytes, size_t cut = 0,
             bool withCut = true) {
        fs::create_directories(root_ / target);
        Write(root_ / target / name, bytes);
        // A seed of one byte or none gets no cut copy.
        if (withCut && bytes.size() > 1) {
            // The mark goes before the extension: numeric16.grd gives numeric16-cut.grd.
            fs::path cutName =
                fs::path(name).stem().string() + "-cut" + fs::path(name).extension().string();
            // A cut of 0 means half, rounded down, so 7 bytes give 3. A cut past the end is
            // clamped by substr and would only repeat the whole seed.
            Write(root_ / target / cutName, bytes.substr(0, cut ? cut : bytes.size() / 2));
        }
    }

private:
    static void Write(const fs::path &path, const Bytes &bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        // A failed open also leaves the stream in a failed state, so this one test covers both
        // opening and writing.
        if (!out)
            Fail("cannot write " + path.string());
    }
    fs::path root_;
};

// ---- Grids ---------------------------------------------------------------------------------

struct GridFiles {
    // The contents of the two files, not their paths.
    Bytes grid, tab;
};

// Makes a grid of 5 columns by 4 rows and returns the bytes of the grid file and its companion.
// The order matters: the header's z fields, the rows and the inflections are set on the open grid,
// then it is finished, and shading works on the finished file opened again.
GridFiles MakeNumeric(const fs::path &dir, const std::string &name, uint8_t dataKind, bool stops,
                      bool shade) {
    const std::string tab = (dir / (name + ".tab")).string();
    GridHeader *grid = nullptr;
    if (ovCreateGrid(&grid, tab.c_str(), kNonEarth, 0, 40, 0, 30, 5, 4, OV_GRID_NUMERIC, dataKind,
                     "seed") != 0)
        Fail("ovCreateGrid " + name);
    // The row values below run from -10 (row 0, column 0) to -10 + 5 * 19 = 85 (row 3, column 4),
    // so they stay within this range.
    grid->numericInfo->zMin = -10;
    grid->numericInfo->zMax = 90;
    std::strcpy(grid->numericInfo->zUnitsText, "Meters");
    grid->numericInfo->zUnitsCode = 7;
    // Copied while the header is still held, because the header is not used again once
    // ovFinishGridCreate has been called.
    const std::string path = grid->path;
    for (uint16_t row = 0; row < 4; ++row) {
        float values[5];
        // One cell, row 2 and column 3, gets a value far below zMin in place of the 55 the formula
        // would give, so each numeric seed holds an outlier among ordinary heights.
        for (uint16_t col = 0; col < 5; ++col)
            values[col] =
                row == 2 && col == 3 ? -1e38f : static_cast<float>(-10 + 5 * (row * 5 + col));
        if (ovWriteGRDRow(grid, row, 0, 5, values) != 0)
            Fail("ovWriteGRDRow " + name);
    }
    if (stops) {
        // The three stops sit at zMin, the midpoint and zMax, so the ramp covers the whole
        // declared range. Keep them in step with the z range set above.
        const ColourInflection ramp[3] = {{-10, 0, 0, 255}, {40, 0, 255, 0}, {90, 255, 0, 0}};
        ovSetInflections(grid, 3, ramp);
    }
    if (ovFinishGridCreate(grid) != 0)
        Fail("ovFinishGridCreate " + name);
    if (shade) {
        // ovOpenGrid hands back an integer handle that is really the header's address, hence the
        // casts here and at the close. The files are read only after ovCloseGrid, so the seed has
        // whatever shading and closing wrote.
        auto *open = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
        if (!open || ovHillShadeGRD(open, 315, 45, 127, 30, nullptr) != 0)
            Fail("ovHillShadeGRD " + name);
        ovCloseGrid(reinterpret_cast<intptr_t>(open));
    }
    return {ReadAll(path), ReadAll(tab)};
}

// Makes a grid of 4 columns by 3 rows with a dictionary of two classes. The value-dictionary bit
// of dataKind decides whether the classes are told apart by text or by number.
GridFiles MakeClassified(const fs::path &dir, const std::string &name, uint8_t dataKind) {
    const std::string tab = (dir / (name + ".tab")).string();
    GridHeader *grid = nullptr;
    if (ovCreateGrid(&grid, tab.c_str(), kNonEarth, 0, 30, 0, 20, 4, 3, OV_GRID_CLASSIFIED,
                     dataKind, "seed classes") != 0)
        Fail("ovCreateGrid " + name);
    const std::string path = grid->path;
    const bool values = dataKind & OV_KIND_VALUE_DICT;
    // ovAddGRCDictItem fills these in, so both items must be added before the cell table is built
    // from them. The code relies on no particular index values.
    uint16_t a = 0, b = 0;
    // With a value dictionary the label is null and 12.5 and 40 identify the classes; otherwise
    // the labels are given along with the same numbers.
    ovAddGRCDictItem(grid, &a, values ? nullptr : "forest", 12.5, 0x00228B22);
    ovAddGRCDictItem(grid, &b, values ? nullptr : "water", 40, 0x00FF0000);
    const uint16_t cells[3][4] = {{a, a, b, 0}, {b, a, a, b}, {0, b, b, a}};
    for (uint16_t row = 0; row < 3; ++row)
        if (ovWriteGRCRow(grid, row, 0, 4, cells[row]) != 0)
            Fail("ovWriteGRCRow " + name);
    if (ovFinishGridCreate(grid) != 0)
        Fail("ovFinishGridCreate " + name);
    return {ReadAll(path), ReadAll(tab)};
}

// Builds six small grids and gives all of them to both targets that read grid files, then turns
// four of their companions into seeds for the companion target.
void GridSeeds(Corpus &corpus, const fs::path &work) {
    const GridFiles n16 = MakeNumeric(work, "numeric16", 0, true, false);
    const GridFiles n32 = MakeNumeric(work, "numeric32", 1, false, false);
    const GridFiles shaded = MakeNumeric(work, "shaded", 0, true, true);
    const GridFiles text = MakeClassified(work, "classes", 0);
    const GridFiles bytes = MakeClassified(work, "classes8", OV_KIND_BYTE_INDEX);
    const GridFiles values = MakeClassified(work, "values", OV_KIND_VALUE_DICT);
    for (const char *target : {"grid_file", "raster_display"}) {
        // The explicit cuts fall on both sides of byte 1024: numeric32 stops at 1000, numeric16 at
        // 1036, classes8 at 1041 and shaded at 1071. The two grids without a number are cut in
        // half.
        corpus.Add(target, "numeric16.grd", n16.grid, 1024 + 12);
        corpus.Add(target, "numeric32.grd", n32.grid, 1000);
        corpus.Add(target, "shaded.grd", shaded.grid, 1024 + 40 + 7);
        corpus.Add(target, "classes.grc", text.grid);
        corpus.Add(target, "classes8.grc", bytes.grid, 1024 + 12 + 5);
        corpus.Add(target, "values.grc", values.grid);
    }

    // The companions as the library writes them, naming the grids the target lays beside.
    auto renamed = [](Bytes tab, const std::string &from, const std::string &to) {
        // Replaces the first occurrence only. A missing name is an error, so a change in how the
        // library writes companions stops the run and does not leave seeds that point at no grid.
        size_t at = tab.find(from);
        if (at == std::string::npos)
            Fail("no file name in a .tab");
        return tab.replace(at, from.size(), to);
    };
    corpus.Add("tab_companion", "numeric.tab", renamed(n16.tab, "numeric16.grd", "grid.grd"));
    corpus.Add("tab_companion", "classified.tab", renamed(text.tab, "classes.grc", "grid.grc"));
    Bytes lf = renamed(n32.tab, "numeric32.grd", "model_n.grd");
    // Dropping every carriage return leaves lines that end in a bare line feed, a form to set
    // beside the companions kept as the library wrote them.
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    corpus.Add("tab_companion", "lf.tab", lf, 0, false);
    Bytes bare = renamed(values.tab, "values.grc", "model_c.grc");
    // Keeps what stands before the metadata block. If the marker were absent, find would give npos
    // and the whole text would be kept.
    bare = bare.substr(0, bare.find("begin_metadata"));
    corpus.Add("tab_companion", "no_metadata.tab", bare, 0, false);
}

// ---- Tables --------------------------------------------------------------------------------

ColumnDescriptor Column(const char *name, uint8_t type, uint8_t width = 0, uint8_t decimals = 0) {
    ColumnDescriptor d{};
    // snprintf cuts a name that is too long for the field and still ends it with a zero; the
    // fields not set here are zero from the initializer.
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.type = type;
    d.width = width;
    d.decimals = decimals;
    return d;
}

CoordStruct System(const char *clause) {
    CoordStruct cs;
    // Success is 1 here, while the grid calls above return 0 for success.
    if (ovCoordString2CoordStruct(clause, &cs) != 1)
        Fail(std::string("clause ") + clause);
    return cs;
}

// The three files of a table joined as the table target takes them.
Bytes Joined(const fs::path &tab) {
    // The parts come in a fixed order, .tab, .dat, .map, with a line of %% between them. The .map
    // part and its separator are left out when the table has no such file.
    Bytes all = ReadAll(tab.string()) + "%%\n";
    // replace_extension changes the path it is called on, so each call works on a fresh copy and
    // `tab` keeps its own extension.
    fs::path dat = fs::path(tab).replace_extension(".dat");
    fs::path map = fs::path(tab).replace_extension(".map");
    all += ReadAll(dat.string());
    if (fs::exists(map))
        all += "%%\n" + ReadAll(map.string());
    return all;
}

// `values` holds one field per column, parted by tabs, with text in double quotes. A null `object`
// adds a row without a shape. TableAppendRow returns zero on failure, the reverse of the grid
// calls.
void AppendOrFail(TableHandle h, const std::string &values, const TableObject *object) {
    if (!TableAppendRow(h, values.c_str(), object, nullptr))
        Fail("TableAppendRow " + std::to_string(TableLastError()));
}

// Each table is named "table", as the table target names the files it writes.
fs::path TableIn(const fs::path &dir, const std::string &folder) {
    // The tables share one file name, so each needs its own folder or the next would overwrite it.
    fs::create_directories(dir / folder);
    return dir / folder / "table.tab";
}

fs::path PointTable(const fs::path &dir) {
    const fs::path tab = TableIn(dir, "points");
    // One column of each type the seeds use. The count passed to TableCreate, the order here and
    // the order of the fields in the rows below must all agree.
    const ColumnDescriptor columns[] = {
        Column("Name", kColumnChar, 12),       Column("Height", kColumnFloat),
        Column("Count", kColumnInteger),       Column("Small", kColumnSmallInt),
        Column("Price", kColumnDecimal, 8, 2), Column("Seen", kColumnDate),
        Column("Kept", kColumnLogical)};
    const CoordStruct cs = System(kUtm15);
    TableHandle h = TableCreate(tab.c_str(), columns, 7, &cs, kTableCreateOption);
    if (!h)
        Fail("TableCreate points");
    for (int i = 1; i <= 3; ++i) {
        TableObject o{};
        o.point.kind = kObjectPoint;
        o.point.x = 500000 + 100 * i;
        o.point.y = 1000 * i;
        o.point.shape = 34;
        o.point.colour = 0xFF0000;
        o.point.size = 8;
        // For i = 2 the fields are "P2", 3.000000, 20, 2, 12.25, an eight-digit date ending in 2,
        // and F. The date is made by appending i as its last digit, so the loop must stay below
        // 10.
        AppendOrFail(h,
                     "\"P" + std::to_string(i) + "\"\t" + std::to_string(1.5 * i) + "\t" +
                         std::to_string(10 * i) + "\t" + std::to_string(i) + "\t12.25\t2024050" +
                         std::to_string(i) + "\t" + (i % 2 ? "T" : "F"),
                     &o);
    }
    // The table has to be closed before Joined reads its files.
    if (!TableClose(h))
        Fail("TableClose points");
    return tab;
}

// Writes one row for each of six kinds of object and a last row with none. The rectangle and the
// ellipse share Id 5, so the table also holds a repeated value.
fs::path ShapeTable(const fs::path &dir) {
    const fs::path tab = TableIn(dir, "shapes");
    const ColumnDescriptor columns[] = {Column("Id", kColumnInteger),
                                        Column("Label", kColumnChar, 10)};
    const CoordStruct cs = System(kNonEarth);
    TableHandle h = TableCreate(tab.c_str(), columns, 2, &cs, kTableCreateOption);
    if (!h)
        Fail("TableCreate shapes");
    TablePen pen{2, 0, 2, 0, 0x0000FF};
    TableBrush brush{2, 0x00FF00, 0xFFFFFF};

    // The start point stays at (0, 0) from the zero initializer, so the line runs from there to
    // (3, 4).
    TableObject line{};
    line.line.kind = kObjectLine;
    line.line.x2 = 3;
    line.line.y2 = 4;
    line.line.pen = pen;
    AppendOrFail(h, "1\t\"line\"", &line);

    // Coordinates lie as x, y pairs and the count is in points: six numbers make three points.
    double polyline[] = {0, 0, 1, 1, 2, 0};
    TableObject pl{};
    pl.polyline.kind = kObjectPolyline;
    pl.polyline.count = 3;
    pl.polyline.pen = pen;
    pl.polyline.points = polyline;
    AppendOrFail(h, "2\t\"pline\"", &pl);

    // Each part carries its own point count and a pointer into these local arrays, so the arrays
    // must still exist when the row is appended.
    double a[] = {0, 0, 5, 5}, b[] = {6, 0, 7, 1, 8, 0};
    TablePart sections[] = {{2, 0, a}, {3, 0, b}};
    TableObject mpl{};
    mpl.multiPolyline.kind = kObjectMultiPolyline;
    mpl.multiPolyline.sectionCount = 2;
    mpl.multiPolyline.pen = pen;
    mpl.multiPolyline.sections = sections;
    AppendOrFail(h, "3\t\"sections\"", &mpl);

    // The hole lies wholly inside the outer ring, and neither ring repeats its first point at the
    // end. The label point (5, 5) set below is inside the outer ring but outside the hole.
    double outer[] = {0, 0, 10, 0, 10, 10, 0, 10}, hole[] = {2, 2, 4, 2, 4, 4};
    TablePart rings[] = {{4, 0, outer}, {3, 0, hole}};
    TableObject region{};
    region.region.kind = kObjectRegion;
    region.region.ringCount = 2;
    region.region.pen = pen;
    region.region.brush = brush;
    region.region.labelX = 5;
    region.region.labelY = 5;
    region.region.rings = rings;
    AppendOrFail(h, "4\t\"region\"", &region);

    // Both kinds use the same corner fields and differ only in `kind`. The other two corner values
    // stay 0, so each box spans 6 by 3 from the origin.
    for (uint8_t kind : {uint8_t{kObjectRectangle}, uint8_t{kObjectEllipse}}) {
        TableObject box{};
        box.corners.kind = kind;
        box.corners.xmax = 6;
        box.corners.ymax = 3;
        box.corners.pen = pen;
        box.corners.brush = brush;
        AppendOrFail(h, "5\t\"box\"", &box);
    }
    AppendOrFail(h, "6\t\"none\"", nullptr);
    if (!TableClose(h))
        Fail("TableClose shapes");
    return tab;
}

// A table created with no coordinate system and no objects. Its rows add a negative integer and a
// text with a blank in it.
fs::path PlainTable(const fs::path &dir) {
    const fs::path tab = TableIn(dir, "plain");
    const ColumnDescriptor columns[] = {Column("A", kColumnInteger), Column("B", kColumnChar, 5)};
    TableHandle h = TableCreate(tab.c_str(), columns, 2, nullptr, kTableCreateOption);
    if (!h)
        Fail("TableCreate plain");
    AppendOrFail(h, "7\t\"seven\"", nullptr);
    AppendOrFail(h, "-1\t\"a b\"", nullptr);
    if (!TableClose(h))
        Fail("TableClose plain");
    return tab;
}

void TableSeeds(Corpus &corpus, const fs::path &work) {
    corpus.Add("table_files", "points.txt", Joined(PointTable(work)));
    corpus.Add("table_files", "shapes.txt", Joined(ShapeTable(work)));
    corpus.Add("table_files", "plain.txt", Joined(PlainTable(work)));
}

// ---- Point files and TinFiles --------------------------------------------------------------

struct Point {
    double x, y;
    float z;
};

// A PointFile as bvterra writes it (bvterra/point_file.h).
Bytes PointFile(const std::vector<Point> &points, const char *coordSys, const char *units) {
    // The designated initializers must follow the order in which the fields are declared, so a new
    // field goes at its declared place and not simply at the end.
    return ovtest::PointFileBytes(ovtest::ToRecords(points), {.coordSys = coordSys,
                                                              .tablePath = "C:\\data\\sites.tab",
                                                              .zColumn = "Height",
                                                              .units = units,
                                                              .description = "seed points",
                                                              .zUnitName = "Meters",
                                                              .zUnitCode = 7});
}

Bytes Triangulated(const fs::path &dir, const std::string &name, const Bytes &points) {
    const fs::path pts = dir / (name + ".pts"), tri = dir / (name + ".tri");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before ovGetTriangles opens it.
    std::ofstream(pts, std::ios::binary) << points;
    PointFileHeader h;
    // Copies the header out of the string, which avoids reading it through a pointer that may be
    // misaligned. `points` must hold at least a whole header.
    std::memcpy(&h, points.data(), sizeof h);
    // Both lengths passed on scale with the extent of the data, so the same call suits metres and
    // degrees. A header spanning 100 by 100 gives about 141.4 and 0.0141.
    const double diag = std::hypot(h.xmax - h.xmin, h.ymax - h.ymin);
    const ApiErrorCode rc = ovGetTriangles(pts.c_str(), tri.c_str(), diag, diag / 1e4, 1, nullptr);
    if (rc != 0)
        Fail("ovGetTriangles " + name + ": " + std::to_string(rc));
    return ReadAll(tri.string());
}

void PointSeeds(Corpus &corpus, const fs::path &work) {
    // Twelve points in 4 columns and 3 rows, each pushed off the regular lattice by terms in i.
    // For i = 5 that is x = -800 + 137 + 45 = -618, y = -600 + 390 + 10 = -200 and z = 100 + 35 -
    // 0 = 135.
    std::vector<Point> field;
    for (int i = 0; i < 12; ++i)
        field.push_back({-800.0 + 137 * (i % 4) + 9 * i, -600.0 + 390 * (i / 4) + 5 * (i % 3),
                         static_cast<float>(100 + 7 * i - (i % 5) * 11)});
    // The fewest points that can form a triangle.
    const std::vector<Point> three = {{0, 0, 1}, {100, 0, 2}, {0, 100, 3}};
    const std::vector<Point> geographic = {{2.35, 48.85, 35},
                                           {4.83, 45.76, 170},
                                           {5.37, 43.30, 12},
                                           {1.44, 43.60, 146},
                                           {-1.55, 47.22, 8}};
    // The first two points share a position but not a height, and the third lies 0.0001 away from
    // them. This set goes only to the point file targets and is not triangulated below.
    const std::vector<Point> coincident = {{10, 10, 1}, {10, 10, 5}, {10.0001, 10, 3},
                                           {50, 10, 2}, {50, 60, 4}, {10, 60, 6}};
    const Bytes fieldFile = PointFile(field, kNonEarth, "m");
    const Bytes threeFile = PointFile(three, kNonEarth, "m");
    const Bytes geographicFile = PointFile(geographic, kLongLat, "degree");
    const Bytes coincidentFile = PointFile(coincident, kNonEarth, "m");
    for (const char *target :
         {"point_file_field", "point_file_facet", "point_file_blend", "point_file_numerics"}) {
        // The cut falls between records, leaving the full header and 5 of the 12 points, so the
        // header describes more points than follow.
        corpus.Add(target, "field.pts", fieldFile,
                   OV_POINT_FILE_HEADER_SIZE + 5 * OV_POINT_RECORD_SIZE);
        corpus.Add(target, "three.pts", threeFile, 0, false);
        // One byte short of a full header.
        corpus.Add(target, "geographic.pts", geographicFile, OV_POINT_FILE_HEADER_SIZE - 1);
        corpus.Add(target, "coincident.pts", coincidentFile, 0, false);
    }
    const Bytes tin = Triangulated(work, "field", fieldFile);
    // Drops only the last 13 bytes, so everything but the tail of the file is intact.
    corpus.Add("tin_file", "field.tri", tin, tin.size() - 13);
    corpus.Add("tin_file", "three.tri", Triangulated(work, "three", threeFile), 1024 + 30);
    corpus.Add("tin_file", "geographic.tri", Triangulated(work, "geographic", geographicFile), 0,
               false);
}

// ---- Text files ----------------------------------------------------------------------------

// The first `count` lines of a text.
Bytes Lines(const Bytes &text, size_t count) {
    size_t at = 0;
    // Each pass moves to the next line feed, starting one past the last one found. For "a\nb\nc"
    // and a count of 2 the positions are 1 and 3, which gives "a\nb\n". A text with fewer line
    // feeds than the count is returned whole.
    for (size_t i = 0; i < count && at != std::string::npos; ++i)
        at = text.find('\n', at + (i ? 1 : 0));
    return at == std::string::npos ? text : text.substr(0, at + 1);
}

// The lines of a text from line `first` (from 0) on, `count` of them.
Bytes LineRange(const Bytes &text, size_t first, size_t count) {
    std::istringstream in(text);
    std::string line, out;
    // getline drops the line feed, so one is put back after each line, even after a last line that
    // had none. A range that starts past the end gives an empty text, not an error.
    for (size_t i = 0; std::getline(in, line); ++i)
        if (i >= first && i < first + count)
            out += line + "\n";
    return out;
}

// Expects bare line feeds: a text that already has "\r\n" would come out with two carriage
// returns.
Bytes WithCrLf(const Bytes &text) {
    Bytes out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The excerpts are taken by line position, so an edit to a shipped file can change what they hold
// without any failure here. Look at the new seeds after such an edit.
void TextSeeds(Corpus &corpus, const fs::path &source) {
    const Bytes messages = ReadAll((source / "cells" / "ovMessages.msg").string());
    corpus.Add("message_file", "messages.msg", Lines(messages, 12));
    corpus.Add("message_file", "crlf.msg", WithCrLf(LineRange(messages, 10, 8)), 0, false);
    // Covers a text that runs on to a second line, a number with no text, a line with four carets,
    // and text on the same line as its number.
    corpus.Add("message_file", "continued.msg",
               "^^^258 A file could not\nbe opened\n^^^366\n^^^^1\n^^^260 text\n", 0, false);

    const Bytes projections = ReadAll((source / "terra" / "data" / "mapinfow.prj").string());
    corpus.Add("projection_file", "longlat.prj", Lines(projections, 30));
    corpus.Add("projection_file", "utm.prj", WithCrLf(LineRange(projections, 37, 6)), 0, false);
    // The entries differ in how many numbers follow the name, from two for "Odd" to eleven for
    // "Full", and a blank line parts the two groups.
    corpus.Add("projection_file", "custom.prj",
               "\"--- Custom ---\"\n"
               "\"Shifted\", 1, 999, 0, 1, 2, 3\n"
               "\"Full\", 1, 9999, 3, 1, 2, 3, 0.1, 0.2, 0.3, 4, 7\n"
               "\"Lambert\", 3, 74, 7, -96, 23, 20, 60, 0, 0\n"
               "\"Odd\", 42, 1\n\n"
               "\"--- Non-Earth ---\"\n\"Feet\", 0, 3\n",
               0, false);

    // Each pair is a seed's file name and its clause. They go in without a cut copy.
    const char *const clauses[][2] = {
        {"longlat.txt", kLongLat},
        {"utm.txt", kUtm15},
        {"nonearth.txt", kNonEarth},
        {"custom.txt", "CoordSys Earth Projection 1, 999, 255, 7, 0, 0"},
        {"full.txt", "CoordSys Earth Projection 8, 9999, 3, 1, 2, 3, 0.1, 0.2, 0.3, 4, 7, \"m\", "
                     "-93, 0, 0.9996, 500000, 0 Bounds (0, 0) (1000000, 10000000)"},
        {"lambert.txt", "CoordSys Earth Projection 3, 74, \"ft\", -96, 23, 20, 60, 0, 0"},
        {"table.txt", "CoordSys Table pts"},
        // Forms the clause target must not take for faults: units that are no keyword, a type
        // the writer has no form for, a whole number too long for the reader, and a value that
        // rounds to a whole number when written with 15 digits.
        {"unknown_units.txt", "CoordSys Earth Projection 3, 74, \"ft 6-\", -96, 23, 20, 60, 0, 0"},
        {"unhandled_type.txt", "CoordSys Earth Projection 74, 104, \"m\", -93, 0, 0.9996, 0"},
        {"long_number.txt", "CoordSys Earth Projection 1, 9999, 0, 0, 0, 1e103, 0, 0, 0, 3, 0"},
        {"rounded.txt", "CoordSys Earth Projection 1, 9999, 255, 0.22, 2222224444222222.5, 3, 2, "
                        "0, 1, 3, 2"},
    };
    for (const auto &clause : clauses)
        corpus.Add("coordsys_clause", clause[0], clause[1], 0, false);

    // These scripts must pass the host target's own filter or it returns before running them: no
    // mid$, left$, right$ or save, no "/" inside a string, and a backslash only in a string right
    // after SetKey, DropKey or SetTraverse. File names are bare, so tables land in the input's own
    // folder. In table.txt the query keeps only P2, as P1's count of 10 is not above 10.
    const char *const statements[][2] = {
        {"variables.txt", "Dim s as string\ns = \"abc\" + Str$(12)\nDim i as integer\n"
                          "i = Len(s) + 3 * 2\nUndim i\n"},
        {"table.txt",
         "Create Table \"pts\" (Name Char(20), Value Float, Count Integer) File \"pts.tab\"\n"
         "Create Map For pts CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0\n"
         "Set CoordSys Table pts\n"
         "Insert Into pts (Name, Value, Count, Obj) Values (\"P1\", 1.5, 10, "
         "CreatePoint(500100, 1000))\n"
         "Insert Into pts (Name, Value, Count) Values (\"P2\", 3, 20)\n"
         "Commit Table pts\n"
         "select * from pts where Count > 10 into ovQuery noselect\n"
         "Fetch rec 1 from pts\nClose Table pts\nOpen Table \"pts.tab\"\n"
         "Dim n as integer\nn = TableInfo(pts,8)\n"},
        {"map.txt", "Create Table \"lns\" (Id Integer) File \"lns.tab\"\n"
                    "Create Map For lns CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)\n"
                    "Insert Into lns (Id, Obj) Values (1, CreateLine(0, 0, 10, 20))\n"
                    "Map From lns\nSet Window FrontWindow() Width 4 Height 2\n"
                    "Set map Center (40, 20) Set map zoom 10 Units \"m\"\n"
                    "Dim x as float\nx = MapperInfo(FrontWindow(), 3)\n"},
        {"metadata.txt", "Create Table \"m\" (A Integer) File \"m.tab\"\n"
                         "Metadata Table m SetKey \"\\User\\Note\" to \"value\"\n"
                         "Dim i as integer Dim k as string Dim v as string\n"
                         "Metadata Table m SetTraverse \"\\User\" Hierarchical Into ID i\n"
                         "Metadata Traverse i Next Into Key k Into Value v\n"},
        {"format.txt", "Set Format Number \"9,999.9\"\nDim s as string\n"
                       "s = format$(1234567.25, \"#,###.#\")\ns = FormatNumber$(0.5)\n"
                       "s = DeformatNumber$(\"1,234.5\")\nSet ProgressBars off\n"},
    };
    for (const auto &statement : statements)
        corpus.Add("host_statements", statement[0], statement[1], 0, false);
}

// ---- The registry store --------------------------------------------------------------------

void RegistrySeeds(Corpus &corpus, const fs::path &work) {
    const std::string store = (work / "registry").string();
    // Replaces the store main had set, so the seed holds the entries written below and nothing the
    // earlier steps may have stored. The setting stays in force for the rest of the run.
    setenv("OVRELLE_REGISTRY", store.c_str(), 1);
    win::RegWriteString("SOFTWARE\\MapInfo\\MapInfo\\Professional", "ProgramDirectory",
                        "/opt/host");
    win::RegWriteDWord("Software\\Brivane\\Ovrelle", "raster 6 1", 1);
    win::RegWriteString("Software\\Brivane\\Ovrelle\\GRD Profiles", "Default", "Terrain");
    win::RegWriteBinary("Software\\Brivane\\Ovrelle\\GRD Profiles\\Terrain", "Stops",
                        {0, 0, 0, 0, 0, 0, 255, 0x42, 0xC8, 0, 0, 255, 0, 0});
    win::HKEY key = nullptr;
    // A key that is opened and closed with no value set, so the store also has to represent an
    // empty key.
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, "Software\\Brivane\\Ovrelle\\Empty", &key) ==
        0)
        win::RegCloseKey(key);
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, "Software\\Brivane\\Ovrelle", &key) == 0) {
        const char quoted[] = "a \"quoted\" \\ text";
        // An empty name addresses the key's default value. The size from sizeof counts the closing
        // zero, as is usual for REG_SZ, and the text has quotes and a backslash that the store
        // must keep apart from its own syntax.
        win::RegSetValueEx(key, "", win::REG_SZ, quoted, sizeof quoted);
        // A value with type 0 and no data at all.
        win::RegSetValueEx(key, "none", 0, nullptr, 0);
        win::RegCloseKey(key);
    }
    const Bytes bytes = ReadAll(store);
    if (bytes.empty())
        Fail("the registry store was not written");
    corpus.Add("registry_store", "store.txt", bytes);
    corpus.Add("registry_store", "crlf.txt", WithCrLf(bytes), 0, false);
    corpus.Add("registry_store", "empty.txt", "", 0, false);
}

// ---- SDTS transfers and their archives -------------------------------------------------------

void SdtsSeeds(Corpus &corpus) {
    ovtest::SdtsTransfer t;
    // The -32767 in the first row is also the number given for VALUE in the domain list below, so
    // the cells include one that matches it.
    t.rows = {{12, -32767, 15}, {40, 50, 60}, {70, 80, 90}};
    t.ddom = {{"VALUE", "METERS", -32767}, {"MIN", "FEET", -12}, {"MAX", "FEET", 3000}};
    // A copy that differs only in the cell format and the reference name, so both seeds describe
    // the same rows.
    ovtest::SdtsTransfer floats = t;
    floats.fmt = "BFP32";
    floats.dvalFormat = 'R';
    floats.irefName = "Internal Spacial Reference";
    // Fixes the order in which the modules are joined, whatever order SdtsModules keeps them in. A
    // name it does not supply makes at() throw, which main reports as a failure.
    const char *order[] = {"IDEN", "LDEF", "SPDM", "IREF", "XREF", "DDOM", "DDSH", "CEL0"};
    auto joined = [&](const ovtest::SdtsTransfer &transfer) {
        const auto modules = ovtest::SdtsModules(transfer);
        Bytes all;
        for (const char *name : order)
            all += (all.empty() ? "" : "\n%%\n") + modules.at(name);
        return all;
    };
    corpus.Add("sdts_transfer", "bi16.txt", joined(t), 0, false);
    corpus.Add("sdts_transfer", "bfp32.txt", joined(floats), 0, false);

    // Each module is also a seed by itself, but only CEL0 gets a cut copy, as CEL0-cut.DDF.
    for (const auto &[name, bytes] : ovtest::SdtsModules(t))
        corpus.Add("iso8211", name + ".DDF", bytes, 0, name == "CEL0");

    // Type '5' is a directory entry in the tar format, and '2', used further down, is a symbolic
    // link.
    std::vector<ovtest::TarMember> members = {{"sub", "", '5'}};
    for (const auto &[name, bytes] : ovtest::SdtsModules(t))
        members.push_back({"1234" + name + ".DDF", bytes});
    // The path is 120 + 9 = 129 characters, more than the 100 bytes of a tar header's name field,
    // so it needs the long-name form.
    members.push_back({std::string(120, 'd') + "/long.txt", "a GNU long name"});
    // Here the folder is carried by the separate prefix field, so the full path is sub/file.txt.
    members.push_back({"file.txt", "a ustar prefix", '0', "", "sub"});
    corpus.Add("sdts_archive", "transfer.tar", ovtest::TarArchive(members));
    corpus.Add("sdts_archive", "link.tar",
               ovtest::TarArchive({{"a.txt", "x"}, {"escape", "", '2', "/tmp"}}), 0, false);
    // Followed step by step, this name ends one level above the folder it starts from.
    corpus.Add("sdts_archive", "parent.tar", ovtest::TarArchive({{"a/../../x", "x"}}), 0, false);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // real folder name.
    char pattern[] = "/tmp/ovseeds-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    // Set before ovInit, so that temporary files of code that honours TMPDIR land in the work
    // folder and go with it at the end.
    setenv("TMPDIR", pattern, 1);
    // Keeps the library calls below away from the registry store of whoever runs this.
    setenv("OVRELLE_REGISTRY", (work / "scratch-registry").c_str(), 1);
    int rc = 0;
    try {
        // Comes before every seed step, as they call into the library. RegistrySeeds follows the
        // grid, table and point steps because it moves the store for good.
        ovInit("WindowsLatin1", 0);
        Corpus corpus(root);
        GridSeeds(corpus, work);
        TableSeeds(corpus, work);
        PointSeeds(corpus, work);
        TextSeeds(corpus, OV_SOURCE_DIR);
        RegistrySeeds(corpus, work);
        SdtsSeeds(corpus);
        ovTerm();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    // The error code form does not throw, so a folder that cannot be removed changes neither the
    // result nor the exit code.
    fs::remove_all(work, ec);
    return rc;
}
