#include "region_test_support.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using terratest::Lattice;
using terratest::OpenedGrid;
using terratest::Shapes;
using terratest::Square;
constexpr float kNull = terratest::kNullRead;

std::vector<int> progressSeen;
int answer = 1;
int spoilAt = -1;
std::string spoilPath;
int32_t Progress(int32_t percent) {
    progressSeen.push_back(percent);
    if (percent == spoilAt) {
        EXPECT_TRUE(terratest::SpoilWritesTo(spoilPath));
    }
    return answer;
}

// A value for every node of the source: 3 r + c / 10, distinct and well inside 0..100.
float SourceValue(int r, int c) {
    return static_cast<float>(3 * r + c / 10.0);
}

class GridTrim : public ::testing::Test {
protected:
    void SetUp() override {
        progressSeen.clear();
        answer = 1;
        spoilAt = -1;
    }

    // The source grid (nodes 0..10, cell 1, unless given), open.
    void MakeSource(const Lattice &l = Lattice{},
                    const std::function<float(int, int)> &value = SourceValue) {
        ASSERT_TRUE(terratest::MakeNumericGrid(source_, l, 0, 100, value));
        source_grid_ = std::make_unique<OpenedGrid>(source_);
        ASSERT_TRUE(*source_grid_);
    }
    ApiErrorCode Trim(const TableObject &region, GridHeader *grid = nullptr) {
        EXPECT_TRUE(terratest::MakeRegionTable(table_, region));
        return ovTrimGrid(table_.c_str(), 1, grid ? grid : source_grid_->Get(), output_.c_str(),
                          Progress);
    }
    // Every node of the trimmed grid holds the source's value at its place when it lies in
    // the box [x0, x1] x [y0, y1], else null.
    void ExpectInsideBox(const OpenedGrid &out, double x0, double y0, double x1, double y1) {
        const double step = (out->numericInfo->zMax - out->numericInfo->zMin) / 65534;
        for (int r = 0; r < out->nrows; ++r) {
            std::vector<float> row = out.Row(r);
            double y = out->ymax - r * out->cellSize;
            for (int c = 0; c < out->ncols; ++c) {
                double x = out->xmin + c * out->cellSize;
                float v = row[static_cast<size_t>(c)];
                if (x >= x0 && x <= x1 && y >= y0 && y <= y1) {
                    float expected = source_grid_->At(x, y);
                    EXPECT_NEAR(v, expected, step) << x << "," << y;
                } else {
                    EXPECT_EQ(v, kNull) << x << "," << y;
                }
            }
        }
    }

    terratest::TempDir temp_;
    std::string source_ = temp_.File("source.tab");
    std::string table_ = temp_.File("region.tab");
    std::string output_ = temp_.File("out.tab");
    std::unique_ptr<OpenedGrid> source_grid_;
    Shapes shapes_;
};

TEST_F(GridTrim, BoxOnTheTwoCellLatticeAndNullsOutside) {
    MakeSource();
    // The region's box starts at 3.5: the first node inside is 4, the box starts at 2.
    ASSERT_EQ(Trim(shapes_.Region({Square(3.5, 3.5, 6.5, 6.5)})), 0u);
    OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->xmin, 2.0);
    EXPECT_EQ(+out->xmax, 8.0);
    EXPECT_EQ(+out->ymin, 2.0);
    EXPECT_EQ(+out->ymax, 8.0);
    EXPECT_EQ(+out->ncols, 7);
    EXPECT_EQ(+out->nrows, 7);
    EXPECT_EQ(+out->cellSize, 1.0);
    EXPECT_STREQ(out->coordSys, (*source_grid_)->coordSys);
    EXPECT_STREQ(out->description, "source");
    EXPECT_EQ(+out->gridType, OV_GRID_NUMERIC);
    EXPECT_EQ(+out->numericInfo->zUnitsCode, 7);
    EXPECT_STREQ(out->numericInfo->zUnitsText, "metres");
    ASSERT_EQ(+out->numericInfo->inflectionCount, 2);
    EXPECT_EQ(out->numericInfo->inflections[1].red, 255);
    ExpectInsideBox(out, 4, 4, 6, 6);
    // The z range of the nodes inside: 3 x 4 + 0.4 to 3 x 6 + 0.6.
    EXPECT_NEAR(+out->numericInfo->zMin, 12.4, 100.0 / 65534);
    EXPECT_NEAR(+out->numericInfo->zMax, 18.6, 100.0 / 65534);
    // Nothing but the two pairs the grid library writes for every grid in the .tab.
    const std::string tab = terratest::ReadFile(output_);
    size_t pairs = 0;
    for (size_t at = tab.find("\" = \""); at != std::string::npos; at = tab.find("\" = \"", at + 1))
        ++pairs;
    EXPECT_EQ(pairs, 2u);
    EXPECT_NE(tab.find("\"\\Ov\\Grid\" = \"Numeric\""), std::string::npos);
}

TEST_F(GridTrim, RegionCoveringTheGridKeepsItsExtentAndEveryValue) {
    MakeSource();
    ASSERT_EQ(Trim(shapes_.Region({Square(-5, -5, 15, 15)})), 0u);
    OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->xmin, 0.0);
    EXPECT_EQ(+out->xmax, 10.0);
    EXPECT_EQ(+out->ymin, 0.0);
    EXPECT_EQ(+out->ymax, 10.0);
    EXPECT_EQ(+out->ncols, 11);
    EXPECT_EQ(+out->nrows, 11);
    ExpectInsideBox(out, 0, 0, 10, 10); // the first column too
}

TEST_F(GridTrim, LatticeOffsetShiftsTheBox) {
    // Nodes at 0.5 .. 10.5: the two-cell lattice is shifted by half a cell.
    Lattice l;
    l.xmin = l.ymin = 0.5;
    MakeSource(l);
    ASSERT_EQ(Trim(shapes_.Region({Square(3.7, 3.7, 6.2, 6.2)})), 0u);
    OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->xmin, 2.5);
    EXPECT_EQ(+out->xmax, 8.5);
    EXPECT_EQ(+out->ncols, 7);
    ExpectInsideBox(out, 4.5, 4.5, 5.5, 5.5);
}

TEST_F(GridTrim, RegionBesideTheGrid) {
    // Nodes 0..11: a region from 11.5 lies beside the grid but its box on the lattice starts
    // at 10, which gives a grid of two null columns at the edge.
    Lattice l;
    l.cols = l.rows = 12;
    MakeSource(l);
    ASSERT_EQ(Trim(shapes_.Region({Square(11.5, 2, 13, 8)})), 0u);
    {
        OpenedGrid out(output_);
        ASSERT_TRUE(out);
        EXPECT_EQ(+out->xmin, 10.0);
        EXPECT_EQ(+out->ncols, 2);
        ExpectInsideBox(out, 1, 1, 0, 0); // nothing inside
    }
    std::filesystem::remove(output_);
    std::filesystem::remove(temp_.File("out.grd"));

    // Two cells and more away: the region does not reach the grid, and nothing is made.
    win::SetLastError(0);
    EXPECT_EQ(Trim(shapes_.Region({Square(14, 2, 16, 8)})), 0x24000159u);
    EXPECT_EQ(win::GetLastError(), 0x24000159u);
    EXPECT_TRUE(terratest::NamesStartingWith(temp_, "out.").empty());
}

TEST_F(GridTrim, OneValueWidensTheRangeByHalfAPercent) {
    MakeSource(Lattice{},
               [](int r, int c) { return r >= 3 && r <= 7 && c >= 3 && c <= 7 ? 40.0f : 0.0f; });
    ASSERT_EQ(Trim(shapes_.Region({Square(3.5, 3.5, 6.5, 6.5)})), 0u);
    const float v = source_grid_->At(5, 5);
    OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_FLOAT_EQ(static_cast<float>(out->numericInfo->zMin), v - 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(out->numericInfo->zMax), v + 0.5f);
    EXPECT_FLOAT_EQ(out.At(5, 5), v);
}

TEST_F(GridTrim, ClassifiedGridKeepsItsDictionaryAndIndices) {
    GridHeader *g = nullptr;
    ASSERT_EQ(ovCreateGrid(&g, source_.c_str(), terratest::kPlane, 0, 10, 0, 10, 11, 11,
                           OV_GRID_CLASSIFIED, 2, "classes"),
              0u);
    const char *labels[] = {"Oak", "Pine", "Birch"};
    for (int i = 0; i < 3; ++i) {
        uint16_t index = 0;
        ASSERT_EQ(ovAddGRCDictItem(g, &index, labels[i], 0.0, 0x102030 * (i + 1)), 0u);
    }
    for (int r = 0; r < 11; ++r) {
        std::vector<uint16_t> row(11);
        for (int c = 0; c < 11; ++c)
            row[static_cast<size_t>(c)] = static_cast<uint16_t>((r + c) % 4); // 0: no class
        ASSERT_EQ(ovWriteGRCRow(g, static_cast<uint16_t>(r), 0, 11, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(g), 0u);
    OpenedGrid source(source_);
    ASSERT_TRUE(source);

    ASSERT_EQ(Trim(shapes_.Region({Square(3.5, 3.5, 6.5, 6.5)}), source.Get()), 0u);
    OpenedGrid out(temp_.File("out.tab"));
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->gridType, OV_GRID_CLASSIFIED);
    EXPECT_EQ(+out->bytesPerValue, 1);
    ASSERT_EQ(+out->classDictionary->classCount, 3);
    for (int i = 0; i < 3; ++i) {
        char label[64] = "";
        ClassDictItem item{0, 0, 0, label};
        ASSERT_EQ(ovGetGRCDictItem(out.Get(), i + 1, &item), 0u);
        EXPECT_STREQ(label, labels[i]);
        EXPECT_EQ(item.red, 0x30 * (i + 1) & 0xFF);
    }
    for (int r = 0; r < out->nrows; ++r) {
        double y = out->ymax - r;
        for (int c = 0; c < out->ncols; ++c) {
            double x = out->xmin + c;
            bool inside = x >= 4 && x <= 6 && y >= 4 && y <= 6;
            EXPECT_EQ(out.ClassAt(x, y), inside ? source.ClassAt(x, y) : 0) << x << "," << y;
        }
    }
}

TEST_F(GridTrim, ProgressRisesToAHundredAndCannotCancel) {
    MakeSource();
    answer = 0;
    ASSERT_EQ(Trim(shapes_.Region({Square(3.5, 3.5, 6.5, 6.5)})), 0u);
    // Each pass reports its rows from 0: the last of 11 rows is 50 + 45.
    ASSERT_FALSE(progressSeen.empty());
    EXPECT_EQ(progressSeen.front(), 5);
    EXPECT_EQ(progressSeen.back(), 95);
    for (size_t i = 1; i < progressSeen.size(); ++i)
        EXPECT_GT(progressSeen[i], progressSeen[i - 1]);
    OpenedGrid out(output_);
    ASSERT_TRUE(out);
    ExpectInsideBox(out, 4, 4, 6, 6);
}

TEST_F(GridTrim, FailuresSetTheLastErrorAndLeaveNoGrid) {
    MakeSource();
    const TableObject region = shapes_.Region({Square(3.5, 3.5, 6.5, 6.5)});

    // A grid that is neither numeric nor classified.
    GridHeader odd;
    std::memcpy(&odd, source_grid_->Get(), sizeof odd);
    odd.gridType = 3;
    win::SetLastError(0);
    EXPECT_EQ(Trim(region, &odd), 0x2000016Eu);
    EXPECT_EQ(win::GetLastError(), 0x2000016Eu);

    // No region in the row, no table.
    ASSERT_TRUE(terratest::MakeRegionTable(table_, terratest::Point(1, 1)));
    EXPECT_EQ(ovTrimGrid(table_.c_str(), 1, source_grid_->Get(), output_.c_str(), nullptr),
              0x2000011du);
    std::string missing = temp_.File("none.tab");
    EXPECT_EQ(ovTrimGrid(missing.c_str(), 1, source_grid_->Get(), output_.c_str(), nullptr),
              (static_cast<uint32_t>(kTableNotFound) << 12) | 0x20000191u);
    EXPECT_EQ(ovTrimGrid(table_.c_str(), 1, nullptr, output_.c_str(), nullptr), 0x2000016Eu);
    EXPECT_TRUE(terratest::NamesStartingWith(temp_, "out.").empty());

    // A row write refused in the second pass ends the trim with its code.
    spoilAt = 50;
    spoilPath = temp_.File("out.grd");
    EXPECT_EQ(Trim(region), 0x20000106u);
    EXPECT_EQ(win::GetLastError(), 0x20000106u);
    EXPECT_TRUE(terratest::NamesStartingWith(temp_, "out.").empty());
    spoilAt = -1;

    // A finish refused: the .tab cannot be written where a folder stands.
    ASSERT_TRUE(std::filesystem::create_directory(output_));
    EXPECT_EQ(Trim(region), 0x20000102u);
    EXPECT_EQ(win::GetLastError(), 0x20000102u);
    EXPECT_EQ(terratest::NamesStartingWith(temp_, "out."), std::vector<std::string>{"out.tab"});
    std::filesystem::remove(output_);

    EXPECT_EQ(ovTrimGridStdCall(table_.c_str(), 1, source_grid_->Get(), output_.c_str(), nullptr),
              0u);
    EXPECT_TRUE(OpenedGrid(output_));
}

} // namespace
