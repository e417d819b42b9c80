// The main job on the bundled samples. It turns the sample spot heights into a host table,
// makes the point file the engines read, grids the points by inverse distance weighting and
// by linear interpolation over their triangulation, reports on both grids and writes a host
// script that maps them with the points (ovrelle.sh runs it with ovscript and saves the map
// window as a picture).
#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "ovfacet/ovfacet.h"
#include "ovfield/ovfield.h"

#include "ovwin/crt.h"
#include "ovwin/files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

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
        if (!path_.empty())
            win::DeleteFile(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void Own(const std::string& path) { path_ = path; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

bool ReadPoints(const std::string& path, std::vector<Point>* points) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        Point p{};
        char* end = nullptr;
        p.x = crt::StrToD(line.c_str(), &end);
        if (*end != ',')
            return false;
        p.y = crt::StrToD(end + 1, &end);
        if (*end != ',')
            return false;
        p.z = crt::StrToD(end + 1, &end);
        points->push_back(p);
    }
    return !points->empty();
}

bool Fails(const char* step, ApiErrorCode code) {
    if (code == 0)
        return false;
    char text[OV_ERROR_TEXT_SIZE] = "";
    ovGetErrorText(static_cast<int32_t>(code), text);
    std::fprintf(stderr, "ovdemo: %s failed: 0x%08X %s\n", step, code, text);
    return true;
}

// The host table of the spot heights: one float column, point objects in UTM zone 31.
bool WriteTable(const std::string& path, const std::vector<Point>& points) {
    CoordStruct cs;
    if (ovCoordString2CoordStruct(kUtm31, &cs) != 1)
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
        std::string value = crt::Format("%.2f", p.z);
        if (!TableAppendRow(table, value.c_str(), &object, nullptr)) {
            TableClose(table);
            return false;
        }
    }
    return TableClose(table) != 0;
}

void Report(const char* title, const std::string& tab) {
    intptr_t opened = ovOpenGrid(tab.c_str(), nullptr);
    auto* grid = reinterpret_cast<GridHeader*>(opened);
    if (!grid) {
        std::fprintf(stderr, "ovdemo: cannot open %s\n", tab.c_str());
        return;
    }
    const int32_t cols = grid->ncols, rows = grid->nrows;
    NumericGridInfo* info = grid->numericInfo;
    const double zMin = info ? info->zMin : 0.0, zMax = info ? info->zMax : 0.0;
    std::vector<float> row(static_cast<size_t>(cols));
    long valued = 0;
    double sum = 0;
    for (int32_t r = 0; r < rows; ++r) {
        if (ovReadGRDRow(grid, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(cols),
                         row.data()) != 0)
            break;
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

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ovdemo SAMPLES_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string samples = argv[1], out = std::string(argv[2]) + "/";
    std::vector<Point> points;
    if (!ReadPoints(samples + "/spot_heights.csv", &points)) {
        std::fprintf(stderr, "ovdemo: cannot read %s/spot_heights.csv\n", samples.c_str());
        return 1;
    }
    if (ovInit(nullptr, 0) != 0) {
        std::fprintf(stderr, "ovdemo: the table library does not start\n");
        return 1;
    }
    const std::string table = out + "spot_heights.tab";
    if (!WriteTable(table, points)) {
        std::fprintf(stderr, "ovdemo: cannot write %s (table error %d)\n", table.c_str(),
                     TableLastError());
        return 1;
    }
    std::printf("Table: %s, %zu points\n", table.c_str(), points.size());

    char pointName[260] = "";
    ApiErrorCode made = ovGetMappableTable3dPoints(table.c_str(), pointName, 1, 0, "Spot heights",
                                                   "Meters", 7, nullptr);
    // A point file may be there even when making it failed.
    TemporaryFile pointFileGuard;
    if (pointName[0] != '\0')
        pointFileGuard.Own(pointName);
    if (Fails("the point file", made))
        return 1;
    const char* pointFile = pointFileGuard.Path().c_str();

    const std::string idw = out + "spot_heights_IDW.tab";
    win::DeleteFile(out + "spot_heights_IDW.grd");
    if (Fails("inverse distance weighting",
              ovInvDistWeighting(pointFile, idw.c_str(), 100.0, 2500.0, 2.0, 2500.0, 0.0, 1.01,
                                 1, 12, 4, nullptr)))
        return 1;
    Report("Inverse distance", idw);

    std::string tinName;
    if (win::GetTempFileName(win::GetTempPath(), "~ov", &tinName) == 0) {
        std::fprintf(stderr, "ovdemo: no temporary file can be made\n");
        return 1;
    }
    TemporaryFile tin;
    tin.Own(tinName);
    const std::string linear = out + "spot_heights_TIN.tab";
    win::DeleteFile(out + "spot_heights_TIN.grd");
    ApiErrorCode rc = ovGetTriangles(pointFile, tin.Path().c_str(), 3000.0, 0.01, 1, nullptr);
    if (rc == 0)
        rc = ovCellTriLinearRun(tin.Path().c_str(), linear.c_str(), 100.0, 0, "", nullptr);
    if (Fails("triangulation and linear gridding", rc))
        return 1;
    Report("Triangulation, linear", linear);

    // The map: the interpolated surface with the spot heights over it.
    std::ofstream script(out + "map.ovs");
    script << "# Written by ovdemo: maps the inverse-distance grid with the spot heights.\n"
              "Open Table \"${SCRIPTDIR}/spot_heights_IDW.tab\" as Surface\n"
              "Map From Surface\n"
              "Open Table \"${SCRIPTDIR}/spot_heights.tab\" as Heights\n"
              "Add Map Layer Heights\n"
              "expect TableInfo(Heights, 8) == 300\n"
              "Save Window FrontWindow() as \"${SCRIPTDIR}/map.bmp\" Type \"BMP\" Width 6 Units "
              "\"in\" Height 6 Units \"in\"\n";
    ovTerm();
    return script ? 0 : 1;
}
