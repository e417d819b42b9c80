// Peer timing: CGAL's Delaunay_triangulation_2 on the benchmark's points (f64 x, y, z each).
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Triangulation = CGAL::Delaunay_triangulation_2<Kernel>;

// Reads x, y, z records until a short read, keeps only x and y, and reports the fastest of five
// builds of the same points.
int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    std::FILE *f = std::fopen(argv[1], "rb");
    if (!f)
        return 2;
    std::vector<Kernel::Point_2> points;
    double rec[3];
    while (std::fread(rec, sizeof rec, 1, f) == 1)
        points.emplace_back(rec[0], rec[1]);
    std::fclose(f);
    double best = 1e30;
    size_t faces = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // Each run needs an empty triangulation; inserting into a filled one would only find
        // points already present.
        Triangulation t;
        t.insert(points.begin(), points.end()); // spatially sorted insertion
        const auto stop = std::chrono::steady_clock::now();
        // Read after the clock stops. Only finite faces count, so four points in convex position
        // give 2.
        faces = t.number_of_faces();
        best = std::min(best, std::chrono::duration<double>(stop - start).count());
    }
    std::printf("cgal %zu points %zu triangles %.1f ms\n", points.size(), faces, best * 1e3);
    return 0;
}
