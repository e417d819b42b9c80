// Point files that are cut, lie about their count or carry no numbers are refused with the
// reader's codes, and damaged files never bring the engine down.
#include "field_test_support.h"

#include "ovwin/last_error.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

namespace field_test {
namespace {

using PointFiles = FieldTest;

std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters because the tests write the same bad.bin again and again: a shorter damaged
// copy must leave no tail of the longer one before it.
void Store(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ApiErrorCode Grid(const std::string &in, const std::string &out) {
    return ovInvDistWeighting(in.c_str(), out.c_str(), 1, 15, 2, 5, 0, 2, 1, 8, 1, nullptr);
}

const std::vector<Point> kPoints = {{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {10, 10, 4}};

TEST_F(PointFiles, DamagedFilesGiveTheReadersCodes) {
    WritePointFile(Path("good.bin"), kPoints);
    const std::string good = Bytes(Path("good.bin"));
    auto withCount = [&](int32_t count) {
        std::string b = good;
        // The count sits at byte 49, which is not aligned for an int32_t, so it is copied in
        // bytewise. The records themselves stay at four whatever count is written.
        std::memcpy(&b[49], &count, sizeof count);
        return b;
    };
    auto withRecordValue = [&](size_t offset, double value) {
        std::string b = good;
        // Offsets are taken from byte 698, where the records begin, so offset 0 overwrites x of
        // the first point.
        std::memcpy(&b[698 + offset], &value, sizeof value);
        return b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char *what;
        std::string bytes;
        ApiErrorCode code;
    } rows[] = {
        {"empty", "", 0x20000103},
        {"header cut", good.substr(0, 300), 0x20000103},
        {"records cut", good.substr(0, 698 + 50), 0x20000103},
        {"count above the records", withCount(5), 0x20000103},
        {"negative count", withCount(-1), 0x20000103},
        {"x not a number", withRecordValue(0, nan), 0x20000103},
        {"y infinite", withRecordValue(28, std::numeric_limits<double>::infinity()), 0x20000103},
        {"no points", withCount(0), 0x2007F322},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Store(Path("bad.bin"), row.bytes);
        // Cleared for each row, so that the value compared below was set by this call and is not
        // left over from the row before.
        win::SetLastError(0);
        EXPECT_EQ(Grid(Path("bad.bin"), Path("out.tab")), row.code);
        EXPECT_EQ(win::GetLastError(), row.code);
        EXPECT_FALSE(fs::exists(Path("out.grd")));
    }
    EXPECT_EQ(Grid(Path("missing.bin"), Path("out.tab")), 0x20000102u);
    // Fewer points than the file holds are read as the count says.
    Store(Path("fewer.bin"), withCount(3));
    EXPECT_EQ(Grid(Path("fewer.bin"), Path("fewer.tab")), 0u);
}

TEST_F(PointFiles, RandomDamageNeverBringsTheEngineDown) {
    std::vector<Point> pts;
    // x repeats after 23 points and y after 19, so no two of the 30 points share a position.
    for (int i = 0; i < 30; ++i)
        pts.push_back({(i * 37) % 23 * 1.0, (i * 11) % 19 * 1.0, static_cast<float>(i % 7)});
    WritePointFile(Path("good.bin"), pts);
    const std::string good = Bytes(Path("good.bin"));
    // The fixed seed makes every run damage the same bytes, so a failing round can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        std::string b = good;
        // Positions are drawn independently and may coincide, so a round changes at most four
        // bytes.
        for (int k = 0; k < 4; ++k)
            b[random() % b.size()] = static_cast<char>(random());
        Store(Path("bad.bin"), b);
        ApiErrorCode rc = Grid(Path("bad.bin"), Path("out.tab"));
        // Damage that leaves the file readable may still give a grid, so success is accepted along
        // with codes that carry the 0x20000000 bit.
        EXPECT_TRUE(rc == 0 || (rc & 0x20000000u) != 0) << std::hex << rc;
        std::error_code ec;
        // Either output may not exist after a refusal; the error_code overload keeps that from
        // throwing.
        fs::remove(Path("out.tab"), ec);
        fs::remove(Path("out.grd"), ec);
    }
    EXPECT_TRUE(TempFiles().empty());
}

} // namespace
} // namespace field_test
