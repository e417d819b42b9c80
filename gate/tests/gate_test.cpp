#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A folder holding the facade and the fake grid library, but no bvterra.
const std::string kFixture = std::string(OV_TEST_FIXTURE_DIR) + "/";

class Facade : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gate = win::LoadLibrary(kFixture + "ovgate.so");
        ASSERT_NE(gate, nullptr) << win::LastLoaderMessage();
    }
    template <typename F> static F Bind(const char* name) {
        return reinterpret_cast<F>(win::GetProcAddress(gate, name));
    }
    static win::Module gate;
};
win::Module Facade::gate = nullptr;

TEST_F(Facade, ForwardsEveryArgumentUnchanged) {
    using Many = double (*)(int, int, int, int, int, int, int, int, int, int, double, double,
                            double, double, double, double, double, double, double, double);
    auto many = Bind<Many>("ovGetRGBColorForValue");
    ASSERT_NE(many, nullptr);
    double expected = 1 + 2 * 2 + 3 * 3 + 4 * 4 + 5 * 5 + 6 * 6 + 7 * 7 + 8 * 8 + 9 * 9 +
                      10 * 10 + 1.0 * 0.5 + 2.0 * 0.25 + 3 + 4 + 5 + 6 + 7 + 8 + 9 * 100.0 +
                      10 * 1000.0;
    // The first call binds through the slow path, the second through the cached address.
    for (int round = 0; round < 2; ++round)
        EXPECT_DOUBLE_EQ(many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10),
                         expected);

    auto create = Bind<int32_t (*)(const char*, int32_t)>("ovCreateGrid");
    EXPECT_EQ(create("grid", 21), 42);
    EXPECT_EQ(create("other", 21), -1);
    auto toSingle = Bind<float (*)(double)>("MBDoubleToSingle");
    EXPECT_FLOAT_EQ(toSingle(2.5), 2.5f);

    // The fake library was loaded from the facade's folder, not from anywhere else.
    win::Module cells = win::GetModuleHandle("bvcells.so");
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(win::ModuleFileName(cells), fs::canonical(kFixture + "bvcells.so").string());
    auto count = reinterpret_cast<int (*)()>(win::GetProcAddress(cells, "fakeCallCount"));
    EXPECT_EQ(count(), 5);
}

TEST_F(Facade, AnswersMissingLibrariesAndEntries) {
    // bvterra is absent from the folder.
    EXPECT_EQ(Bind<int (*)(const char*, int, void*, const char*, void*)>("ovTrimGrid")(
                  "t.tab", 1, nullptr, "o.tab", nullptr),
              381);
    EXPECT_EQ(Bind<void* (*)()>("ovGetCurrentGrid")(), nullptr);
    EXPECT_EQ(Bind<int (*)(const char*, const char*)>("DoCoordSysMatchNoBounds")("a", "b"), 0);
    // Present library, missing entry.
    EXPECT_EQ(Bind<int (*)(void*)>("ovCloseGridStdCall")(nullptr), 381);
    EXPECT_EQ(Bind<double (*)(void*, double)>("ovGetValueForPercentile")(nullptr, 50.0),
              -3.4028234663852886e+38);
    EXPECT_EQ(Bind<double (*)()>("ovGetRevision")(), 0.0);
    EXPECT_EQ(Bind<void* (*)()>("ovGetCharSetName")(), nullptr);
    // Names the facade does not offer at all.
    EXPECT_EQ(win::GetProcAddress(gate, "ovSetZRange"), nullptr);
    EXPECT_EQ(win::GetProcAddress(gate, "UnLoadHistogram"), nullptr);
}

}  // namespace
