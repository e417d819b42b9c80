// The variogram records and the variogram model.
#include <gtest/gtest.h>

#include <cmath>

#include "lag_test_support.h"
#include "records.h"

namespace {

// Checks how variogram requests and models pass between flat transfer records, data records with
// allocated arrays, and the classes that use them, and then checks the model itself. A flat record
// goes through VCDSet or OVDSet into a data record, and from there into a control or a model
// object. The model tests edit structures, evaluate the shapes by distance and direction, and fit
// a model to known classes. Records filled by VCDSet, OVDSet or OVDFromModel are released with
// DelVCD or DelOVD at the end.
TEST(VariogramRecordsTest, RequestIntoAControl) {
    VCD_Trans flat = lag_test::Request(30, 45, 2.5f, 7);
    flat.nDirections = 2;
    flat.azimuth[1] = 120;
    flat.tolerance[1] = 20;
    flat.nVariables = 3; // more variables than directions: three measures are kept
    // The measures arrive as floats and become whole codes by truncation: 1.9 gives 1 and 8.5
    // gives 8.
    flat.measure[0] = 1.9f;
    flat.measure[1] = 4.0f;
    flat.measure[2] = 8.5f;
    VCData data;
    VCDSet(&data, &flat);
    VariogramIrregularly control(1, 0.0f, nullptr);
    control = data;
    EXPECT_EQ(control.nDirections, 2);
    EXPECT_EQ(control.nVariables, 3);
    EXPECT_EQ(control.measure[0], 1);
    EXPECT_EQ(control.measure[1], 4);
    EXPECT_EQ(control.measure[2], 8);
    EXPECT_EQ(control.azimuth[1], 120.0f);
    EXPECT_EQ(control.tolerance[1], 20.0f);
    EXPECT_EQ(control.lag, 2.5f);
    EXPECT_EQ(control.nLags, 7);
    DelVCD(&data);
    EXPECT_EQ(data.measure, nullptr);

    VCDInitOrto(&data);
    EXPECT_EQ(data.nDirections, 2);
    EXPECT_EQ(data.azimuth[0], 0.0f);
    EXPECT_EQ(data.azimuth[1], 90.0f);
    EXPECT_EQ(data.tolerance[0], 45.0f);
    EXPECT_EQ(data.tolerance[1], 45.0f);
    EXPECT_EQ(data.trimLow, -1e10f);
    EXPECT_EQ(data.trimHigh, 1e10f);
    EXPECT_EQ(data.measure, nullptr);
    DelVCD(&data);
}

TEST(VariogramRecordsTest, ModelBothWays) {
    OVD_Trans flat{};
    OVData data;
    OVDSet(&data, &flat); // no structures: the arrays are still there
    ASSERT_NE(data.type, nullptr);
    ASSERT_NE(data.ratio, nullptr);
    EXPECT_EQ(data.nStructures, 0);

    // Only entry 1 gets values while entry 0 stays zero, so a copy that mixed up the positions
    // would show in the comparison below.
    flat.nStructures = 2;
    flat.nugget = 0.5f;
    flat.type[1] = 3;
    flat.range[1] = 7;
    flat.sill[1] = 2;
    flat.angle[1] = 45;
    flat.ratio[1] = 0.5f;
    flat.anisotropic = 1;
    OVDSet(&data, &flat);
    VariogramModel model(&data);
    EXPECT_EQ(model.nStructures, 2);
    EXPECT_EQ(model.type[1], 3);
    EXPECT_EQ(model.ratio[1], 0.5f);
    OVDataFitted fitted;
    OVDFromModel(&model, &fitted);
    EXPECT_EQ(fitted.status, 1);
    OVD_Trans back{};
    OVDGet(&back, &fitted);
    EXPECT_EQ(std::memcmp(&back, &flat, sizeof back), 0);
    DelOVD(fitted);
    DelOVD(data);
}

TEST(VariogramModelTest, EditingLimits) {
    VariogramModel model;
    EXPECT_EQ(model.status, 1);
    EXPECT_EQ(model.nStructures, 0);
    EXPECT_EQ(model.AddStructure(8), 0);
    // Six structures are the limit: the loop fills them with types 1 to 6, and the next call
    // returns 0 and leaves the count at 6.
    for (int t = 1; t <= 6; ++t)
        EXPECT_EQ(model.AddStructure(t), 1);
    EXPECT_EQ(model.AddStructure(1), 0);
    EXPECT_EQ(model.nStructures, 6);
    EXPECT_EQ(model.type[5], 6);
    EXPECT_EQ(model.RemoveStructure(6), 0);
    // Removal closes the gap: type 2 moves from entry 1 to entry 0 and five structures remain, so
    // index 5 is refused next and 4 is the last valid one.
    EXPECT_EQ(model.RemoveStructure(0), 1);
    EXPECT_EQ(model.type[0], 2);
    EXPECT_EQ(model.SetStructure(5, 1, 1, 1, 0, 1, 0), 0);
    EXPECT_EQ(model.SetStructure(4, 7, 3, 2, 10, 1, 0.25f), 1);
    EXPECT_EQ(model.nugget, 0.25f);

    VariogramModel single;
    single.AddStructure(1);
    EXPECT_EQ(single.RemoveStructure(0), 0);
    single = model;
    EXPECT_EQ(single.nStructures, 5);
    EXPECT_EQ(single.type[4], 7);
}

TEST(VariogramModelTest, ShapesAtZeroAndBeyondTheRange) {
    for (int type = 0; type <= 7; ++type) {
        VariogramModel model;
        model.AddStructure(type);
        model.SetStructure(0, type, 10, 2, 0, 1, 0.5f);
        EXPECT_FLOAT_EQ(model.OmniDirVarModel(0), 0.5f) << type;
        EXPECT_FLOAT_EQ(model.AnisVarModel(0, 0), 0.5f) << type;
    }
    VariogramModel spherical;
    spherical.AddStructure(1);
    spherical.SetStructure(0, 1, 10, 2, 0, 1, 0.5f);
    // At the range of 10 the full sill is reached, 0.5 + 2 = 2.5, and the value stays there at 25.
    EXPECT_FLOAT_EQ(spherical.OmniDirVarModel(10), 2.5f);
    EXPECT_FLOAT_EQ(spherical.OmniDirVarModel(25), 2.5f);
    // Ratio 1: the anisotropic value is the omnidirectional one in every direction.
    EXPECT_NEAR(spherical.AnisVarModel(3, 4), spherical.OmniDirVarModel(5), 1e-6);

    // Each distance is the range or a simple fraction of it, so the values can be worked out by
    // hand: type 3 at h 2 has (2/4)^2 = 0.25 in the exponent, and type 6 at h 2 gives 2 x 0.5 -
    // 0.5^2 = 0.75.
    struct Case {
        int type;
        float h, expected; // range 4, sill 1, no nugget
    } cases[] = {{2, 4, 1 - std::exp(-1.0f)},
                 {3, 2, 1 - std::exp(-0.25f)},
                 {5, 4, 1 - std::sin(1.0f)},
                 {6, 2, 0.75f},
                 {7, 4, 0.5f},
                 {0, 3, 0.0f}};
    for (const Case &c : cases) {
        VariogramModel model;
        model.AddStructure(c.type);
        model.SetStructure(0, c.type, 4, 1, 0, 1, 0);
        EXPECT_NEAR(model.OmniDirVarModel(c.h), c.expected, 1e-6) << c.type;
    }

    VariogramModel power;
    power.AddStructure(4);
    power.SetStructure(0, 4, 3, 1.5f, 0, 1, 0.5f);
    // Type 4 takes its exponent from the range argument and caps it at 2: the 3 is stored as 2, so
    // h 3 gives 0.5 + 1.5 x 3^2 = 14.
    EXPECT_FLOAT_EQ(power.OmniDirVarModel(3), 0.5f + 1.5f * 9);
    EXPECT_EQ(power.range[0], 2.0f);
}

TEST(VariogramModelTest, AnisotropyOfEachStructure) {
    VariogramModel model;
    model.AddStructure(1);
    model.AddStructure(1);
    // A structure along y with ratio 0.5 and one along x with ratio 1.
    model.SetStructure(0, 1, 10, 1, 0, 0.5f, 0);
    model.SetStructure(1, 1, 10, 1, 90, 1, 0);
    model.anisotropic = 1;
    // The expected shape for range 10 and sill 1: spherical(4) = 0.4 x (3 - 0.16) / 2 = 0.568 and
    // spherical(2) = 0.296.
    auto spherical = [](float h) { return h < 10 ? h / 10 * (3 - h * h / 100) / 2 : 1.0f; };
    // Across the first structure's axis the distance counts twice.
    EXPECT_NEAR(model.AnisVarModel(2, 0), spherical(4) + spherical(2), 1e-6);
    EXPECT_NEAR(model.AnisVarModel(0, 2), spherical(2) + spherical(2), 1e-6);
    float h[] = {0, 2}, out[2];
    model.AnisVarModelPoints(2, 90, h, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], spherical(4) + spherical(2), 1e-6);
}

TEST(VariogramModelTest, FittingFloorsTheSill) {
    // Ten classes all 1e-6 at lag 1.
    float classes[10];
    for (float &c : classes)
        c = 1e-6f;
    float *directions[] = {classes};
    float **variables[] = {directions, nullptr};
    VCData data;
    data.nDirections = 1;
    data.nLags = 10;
    data.lag = 1;
    OVDataFitted *fitted = VariogramModeling(variables, &data);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->status, 0);
    EXPECT_EQ(fitted->nStructures, 1);
    // Classes this small would lead to a sill near 1e-6; the fit holds it at 0.0001.
    EXPECT_EQ(fitted->sill[0], 0.0001f);
    // The returned record belongs to the caller: DelOVD releases what it holds, delete the record
    // itself.
    DelOVD(*fitted);
    delete fitted;
}

TEST(VariogramModelTest, FittingFollowsASphericalVariogram) {
    // Classes of a spherical model (nugget 1, sill 4, range 6) at lag 1.
    float classes[12];
    for (int i = 0; i < 12; ++i) {
        const float x = i / 6.0f;
        classes[i] = i == 0 ? 0.0f : 1 + 4 * (x < 1 ? x * (3 - x * x) / 2 : 1);
    }
    float *directions[] = {classes};
    float **variables[] = {directions, nullptr};
    // Four iterations without improvement end each search, so the fit is close rather than
    // exact, and a shape near the spherical one may win by a hair.
    VariogramModel model(variables, 1, 12, 1.0f);
    EXPECT_EQ(model.status, 0);
    EXPECT_EQ(model.nStructures, 1);
    // Class 0 is left out, since its value is 0 while the model gives its nugget there.
    for (int i = 1; i < 12; ++i)
        EXPECT_NEAR(model.OmniDirVarModel(static_cast<float>(i)), classes[i], 0.5) << i;

    // One value only: refused, the start model stays.
    float one[] = {0, 2, -100000, -100000};
    float *oneDirection[] = {one};
    float **oneVariable[] = {oneDirection, nullptr};
    VariogramModel refused(oneVariable, 1, 4, 1.0f);
    // Status 2 marks the refused fit; a completed fit gives 0, and a model that was not fitted has
    // 1.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.sill[0], 32.0f);
    EXPECT_EQ(refused.range[0], 10.0f);
    EXPECT_EQ(refused.nugget, 0.05f);
}

} // namespace
