// Natural-neighbour network files written directly from an exact Delaunay triangulation of
// the points, for the stages that read them: the eight frame points far out at file indices
// 0 to 7 with empty lists, every other point with its closed clockwise list, its cell and,
// with method 2, its gradient.
#pragma once
#include "cell_polygons.h"
#include "delaunay.h"
#include "natural_neighbour_run.h"
#include "network_files.h"

#include "ovwin/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace blend_test {

using blend::nn::CentreRecord;
using blend::nn::NaturalNeighbourRun;
using blend::nn::NeighbourSpan;
using blend::nn::PlaneGradient;
using blend::nn::Point2;

struct NetworkPoint {
    Point2 p;
    float value = 0;
};

// The eight frame points of the run, on an octagon of radius 102 around the frame's centre.
inline std::vector<NetworkPoint> FramePoints() {
    std::vector<NetworkPoint> out;
    for (int i = 0; i < 8; ++i) {
        const double a = -i * std::atan(1.0); // clockwise
        out.push_back({{102 * std::cos(a), 102 * std::sin(a)}, -1});
    }
    return out;
}

// The frame points and a square ring of forty points without value round the centre, as
// the hull's frame points lie round the data.
inline std::vector<NetworkPoint> FramePointsAndRing() {
    std::vector<NetworkPoint> out = FramePoints();
    for (int i = 0; i < 40; ++i) {
        const double t = -0.7 + 1.4 * (i % 10) / 10;
        const Point2 sides[4] = {{t, 0.7}, {0.7, -t}, {-t, -0.7}, {-0.7, t}};
        out.push_back({sides[i / 10], -1});
    }
    return out;
}

// The closed clockwise lists of every point from the triangulation of all of them.
inline std::vector<std::vector<int32_t>> ClockwiseLists(const std::vector<NetworkPoint> &points) {
    std::vector<facet::XY> xy;
    for (const NetworkPoint &q : points)
        xy.push_back({q.p.x, q.p.y});
    facet::Delaunay d;
    EXPECT_TRUE(d.Build(
        xy, [](size_t) { return true; }, 1 << 30));
    // Clockwise around v, the triangle (v, a, b) of anticlockwise corners leads from b to a.
    std::vector<std::map<int32_t, int32_t>> next(points.size());
    for (const facet::Triangle &t : d.Result())
        for (int k = 0; k < 3; ++k)
            next[t.v[k]][int32_t(t.v[(k + 2) % 3])] = int32_t(t.v[(k + 1) % 3]);
    std::vector<std::vector<int32_t>> lists(points.size());
    for (size_t v = 0; v < points.size(); ++v) {
        if (next[v].empty() || next[v].size() < 3)
            continue;
        std::vector<int32_t> &l = lists[v];
        const int32_t first = next[v].begin()->first;
        int32_t at = first;
        do {
            l.push_back(at);
            const auto it = next[v].find(at);
            if (it == next[v].end()) { // an open fan: a point on the hull
                l.clear();
                break;
            }
            at = it->second;
        } while (at != first && l.size() <= next[v].size());
        if (!l.empty())
            l.push_back(first);
    }
    return lists;
}

// Writes the network of points (frame points first) into the run's files, as the network
// build leaves them; the counts of the run are set to match.
inline void WriteNetwork(NaturalNeighbourRun *run, const std::vector<NetworkPoint> &points,
                         double slopeWeight = 2, double slopeExponent = 2) {
    using namespace blend::nn;
    ASSERT_EQ(CreateNetworkFiles(run), 0u);
    const std::vector<std::vector<int32_t>> lists = ClockwiseLists(points);
    uint32_t start = 0;
    size_t largest = 0;
    FanWork work;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::vector<int32_t> &l = i < 8 ? std::vector<int32_t>{} : lists[i];
        ASSERT_TRUE(i < 8 || !l.empty()) << "point " << i << " lies on the hull";
        const NeighbourSpan span{uint32_t(l.size()), i < 8 ? 0u : start};
        start += span.count;
        largest = std::max(largest, l.size());
        std::vector<Point2> n;
        std::vector<float> z;
        for (int32_t id : l) {
            n.push_back(points[size_t(id)].p);
            z.push_back(points[size_t(id)].value);
        }
        std::vector<CentreRecord> centres(l.size());
        double area = 0;
        PlaneGradient g{kNoGradient, kNoGradient};
        if (!l.empty()) {
            ASSERT_EQ(CellPolygonArea(points[i].p, n.data(), n.size(), centres.data(), &area), 0u);
            ASSERT_EQ(PointGradient(points[i].p, points[i].value, n.data(), z.data(), n.size(),
                                    slopeWeight, slopeExponent, &work, &g),
                      0u);
        }
        ASSERT_EQ(AppendNetworkRecords(*run, kPntFile, &points[i].p, 16, 1), 0u);
        ASSERT_EQ(AppendNetworkRecords(*run, kValFile, &points[i].value, 4, 1), 0u);
        ASSERT_EQ(AppendNetworkRecords(*run, kNsFile, &span, 8, 1), 0u);
        ASSERT_EQ(AppendNetworkRecords(*run, kInFile, l.data(), 4, l.size()), 0u);
        ASSERT_EQ(AppendNetworkRecords(*run, kCentreFile, centres.data(), 32, centres.size()), 0u);
        if (i >= 8) {
            ASSERT_EQ(AppendNetworkRecords(*run, kAreaFile, &area, 8, 1), 0u);
        }
        if (run->method == 2) {
            ASSERT_EQ(AppendNetworkRecords(*run, kSlopeFile, &g, 16, 1), 0u);
        }
    }
    run->networkPoints = uint32_t(points.size());
    run->largestNeighbourCount = uint32_t(largest);
    run->ringCount = int32_t(points.size());
}

// A run of its own for a test, whose files are closed and deleted at its end.
class NetworkRun {
public:
    explicit NetworkRun(int16_t method = 1) {
        run_.method = method;
        run_.k.twoPi = 8 * std::atan(1.0);
        run_.cornerAngle = run_.k.twoPi / 36;
        run_.valueMin = 1e37f;
        run_.valueMax = -1e37f;
    }
    ~NetworkRun() {
        for (blend::nn::RunFile &f : run_.networkFiles)
            Drop(&f);
        Drop(&run_.tempGrid);
    }
    NetworkRun(const NetworkRun &) = delete;
    NetworkRun &operator=(const NetworkRun &) = delete;
    NaturalNeighbourRun *operator->() { return &run_; }
    NaturalNeighbourRun *get() { return &run_; }

    // A temporary grid of columns x rows null nodes over the lattice x0 + c cs, ytop - r cs.
    void MakeGrid(double x0, double ytop, double cs, uint16_t columns, uint16_t rows) {
        run_.gridX0 = x0;
        run_.gridY1 = ytop;
        run_.gridY0 = ytop - (rows - 1) * cs;
        run_.gridX1 = x0 + (columns - 1) * cs;
        run_.cellSize = cs;
        run_.gridColumns = columns;
        run_.gridRows = rows;
        ASSERT_NE(win::GetTempFileName(win::GetTempPath(), "grd", &run_.tempGrid.name), 0u);
        run_.tempGrid.file = std::fopen(run_.tempGrid.name.c_str(), "wb+");
        ASSERT_NE(run_.tempGrid.file, nullptr);
        const std::vector<float> nulls(size_t{columns} * rows, blend::nn::NullValue());
        ASSERT_EQ(std::fwrite(nulls.data(), 4, nulls.size(), run_.tempGrid.file), nulls.size());
    }
    std::vector<float> Grid() {
        std::vector<float> out(size_t{run_.gridColumns} * run_.gridRows);
        std::fflush(run_.tempGrid.file);
        std::fseek(run_.tempGrid.file, 0, SEEK_SET);
        EXPECT_EQ(std::fread(out.data(), 4, out.size(), run_.tempGrid.file), out.size());
        return out;
    }

private:
    static void Drop(blend::nn::RunFile *f) {
        if (f->file)
            std::fclose(f->file);
        f->file = nullptr;
        if (!f->name.empty())
            win::DeleteFile(f->name);
        f->name.clear();
    }
    NaturalNeighbourRun run_;
};

} // namespace blend_test
