// World and model coordinates, the three viewing modes, the camera reset, picking text and
// the number texts.
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Gives each test its own document with the master grid loaded, so a test may change or clear the
// grids freely. A failed load in SetUp is fatal and the test body is skipped.
class Camera : public testing::Test {
protected:
    void SetUp() override {
        doc_ = MakeDocument();
        ASSERT_EQ(LoadSpec(*doc_, dir_, "master.grd", CameraMaster()), 0);
    }
    // Declared before the document, so it is destroyed after it.
    TempDir dir_;
    std::unique_ptr<CKsDoc> doc_;
};

TEST_F(Camera, FromAndToGivesAnglesAndDistance) {
    // Azimuth runs clockwise from +y: east is 90, south 180, west 270 and not -90. For (0, -10,
    // 10) the rise equals the run, giving 45 degrees and a distance of sqrt(200). Straight above,
    // no direction is defined and 0 is expected.
    struct Case {
        Vec3 from;
        double azimuth, inclination, distance;
    } cases[] = {
        {{10, 0, 0}, 90, 0, 10},
        {{0, -10, 10}, 180, 45, 14.142135623730951},
        {{0, 0, 10}, 0, 90, 10},
        {{-5, 0, 0}, 270, 0, 5},
    };
    for (const Case &c : cases) {
        // The point looked at comes first, the eye second.
        doc_->SetCameraFromTo(0, 0, 0, c.from.x, c.from.y, c.from.z);
        EXPECT_NEAR(doc_->scene->ViewAzimuth, c.azimuth, 1e-9);
        EXPECT_NEAR(doc_->scene->ViewInclination, c.inclination, 1e-9);
        EXPECT_DOUBLE_EQ(doc_->scene->ViewDistance, c.distance);
        EXPECT_EQ(doc_->scene->ViewFromPointX, c.from.x);
    }
}

TEST_F(Camera, LocationModesDeriveTheOtherPoint) {
    // The given point is the target, and the eye lies 100 away along azimuth 180: 250 - 100 = 150.
    doc_->SetCameraToLocation(500, 250, 0, 180, 0, 100);
    EXPECT_NEAR(doc_->scene->ViewFromPointX, 500, 1e-9);
    EXPECT_NEAR(doc_->scene->ViewFromPointY, 150, 1e-9);
    EXPECT_NEAR(doc_->scene->ViewFromPointZ, 0, 1e-9);
    // Now the given point is the eye and the target is derived, along the same azimuth, so the
    // numbers come out alike.
    doc_->SetCameraFromLocation(500, 250, 0, 180, 0, 100);
    EXPECT_NEAR(doc_->scene->ViewToPointX, 500, 1e-9);
    EXPECT_NEAR(doc_->scene->ViewToPointY, 150, 1e-9);
    EXPECT_NEAR(doc_->scene->ViewToPointZ, 0, 1e-9);
}

TEST_F(Camera, ResetLooksAtTheCentreFromTheSouth) {
    doc_->ResetCamera();
    const SceneProperties &s = *doc_->scene;
    EXPECT_EQ(s.ViewToPointX, 500);
    EXPECT_EQ(s.ViewToPointY, 250);
    EXPECT_EQ(s.ViewToPointZ, 0);
    EXPECT_EQ(s.ViewAzimuth, 180);
    EXPECT_EQ(s.ViewInclination, 35);
    EXPECT_EQ(s.ViewDistance, 3000);
    EXPECT_NEAR(s.ViewFromPointX, 500, 1e-6);
    // 250 - 3000 * cos 35° for y, and 3000 * sin 35° for z.
    EXPECT_NEAR(s.ViewFromPointY, -2207.456133, 1e-6);
    EXPECT_NEAR(s.ViewFromPointZ, 1720.729309, 1e-6);
    // The view direction is (0, cos 35°, -sin 35°); the up vector (0, sin 35°, cos 35°) is at
    // right angles to it.
    Vec3 up = doc_->CameraUpVector();
    EXPECT_NEAR(up.x, 0.0, 1e-12);
    EXPECT_NEAR(up.y, std::sin(35 * M_PI / 180), 1e-12);
    EXPECT_NEAR(up.z, std::cos(35 * M_PI / 180), 1e-12);
}

TEST_F(Camera, ConversionsRoundTripAndGuardEmptyRanges) {
    Vec3 m = doc_->RealToModel({250, 125, 50});
    // The scale is 0.003 about the centre (500, 250): (250 - 500) * 0.003 = -0.75. Height uses the
    // same factor without an offset.
    EXPECT_NEAR(m.x, -0.75, 1e-12);
    EXPECT_NEAR(m.y, -0.375, 1e-12);
    EXPECT_NEAR(m.z, 50 * 0.003, 1e-12);
    Vec3 w = doc_->ModelToReal(m);
    EXPECT_NEAR(w.x, 250, 1e-9);
    EXPECT_NEAR(w.y, 125, 1e-9);
    EXPECT_NEAR(w.z, 50, 1e-9);
    GridLayer &g = doc_->grids[0];
    // An empty world range would mean a division by zero; the conversion gives 0 instead. The next
    // step does the same to the model range for the way back.
    g.xmax = g.xmin;
    EXPECT_EQ(doc_->RealToModel({1, 2, 3}).x, 0.0);
    g.modelXMax = g.modelXMin;
    EXPECT_EQ(doc_->ModelToReal({1, 2, 3}).z, 0.0);
    // This ends the life of the object g refers to, so g must not be used below. Without grids the
    // distance is still worked out, 5 for sides 3 and 4, but the azimuth stays 0.
    doc_->grids.clear();
    doc_->SetCameraFromTo(0, 0, 0, 3, 4, 0);
    EXPECT_EQ(doc_->scene->ViewAzimuth, 0.0);
    EXPECT_EQ(doc_->scene->ViewDistance, 5.0);
}

TEST_F(Camera, PickTextNamesTheGridsHit) {
    // Straight down onto the centre of the master.
    std::string text = doc_->PickText({0.0, 0.0, 5.0}, {0.0, 0.0, -5.0}, false);
    // The ray passes through model (0, 0), which is world (500, 250). The expected height goes to
    // model units and back before it is rounded, as a picked height has to.
    EXPECT_EQ(text,
              "master: 500.00, 250.00, " +
                  FormatFixed(RoundToPrecision(
                                  doc_->grids[0].WorldZFromModel(doc_->grids[0].ModelZ(1000)), 2),
                              2));
    // A second grid far off: only the first is hit, one line without a line break.
    GridSpec east = CameraMaster();
    east.xmin = 1000, east.xmax = 2000;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "east.grd", east), 0);
    text = doc_->PickText({0.0, 0.0, 5.0}, {0.0, 0.0, -5.0}, false);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(text.rfind("master: ", 0), 0u);
    EXPECT_EQ(doc_->PickText({9.0, 9.0, 5.0}, {9.0, 9.0, -5.0}, false), "");
    // A node without value reads NULL.
    doc_->grids[0].heights.assign(doc_->grids[0].heights.size(), 0);
    doc_->grids[0].SkirtHeight = 0.0;
    doc_->grids[0].Height = -0.5;
    text = doc_->PickText({0.0, 0.0, 5.0}, {0.0, 0.0, -5.0}, false);
    // The comma in the search ties NULL to a value that follows another, not to the grid's name.
    EXPECT_NE(text.find(", NULL"), std::string::npos) << text;
}

TEST(NumberTexts, FixedAndRounded) {
    // Zeros pad to the asked number of decimals, and with none the point still stays: 12 gives
    // "12.".
    const struct {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {0.05, 3, "0.050"},        {-1.5, 1, "-1.5"}, {12, 0, "12."},
        {1234.5678, 2, "1234.57"}, {0.0, 2, "0.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(RoundToPrecision(2.345678, 2), 2.35);
    // Halves of negative numbers go away from zero; adding 0.5 and taking the floor would give -7.
    EXPECT_EQ(RoundToPrecision(-7.5, 0), -8.0);
}

} // namespace
