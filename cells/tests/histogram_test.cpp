// Histograms of stored codes with progress and cancel, percentiles and new z ranges.
#include "test_support.h"

#include "module_doubles.h"
#include "ovwin/row_pool.h"

namespace cells_test {
namespace {

using HistogramTest = GridTest;

// The null second argument makes the returned integer the address of the record; a refused open
// gives nullptr.
GridHeader *OpenPointer(const std::string &path) {
    return reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
}

TEST_F(HistogramTest, CountsStoredCodesAndReportsProgress) {
    // The double takes the place of the user interface module and records each call made to it, so
    // it has to exist before LoadHistogram runs.
    ModuleDouble desk("ovdesk.dll");
    GridHeader *grid = CreateNumeric("h.tab", 5, 2, 0, 65534);
    ASSERT_NE(grid, nullptr);
    // Two cells hold code 1 and one holds the top code; the seven zeros are empty cells. Empty
    // cells are not counted at all, so count is 3 and bins[0] stays 0.
    const uint16_t codes[10] = {1, 1, 65535, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ovSetRawNodeRows16(grid, 0, 2, codes), 0u);
    ASSERT_EQ(LoadHistogram(grid, 16), 0u);
    const GridHistogram *h = grid->numericInfo->histogram;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(+(h->count), 3u);
    EXPECT_EQ(+(h->binCount), 65536u);
    EXPECT_EQ(+(h->bins[1]), 2u);
    EXPECT_EQ(+(h->bins[65535]), 1u);
    EXPECT_EQ(+(h->bins[0]), 0u);
    EXPECT_EQ(desk.Names(), (std::vector<std::string>{"ovInitProgress", "ovUpdateProgress",
                                                      "ovDestroyProgress"}));
    EXPECT_EQ(desk.Calls("ovInitProgress")[0].text, "Loading Historgram");
    // The 20 bytes of cells fit into one piece, so there is a single update and it is already at
    // 100 percent.
    EXPECT_EQ(desk.Calls("ovUpdateProgress")[0].args[0], 100);

    // The same size is kept as it is; another size is built anew.
    desk.Reset();
    ASSERT_EQ(LoadHistogram(grid, 16), 0u);
    EXPECT_EQ(+(grid->numericInfo->histogram), h);
    EXPECT_EQ(desk.Count("ovInitProgress"), 0);
    // With 8 bits each bin covers 256 codes, so code 1 falls into bin 0 and code 65535 into bin
    // 255. The earlier histogram is replaced, and h must not be used from here on.
    ASSERT_EQ(LoadHistogram(grid, 8), 0u);
    EXPECT_EQ(+(grid->numericInfo->histogram->binCount), 256u);
    EXPECT_EQ(+(grid->numericInfo->histogram->bins[0]), 2u);
    EXPECT_EQ(+(grid->numericInfo->histogram->bins[255]), 1u);
    EXPECT_EQ(UnLoadHistogram(grid), 0u);
    EXPECT_EQ(+(grid->numericInfo->histogram), nullptr);
    // Codes have 16 bits, so a histogram of 17 is refused.
    EXPECT_EQ(LoadHistogram(grid, 17), 0x2000016Eu);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(HistogramTest, CancelReturns256AndTheNextCallBuildsAgain) {
    ModuleDouble desk("ovdesk.dll");
    // 30000 cells of 2 bytes: six pieces of 10000 bytes, one progress step each.
    GridHeader *grid = CreateNumeric("cancel.tab", 300, 100, 0, 100);
    ASSERT_NE(grid, nullptr);
    std::vector<float> row(300, 50);
    for (uint16_t r = 0; r < 100; ++r)
        ASSERT_EQ(ovWriteGRDRow(grid, r, 0, 300, row.data()), 0u);
    // After two ordinary answers the third update returns 0, which means cancel.
    desk.SetReturnAfter("ovUpdateProgress", 2, 0);
    // The 256 is the answer for a cancelled run, not an error code. No partial histogram is kept,
    // and the progress window is still closed exactly once.
    EXPECT_EQ(LoadHistogram(grid, 16), 256u);
    EXPECT_EQ(+(grid->numericInfo->histogram), nullptr);
    EXPECT_EQ(desk.Count("ovUpdateProgress"), 3);
    EXPECT_EQ(desk.Count("ovDestroyProgress"), 1);
    std::vector<intptr_t> percents;
    for (const auto &call : desk.Calls("ovUpdateProgress"))
        percents.push_back(call.args[0]);
    // Percentages are cut to whole numbers: 10000 of 60000 bytes gives 16, 20000 gives 33 and
    // 30000 gives 50.
    EXPECT_EQ(percents, (std::vector<intptr_t>{16, 33, 50}));

    desk.Reset();
    ASSERT_EQ(LoadHistogram(grid, 16), 0u);
    ASSERT_NE(+(grid->numericInfo->histogram), nullptr);
    EXPECT_EQ(+(grid->numericInfo->histogram->count), 30000u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

// Pieces are counted on several threads: bins, count and progress are those of one thread.
TEST_F(HistogramTest, EveryThreadCountGivesTheSameBinsAndProgress) {
    ModuleDouble desk("ovdesk.dll");
    GridHeader *grid = CreateNumeric("threads.tab", 1000, 230, 0, 1000);
    ASSERT_NE(grid, nullptr);
    std::vector<float> row(1000);
    for (uint16_t r = 0; r < 230; ++r) {
        for (int c = 0; c < 1000; ++c)
            row[c] = (r * 13 + c * 7) % 97 == 0 ? -1e37f : static_cast<float>((r * c) % 1001);
        ASSERT_EQ(ovWriteGRDRow(grid, r, 0, 1000, row.data()), 0u);
    }
    // 16 bits give one bin per code, while 11 bits give 2048 bins that each gather 32 codes.
    for (uint8_t bits : {16, 11}) {
        SCOPED_TRACE(static_cast<int>(bits));
        std::vector<uint32_t> firstBins;
        uint32_t firstCount = 0;
        std::vector<intptr_t> firstPercents;
        for (unsigned threads : {1u, 2u, 8u}) {
            SCOPED_TRACE(threads);
            desk.Reset();
            win::OverrideRowThreads(threads);
            const uint32_t rc = LoadHistogram(grid, bits);
            // The override is taken back before the result is asserted, because a failed ASSERT
            // leaves the test at once and would leave the thread count set for later tests.
            win::OverrideRowThreads(0);
            ASSERT_EQ(rc, 0u);
            const GridHistogram *h = grid->numericInfo->histogram;
            // The bins are copied because UnLoadHistogram drops the histogram before the next
            // thread count is tried.
            std::vector<uint32_t> bins(h->bins, h->bins + h->binCount);
            const uint32_t count = h->count;
            std::vector<intptr_t> percents;
            for (const auto &call : desk.Calls("ovUpdateProgress"))
                percents.push_back(call.args[0]);
            EXPECT_EQ(UnLoadHistogram(grid), 0u);
            // The single-threaded run is the reference for the others, so 1 has to stay first in
            // the list.
            if (threads == 1) {
                firstBins = bins;
                firstCount = count;
                firstPercents = percents;
                // 46 pieces of 10000 bytes, one value each.
                EXPECT_EQ(percents.size(), 46u);
                EXPECT_EQ(percents.back(), 100);
                continue;
            }
            EXPECT_TRUE(bins == firstBins);
            EXPECT_EQ(count, firstCount);
            if (threads == 8) {
                EXPECT_EQ(percents, firstPercents);
            }
        }
        EXPECT_GT(firstCount, 220000u);
    }
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

// A file cut short inside its cells gives no histogram, after the progress of every piece
// before the cut, on any number of threads.
TEST_F(HistogramTest, ACellAreaCutShortIsAReadErrorAfterThePiecesBeforeIt) {
    ModuleDouble desk("ovdesk.dll");
    GridHeader *grid = CreateNumeric("short.tab", 1000, 230, 0, 1000);
    ASSERT_NE(grid, nullptr);
    std::vector<float> row(1000, 500);
    for (uint16_t r = 0; r < 230; ++r)
        ASSERT_EQ(ovWriteGRDRow(grid, r, 0, 1000, row.data()), 0u);
    // 25 whole pieces of 10000 bytes and half of the next.
    fs::resize_file(grid->path, 1024 + 25 * 10000 + 5000);
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        desk.Reset();
        win::OverrideRowThreads(threads);
        const uint32_t rc = LoadHistogram(grid, 16);
        win::OverrideRowThreads(0);
        EXPECT_EQ(rc, 0x20000103u);
        EXPECT_EQ(+(grid->numericInfo->histogram), nullptr);
        std::vector<intptr_t> percents;
        for (const auto &call : desk.Calls("ovUpdateProgress"))
            percents.push_back(call.args[0]);
        std::vector<intptr_t> expected;
        // Progress is measured against the full 460000 bytes, not the shortened file: piece 1
        // gives 2 percent and piece 25 gives 54, the last value reported.
        for (int k = 1; k <= 25; ++k)
            expected.push_back(k * 10000 * 100 / 460000);
        EXPECT_EQ(percents, expected);
        EXPECT_EQ(desk.Count("ovDestroyProgress"), 1);
    }
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(HistogramTest, WorksWithoutTheUserInterfaceAndRefusesClassifiedGrids) {
    GridHeader *grid = CreateNumeric("plain.tab", 2, 2, 0, 1);
    ASSERT_NE(grid, nullptr);
    // No module double is set up here, and the count succeeds without progress. The cells were not
    // written, so they are empty and the count is 0.
    EXPECT_EQ(LoadHistogram(grid, 16), 0u);
    EXPECT_EQ(+(grid->numericInfo->histogram->count), 0u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
    ASSERT_EQ(ovCreateGrid(&grid, Path("c.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                           OV_GRID_CLASSIFIED, 0, ""),
              0u);
    EXPECT_EQ(LoadHistogram(grid, 16), 0x20000174u);
    EXPECT_EQ(ovSetZRange(grid, 0, 1), 0x20000174u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(HistogramTest, ValuesAtPercentiles) {
    uint32_t bins[256] = {};
    bins[10] = 40;
    // The fields are lowest value, highest value, count, number of bins and bins. With 256 bins
    // over a range of 256, bin i starts at 100 + i. The bins stay owned by the test, so changes to
    // the array show at once.
    GridHistogram h{100, 356, 40, 256, bins};
    EXPECT_EQ(ovGetValueForPercentile(&h, 0), 100);
    EXPECT_EQ(ovGetValueForPercentile(&h, -3), 100);
    EXPECT_EQ(ovGetValueForPercentile(&h, 100), 356);
    EXPECT_DOUBLE_EQ(ovGetValueForPercentile(&h, 50), 100 + 10.0 / 256 * 256);
    bins[10] = 10;
    bins[20] = 30;
    // 25 percent of 40 cells is 10, exactly what bin 10 holds, so it still answers 110. 30 percent
    // is 12 cells, which needs bin 20 and gives 120.
    EXPECT_DOUBLE_EQ(ovGetValueForPercentile(&h, 25), 110);
    EXPECT_DOUBLE_EQ(ovGetValueForPercentile(&h, 30), 120);
    // A target beyond the counted cells stops at the last bin.
    h.count = 1000;
    // 99 percent of 1000 is 990, but the bins hold only 40 cells. The search ends at bin 255,
    // which starts at 355.
    EXPECT_DOUBLE_EQ(ovGetValueForPercentile(&h, 99), 100 + 255.0);
}

TEST_F(HistogramTest, NewZRangeReencodesAndNullsValuesOutside) {
    std::string path = MakeNumericFile("z.tab", {{0, 25, 50}, {75, 100, -1e37f}}, 0, 100);
    const std::string before = ReadFile(path);
    GridHeader *grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    // The codes are tied to the old range, so the cells must be encoded again: 50 moves to the top
    // code, while 75 and 100 no longer fit and become empty.
    ASSERT_EQ(ovSetZRange(grid, 0, 50), 0u);
    EXPECT_EQ(+(grid->numericInfo->zMax), 50);
    EXPECT_EQ(+(grid->dirty), 1);
    float rows[6];
    ASSERT_EQ(ovReadGRDBlock(grid, 0, 0, 2, 3, rows), 0u);
    EXPECT_NEAR(rows[0], 0, 1e-3);
    EXPECT_NEAR(rows[1], 25, 1e-3);
    EXPECT_NEAR(rows[2], 50, 1e-3);
    EXPECT_EQ(rows[3], -2e37f);
    EXPECT_EQ(rows[4], -2e37f);
    EXPECT_EQ(rows[5], -2e37f);
    // No working file, recognisable by a name starting with ~ov, may be left beside the grid.
    for (const auto &entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().substr(0, 3), "~ov");
    ASSERT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
    std::string after = ReadFile(path);
    EXPECT_EQ(after.size(), before.size());
    // The new upper end reaches the header at close, as a float at 0x39.
    EXPECT_EQ(At<float>(after, 0x39), 50.0f);
    // The last two cells, formerly 100 and empty, are both code 0 now, which makes four zero bytes
    // at the end of the file.
    EXPECT_EQ(after.substr(after.size() - 4), std::string(4, '\0'));
}

} // namespace
} // namespace cells_test
