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
#include "point_file_writer.h"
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

    // magic: the file's first five bytes.
    std::string Write(const std::vector<Point> &points, const char *magic = "DOZE.") {
        std::string bytes = ovtest::PointFileBytes(ovtest::ToRecords(points), {});
        bytes.replace(0, 5, magic, 5);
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
