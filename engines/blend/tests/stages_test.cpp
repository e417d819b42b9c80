// The raw stage and the bucket stage on their own: block layout, the head's texts, the frame
// and step, and the order of ".BSO".
#include "blend_test_support.h"

#include "aggregation_file.h"
#include "bucket_grid.h"

namespace blend_test {
namespace {

using StagesTest = BlendTest;

// x and z both hold the index i, so a value read back at a byte offset shows which point was
// stored there. A float holds these indices exactly.
std::vector<Pt> Line(size_t n) {
    std::vector<Pt> points;
    for (size_t i = 0; i < n; ++i)
        points.push_back(
            {static_cast<double>(i), static_cast<double>(i % 7), static_cast<float>(i)});
    return points;
}

TEST_F(StagesTest, RawStageWritesFullBlocksAndTheEndMarker) {
    // 4096 points fill one block exactly, and 4097 spill a single point into a second block.
    for (size_t n : {4096u, 4097u}) {
        const std::vector<Pt> points = Line(n);
        WritePointFile(Path("points.pts"), points);
        ComplexAggregationParams p = Params(2);
        const std::string raw = Path("raw.TP1");
        AggregationFileHeader head;
        ASSERT_EQ(blend::WriteRawStage(p, raw, &head), 0u);
        const std::string bytes = ReadFile(raw);
        ASSERT_EQ(At<uint16_t>(bytes, 1024), 4096) << n;
        // A full block is a 2-byte count at 1024, then 16 bytes of x and y and 4 bytes of z per
        // point, so the next count sits at 1026 + 81920 = 82946.
        const size_t second = 1026 + 20 * 4096;
        // Points in file order: x, y pairs then the z values of the block.
        EXPECT_EQ(At<double>(bytes, 1026 + 16 * 4095), 4095.0);
        EXPECT_EQ(At<float>(bytes, 1026 + 16 * 4096 + 4 * 17), 17.0f);
        if (n == 4096) {
            // After a full last block the marker follows directly, with no block of count 0 in
            // between.
            EXPECT_EQ(At<uint16_t>(bytes, second), 0xFFFF);
            EXPECT_EQ(bytes.size(), second + 2);
        } else {
            // A partial block is packed to its own count, not padded to 4096: 2 bytes of count, 16
            // of x and y, 4 of z, then the marker at second + 22.
            EXPECT_EQ(At<uint16_t>(bytes, second), 1);
            EXPECT_EQ(At<double>(bytes, second + 2), 4096.0);
            EXPECT_EQ(At<float>(bytes, second + 18), 4096.0f);
            EXPECT_EQ(At<uint16_t>(bytes, second + 22), 0xFFFF);
            EXPECT_EQ(bytes.size(), second + 24);
        }
        EXPECT_EQ(std::memcmp(bytes.data(), "DOZE7", 5), 0);
        EXPECT_EQ(At<uint32_t>(bytes, 45), n);
        EXPECT_EQ(At<double>(bytes, 69), 2.0);
        EXPECT_EQ(At<int16_t>(bytes, 77), 17);
    }
}

TEST_F(StagesTest, RawHeadCarriesTheSourceTextsAndCutsTheTablePath) {
    std::string longPath = "/" + std::string(257, 'p') + "x"; // 259 bytes
    ASSERT_EQ(longPath.size(), 259u);
    WritePointFile(Path("points.pts"), CornersAndPair(), longPath);
    ComplexAggregationParams p = Params(1);
    p.technique = kAggregationCluster;
    p.coincidentDistance = 0.25;
    p.coincidentStatistic = 3;
    p.pointTable = 1;
    p.tableFlags = 2;
    AggregationFileHeader head;
    ASSERT_EQ(blend::WriteRawStage(p, Path("raw.TP1"), &head), 0u);
    const std::string bytes = ReadFile(Path("raw.TP1"));
    // The path field runs from 768 to 1023, so 255 of the 259 characters fit and the last byte
    // stays the terminator.
    EXPECT_EQ(bytes.substr(768, 255), longPath.substr(0, 255));
    EXPECT_EQ(bytes[1023], '\0');
    EXPECT_EQ(At<int16_t>(bytes, 49), kAggregationCluster);
    EXPECT_EQ(At<double>(bytes, 59), 0.25);
    EXPECT_EQ(At<int16_t>(bytes, 67), 3);
    EXPECT_EQ(At<int16_t>(bytes, 87), 1);
    EXPECT_EQ(At<int16_t>(bytes, 89), 2);
    // EXPECT_STREQ reads up to the zero byte, so the terminators are checked too. The texts have
    // 32 bytes each, at 91, 123, 156 and 188, with a single byte at 155. The last one ends at 220,
    // where the zero check below begins.
    EXPECT_STREQ(bytes.c_str() + 91, "spot heights");
    EXPECT_STREQ(bytes.c_str() + 123, "metres");
    EXPECT_EQ(static_cast<uint8_t>(bytes[155]), 7);
    EXPECT_STREQ(bytes.c_str() + 156, "Height");
    EXPECT_STREQ(bytes.c_str() + 188, "m");
    EXPECT_STREQ(bytes.c_str() + 512, kPlaneCoordSys);
    EXPECT_EQ(At<double>(bytes, 13), 100.0);
    EXPECT_EQ(At<float>(bytes, 41), 10.0f);
    // Nothing beyond the fields.
    for (size_t i = 220; i < 512; ++i)
        ASSERT_EQ(bytes[i], '\0') << i;
}

struct FrameCase {
    const char *what;
    double xmin, xmax, ymin, ymax, d;
    uint32_t n;
};

TEST(FrameTest, FramesLeaveEmptyBucketsRoundThePointsAndStayWithinTheLimit) {
    // The lines and the single place have an extent of 0 in x, y or both, where a step taken from
    // the area alone would be 0.
    const FrameCase cases[] = {
        {"square, sparse", 0, 100, 0, 100, 1, 6},
        {"square, dense", 0, 10000, 0, 10000, 5, 1000000},
        {"horizontal line", 0, 1000, 20, 20, 1, 100},
        {"vertical line", 20, 20, 0, 1000, 1, 100},
        {"vertical line, distance beyond its width", 20, 20, 0, 1000, 50, 100},
        {"one place", 3, 3, 4, 4, 1, 2},
        {"distance 0", 0, 50, 0, 80, 0, 40},
        {"distance above the extent", 0, 50, 0, 80, 500, 40},
    };
    for (const FrameCase &c : cases) {
        const blend::Frame f = blend::ChooseFrame(c.xmin, c.xmax, c.ymin, c.ymax, c.d, c.n);
        const int32_t nx = blend::BucketsAlong(f.xmin, f.xmax, f.step);
        const int32_t ny = blend::BucketsAlong(f.ymin, f.ymax, f.step);
        EXPECT_GE(nx, 5) << c.what;
        EXPECT_GE(ny, 5) << c.what;
        // The product is widened to 64 bits before the comparison. In the dense case two buckets
        // per point would mean 2 million, so the limit forces a step of at least about 19.5.
        EXPECT_LE(static_cast<int64_t>(nx) * ny, 262144) << c.what;
        // The outermost points stay at least one whole step inside the frame on all four sides.
        EXPECT_LE(f.xmin + f.step, c.xmin) << c.what;
        EXPECT_GE(f.xmax - f.step, c.xmax) << c.what;
        EXPECT_LE(f.ymin + f.step, c.ymin) << c.what;
        EXPECT_GE(f.ymax - f.step, c.ymax) << c.what;
    }
    // The sparse square: step 28 from the rule for about two buckets per point.
    const blend::Frame sparse = blend::ChooseFrame(0, 100, 0, 100, 1, 6);
    // An area of 10000 shared by 2 * 6 buckets gives sides of about 28.9, and the step is 28. The
    // frame runs from 2 steps below 0 to 5 steps above it, 7 buckets along.
    EXPECT_EQ(sparse.step, 28.0);
    EXPECT_EQ(sparse.xmin, -56.0);
    EXPECT_EQ(sparse.xmax, 140.0);
    // Along a horizontal line the band is 1% of the length across.
    const blend::Frame line = blend::ChooseFrame(0, 1000, 20, 20, 1, 100);
    EXPECT_GE(line.ymax - line.ymin, 10.0);
    EXPECT_LT(line.ymax - line.ymin, 10.0 + 4 * line.step);
}

TEST_F(StagesTest, BucketStageOrdersByBucketAndByXKeepingTiesInFileOrder) {
    // Four points in one bucket (two with equal x) and one far away.
    const std::vector<Pt> points = {{10.3, 10, 1},   {10.1, 10.2, 2}, {10.2, 10.4, 3},
                                    {10.1, 10.6, 4}, {90, 60, 5},     {0, 0, 0},
                                    {100, 100, 10}};
    WritePointFile(Path("points.pts"), points);
    ComplexAggregationParams p = Params(1);
    const std::string raw = Path("raw.TP1");
    AggregationFileHeader head;
    ASSERT_EQ(blend::WriteRawStage(p, raw, &head), 0u);
    ASSERT_EQ(blend::BucketStage(raw, Path("out.BSO")), 0u);
    EXPECT_FALSE(fs::exists(raw));
    const std::string bytes = ReadFile(Path("out.BSO"));
    const AggregationFileHeader h = At<AggregationFileHeader>(bytes, 0);
    ASSERT_EQ(h.pointCount, 7u);
    EXPECT_EQ(bytes.size(), blend::SortedFileSize(7));
    EXPECT_GE(bytes.size(), 1024u + 20 * 7);
    // Stored coordinates are relative to the frame's centre and divided by the scale, so world x
    // is stored x * scale + cx.
    const double cx = (h.frameXmin + h.frameXmax) / 2, cy = (h.frameYmin + h.frameYmax) / 2;
    std::vector<float> order;
    for (int i = 0; i < 7; ++i)
        order.push_back(At<float>(bytes, 1024 + 16 * 7 + 4 * i));
    // Rows from the top: (100, 100) first, then (90, 60), the bucket of the four, (0, 0).
    const std::vector<float> expected = {1.0f, 0.5f, 0.2f, 0.4f, 0.3f, 0.1f, 0.0f};
    // The z range 0 to 10 is stored as 0 to 1. Within the shared bucket x rises 10.1, 10.1, 10.2,
    // 10.3, which gives z 2, 4, 3, 1; 2 precedes 4 because it came first in the file.
    EXPECT_EQ(order, expected);
    EXPECT_NEAR(At<double>(bytes, 1024) * h.scale + cx, 100.0, 1e-9);
    EXPECT_NEAR(At<double>(bytes, 1032) * h.scale + cy, 100.0, 1e-9);
    EXPECT_LE(std::fabs(At<double>(bytes, 1024)), 1.0);
}

} // namespace
} // namespace blend_test
