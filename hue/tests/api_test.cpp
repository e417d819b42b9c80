// The exported functions over the Grid Colour Tool, answered by the modal driver.
#include "ovhue/ovhue.h"

#include "ovforms/modal_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using forms::ModalDriver;

// Each test hands a gradient in through Input, queues the user's actions on the modal driver, runs
// the dialog and then reads the result back through the exported functions. The driver is shared
// by the whole process, so it is emptied before and after each test.
class EditApi : public ::testing::Test {
protected:
    void SetUp() override {
        // A level histogram, one count in each cell.
        bins_.assign(65536, 1);
        // Failures and log lines of an earlier test are thrown away, so that this one is judged by
        // its own.
        ModalDriver::Instance().TakeFailures();
        ModalDriver::Instance().TakeLog();
    }
    void TearDown() override {
        EXPECT_TRUE(ModalDriver::Instance().TakeFailures().isEmpty());
        // Steps that were not played must not reach the next test's dialog.
        ModalDriver::Instance().ClearSteps();
    }
    // Fills in the arguments that the tests do not vary. Results are compared with these numbers
    // later, such as the azimuth of 45.
    int Input(double zMin, double zMax, const uint32_t* bins, const ColourGradientEntry* entries,
              int count, int reliefAvailable = 1, int reliefOn = 1, int mode = 1) {
        return InputInitialColourGradientC(count, entries, zMin, zMax, bins, reliefAvailable,
                                           reliefOn, 45, 30, 127, 30, 1, mode, "/grids/ramp.grd");
    }
    // Reads the log without emptying it, so it answers for the whole test so far.
    bool DialogShown() const {
        for (const QString& line : ModalDriver::Instance().Log())
            if (line.contains(QStringLiteral("Grid Colour Tool")))
                return true;
        return false;
    }
    std::vector<uint32_t> bins_;
    // In descending order on purpose, so that a result in ascending order shows that the stops
    // were sorted.
    std::vector<ColourGradientEntry> two_{{250.5f, 0x0000FFFF}, {10.f, 0x00FF0000}};
};

TEST_F(EditApi, RefusedInputOpensNothingAndGivesNothingBack) {
    const ColourGradientEntry none{};
    struct Case {
        // In turn: a range that runs backwards, no histogram, and no stops.
        double zMin, zMax;
        const uint32_t* bins;
        const ColourGradientEntry* entries;
    } cases[] = {{5, 1, bins_.data(), &none}, {0, 1, nullptr, &none}, {0, 1, bins_.data(), nullptr}};
    for (const Case& c : cases) {
        // Without this, the zeros expected below could simply come from a state that had never
        // been filled.
        ASSERT_EQ(Input(0, 10, bins_.data(), two_.data(), 2), 1);  // a valid state first
        EXPECT_EQ(Input(c.zMin, c.zMax, c.bins, c.entries, 0), 0);
        EXPECT_EQ(EditColourGradient(), 0);
        EXPECT_FALSE(DialogShown());
        EXPECT_EQ(GetColourGradientSize(), 0);
        // Unlikely starting values, so that a write to any of the outputs shows up.
        ColourGradientEntry out{-7.f, 0xDEAD};
        int32_t relief = -7, mode = -7;
        double azimuth = -7, inclination = -7;
        uint8_t brightness = 77, contrast = 77;
        EXPECT_EQ(GetColourGradientC(&out, &relief, &azimuth, &inclination, &brightness,
                                     &contrast, &mode), 0);
        EXPECT_EQ(out.value, -7.f);
        EXPECT_EQ(out.colour, 0xDEADu);
        EXPECT_EQ(relief, -7);
        EXPECT_EQ(mode, -7);
        EXPECT_EQ(azimuth, -7);
        EXPECT_EQ(inclination, -7);
        EXPECT_EQ(brightness, 77);
        EXPECT_EQ(contrast, 77);
    }
}

TEST_F(EditApi, FlatRangeIsTakenAndOutOfRangeModesComeBackAsZero) {
    // A range of no width is accepted; only one that runs backwards is refused.
    EXPECT_EQ(Input(3, 3, bins_.data(), two_.data(), 2), 1);
    for (int mode : {3, -1}) {
        ASSERT_EQ(Input(0, 10, bins_.data(), two_.data(), 2, 1, 1, mode), 1);
        int32_t out = -5;
        // Without room for the stops the result is 0, yet the mode is still delivered. Both 3 and
        // -1 come back as 0.
        EXPECT_EQ(GetColourGradientC(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &out), 0);
        EXPECT_EQ(out, 0);
    }
}

TEST_F(EditApi, FlipAndOkGiveTheStopsInAscendingOrder) {
    ASSERT_EQ(Input(0, 1000, bins_.data(), two_.data(), 2), 1);
    auto& driver = ModalDriver::Instance();
    // Steps are queued before the dialog opens, because EditColourGradient returns only after it
    // has closed. Ctl1020 flips the colours and Ctl1 is OK.
    driver.Click(QStringLiteral("Ctl1020"));
    driver.Click(QStringLiteral("Ctl1"));
    ASSERT_EQ(EditColourGradient(), 1);
    ASSERT_EQ(GetColourGradientSize(), 2);
    ColourGradientEntry out[2];
    int32_t relief = 0, mode = -1;
    double azimuth = 0, inclination = 0;
    uint8_t brightness = 0, contrast = 0;
    ASSERT_EQ(GetColourGradientC(out, &relief, &azimuth, &inclination, &brightness, &contrast, &mode), 1);
    // Sorted, the input is 10 with 0x00FF0000 and 250.5 with 0x0000FFFF. The flip swaps the
    // colours and leaves the values where they were.
    EXPECT_NEAR(out[0].value, 10, 1e-3);
    EXPECT_EQ(out[0].colour, 0x0000FFFFu);
    EXPECT_NEAR(out[1].value, 250.5, 1e-3);
    EXPECT_EQ(out[1].colour, 0x00FF0000u);
    EXPECT_EQ(relief, 1);
    EXPECT_EQ(azimuth, 45);
    EXPECT_EQ(mode, 1);
}

// The flip is made in the dialog and then cancelled, so the original pairs of value and colour
// must come back.
TEST_F(EditApi, CancelKeepsTheInput) {
    ASSERT_EQ(Input(0, 1000, bins_.data(), two_.data(), 2), 1);
    auto& driver = ModalDriver::Instance();
    driver.Click(QStringLiteral("Ctl1020"));
    driver.Click(QStringLiteral("Ctl2"));
    EXPECT_EQ(EditColourGradient(), 0);
    ASSERT_EQ(GetColourGradientSize(), 2);
    ColourGradientEntry out[2];
    int32_t relief = 0;
    double azimuth = 0;
    // Outputs that are not wanted may be null; the call still succeeds, as the stops have room.
    ASSERT_EQ(GetColourGradientC(out, &relief, &azimuth, nullptr, nullptr, nullptr, nullptr), 1);
    // Looks for a pair anywhere in the result, because the order after Cancel is not part of what
    // is tested.
    auto has = [&](float value, uint32_t colour) {
        for (const auto& e : out)
            if (std::fabs(e.value - value) < 1e-3 && e.colour == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(has(250.5f, 0x0000FFFF));
    EXPECT_TRUE(has(10.f, 0x00FF0000));
    EXPECT_EQ(relief, 1);
    EXPECT_EQ(azimuth, 45);
}

// The 7-byte stops of the host's record.
std::vector<uint8_t> Stops7(std::initializer_list<std::pair<float, uint32_t>> stops) {
    // Room for 64 stops, with the unused ones zero.
    std::vector<uint8_t> table(7 * 64);
    size_t i = 0;
    for (auto [value, rgb] : stops) {
        // Copied bytewise because a stop of 7 bytes puts the second float at offset 7, which is
        // not aligned.
        std::memcpy(&table[7 * i], &value, 4);
        // Here rgb has red in its highest byte, and red is stored first. A ColourGradientEntry has
        // red in its lowest byte instead.
        table[7 * i + 4] = uint8_t(rgb >> 16);
        table[7 * i + 5] = uint8_t(rgb >> 8);
        table[7 * i + 6] = uint8_t(rgb);
        ++i;
    }
    return table;
}

TEST_F(EditApi, EditIpsTakesTheReliefOnlyWhenTicked) {
    for (bool tick : {true, false}) {
        std::vector<uint8_t> table = Stops7({{10.f, 0x0000FF}, {250.5f, 0xFFFF00}});
        EditIpsData data{};
        data.count = 2;
        data.inflections = table.data();
        data.zMin = 0;
        data.zMax = 1000;
        data.histogram = bins_.data();
        // Bit 0, the relief, starts out clear. Ticking Ctl1000 turns 6 into 7.
        data.flags = 0b110;
        data.azimuth = 45;
        data.inclination = 30;
        data.brightness = 127;
        data.contrast = 30;
        data.gridPath = "/grids/ramp.grd";
        auto& driver = ModalDriver::Instance();
        if (tick)
            driver.Set(QStringLiteral("Ctl1000"), QStringLiteral("1"));
        // Opens the relief dialog, where Ctl1006 is the azimuth. The first Ctl1 after it confirms
        // that dialog and the second confirms the tool.
        driver.Click(QStringLiteral("Ctl1005"));
        driver.Set(QStringLiteral("Ctl1006"), QStringLiteral("90"));
        driver.Click(QStringLiteral("Ctl1"));
        driver.Click(QStringLiteral("Ctl1"));
        ASSERT_EQ(ovEditIps(&data), 1);
        EXPECT_EQ(data.flags, tick ? 7u : 6u);
        // The 90 was confirmed in the relief dialog in both passes, but it reaches the record only
        // with the tick.
        EXPECT_EQ(data.azimuth, tick ? 90 : 45);
        EXPECT_EQ(data.count, 2);
        float first = 0;
        std::memcpy(&first, table.data(), 4);
        EXPECT_EQ(first, 10.f);
        // The first stop is pure blue, 0x0000FF: its red byte at 4 is 0 and its blue byte at 6 is
        // 255. This shows that the byte order survives the way there and back.
        EXPECT_EQ(table[4], 0);
        EXPECT_EQ(table[6], 255);
    }
}

}  // namespace
