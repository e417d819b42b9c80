/*
 * Tests the export of table rows to binary point files, with positions taken from point objects or
 * from two columns, and the search for the record that a table row became. A test makes a source
 * table, runs the export and takes the written bytes apart with ReadPointFile: a header of 698
 * bytes, records of 20 bytes, and the mean in the last 8. The output name is passed in a writable
 * buffer, because an empty one is filled with the name of a new temporary file. progressCalls and
 * cancelAtCall are globals shared with the progress callback. SetUp resets them and points TMPDIR
 * at a folder of the test's own, which TearDown undoes.
 */
#include "bvterra/point_file.h"
#include "terra_test_support.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

using terratest::Column;
using terratest::NoObject;
using terratest::Point;

// Has no Bounds clause; the test of unmappable tables expects it to reach the header unchanged.
constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0";

struct PointFile {
    PointFileHeader header{};
    std::vector<PointRecord> records;
    // A file too short to be read keeps the -1, which sets it apart from a complete empty file,
    // whose mean is 0.
    double mean = -1;
    size_t size = 0;
};

PointFile ReadPointFile(const std::string &path) {
    std::string bytes = terratest::ReadFile(path);
    PointFile f;
    f.size = bytes.size();
    // Without this test the unsigned subtraction below would wrap round for a short file and ask
    // for a huge number of records.
    if (bytes.size() < sizeof f.header + 8)
        return f;
    std::memcpy(&f.header, bytes.data(), sizeof f.header);
    // The number of records comes from the file's size and not from the header, so that the
    // header's count can be checked against it. For 806 bytes, 806 - 698 - 8 = 100 bytes make 5
    // records.
    size_t n = (bytes.size() - sizeof f.header - 8) / sizeof(PointRecord);
    f.records.resize(n);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (n > 0)
        std::memcpy(f.records.data(), bytes.data() + sizeof f.header, n * sizeof(PointRecord));
    std::memcpy(&f.mean, bytes.data() + bytes.size() - 8, 8);
    return f;
}

TableObject Region() {
    // The object holds just pointers to its ring, so ring and part are static in order to outlast
    // the call. The tests use this region as a row that has an object but no point.
    static double ring[6] = {0, 0, 10, 0, 10, 10};
    static TablePart part = {3, 0, ring};
    TableObject o{};
    o.kind = kObjectRegion;
    o.region.ringCount = 1;
    o.region.rings = &part;
    o.region.labelX = 5;
    o.region.labelY = 3;
    return o;
}

std::vector<int> progressCalls;
int cancelAtCall = -1;
int32_t RecordProgress(int32_t percent) {
    progressCalls.push_back(percent);
    // The call is added to the list first, so cancelAtCall counts calls from 1: a 3 stops at the
    // third call, whatever percentage it reports. The start value -1 matches no call.
    return static_cast<int>(progressCalls.size()) == cancelAtCall ? 0 : 1;
}

class PointFiles : public ::testing::Test {
protected:
    void SetUp() override {
        progressCalls.clear();
        cancelAtCall = -1;
        const char *old = getenv("TMPDIR");
        // Kept apart from the value, since a variable that is unset and one that is empty must be
        // restored in different ways.
        hadTmpDir_ = old != nullptr;
        saved_ = old ? old : "";
        setenv("TMPDIR", temp_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadTmpDir_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // A mappable table: Name, Value (float), Count (integer).
    std::string Table(const std::vector<terratest::Row> &rows, const char *system = kUtm) {
        // The running number gives each table of a test its own file, so a later one does not
        // replace an earlier one.
        std::string path = dir_.File("t" + std::to_string(++tables_) + ".tab");
        EXPECT_TRUE(
            terratest::MakeTable(path,
                                 {Column("Name", kColumnChar, 10), Column("Value", kColumnFloat),
                                  Column("Count", kColumnInteger)},
                                 system, rows));
        return path;
    }
    // Makes up a name and creates nothing; the export has to create the file.
    std::string Output() { return dir_.File("out" + std::to_string(++outputs_) + ".pts"); }

    terratest::TempDir dir_;
    // A folder separate from dir_, so a file found here can be told from the tables and the named
    // outputs.
    terratest::TempDir temp_;
    int tables_ = 0;
    int outputs_ = 0;
    std::string saved_;
    bool hadTmpDir_ = false;
};

TEST_F(PointFiles, MappableTableGivesHeaderRecordsAndRunningMean) {
    const double values[] = {12.5, -3.25, 1e10, 0.1, 7};
    std::vector<terratest::Row> rows;
    for (int i = 0; i < 5; ++i) {
        // std::to_string writes six decimals, enough for the values used here. The positions run
        // east in steps of 100 and south by 50 times the square of i, so the fifth point is at
        // (500400, 3999200).
        rows.push_back({"\"p\"\t" + std::to_string(values[i]) + "\t" + std::to_string(i),
                        Point(500000 + 100.0 * i, 4000000 - 50.0 * i * i)});
    }
    std::string table = Table(rows);
    std::string out = Output();
    char name[260];
    std::snprintf(name, sizeof name, "%s", out.c_str());
    ASSERT_EQ(ovGetMappableTable3dPoints(table.c_str(), name, 2, 0, "Spot heights",
                                         "A z-unit name of thirty-two chars", 7, nullptr),
              0u);
    EXPECT_STREQ(name, out.c_str());

    PointFile f = ReadPointFile(out);
    ASSERT_EQ(f.size, 698u + 20u * 5 + 8);
    const PointFileHeader &h = f.header;
    EXPECT_EQ(std::string(h.magic, 5), "DOZE.");
    EXPECT_EQ(+h.version, 1.0f);
    EXPECT_EQ(+h.count, 5);
    EXPECT_EQ(+h.xmin, 500000);
    EXPECT_EQ(+h.xmax, 500400);
    EXPECT_EQ(+h.ymin, 4000000 - 800);
    EXPECT_EQ(+h.ymax, 4000000);
    // The z range is kept in single precision, as the records' z values are.
    EXPECT_EQ(+h.zmin, -3.25f);
    EXPECT_EQ(+h.zmax, 1e10f);
    EXPECT_STREQ(h.tablePath, table.c_str());
    EXPECT_STREQ(h.zColumn, "Value");
    EXPECT_STREQ(h.coordSys, kUtm);
    EXPECT_STREQ(h.units, "m");
    EXPECT_STREQ(h.description, "Spot heights");
    // 33 characters: the field is filled without a terminator.
    EXPECT_EQ(std::string(h.zUnitName, 32), std::string("A z-unit name of thirty-two chars", 32));
    EXPECT_EQ(+h.zUnitCode, 7);

    double mean = 0;
    ASSERT_EQ(f.records.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(+f.records[i].x, 500000 + 100.0 * i);
        EXPECT_EQ(+f.records[i].y, 4000000 - 50.0 * i * i);
        EXPECT_EQ(+f.records[i].z, static_cast<float>(values[i]));
        // Repeats the running mean step by step, because the result is compared exactly and a sum
        // divided by 5 could differ in the last bits. The first two values give 12.5 and then
        // (12.5 - 3.25) / 2 = 4.625. Each value is narrowed to float first, as it is in the
        // record.
        mean = (i * mean + static_cast<double>(static_cast<float>(values[i]))) / (i + 1);
    }
    EXPECT_EQ(f.mean, mean);
}

TEST_F(PointFiles, EmptyTableGivesTheCompleteEmptyFile) {
    std::string table = Table({});
    std::string out = Output();
    char name[260];
    std::snprintf(name, sizeof name, "%s", out.c_str());
    win::SetLastError(0);
    // The code says that no point was found, yet the file is written in full: 698 bytes of header
    // and 8 of mean make 706.
    EXPECT_EQ(ovGetMappableTable3dPointsStdCall(table.c_str(), name, 2, -1, "", "", 0, nullptr),
              0x2000011bu);
    EXPECT_EQ(win::GetLastError(), 0x2000011bu);
    PointFile f = ReadPointFile(out);
    ASSERT_EQ(f.size, 706u);
    EXPECT_EQ(+f.header.count, 0);
    // With no point to narrow them, the limits keep their starting values, the minimum above the
    // maximum. A reader of such a file must look at the count first.
    EXPECT_EQ(+f.header.xmin, 1.7e308);
    EXPECT_EQ(+f.header.ymin, 1.7e308);
    EXPECT_EQ(+f.header.xmax, -1.7e308);
    EXPECT_EQ(+f.header.ymax, -1.7e308);
    // Comparing the bits leaves no room for rounding. The two patterns differ in the sign bit
    // alone.
    EXPECT_EQ(std::bit_cast<uint32_t>(+f.header.zmin), 0x7F7FC99Eu);
    EXPECT_EQ(std::bit_cast<uint32_t>(+f.header.zmax), 0xFF7FC99Eu);
    EXPECT_EQ(f.mean, 0.0);

    // A table whose rows hold no points is as empty.
    table = Table({{"\"r\"\t1\t1", Region()}, {"\"n\"\t2\t2", NoObject()}});
    std::snprintf(name, sizeof name, "%s", out.c_str());
    EXPECT_EQ(ovGetMappableTable3dPoints(table.c_str(), name, 2, 0, "", "", 0, nullptr),
              0x2000011bu);
    EXPECT_EQ(ReadPointFile(out).size, 706u);
}

TEST_F(PointFiles, ColumnZeroNumbersRowsOrGivesOne) {
    // The region in row 2 gives no record but still uses up its row number, so the numbered case
    // expects 1, 3, 4 and not 1, 2, 3.
    std::string table = Table({{"\"a\"\t0\t0", Point(1, 1)},
                               {"\"r\"\t0\t0", Region()},
                               {"\"b\"\t0\t0", Point(2, 2)},
                               {"\"c\"\t0\t0", Point(3, 3)}});
    struct Case {
        int32_t flag;
        const char *name;
        std::vector<float> z;
    } cases[] = {{-1, "RowID", {1, 3, 4}}, {0, "None", {1, 1, 1}}};
    for (const Case &c : cases) {
        std::string out = Output();
        char name[260];
        std::snprintf(name, sizeof name, "%s", out.c_str());
        ASSERT_EQ(ovGetMappableTable3dPoints(table.c_str(), name, 0, c.flag, "", "", 0, nullptr),
                  0u);
        PointFile f = ReadPointFile(out);
        EXPECT_STREQ(f.header.zColumn, c.name);
        ASSERT_EQ(f.records.size(), c.z.size());
        for (size_t i = 0; i < c.z.size(); ++i)
            EXPECT_EQ(+f.records[i].z, c.z[i]) << c.name << i;
    }
}

TEST_F(PointFiles, IgnoreZeroTestsTheValueBeforeNarrowing) {
    // Row a is exactly zero and is left out. The 1e-50 of row b is not zero as a double, so the
    // row is kept, although its z becomes 0 once stored as a float.
    std::string table = Table({{"\"a\"\t0\t1", Point(1, 1)},
                               {"\"b\"\t1e-50\t2", Point(2, 2)},
                               {"\"c\"\t-4\t3", Point(3, 3)},
                               {"\"d\"\t-2\t0", Point(4, 4)}});
    std::string out = Output();
    char name[260];
    std::snprintf(name, sizeof name, "%s", out.c_str());
    ASSERT_EQ(ovGetMappableTable3dPoints(table.c_str(), name, 2, -1, "", "", 0, nullptr), 0u);
    PointFile f = ReadPointFile(out);
    ASSERT_EQ(f.records.size(), 3u);
    // The first record has x = 2, which shows that row a is gone. The zero that row b was narrowed
    // to also counts in the range and gives zmax.
    EXPECT_EQ(+f.records[0].x, 2);
    EXPECT_EQ(+f.records[0].z, 0.0f);
    EXPECT_EQ(+f.header.zmax, 0.0f);
    EXPECT_EQ(+f.header.zmin, -4.0f);
    // Only negative values: the largest of them is zmax.
    std::snprintf(name, sizeof name, "%s", out.c_str());
    ASSERT_EQ(ovGetMappableTable3dPoints(table.c_str(), name, 3, 0, "", "", 0, nullptr), 0u);
    EXPECT_EQ(+ReadPointFile(out).header.zmax, 3.0f);
}

TEST_F(PointFiles, FailuresGiveTheirCodes) {
    std::string table = Table({{"\"a\"\t1\t1", Point(1, 1)}});
    std::string plain = dir_.File("plain.tab");
    // A null coordinate system makes a table without map objects, which the export refuses even
    // though column 0 needs no data column.
    ASSERT_TRUE(terratest::MakeTable(plain, {Column("X", kColumnFloat)}, nullptr, {{"1", {}}}));
    std::string out = Output();
    struct Case {
        std::string table;
        int32_t column;
        std::string output;
        uint32_t result;
        // Tells which failures set the last error. Those that carry the table library's number in
        // the bits from 12 up leave it at 0.
        bool lastError;
    } cases[] = {
        {table, 4, out, 0x20000119u, true},
        {table, -1, out, 0x20000119u, true},
        {table, 1, out, 0x2000011au, true},
        {dir_.File("missing.tab"), 2, out, (uint32_t(kTableNotFound) << 12) | 0x20000191u, false},
        {plain, 0, out, (uint32_t(kTableNotMappable) << 12) | 0x20000191u, false},
        {table, 2, dir_.File("no/such/folder/out.pts"), 0x20000102u, true},
    };
    for (const Case &c : cases) {
        char name[260];
        std::snprintf(name, sizeof name, "%s", c.output.c_str());
        win::SetLastError(0);
        EXPECT_EQ(
            ovGetMappableTable3dPoints(c.table.c_str(), name, c.column, 0, "", "", 0, nullptr),
            c.result)
            << c.table << " column " << c.column;
        EXPECT_EQ(win::GetLastError(), c.lastError ? c.result : 0u) << c.column;
    }
}

TEST_F(PointFiles, EmptyNameGetsATemporaryFile) {
    std::string table = Table({{"\"a\"\t1\t1", Point(1, 1)}});
    char name[260] = "";
    ASSERT_EQ(ovGetMappableTable3dPoints(table.c_str(), name, 2, 0, "", "", 0, nullptr), 0u);
    std::string made = name;
    // rfind with position 0 looks at the start of the string alone, so this tests that the name
    // begins with the temporary folder and the prefix.
    EXPECT_EQ(made.rfind(temp_.Path() + "/~ov", 0), 0u) << made;
    EXPECT_EQ(ReadPointFile(made).size, 698u + 20 + 8);
}

TEST_F(PointFiles, ProgressRunsToOneHundredAndCancels) {
    std::vector<terratest::Row> rows;
    for (int i = 0; i < 250; ++i)
        rows.push_back({"\"p\"\t" + std::to_string(i + 1) + "\t1", Point(i, i)});
    std::string table = Table(rows);
    std::string out = Output();
    char name[260];
    std::snprintf(name, sizeof name, "%s", out.c_str());
    ASSERT_EQ(ovGetMappableTable3dPoints(table.c_str(), name, 2, 0, "", "", 0, RecordProgress), 0u);
    // 250 rows give 100 calls, so a percentage is reported when it changes and not once per row.
    ASSERT_EQ(progressCalls.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(progressCalls[i], i + 1);

    // Cancelled before row 8 (the third percent): seven records are on disk, no header.
    progressCalls.clear();
    // Rows 1 and 2 are still below one percent. Row 3 reports 1, row 5 reports 2, and row 8
    // reports 3, since 8 * 100 / 250 is 3.2. That third call stops the run with 7 rows written.
    cancelAtCall = 3;
    std::snprintf(name, sizeof name, "%s", out.c_str());
    EXPECT_EQ(ovGetMappableTable3dPoints(table.c_str(), name, 2, 0, "", "", 0, RecordProgress),
              0x28000100u);
    std::string bytes = terratest::ReadFile(out);
    // The space for the header is filled with zeros, and the 7 records of 20 bytes follow. There
    // is no mean at the end, so the file is 838 bytes long.
    ASSERT_EQ(bytes.size(), 698u + 20 * 7);
    EXPECT_EQ(bytes.substr(0, 698), std::string(698, '\0'));
}

TEST_F(PointFiles, RowIndexFollowsTheSelection) {
    std::string table = Table({{"\"a\"\t5\t1", Point(1, 1)},
                               {"\"r\"\t5\t1", Region()},
                               {"\"z\"\t0\t1", Point(3, 3)},
                               {"\"b\"\t6\t1", Point(4, 4)}});
    struct Case {
        int32_t row;
        uint32_t result;
        int32_t index;
    } cases[] = {{1, 0, 1}, {2, 286, 0}, {3, 286, 0}, {4, 0, 2}, {5, 286, 0}, {0, 286, 0}};
    for (const Case &c : cases) {
        // Starts at -1, so that the 0 expected for a row without a record must have been written
        // by the call.
        int32_t index = -1;
        EXPECT_EQ(ovGetRowID3DPointFile(table.c_str(), 2, c.row, -1, &index), c.result) << c.row;
        EXPECT_EQ(index, c.index) << c.row;
    }
    int32_t index = -1;
    EXPECT_EQ(ovGetRowID3DPointFile(table.c_str(), 0, 4, -1, &index), 0u);
    EXPECT_EQ(index, 3); // row numbers are never zero: the zero row is taken
    std::string none = Table({{"\"r\"\t5\t1", Region()}});
    // A table without a single point gives the same code as the export does, and not the 286 for a
    // row that was left out.
    EXPECT_EQ(ovGetRowID3DPointFile(none.c_str(), 2, 1, 0, &index), 0x2000011bu);
    EXPECT_EQ(ovGetRowID3DPointFile(table.c_str(), 1, 1, 0, &index), 0x2000011au);
}

TEST_F(PointFiles, UnmappableTablesFromColumns) {
    std::string table = dir_.File("xyz.tab");
    ColumnDescriptor z = Column("Z", kColumnDecimal, 8);
    z.decimals = 2;
    ASSERT_TRUE(terratest::MakeTable(
        table,
        {Column("X", kColumnFloat), Column("Y", kColumnFloat), z, Column("Label", kColumnChar, 4)},
        nullptr,
        {{"10\t20\t1.5\t\"a\"", {}}, {"30\t60\t0\t\"b\"", {}}, {"20\t40\t-2\t\"c\"", {}}}));
    // Missing bounds are worked out from the points that are kept, here (10, 20) and (20, 40),
    // with ten times the extent added on each side: x runs from 10 - 100 to 20 + 100, and y from
    // 20 - 200 to 40 + 200. The skipped row (30, 60) has no part in it. Bounds already given are
    // kept, also when written in capitals, and the Earth system gets none.
    struct Case {
        const char *given;
        std::string written;
    } cases[] = {
        {"CoordSys NonEarth Units \"m\"",
         "CoordSys NonEarth Units \"m\" Bounds (-90.000000, -180.000000) (120.000000, "
         "240.000000)"},
        {"CoordSys NonEarth Units \"m\" BOUNDS (0, 0) (9, 9)",
         "CoordSys NonEarth Units \"m\" BOUNDS (0, 0) (9, 9)"},
        {kUtm, kUtm},
    };
    for (const Case &c : cases) {
        std::string out = Output();
        char name[260];
        std::snprintf(name, sizeof name, "%s", out.c_str());
        ASSERT_EQ(ovGetUnmappableTable3dPoints(table.c_str(), name, c.given, 1, 2, 3, -1, "d",
                                               "metres", 7, nullptr),
                  0u);
        PointFile f = ReadPointFile(out);
        EXPECT_EQ(f.header.coordSys, c.written);
        EXPECT_STREQ(f.header.zColumn, "Z");
        ASSERT_EQ(f.records.size(), 2u); // the zero value is skipped
        EXPECT_EQ(+f.records[1].x, 20);
        EXPECT_EQ(+f.records[1].y, 40);
        EXPECT_EQ(+f.records[1].z, -2.0f);
        // The mean covers the two kept values: (1.5 - 2) / 2.
        EXPECT_EQ(f.mean, -0.25);
    }
    char name[260];
    std::string out = Output();
    std::snprintf(name, sizeof name, "%s", out.c_str());
    // Column 4 is text and cannot give a coordinate.
    EXPECT_EQ(ovGetUnmappableTable3dPointsStdCall(table.c_str(), name, kUtm, 1, 4, 0, 0, "", "", 0,
                                                  nullptr),
              0x2000011au);
    // Column 0 may stand for z, but the coordinates need real columns, so 0 is out of range for x.
    EXPECT_EQ(
        ovGetUnmappableTable3dPoints(table.c_str(), name, kUtm, 0, 2, 0, 0, "", "", 0, nullptr),
        0x20000119u);
}

TEST_F(PointFiles, EmptyUnmappableFileHasUsableBounds) {
    std::string table = dir_.File("empty.tab");
    ASSERT_TRUE(terratest::MakeTable(table, {Column("X", kColumnFloat), Column("Y", kColumnFloat)},
                                     nullptr, {}));
    std::string out = Output();
    char name[260];
    std::snprintf(name, sizeof name, "%s", out.c_str());
    // Unlike the export of a mappable table, this one returns 0 when there are no rows.
    ASSERT_EQ(ovGetUnmappableTable3dPoints(table.c_str(), name, "CoordSys NonEarth Units \"ft\"", 1,
                                           2, 0, 0, "", "", 0, nullptr),
              0u);
    PointFile f = ReadPointFile(out);
    EXPECT_EQ(f.size, 706u);
    std::string written = f.header.coordSys;
    // Limits that start at 1.7e308 and -1.7e308 lie further apart than a double can hold, so a
    // margin worked out from them would be infinite and would be printed as "inf".
    EXPECT_EQ(written.find("inf"), std::string::npos) << written;
    CoordStruct cs;
    // The written text must read back as a coordinate system whose bounds are in the right order,
    // even though no point gave them.
    EXPECT_EQ(ovCoordString2CoordStruct(f.header.coordSys, &cs), 1) << written;
    EXPECT_LT(cs.xmin, cs.xmax);
    EXPECT_STREQ(f.header.units, "ft");
}

} // namespace
