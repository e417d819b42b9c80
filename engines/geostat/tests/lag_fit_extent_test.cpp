// The proposed model does not depend on the units of the coordinates: points over half a
// degree fit as the same points over a kilometre do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "lag_test_support.h"

namespace {

using lag_test::Outputs;
using lag_test::Point;
using lag_test::Request;

// 300 points uniform over [0, side]^2, values 10 + 3 sin(12 u) cos(10 v) at u, v in [0, 0.5]
// plus noise of 0.3: the same field whatever the side. A fixed generator of our own, so the
// points are the same on every library.
std::vector<Point> WavePoints(double side) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    std::vector<Point> points;
    for (int i = 0; i < 300; ++i) {
        const double u = 0.5 * uniform(), v = 0.5 * uniform();
        // A sum of uniforms for the noise: mean 0, standard deviation 0.3.
        const double noise = 0.3 * (uniform() + uniform() + uniform() - 1.5) * 2.0;
        points.push_back({u * side / 0.5, v * side / 0.5,
                          static_cast<float>(10 + 3 * std::sin(12 * u) * std::cos(10 * v) + noise)});
    }
    return points;
}

struct Fit {
    ApiErrorCode result;
    OVD_Trans model;
};

Fit FitOver(double side) {
    lag_test::PointFiles files;
    const std::string file = files.Write(WavePoints(side));
    VCD_Trans request = Request(90, 90, 0);
    Fit fit{};
    Outputs out;
    fit.result = ovVariogram(file.c_str(), &request, &fit.model, out.p[0], out.p[1], out.p[2],
                             out.p[3], out.p[4], out.p[5], nullptr);
    return fit;
}

bool IsStartModel(const OVD_Trans &m) {
    return m.type[0] == 1 && m.nugget == 0.05f && m.range[0] == 10.0f && m.sill[0] == 32.0f;
}

TEST(VariogramFitExtentTest, SmallCoordinateExtentsFitAModelOfTheData) {
    const double diagonal = std::sqrt(2.0) * 0.5;
    const Fit small = FitOver(0.5);
    ASSERT_EQ(small.result, 0u);
    EXPECT_FALSE(IsStartModel(small.model));
    EXPECT_EQ(small.model.nStructures, 1);
    EXPECT_GT(small.model.range[0], 0.0f);
    EXPECT_LE(small.model.range[0], diagonal);
    EXPECT_GT(small.model.sill[0], 0.0f);
    // The same field over a kilometre: the same shape, a range of the same part of the
    // extent, a sill of the same size (the searches stop after a few rounds, so not equal).
    const Fit large = FitOver(1000);
    ASSERT_EQ(large.result, 0u);
    EXPECT_EQ(small.model.type[0], large.model.type[0]);
    EXPECT_NEAR(small.model.range[0] * 2000, large.model.range[0], 0.15 * large.model.range[0]);
    EXPECT_NEAR(small.model.sill[0], large.model.sill[0], 0.1 * large.model.sill[0]);
}

TEST(VariogramFitExtentTest, LargeCoordinateExtentsFitAsBefore) {
    const Fit large = FitOver(1000);
    ASSERT_EQ(large.result, 0u);
    EXPECT_FALSE(IsStartModel(large.model));
    // The Gaussian shape without a nugget wins, with its small nugget of a hundredth of the sill.
    EXPECT_EQ(large.model.type[0], 3);
    EXPECT_FLOAT_EQ(large.model.nugget, 0.02801216f);
    EXPECT_FLOAT_EQ(large.model.range[0], 253.96028f);
    EXPECT_FLOAT_EQ(large.model.sill[0], 2.8012159f);
}

} // namespace
