// Point files and requests for the variogram tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bvterra/point_file.h"
#include "ovlag/ovlag.h"

namespace lag_test {

struct Point {
    double x, y;
    float z;
};

// A PointFile of the points in a folder of the test's own, removed with the object.
class PointFiles {
public:
    PointFiles() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("ovlag_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    ~PointFiles() { std::filesystem::remove_all(dir_); }

    std::string Write(const std::vector<Point> &points, const char *magic = "DOZE.") {
        PointFileHeader h{};
        std::memcpy(h.magic, magic, 5);
        h.version = 1.0f;
        h.count = static_cast<int32_t>(points.size());
        // The extents of the records, as the writer takes them.
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const Point &p : points) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        h.xmin = x0;
        h.xmax = x1;
        h.ymin = y0;
        h.ymax = y1;
        std::string bytes(reinterpret_cast<const char *>(&h), sizeof h);
        for (const Point &p : points) {
            PointRecord r{p.x, p.y, p.z};
            bytes.append(reinterpret_cast<const char *>(&r), sizeof r);
        }
        const double mean = 0;
        bytes.append(reinterpret_cast<const char *>(&mean), sizeof mean);
        const std::string path = (dir_ / ("p" + std::to_string(n_++) + ".pts")).string();
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

private:
    std::filesystem::path dir_;
    int n_ = 0;
};

// A request of one direction and one semivariogram.
inline VCD_Trans Request(float azimuth, float tolerance, float lag, int nLags = 0) {
    VCD_Trans r{};
    r.nDirections = 1;
    r.nVariables = 1;
    r.nLags = nLags;
    r.lag = lag;
    r.azimuth[0] = azimuth;
    r.tolerance[0] = tolerance;
    r.trimLow = -1e10f;
    r.trimHigh = 1e10f;
    r.measure[0] = 1;
    return r;
}

// Six output arrays filled with a marker, so untouched entries show.
struct Outputs {
    static constexpr float kUntouched = 12345.0f;
    Outputs() {
        for (auto &a : values)
            a.assign(64, kUntouched);
        for (int d = 0; d < 6; ++d)
            p[d] = values[d].data();
    }
    std::vector<float> values[6];
    float *p[6];
};

} // namespace lag_test
