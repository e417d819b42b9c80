// Peer timing: CGAL's Delaunay_triangulation_2 of the benchmark's points (f64 x, y, z each)
// with natural_neighbor_coordinates_2 and linear_interpolation at every node of the lattice
// given in the ".nodes" file (x0, ytop, cell, columns, rows), nodes in row order with the
// previous node's face as the locate hint. Prints the total and the interpolation alone; with
// a third argument, writes every node's value there (f64, rows from the top, NaN outside the
// points' hull).
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Interpolation_traits_2.h>
#include <CGAL/interpolation_functions.h>
#include <CGAL/natural_neighbor_coordinates_2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
using Triangulation = CGAL::Delaunay_triangulation_2<Kernel>;
using Clock = std::chrono::steady_clock;

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    std::FILE *f = std::fopen(argv[1], "rb");
    if (!f)
        return 2;
    std::vector<std::pair<Point, double>> points;
    double rec[3];
    while (std::fread(rec, sizeof rec, 1, f) == 1)
        points.push_back({Point(rec[0], rec[1]), rec[2]});
    std::fclose(f);
    double x0, ytop, cell;
    unsigned columns, rows;
    std::FILE *n = std::fopen(argv[2], "r");
    if (!n || std::fscanf(n, "%lf %lf %lf %u %u", &x0, &ytop, &cell, &columns, &rows) != 5)
        return 2;
    std::fclose(n);

    const auto start = Clock::now();
    std::map<Point, double, Kernel::Less_xy_2> values;
    std::vector<Point> sites;
    for (const auto &[p, z] : points) {
        values.emplace(p, z);
        sites.push_back(p);
    }
    Triangulation t;
    t.insert(sites.begin(), sites.end());
    const auto built = Clock::now();

    using Coordinates = std::vector<std::pair<Point, double>>;
    const auto lookup = CGAL::Data_access<std::map<Point, double, Kernel::Less_xy_2>>(values);
    Coordinates coords;
    std::vector<double> nodeValues(size_t{columns} * rows, std::nan(""));
    Triangulation::Face_handle hint;
    double sum = 0;
    size_t valued = 0;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < columns; ++c) {
            const Point q(x0 + c * cell, ytop - r * cell);
            coords.clear();
            hint = t.locate(q, hint);
            const auto result =
                CGAL::natural_neighbor_coordinates_2(t, q, std::back_inserter(coords), hint);
            if (!result.third)
                continue;
            const double v =
                CGAL::linear_interpolation(coords.begin(), coords.end(), result.second, lookup);
            nodeValues[size_t{r} * columns + c] = v;
            sum += v;
            ++valued;
        }
    const auto stop = Clock::now();
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    if (argc > 3) {
        std::FILE *out = std::fopen(argv[3], "wb");
        if (!out || std::fwrite(nodeValues.data(), sizeof(double), nodeValues.size(), out) !=
                        nodeValues.size())
            return 2;
        std::fclose(out);
    }
    std::printf("cgal %zu points %zu nodes %.6g sum %.1f ms %.1f ms\n", points.size(), valued, sum,
                ms(start, stop), ms(built, stop));
    return 0;
}
