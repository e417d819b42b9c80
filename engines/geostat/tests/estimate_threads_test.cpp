// ovKriging on any number of threads: both grids, both .tab companions (apart from their date),
// the result code and every progress value are those of one thread, also where a node's
// widened search radius carries over to the nodes after it and into the next row.
#include <cstdlib>
#include <functional>
#include <iterator>

#include "estimate_test_support.h"

namespace {

using namespace estimate_test;

std::vector<int32_t> gCalls;
int gStopAt = -1;
int32_t Record(int32_t percent) {
    gCalls.push_back(percent);
    return static_cast<int>(gCalls.size()) == gStopAt ? 0 : 1;
}

std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A .tab without the line that holds the time of writing.
std::string TabWithoutDate(const std::string &path) {
    std::istringstream in(Bytes(path));
    std::string line, kept;
    while (std::getline(in, line))
        if (line.find("\\Ov\\Date") == std::string::npos)
            kept += line + "\n";
    return kept;
}

struct Outcome {
    ApiErrorCode code = 0;
    std::vector<int32_t> progress;
    std::string files;
    bool operator==(const Outcome &) const = default;
};

// OVRELLE_THREADS as given, or unset for nullptr.
Outcome RunWith(const char *threads, Request req, const Folder &folder) {
    if (threads)
        setenv("OVRELLE_THREADS", threads, 1);
    else
        unsetenv("OVRELLE_THREADS");
    gCalls.clear();
    Outcome o;
    o.code = req.Run();
    unsetenv("OVRELLE_THREADS");
    o.progress = gCalls;
    for (const char *name : {"est.grd", "est_var.grd"}) {
        o.files += Bytes(folder.Path(name));
        fs::remove(folder.Path(name));
    }
    for (const char *name : {"est.tab", "est_var.tab"}) {
        o.files += TabWithoutDate(folder.Path(name));
        fs::remove(folder.Path(name));
    }
    return o;
}

TEST(KrigingThreadsTest, EveryThreadCountGivesTheOneThreadFilesCodeAndProgress) {
    Folder folder;
    // Clusters far apart: with a small radius most nodes widen their search, and the widened
    // radius goes on to the next nodes and rows until a node finds its points at once.
    std::vector<Point> points = Seeded(60, 40, 40, 11, {{0, 0, 12}, {400, 300, 18}});
    for (const Point &q : Seeded(60, 30, 30, 12))
        points.push_back({q.x + 350, q.y + 250, q.z});
    for (const Point &q : Seeded(40, 50, 20, 13))
        points.push_back({q.x + 100, q.y + 200, q.z});
    struct Case {
        const char *what;
        std::function<void(Request &)> change;
    };
    const Case cases[] = {
        {"ordinary", [](Request &) {}},
        {"simple, blocks",
         [](Request &r) {
             r.method = 0;
             r.blockKriging = 1;
             r.xBlock = 2;
             r.yBlock = 3;
         }},
        {"universal, drift x and y",
         [](Request &r) {
             r.method = 2;
             r.drift[0] = r.drift[1] = 1;
         }},
        {"cancelled in the ninth row", [](Request &) { gStopAt = 9; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Request req;
        req.pointFile = folder.Write(points);
        req.outTab = folder.Path("est.tab");
        req.varianceTab = folder.Path("est_var.tab");
        req.radius = 6;
        req.minPoints = 4;
        req.maxPoints = 12;
        req.cellSize = 10;
        req.model = Spherical(80, 2, 0.5);
        req.progress = Record;
        gStopAt = -1;
        c.change(req);
        const Outcome one = RunWith("1", req, folder);
        EXPECT_EQ(one.progress.size(), gStopAt > 0 ? 9u : 30u);
        EXPECT_EQ(one.code, gStopAt > 0 ? 256u : 0u);
        if (gStopAt < 0) {
            EXPECT_GT(one.files.size(), 2u * 30 * 40 * 2);
        }
        for (const char *threads : {"2", "3", static_cast<const char *>(nullptr)}) {
            SCOPED_TRACE(threads ? threads : "unset");
            EXPECT_TRUE(RunWith(threads, req, folder) == one);
        }
    }
    gStopAt = -1;
}

} // namespace
