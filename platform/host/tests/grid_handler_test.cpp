// The grid-handler stand-in "mig.ghl" as a caller binds it: by number and by name, with the
// caller's record. Its record marks, its cells and its read bracket.
#include "ovhost/grid_handler.h"
#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Handler {
    win::Module module = win::LoadLibrary(OV_GRID_HANDLER);
    template <typename Fn> Fn Entry(int n) const {
        return reinterpret_cast<Fn>(win::GetProcByNumber(module, n));
    }
    template <typename Fn> Fn Named(const char *name) const {
        return reinterpret_cast<Fn>(win::GetProcAddress(module, name));
    }
    ~Handler() {
        if (module)
            win::FreeLibrary(module);
    }
};

class GridHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(h_.module, nullptr) << win::LastLoaderMessage();
        path_ = fs::temp_directory_path() / ("ovhost_grid_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()
                                                 ->current_test_info()
                                                 ->name() +
                                             ".mig");
        record_.base.magic = GRID_HANDLER_RECORD_MAGIC;
        record_.base.version = 1;
        work_.magic = GRID_HANDLER_WORK_MAGIC;
        record_.base.work = &work_;
    }
    void TearDown() override { fs::remove(path_); }
    void Write(const std::string &text) { std::ofstream(path_, std::ios::binary) << text; }
    int32_t Open() {
        return h_.Entry<GridHandlerOpenFn>(GRID_HANDLER_ENTRY_OPEN)(&record_.base,
                                                                    path_.c_str());
    }
    int32_t Close() {
        return h_.Entry<GridHandlerRecordFn>(GRID_HANDLER_ENTRY_CLOSE)(&record_.base);
    }
    int32_t Cell(uint32_t c, uint32_t r, double *v, uint8_t *isNull) {
        return h_.Entry<GridHandlerReadCellFn>(GRID_HANDLER_ENTRY_READ_CELL)(&record_.base, c, r,
                                                                             v, isNull);
    }

    Handler h_;
    fs::path path_;
    GridHandlerRecordV2 record_{};
    GridHandlerWork work_{};
};

constexpr const char kGrid[] = "GRID9\ncolumns 2\nrows 2\nextents 0 10 0 10\n"
                               "coordsys CoordSys Earth Projection 1, 104\n"
                               "inflection -5 0x00123456\ncells\n1.5 *\n3 4\n";

TEST_F(GridHandlerTest, OpensAGridIntoTheCallersRecord) {
    uint16_t version = 0;
    ASSERT_EQ(h_.Entry<GridHandlerVersionFn>(GRID_HANDLER_ENTRY_VERSION)(&version), 1);
    EXPECT_EQ(version, 2);
    EXPECT_NE(h_.Entry<void *>(GRID_HANDLER_ENTRY_RESERVED), nullptr);
    Write(kGrid);
    EXPECT_EQ(h_.Entry<GridHandlerAcceptsFn>(GRID_HANDLER_ENTRY_ACCEPTS)(path_.c_str()), 1);
    ASSERT_EQ(Open(), 1);
    const GridHandlerRecord &r = record_.base;
    EXPECT_EQ(r.ncols, 2u);
    EXPECT_EQ(r.nrows, 2u);
    EXPECT_EQ(r.xmax, 10);
    EXPECT_EQ(r.ymax, 10);
    ASSERT_NE(r.coordSys, nullptr);
    EXPECT_STREQ(r.coordSys, "CoordSys Earth Projection 1, 104");
    EXPECT_EQ(r.inflectionCount, 1);
    EXPECT_EQ(r.inflectionValues[0], -5);
    EXPECT_EQ(r.inflectionColours[0], 0x00123456u);
    EXPECT_EQ(Open(), 0) << "a record that holds an open grid";

    auto start = h_.Named<GridHandlerRecordFn>("GH_StartRead");
    auto end = h_.Named<GridHandlerRecordFn>("GH_EndRead");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(start(&record_.base), 1);
    double v = 0;
    uint8_t isNull = 9;
    ASSERT_EQ(Cell(0, 0, &v, &isNull), 1);
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(isNull, 0);
    ASSERT_EQ(Cell(1, 0, &v, &isNull), 1);
    EXPECT_EQ(isNull, 1);
    ASSERT_EQ(Cell(0, 1, &v, &isNull), 1);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(Cell(2, 0, &v, &isNull), 0);
    EXPECT_EQ(Cell(0, 2, &v, &isNull), 0);
    EXPECT_EQ(record_.cellsRead, 3u);
    EXPECT_EQ(record_.reading, 1u);
    ASSERT_EQ(end(&record_.base), 1);
    EXPECT_EQ(record_.reading, 0u);
    EXPECT_EQ(Close(), 1);
    EXPECT_EQ(record_.base.handlerState, nullptr);
    EXPECT_EQ(Close(), 0);
    EXPECT_EQ(Cell(0, 0, &v, &isNull), 0) << "after close";
}

TEST_F(GridHandlerTest, RefusesOtherFilesAndUnmarkedRecords) {
    auto accepts = h_.Entry<GridHandlerAcceptsFn>(GRID_HANDLER_ENTRY_ACCEPTS);
    for (const char *text : {"grid8\ncolumns 2\nrows 2\nextents 0 1 0 1\ncells\n1 2 3 4\n",
                             "grid9\ncolumns 2\nrows 2\ncells\n1 2 3 4\n",
                             "grid9\ncolumns 2\nrows 2\nextents 0 1 0 1\n",
                             "grid9\ncolumns -2\nrows 2\nextents 0 1 0 1\ncells\n",
                             "grid9\ncolour 2\ncolumns 2\nrows 2\nextents 0 1 0 1\ncells\n"}) {
        Write(text);
        EXPECT_EQ(accepts(path_.c_str()), 0) << text;
        EXPECT_EQ(Open(), 0) << text;
    }
    EXPECT_EQ(accepts(nullptr), 0);
    Write(kGrid);
    work_.magic = 0;
    EXPECT_EQ(Open(), 0) << "a work block without its mark";
    work_.magic = GRID_HANDLER_WORK_MAGIC;
    record_.base.magic = 0;
    EXPECT_EQ(Open(), 0) << "a record without its mark";
}

TEST_F(GridHandlerTest, ACellSectionTooShortFailsTheRead) {
    Write("grid9\ncolumns 3\nrows 2\nextents 0 2 0 1\ncells\n1 2 3\n4 5\n");
    ASSERT_EQ(Open(), 1);
    double v;
    uint8_t isNull;
    EXPECT_EQ(Cell(0, 0, &v, &isNull), 0);
    Close();
    Write("grid9\ncolumns 60000\nrows 60000\nextents 0 2 0 1\ncells\n1 2 3\n");
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(Cell(0, 0, &v, &isNull), 0) << "more cells than the file can hold";
    Close();
}

} // namespace
