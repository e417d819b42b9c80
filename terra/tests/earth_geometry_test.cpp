// The spherical helpers of the terrain tools, against the values their single-precision
// factors give.
#include "earth_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace terra;

TEST(EarthGeometry, DistancesAndAngles) {
    EXPECT_NEAR(GetGreatCircleDistance(0, 0, 1, 0), 6370997 * 0.01745329231621442, 1e-6);
    EXPECT_NEAR(GetGreatCircleDistance(0, 0, 1, 0), 111194.873, 1e-3);
    EXPECT_EQ(GetGreatCircleDistance(1, 0, 0, 0), GetGreatCircleDistance(0, 0, 1, 0));
    // Latitude first: one degree of longitude at 60 degrees north is half a degree of latitude.
    EXPECT_NEAR(GetGreatCircleDistance(60, 0, 60, 1), 111194.873 / 2, 10);
    EXPECT_NEAR(GetGreatCircleDistance(12.5, 7.25, 12.5, 7.25), 0.0, 0.5);

    EXPECT_NEAR(GetGeodesicLength(5, 10, 5, 11, 6367444.6570500005),
                6367444.6570500005 * 0.01745329231621442, 1e-6);
    EXPECT_NEAR(GetGeodesicLength(5, 10, 5, 11, 6367444.6570500005), 111132.873, 1e-3);

    EXPECT_NEAR(GetCentralAngle(0, 0, 180, 0), 180, 1e-6);
    EXPECT_NEAR(GetCentralAngle(0, 0, 180, 0), 180.0000000098, 1e-9); // K is single precision
    EXPECT_NEAR(GetCentralAngle(30, 40, -150, -40), 180, 1e-6);
    EXPECT_NEAR(GetCentralAngle(0, 0, 90, 0), 90, 1e-6);
    EXPECT_NEAR(GetCentralAngle(3, 4, 3, 4), 0.0, 1e-5); // never NaN from a cosine above 1
}

TEST(EarthGeometry, NormalOfTheGreatCircle) {
    double nx, ny, nz;
    GetGeodesicNormal(&nx, &ny, &nz, 0, 0, 90, 0);
    EXPECT_NEAR(nx, 0, 1e-15);
    EXPECT_NEAR(ny, 0, 1e-15);
    EXPECT_NEAR(nz, 1, 1e-15);
    GetGeodesicNormal(&nx, &ny, &nz, 25, -10, 25, 40);
    EXPECT_EQ(nz, 0.0); // a meridian's plane holds the axis
}

TEST(EarthGeometry, LatitudeOfTheCircleAtALongitude) {
    double nx, ny, nz;
    GetGeodesicNormal(&nx, &ny, &nz, 0, 0, 90, 45);
    const double at45 = GetGeodesicLatitude(45, 0, 0, 90, 45, nx, ny, nz);
    EXPECT_GT(at45, 0);
    EXPECT_LT(at45, 45);
    EXPECT_NEAR(GetGeodesicLatitude(90, 0, 0, 90, 45, nx, ny, nz), 45, 1e-5);
    // Far beyond the band of the two points the circle's latitude comes back negated.
    const double beyond = std::atan(-(std::cos(-120 * kDegreesToRadians) * nx +
                                      std::sin(-120 * kDegreesToRadians) * ny) /
                                    nz) *
                          kRadiansToDegrees;
    ASSERT_TRUE(beyond < -1 || beyond > 46);
    EXPECT_DOUBLE_EQ(GetGeodesicLatitude(-120, 0, 0, 90, 45, nx, ny, nz), -beyond);
    // A meridian: the first point's latitude whatever the longitude.
    GetGeodesicNormal(&nx, &ny, &nz, 10, 5, 10, 30);
    EXPECT_EQ(GetGeodesicLatitude(77, 10, 5, 10, 30, nx, ny, nz), 5.0);
}

TEST(EarthGeometry, LongitudeOfTheCircleAtALatitude) {
    double nx, ny, nz;
    GetGeodesicNormal(&nx, &ny, &nz, 10, 20, 30, 40);
    // The first candidate mirrors the circle's far crossing of 20 degrees and lies inside.
    EXPECT_NEAR(GetGeodesicLongitude(20, 10, 20, 30, 40, nx, ny, nz), 18.12, 0.01);
    EXPECT_NEAR(GetGeodesicLongitude(40, 10, 20, 30, 40, nx, ny, nz), 30, 1e-6);

    GetGeodesicNormal(&nx, &ny, &nz, 0, 0, 80, 80);
    EXPECT_NEAR(GetGeodesicLongitude(0, 0, 0, 80, 80, nx, ny, nz), 0, 1e-6);
    EXPECT_NEAR(GetGeodesicLongitude(80, 0, 0, 80, 80, nx, ny, nz), 80, 1e-6);
    for (double y = -10; y <= 90; y += 2.5) {
        const double x = GetGeodesicLongitude(y, 0, 0, 80, 80, nx, ny, nz);
        EXPECT_GE(x, 0);
        EXPECT_LE(x, 80);
    }

    // Both ends east of 90 degrees, and both west of -90.
    GetGeodesicNormal(&nx, &ny, &nz, 100, 10, 120, 30);
    EXPECT_NEAR(GetGeodesicLongitude(30, 100, 10, 120, 30, nx, ny, nz), 120, 1e-6);
    GetGeodesicNormal(&nx, &ny, &nz, -120, 30, -100, 10);
    EXPECT_NEAR(GetGeodesicLongitude(30, -120, 30, -100, 10, nx, ny, nz), -120, 1e-6);
}

// Lines across the 90th meridian: the longitude found lies between the ends and on the
// circle at the latitude asked for.
TEST(EarthGeometry, LongitudeAcrossTheNinetiethMeridian) {
    const struct {
        double x1, y1, x2, y2;
    } lines[] = {{80, 10, 100, 30}, {85, 40, 95, 50}, {-100, -20, -80, 5}, {90, 0, 120, 20}};
    for (const auto &l : lines) {
        double nx, ny, nz;
        GetGeodesicNormal(&nx, &ny, &nz, l.x1, l.y1, l.x2, l.y2);
        for (int i = 1; i < 10; ++i) {
            // A latitude the arc between the ends passes through, and the longitude there.
            const double x = l.x1 + (l.x2 - l.x1) * i / 10.0;
            const double y = GetGeodesicLatitude(x, l.x1, l.y1, l.x2, l.y2, nx, ny, nz);
            const double found = GetGeodesicLongitude(y, l.x1, l.y1, l.x2, l.y2, nx, ny, nz);
            EXPECT_GE(found, std::min(l.x1, l.x2));
            EXPECT_LE(found, std::max(l.x1, l.x2));
            EXPECT_NEAR(GetGeodesicLatitude(found, l.x1, l.y1, l.x2, l.y2, nx, ny, nz), y, 1e-6)
                << l.x1 << " " << l.y1 << " at " << y;
        }
    }
}

} // namespace
