// A scratch folder per test (also the temporary folder), point files written with the
// spatial library's record layout, and readers of the result file and tables.
#pragma once
#include "point_file_writer.h"
#include "scratch_folder.h"
#include "bvtables32.h"
#include "bvterra/point_file.h"
#include "file_bytes.h"
#include "ovblend/ovblend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace blend_test {

namespace fs = std::filesystem;

using ovtest::At;
using ovtest::ReadFile;

struct Pt {
    double x, y;
    float z;
};

inline const char *kPlaneCoordSys =
    "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";

// A PointFile as the spatial library writes it.
inline void WritePointFile(const fs::path &path, const std::vector<Pt> &points,
                           const std::string &tablePath = "/data/spots.tab") {
    ovtest::WritePointFile(path.string(), ovtest::ToRecords(points),
                           {.coordSys = kPlaneCoordSys,
                            .tablePath = tablePath,
                            .zColumn = "Height",
                            .units = "m",
                            .description = "spot heights",
                            .zUnitName = "metres",
                            .zUnitCode = 7});
}

// A ".BAG" file read back, with its points in world units.
struct Bag {
    std::string bytes;
    AggregationFileHeader head{};
    std::vector<Pt> normalised, world;
    bool Read(const fs::path &path) {
        bytes = ReadFile(path);
        if (bytes.size() < sizeof head)
            return false;
        std::memcpy(&head, bytes.data(), sizeof head);
        const uint32_t n = head.pointCount;
        if (bytes.size() < 1024 + 20ull * n)
            return false;
        const double cx = (head.frameXmin + head.frameXmax) / 2;
        const double cy = (head.frameYmin + head.frameYmax) / 2;
        float range = head.zmax - head.zmin, zmin = head.zmin;
        if (range == 0) {
            const float high = head.zmax + 0.1f * head.zmax;
            zmin = head.zmin - 0.1f * head.zmin;
            range = high - zmin;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const Pt p{At<double>(bytes, 1024 + 16 * i), At<double>(bytes, 1032 + 16 * i),
                       At<float>(bytes, 1024 + 16ull * n + 4 * i)};
            normalised.push_back(p);
            world.push_back({p.x * head.scale + cx, p.y * head.scale + cy,
                             static_cast<float>(p.z * range + zmin)});
        }
        return true;
    }
    // The points found near (x, y) in world units.
    std::vector<Pt> Near(double x, double y, double tolerance) const {
        std::vector<Pt> found;
        for (const Pt &p : world)
            if (std::fabs(p.x - x) < tolerance && std::fabs(p.y - y) < tolerance)
                found.push_back(p);
        return found;
    }
    // Input = data + aggregated + coincident - aggregation groups - coincident groups.
    int64_t Balance() const {
        return int64_t{head.pointCount} + head.aggregatedPoints + head.coincidentPoints -
               head.aggregationGroups - head.coincidentGroups;
    }
};

// A table read back through the table library.
struct TableRows {
    std::vector<std::string> columns;
    std::vector<std::string> texts;
    std::vector<TableObject> objects;
    std::vector<std::vector<double>> vertices; // of region objects
    bool Read(const fs::path &path) {
        const TableHandle t = TableOpen(path.c_str(), kTableModeRead);
        if (!t)
            return false;
        const int32_t count = TableColumnCount(t, nullptr);
        std::vector<ColumnDescriptor> descriptors(static_cast<size_t>(count));
        TableColumnInfo(t, descriptors.data());
        for (const ColumnDescriptor &c : descriptors)
            columns.push_back(c.name);
        const int32_t rows = TableRowCount(t, nullptr);
        for (int32_t r = 1; r <= rows; ++r) {
            char text[kMIAttrStrSize];
            TableObject object;
            if (!TableReadRow(t, r, text, &object))
                break;
            texts.push_back(text);
            objects.push_back(object);
            std::vector<double> v;
            if (object.kind == kObjectRegion && object.region.ringCount > 0)
                v.assign(object.region.rings[0].points,
                         object.region.rings[0].points + 2 * object.region.rings[0].count);
            vertices.push_back(v);
        }
        TableClose(t);
        return true;
    }
};

class BlendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scratch files of the engine land in temp_, where the tests can count them.
        ASSERT_TRUE(scratch_.Make("ovblend"));
        dir_ = scratch_.Dir();
        temp_ = scratch_.Temp();
    }
    void TearDown() override {
        scratch_.Restore();
    }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
    size_t TempFileCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(temp_), {}));
    }
    // The names in the test folder, the temporary folder left out.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_))
            if (e.path() != temp_)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Forward stepping without merging or tables, as the interpolation wizard asks.
    ComplexAggregationParams Params(double distance, int16_t statistics = 17) {
        input_ = Path("points.pts");
        output_ = Path("out.BAG");
        ComplexAggregationParams p{};
        p.pointFile = input_.c_str();
        p.outputPath = output_.c_str();
        p.technique = kAggregationForwardStepping;
        p.clusterExponent = 1.5;
        p.coincidentDistance = 0;
        p.coincidentStatistic = -1;
        p.aggregationDistance = distance;
        p.statistics = statistics;
        p.expectedExponent = 1.5;
        return p;
    }

    fs::path dir_, temp_;
    std::string input_, output_;

private:
    ovtest::ScratchFolder scratch_;
};

// The corners of 0..100 x 0..100 and a close pair in the middle.
inline std::vector<Pt> CornersAndPair() {
    return {{0, 0, 0}, {100, 0, 5}, {0, 100, 5}, {100, 100, 10}, {50, 50, 2}, {50.5, 50, 6}};
}

} // namespace blend_test
