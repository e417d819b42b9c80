// The main job on the bundled samples. It turns the sample spot heights into a host table,
// makes the point file the engines read, grids the points by inverse distance weighting and
// by linear interpolation over their triangulation, reports on both grids and writes a host
// script that maps them with the points (ovrelle.sh runs it with ovscript and saves the map
// window as a picture).
#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "delimited_text.h"
#include "bvterra/bvterra.h"
#include "ovfacet/ovfacet.h"
#include "ovfield/ovfield.h"

#include "ovwin/crt.h"
#include "ovwin/files.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Serves as the default in Settings and is printed by Usage, so the help text follows a change
// here.
constexpr const char* kUtm31 =
    "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

struct Point {
    double x, y, z;
};

// A temporary file of the run, deleted however the run ends.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() {
        // An empty path means that nothing is owned yet, as when a step fails before it names its
        // file.
        if (!path_.empty())
            win::DeleteFile(path_);
    }
    // A copy would delete the file when it went out of scope, while the other object still relied
    // on it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Takes over deletion of the file at path. A second call would forget the earlier path without
    // deleting its file.
    void Own(const std::string& path) { path_ = path; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// What the run works on: the sample and its settings unless the command line says otherwise.
struct Settings {
    std::string csv, out, x = "x", y = "y", value = "z", coordSys = kUtm31, name = "spot_heights";
    double cell = 100.0;
};

// Reads the x, y and value columns named in the header line. A field that is no number is
// refused with its line and column: a text read as 0 would grid a wrong surface.
bool ReadPoints(const Settings& settings, std::vector<Point>* points) {
    const std::string& path = settings.csv;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ovdemo: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) {
        std::fprintf(stderr, "ovdemo: %s: no header line\n", path.c_str());
        return false;
    }
    // The delimiter is settled once from the header line and used for the data lines too, so a
    // file cannot mix them.
    const char delimiter = tables::DelimiterOf(line);
    std::vector<std::string> names = tables::DelimitedFields(line, delimiter);
    int columns[3];
    const std::string* wanted[3] = {&settings.x, &settings.y, &settings.value};
    // Names match without regard to case and the first match wins. The positions found are kept in
    // the order x, y, value, which the loop over the data lines relies on.
    for (int k = 0; k < 3; ++k) {
        auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
            return strcasecmp(n.c_str(), wanted[k]->c_str()) == 0;
        });
        if (it == names.end()) {
            std::fprintf(stderr, "ovdemo: %s: no column \"%s\" in the header line\n",
                         path.c_str(), wanted[k]->c_str());
            return false;
        }
        columns[k] = static_cast<int>(it - names.begin());
    }
    long number = 1;
    while (std::getline(in, line)) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::vector<std::string> fields = tables::DelimitedFields(line, delimiter);
        double v[3];
        for (int k = 0; k < 3; ++k) {
            const int c = columns[k];
            // A row too short to reach the column yields an empty text, which the test below
            // refuses like any other bad field.
            const std::string field = c < static_cast<int>(fields.size()) ? fields[c] : "";
            char* end = nullptr;
            v[k] = crt::StrToD(field.c_str(), &end);
            // Three cases need three tests: an empty field would end at once on its terminator and
            // look fully read, 12m stops at the m, and isfinite refuses infinities and NaN.
            if (field.empty() || *end != '\0' || !std::isfinite(v[k])) {
                std::fprintf(stderr, "ovdemo: %s:%ld: column \"%s\": \"%s\" is not a number\n",
                             path.c_str(), number, names[c].c_str(), field.c_str());
                return false;
            }
        }
        // Points go straight into the caller's vector, so after a refusal it still holds the rows
        // before the bad one; use it only when the result is true.
        points->push_back({v[0], v[1], v[2]});
    }
    if (points->empty()) {
        std::fprintf(stderr, "ovdemo: %s: no points\n", path.c_str());
        return false;
    }
    return true;
}

// Returns true on failure, so a caller can wrap a library call in it and leave at once; code 0 is
// success and prints nothing.
bool Fails(const char* step, ApiErrorCode code) {
    if (code == 0)
        return false;
    // Starts as an empty string so that the message stays well formed even if no text is put in
    // it.
    char text[OV_ERROR_TEXT_SIZE] = "";
    ovGetErrorText(static_cast<int32_t>(code), text);
    std::fprintf(stderr, "ovdemo: %s failed: 0x%08X %s\n", step, code, text);
    return true;
}

// The host table of the points: one float column, point objects in the run's coordinate
// system.
bool WriteTable(const std::string& path, const std::vector<Point>& points,
                const std::string& coordSys) {
    CoordStruct cs;
    if (ovCoordString2CoordStruct(coordSys.c_str(), &cs) != 1)
        return false;
    ColumnDescriptor column{};
    std::snprintf(column.name, sizeof column.name, "Height");
    column.type = kColumnFloat;
    TableHandle table = TableCreate(path.c_str(), &column, 1, &cs, kTableCreateOption);
    if (!table)
        return false;
    for (const Point& p : points) {
        TableObject object{};
        object.point.kind = 201;
        object.point.x = p.x;
        object.point.y = p.y;
        object.point.shape = 34;  // a filled circle
        object.point.colour = 0x000000;
        object.point.size = 6;
        // Heights enter the table with two decimals, 12.3456 as 12.35, and the point file for
        // gridding is then made from that table.
        std::string value = crt::Format("%.2f", p.z);
        if (!TableAppendRow(table, value.c_str(), &object, nullptr)) {
            // The handle has to be released on this path too, since the caller never sees it.
            TableClose(table);
            return false;
        }
    }
    // The rows count as written only if closing succeeds as well.
    return TableClose(table) != 0;
}

void Report(const char* title, const std::string& tab) {
    // The handle comes back as an integer that is also the header's address; the integer form is
    // kept for closing.
    intptr_t opened = ovOpenGrid(tab.c_str(), nullptr);
    auto* grid = reinterpret_cast<GridHeader*>(opened);
    if (!grid) {
        std::fprintf(stderr, "ovdemo: cannot open %s\n", tab.c_str());
        return;
    }
    const int32_t cols = grid->ncols, rows = grid->nrows;
    // The numeric block may be absent, in which case the range is printed as 0 to 0.
    NumericGridInfo* info = grid->numericInfo;
    const double zMin = info ? info->zMin : 0.0, zMax = info ? info->zMax : 0.0;
    std::vector<float> row(static_cast<size_t>(cols));
    long valued = 0;
    double sum = 0;
    for (int32_t r = 0; r < rows; ++r) {
        // Row and column numbers are passed as 16-bit values, which limits the grids this can read
        // to 65535 columns. A failed read ends the loop, and the count and mean then cover the
        // rows read so far.
        if (ovReadGRDRow(grid, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(cols),
                         row.data()) != 0)
            break;
        // Values at or below -1e37 stand for nodes without a value and are left out: nodes 2, 4
        // and -1e38 give a count of 2 and a mean of 3.
        for (float v : row)
            if (v > -1e37f) {
                ++valued;
                sum += v;
            }
    }
    std::printf("%s: %s\n  %d x %d nodes, z %s to %s, %ld nodes with a value, mean %s\n", title,
                tab.c_str(), cols, rows, crt::Format("%g", zMin).c_str(),
                crt::Format("%g", zMax).c_str(), valued,
                crt::Format("%g", valued ? sum / static_cast<double>(valued) : 0.0).c_str());
    ovCloseGrid(opened);
}

}  // namespace

int Usage() {
    std::fprintf(stderr,
                 "usage: ovdemo SAMPLES_FOLDER OUTPUT_FOLDER\n"
                 "       ovdemo FILE.csv OUTPUT_FOLDER [--x NAME] [--y NAME] [--value NAME]\n"
                 "              [--coordsys CLAUSE] [--cell SIZE]\n"
                 "  FILE.csv: a header line of column names, then one point a line, fields\n"
                 "  separated by commas, semicolons or tabs. Defaults: columns x, y and z,\n"
                 "  \"%s\", cell 100.\n",
                 kUtm31);
    // Exit code 2 marks a command line that makes no sense; a run that fails later ends with 1.
    return 2;
}

// The command line; false when it makes no sense.
bool ReadArguments(int argc, char** argv, Settings* s) {
    if (argc < 3)
        return false;
    std::string first = argv[1];
    // The folder is used as a plain prefix from here on, so it needs the slash.
    s->out = std::string(argv[2]) + "/";
    if (win::DirectoryExists(first)) {
        s->csv = first + "/spot_heights.csv";
        // The folder form takes no options and keeps the default columns, coordinate system, cell
        // and name.
        return argc == 3;
    }
    s->csv = first;
    // For data/wells.csv this leaves wells.csv and the next line wells. Without a slash, npos + 1
    // wraps to 0 and the whole text is kept; without a dot, the whole stem is.
    std::string stem = first.substr(first.find_last_of('/') + 1);
    s->name = stem.substr(0, stem.find_last_of('.'));
    // A file called just .csv leaves no stem, and the output files still need a name.
    if (s->name.empty())
        s->name = "points";
    // Options come in pairs of key and value, so a key at the very end has no value and is
    // refused. A repeated option overrides the earlier one.
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc)
            return false;
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--x") {
            s->x = value;
        } else if (key == "--y") {
            s->y = value;
        } else if (key == "--value") {
            s->value = value;
        } else if (key == "--coordsys") {
            s->coordSys = value;
        } else if (key == "--cell") {
            char* end = nullptr;
            s->cell = crt::StrToD(value.c_str(), &end);
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // sizes.
            if (*end != '\0' || !(s->cell > 0))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Each step feeds the next: points to table, table to point file, point file to both grids, and at
// last a script naming the files made. The first failure ends the run with 1, and temporary files
// already owned are deleted on the way out.
int main(int argc, char** argv) {
    Settings settings;
    if (!ReadArguments(argc, argv, &settings))
        return Usage();
    const std::string& out = settings.out;
    const double cell = settings.cell;
    std::vector<Point> points;
    if (!ReadPoints(settings, &points))
        return 1;
    if (ovInit(nullptr, 0) != 0) {
        std::fprintf(stderr, "ovdemo: the table library does not start\n");
        return 1;
    }
    const std::string table = out + settings.name + ".tab";
    // Parsed here just to give a bad clause its own message; WriteTable parses it again and could
    // only report a general failure.
    CoordStruct checked;
    if (ovCoordString2CoordStruct(settings.coordSys.c_str(), &checked) != 1) {
        std::fprintf(stderr, "ovdemo: not a coordinate system: %s\n", settings.coordSys.c_str());
        return 1;
    }
    if (!WriteTable(table, points, settings.coordSys)) {
        std::fprintf(stderr, "ovdemo: cannot write %s (table error %d)\n", table.c_str(),
                     TableLastError());
        return 1;
    }
    std::printf("Table: %s, %zu points\n", table.c_str(), points.size());

    char pointName[260] = "";
    ApiErrorCode made = ovGetMappableTable3dPoints(table.c_str(), pointName, 1, 0, settings.name.c_str(),
                                                   "Meters", 7, nullptr);
    // A point file may be there even when making it failed.
    TemporaryFile pointFileGuard;
    if (pointName[0] != '\0')
        pointFileGuard.Own(pointName);
    if (Fails("the point file", made))
        return 1;
    // Points into the guard's own string, so the guard must outlive the gridding calls and must
    // not be given another path before them.
    const char* pointFile = pointFileGuard.Path().c_str();

    // The sample's settings in cells: a search radius of 25 cells, triangles of at most 30.
    const std::string idw = out + settings.name + "_IDW.tab";
    // An earlier run's grid is removed first, so that a file found there afterwards comes from
    // this run.
    win::DeleteFile(out + settings.name + "_IDW.grd");
    // Distances scale with the cell: at the default of 100 both 25-cell arguments are 2500.
    if (Fails("inverse distance weighting",
              ovInvDistWeighting(pointFile, idw.c_str(), cell, 25 * cell, 2.0, 25 * cell, 0.0,
                                 1.01, 1, 12, 4, nullptr)))
        return 1;
    Report("Inverse distance", idw);

    std::string tinName;
    if (win::GetTempFileName(win::GetTempPath(), "~ov", &tinName) == 0) {
        std::fprintf(stderr, "ovdemo: no temporary file can be made\n");
        return 1;
    }
    TemporaryFile tin;
    // Owned before the triangulation writes to it, so the file is deleted whether that step, the
    // gridding or neither fails.
    tin.Own(tinName);
    const std::string linear = out + settings.name + "_TIN.tab";
    win::DeleteFile(out + settings.name + "_TIN.grd");
    // At cell 100 the triangle limit is 3000 and the tolerance-sized argument 0.01, both in step
    // with the cell size.
    ApiErrorCode rc =
        ovGetTriangles(pointFile, tin.Path().c_str(), 30 * cell, 0.0001 * cell, 1, nullptr);
    // Gridding needs the triangles, so it runs only after success; rc keeps the first error and a
    // single check covers both steps.
    if (rc == 0)
        rc = ovCellTriLinearRun(tin.Path().c_str(), linear.c_str(), cell, 0, "", nullptr);
    if (Fails("triangulation and linear gridding", rc))
        return 1;
    Report("Triangulation, linear", linear);

    // The map: the interpolated surface with the spot heights over it.
    std::ofstream script(out + "map.ovs");
    // Paths are relative to the script's own folder, so the output folder can be moved as a whole.
    // The table names must match those built above, and the expect line carries the number of
    // points read from the CSV.
    script << "# Written by ovdemo: maps the inverse-distance grid with the points.\n"
              "Open Table \"${SCRIPTDIR}/" << settings.name << "_IDW.tab\" as Surface\n"
              "Map From Surface\n"
              "Open Table \"${SCRIPTDIR}/" << settings.name << ".tab\" as Heights\n"
              "Add Map Layer Heights\n"
              "expect TableInfo(Heights, 8) == " << points.size() << "\n"
              "Save Window FrontWindow() as \"${SCRIPTDIR}/map.bmp\" Type \"BMP\" Width 6 Units "
              "\"in\" Height 6 Units \"in\"\n";
    // Pairs with ovInit once the last library call is done; the guards delete their files after
    // this, as main returns.
    ovTerm();
    return script ? 0 : 1;
}
