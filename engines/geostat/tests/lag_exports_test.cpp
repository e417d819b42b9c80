// ovVariogram and ovVariogramModel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "lag_test_support.h"
#include "ovwin/last_error.h"

namespace {

using lag_test::Outputs;
using lag_test::Point;
using lag_test::Request;

// These tests call ovVariogram on small point files and ovVariogramModel on hand-made models, and
// compare result codes and output curves with values worked out by hand. The request and the model
// carry data both ways: ovVariogram puts the number of classes into nLags and its proposed model
// into the OVD_Trans, so tests build a new request before calling again with other settings.
// Outputs holds six arrays, and an element still equal to kUntouched shows that the call did not
// write it. Variogram passes all six arrays; a test that needs a null one calls the export
// directly.
ApiErrorCode Variogram(const std::string &file, VCD_Trans &request, OVD_Trans &model, Outputs &out,
                       ProgressCallback progress = nullptr) {
    return ovVariogram(file.c_str(), &request, &model, out.p[0], out.p[1], out.p[2], out.p[3],
                       out.p[4], out.p[5], progress);
}

TEST(OvVariogramTest, ChecksTheRequest) {
    lag_test::PointFiles files;
    const std::string file = files.Write({{0, 0, 1}, {1, 0, 3}, {2, 0, 2}, {3, 0, 8}});
    // Each case changes one field of a request that is otherwise accepted, so the code can be put
    // down to that field. The tolerances 0.5, 1 and 90 pin the lower limit as inclusive.
    struct Case {
        const char *what;
        void (*change)(VCD_Trans &);
        ApiErrorCode result;
    } cases[] = {
        {"tolerance 0.5", [](VCD_Trans &r) { r.tolerance[0] = 0.5f; }, 0x20000185},
        {"tolerance 1", [](VCD_Trans &r) { r.tolerance[0] = 1; }, 0},
        {"tolerance 90", [](VCD_Trans &r) { r.tolerance[0] = 90; }, 0},
        {"trimLow = trimHigh", [](VCD_Trans &r) { r.trimLow = r.trimHigh = 5; }, 0x20000185},
        {"seven directions", [](VCD_Trans &r) { r.nDirections = 7; }, 0x20000185},
        {"no variable", [](VCD_Trans &r) { r.nVariables = 0; }, 0x20000185},
        {"seven variables", [](VCD_Trans &r) { r.nVariables = 7; }, 0x20000185},
        {"azimuth 361", [](VCD_Trans &r) { r.azimuth[0] = 361; }, 0x20000185},
        {"negative lag", [](VCD_Trans &r) { r.lag = -1; }, 0x20000185},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so neither the previous change nor what the call wrote back
        // carries over.
        VCD_Trans request = Request(90, 45, 1);
        c.change(request);
        OVD_Trans model{};
        Outputs out;
        const ApiErrorCode result = Variogram(file, request, model, out);
        // The fit of four points may be refused; the checks are what is asked here.
        if (c.result == 0) {
            EXPECT_TRUE(result == 0 || result == 0x04000130)
                << c.what << ": " << std::hex << result;
        } else {
            EXPECT_EQ(result, c.result) << c.what;
            // A refusal must also set the last error to the code that is returned.
            EXPECT_EQ(win::GetLastError(), c.result) << c.what;
        }
    }
    VCD_Trans request = Request(90, 45, 1);
    OVD_Trans model{};
    Outputs out;
    // One null output array is refused with the same code as a bad field in the request.
    EXPECT_EQ(ovVariogram(file.c_str(), &request, &model, out.p[0], out.p[1], out.p[2], nullptr,
                          out.p[4], out.p[5], nullptr),
              0x20000185u);
    // 0x20000104 instead of 0x20000185 shows that the file is refused here, not the request.
    EXPECT_EQ(Variogram(files.Write({{0, 0, 1}, {1, 0, 2}}, "DOZE1"), request, model, out),
              0x20000104u);
}

TEST(OvVariogramTest, OneValueRefusesTheFit) {
    lag_test::PointFiles files;
    VCD_Trans request = Request(90, 90, 1);
    OVD_Trans model{};
    Outputs out;
    // The pairs lie 1, 9 and 10 apart. Only the first gives a class, with half the squared
    // difference of 1 and 3: 2 * 2 / 2 = 2. The pairs with the value 100 would give thousands, but
    // element 2 stays untouched.
    EXPECT_EQ(Variogram(files.Write({{0, 0, 1}, {1, 0, 3}, {10, 0, 100}}), request, model, out),
              0x04000130u);
    EXPECT_EQ(out.values[0][0], 0.0f);
    EXPECT_EQ(out.values[0][1], 2.0f);
    EXPECT_EQ(out.values[0][2], Outputs::kUntouched);
    EXPECT_EQ(out.values[1][0], Outputs::kUntouched);
    // The class at distance 0 counts too, so the single value at distance 1 makes two lags.
    EXPECT_EQ(request.nLags, 2);
    EXPECT_EQ(request.lag, 1.0f);
    // The model was zeroed before the call, so these numbers are the call's own start model,
    // handed back when the fit is refused.
    EXPECT_EQ(model.nStructures, 1);
    EXPECT_EQ(model.type[0], 1);
    EXPECT_EQ(model.nugget, 0.05f);
    EXPECT_EQ(model.range[0], 10.0f);
    EXPECT_EQ(model.sill[0], 32.0f);
    EXPECT_EQ(model.anisotropic, 0);
}

// Point files a fuzzer made of sound ones. Records outside the header's extents, or without
// numbers, are refused by the reader; points inside extents as wide as 7e95 leave the float
// displacement of their pairs, and those pairs fall in no class.
TEST(OvVariogramTest, DamagedPointFilesGiveTheReadersCode) {
    lag_test::PointFiles files;
    const std::vector<Point> sound = {{0, 0, 1}, {1, 0, 3}, {2, 0, 2}, {3, 0, 8}};
    // Overwrites eight bytes of a newly written sound file. Mode "r+b" keeps the rest of the file,
    // where "wb" would empty it. All three damaged files are made before the first is read, so
    // each Write has to give a path of its own.
    auto patched = [&](size_t offset, double value) {
        const std::string path = files.Write(sound);
        std::FILE *f = std::fopen(path.c_str(), "r+b");
        std::fseek(f, static_cast<long>(offset), SEEK_SET);
        std::fwrite(&value, sizeof value, 1, f);
        std::fclose(f);
        return path;
    };
    // Offset of the second record, the point (1, 0, 3). Its x comes first and its y eight bytes
    // later.
    const size_t record1 = sizeof(PointFileHeader) + sizeof(PointRecord);
    const struct {
        const char *what;
        std::string file;
    } damaged[] = {
        {"a record near x 7e95", patched(record1, 7e95)},
        {"a record's y not a number", patched(record1 + 8, std::nan(""))},
        {"header xmax below the records", patched(offsetof(PointFileHeader, xmax), 2.5)},
    };
    for (const auto &d : damaged) {
        VCD_Trans request = Request(90, 90, 0);
        OVD_Trans model{};
        Outputs out;
        EXPECT_EQ(Variogram(d.file, request, model, out), 0x20000103u) << d.what;
    }
    // Inside their extents, but 7e95 apart: only the pairs near each other give classes.
    const std::string far =
        files.Write({{0, 0, 1}, {1, 0, 3}, {2, 0, 2}, {7e95, 0, 8}, {7e95, 1, 4}});
    // Lag 0 leaves the choice to the call, 1 suits the near points, and 3e38 is close to the
    // largest float.
    for (float lag : {0.0f, 1.0f, 3e38f}) {
        VCD_Trans request = Request(90, 90, lag);
        OVD_Trans model{};
        Outputs out;
        const ApiErrorCode result = Variogram(far, request, model, out);
        EXPECT_TRUE(result == 0 || result == 0x04000130 || result == 0x2000011F ||
                    result == 0x20000120 || result == 256)
            << lag << ": " << std::hex << result;
    }
}

TEST(OvVariogramTest, TrimmingLimits) {
    lag_test::PointFiles files;
    const std::string file = files.Write({{0, 0, 1}, {1, 0, 3}, {2, 0, 2}, {3, 0, 50}});
    VCD_Trans request = Request(90, 90, 1);
    // Drops the value 50, which leaves two pairs at distance 1: (1, 3) and (3, 2). Their squared
    // differences are 4 and 1, so the class holds 5 / (2 * 2) = 1.25.
    request.trimHigh = 10;
    OVD_Trans model{};
    Outputs out;
    Variogram(file, request, model, out);
    EXPECT_FLOAT_EQ(out.values[0][1], 1.25f);
    // With 50 back in, the pair (2, 50) adds 48 * 48 = 2304, and the class holds (4 + 1 + 2304) /
    // (2 * 3) = 2309 / 6.
    request = Request(90, 90, 1);
    Variogram(file, request, model, out);
    EXPECT_NEAR(out.values[0][1], 2309.0 / 6, 1e-3);
}

TEST(OvVariogramTest, DefaultLagAndCappedOutput) {
    lag_test::PointFiles files;
    std::vector<Point> points;
    for (int i = 0; i < 40; ++i)
        points.push_back({static_cast<double>(i * 99 / 39.0), 0, static_cast<float>(i % 7)});
    const std::string file = files.Write(points);
    VCD_Trans request = Request(90, 90, 0);
    OVD_Trans model{};
    Outputs out;
    const ApiErrorCode result = Variogram(file, request, model, out);
    EXPECT_TRUE(result == 0 || result == 0x04000130) << std::hex << result;
    // The default lag is used but not written back, whereas nLags is replaced by the number of
    // classes.
    EXPECT_EQ(request.lag, 0.0f);
    // D 99 and the default lag 1.98: at most 25 classes.
    EXPECT_GT(request.nLags, 20);
    // The lag is 99 / 50 = 1.98, and 25 classes of it reach 49.5, half of the 99.
    EXPECT_LE(request.nLags, 25);
    // A request for 5 lags gets no more than 5 values.
    Outputs capped;
    request = Request(90, 90, 0, 5);
    Variogram(file, request, model, capped);
    EXPECT_EQ(request.nLags, 5);
    // The same value as in the uncapped run: the cap cuts the output short and leaves the classes
    // as they were.
    EXPECT_EQ(capped.values[0][4], out.values[0][4]);
    EXPECT_EQ(capped.values[0][5], Outputs::kUntouched);
    // Far fewer lags than asked for.
    request = Request(90, 90, 0, 300);
    // At most 25 classes exist, so 300 lags are refused instead of being returned short.
    EXPECT_EQ(Variogram(file, request, model, capped), 0x20000120u);
}

// Global because the callback receives nothing but the percentage. A test must clear it before the
// call it observes.
std::vector<int> g_calls;
int32_t StopAtOnce(int32_t percent) {
    g_calls.push_back(percent);
    // Zero asks the build to stop.
    return 0;
}

TEST(OvVariogramTest, CancelledBuildGives256) {
    lag_test::PointFiles files;
    const std::string file = files.Write({{0, 0, 1}, {1, 0, 3}, {2, 0, 2}, {3, 0, 5}});
    VCD_Trans request = Request(90, 90, 1);
    OVD_Trans model{};
    Outputs out;
    g_calls.clear();
    EXPECT_EQ(Variogram(file, request, model, out, StopAtOnce), 256u);
    // One call with 0 percent and no more: the stop takes effect at the first report, before any
    // output is written.
    EXPECT_EQ(g_calls, std::vector<int>{0});
    EXPECT_EQ(out.values[0][0], Outputs::kUntouched);
}

// The sill is counted on top of the nugget, so the curve starts at 0.5 and levels off at 0.5 + 2 =
// 2.5 from distance 10 on.
OVD_Trans Spherical() {
    OVD_Trans m{};
    m.nStructures = 1;
    m.nugget = 0.5f;
    m.type[0] = 1;
    m.range[0] = 10;
    m.sill[0] = 2;
    m.ratio[0] = 1;
    return m;
}

TEST(OvVariogramModelTest, CurvesOmnidirectionalAndAnisotropic) {
    VCD_Trans request = Request(0, 45, 2.5f, 8);
    OVD_Trans model = Spherical();
    Outputs out;
    ASSERT_EQ(ovVariogramModel(&request, &model, out.p[0], out.p[1], out.p[2], out.p[3], out.p[4],
                               out.p[5]),
              0u);
    // Element k is the curve at k * 2.5. At 2.5, a quarter of the range, it is 0.5 + 2 * (1.5 *
    // 0.25 - 0.5 * 0.25^3) = 1.234375.
    const std::vector<float> expected = {0.5f, 1.234375f, 1.875f, 2.328125f,
                                         2.5f, 2.5f,      2.5f,   2.5f};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out.values[0][static_cast<size_t>(k)], expected[static_cast<size_t>(k)]);
    EXPECT_EQ(out.values[0][8], Outputs::kUntouched);

    // Flag 0 with three directions: only out1.
    request.nDirections = 3;
    request.azimuth[1] = 45;
    request.azimuth[2] = 90;
    request.tolerance[1] = request.tolerance[2] = 45;
    Outputs omni;
    ASSERT_EQ(ovVariogramModel(&request, &model, omni.p[0], omni.p[1], omni.p[2], omni.p[3],
                               omni.p[4], omni.p[5]),
              0u);
    EXPECT_EQ(omni.values[1][0], Outputs::kUntouched);

    model.anisotropic = 1;
    // Halves the range across the model's axis to 5. At azimuth 90 the distance 2.5 then counts as
    // 5 does along the axis and gives 1.875, and the plateau is reached at element 2.
    model.ratio[0] = 0.5f;
    Outputs aniso;
    ASSERT_EQ(ovVariogramModel(&request, &model, aniso.p[0], aniso.p[1], aniso.p[2], aniso.p[3],
                               aniso.p[4], aniso.p[5]),
              0u);
    const std::vector<float> across = {0.5f, 1.875f, 2.5f, 2.5f};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(aniso.values[0][static_cast<size_t>(k)], expected[static_cast<size_t>(k)],
                    1e-6);
        // The vector across has only four entries, while the loop runs over all eight lags.
        if (k < 4) {
            EXPECT_NEAR(aniso.values[2][static_cast<size_t>(k)], across[static_cast<size_t>(k)],
                        1e-6);
        }
    }
    EXPECT_NE(aniso.values[1][1], Outputs::kUntouched);
    // Three directions fill three arrays; the fourth must stay as it was.
    EXPECT_EQ(aniso.values[3][0], Outputs::kUntouched);
}

TEST(OvVariogramModelTest, ChecksTheModel) {
    VCD_Trans request = Request(0, 45, 2.5f, 8);
    struct Case {
        const char *what;
        void (*change)(OVD_Trans &);
        ApiErrorCode result;
    } cases[] = {
        {"power of exponent 2",
         [](OVD_Trans &m) {
             // For type 4 the range field holds the exponent. 2 is still accepted, and 2.0001 is
             // just past the limit.
             m.type[0] = 4;
             m.range[0] = 2;
         },
         0},
        {"power of exponent 2.0001",
         [](OVD_Trans &m) {
             m.type[0] = 4;
             m.range[0] = 2.0001f;
         },
         0x20000185},
        {"no structure", [](OVD_Trans &m) { m.nStructures = 0; }, 0x20000185},
        {"negative nugget", [](OVD_Trans &m) { m.nugget = -1; }, 0x20000185},
        {"type 8", [](OVD_Trans &m) { m.type[0] = 8; }, 0x20000185},
        {"range 0", [](OVD_Trans &m) { m.range[0] = 0; }, 0x20000185},
        {"anisotropic ratio 0",
         [](OVD_Trans &m) {
             // The ratio is checked only when the anisotropic flag is set; the last case has ratio
             // 0 with the flag clear and passes.
             m.anisotropic = 1;
             m.ratio[0] = 0;
         },
         0x20000185},
        {"ratio 0 without anisotropy", [](OVD_Trans &m) { m.ratio[0] = 0; }, 0},
    };
    for (const Case &c : cases) {
        OVD_Trans model = Spherical();
        c.change(model);
        Outputs out;
        EXPECT_EQ(ovVariogramModel(&request, &model, out.p[0], out.p[1], out.p[2], out.p[3],
                                   out.p[4], out.p[5]),
                  c.result)
            << c.what;
    }
    OVD_Trans model = Spherical();
    Outputs out;
    // The StdCall export must refuse a null output array with the same code as a bad model.
    EXPECT_EQ(ovVariogramModelStdCall(&request, &model, out.p[0], nullptr, out.p[2], out.p[3],
                                      out.p[4], out.p[5]),
              0x20000185u);
}

} // namespace
