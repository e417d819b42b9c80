// The main job on the bundled samples: reads the sample spot heights and reports on them,
// using the platform layer for the temporary work file, the disk-space check, the stored
// number forms and the registry.
#include "ovwin/crt.h"
#include "ovwin/environment.h"
#include "ovwin/files.h"
#include "ovwin/registry.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Point {
    double x, y, z;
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
        const char* s = line.c_str();
        p.x = crt::StrToD(s, &end);
        if (*end != ',')
            return false;
        p.y = crt::StrToD(end + 1, &end);
        if (*end != ',')
            return false;
        p.z = crt::StrToD(end + 1, &end);
        points->push_back(p);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ovdemo SAMPLES_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    std::string samples = argv[1], output = argv[2];
    std::vector<Point> points;
    if (!ReadPoints(samples + "/spot_heights.csv", &points) || points.empty()) {
        std::fprintf(stderr, "ovdemo: cannot read %s/spot_heights.csv\n", samples.c_str());
        return 1;
    }
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300}, sum = 0;
    for (const Point& p : points) {
        const double v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::fmin(lo[i], v[i]);
            hi[i] = std::fmax(hi[i], v[i]);
        }
        sum += p.z;
    }

    std::ostringstream report;
    report << "Points: " << points.size() << "\r\n";
    report << crt::Format("Extents: %g %g %g %g\r\n", lo[0], lo[1], hi[0], hi[1]);
    report << crt::Format("Z range: %g to %g, mean %12.5E\r\n", lo[2], hi[2],
                          sum / static_cast<double>(points.size()));
    report << "Date: " << crt::CTime(std::time(nullptr)) << "\r\n";
    report << "Created By: " << win::UserName() << "\r\n";

    // Written through a temporary name and renamed, as every output of the system is.
    std::string work;
    if (win::GetTempFileName(output, "~ov", &work) == 0) {
        std::fprintf(stderr, "ovdemo: no temporary name in %s\n", output.c_str());
        return 1;
    }
    uint64_t freeBytes = 0;
    const std::string text = report.str();
    if (!win::GetDiskFreeSpaceEx(output, &freeBytes) || freeBytes <= text.size()) {
        std::fprintf(stderr, "ovdemo: no room in %s\n", output.c_str());
        win::DeleteFile(work);
        return 1;
    }
    std::ofstream(work, std::ios::binary) << text;
    const std::string target = output + "/spot_heights_report.txt";
    if (!win::MoveFileReplace(work, target)) {
        win::DeleteFile(work);
        return 1;
    }
    uint32_t runs = 0;
    win::RegReadDWord("Software\\Brivane\\Ovrelle\\Demo", "Runs", &runs);
    win::RegWriteDWord("Software\\Brivane\\Ovrelle\\Demo", "Runs", runs + 1);

    std::fputs(text.c_str(), stdout);
    std::printf("Report: %s (run %u)\n", target.c_str(), runs + 1);
    return 0;
}
