// Reading grid files into layers: the refusals, the header fields, the inflections, the
// flat range, Cancel, preview decimation and the checks of a later grid.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "progress_dlg.h"
#include "string_table.h"
#include "test_support.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Each test starts with a new document and folder. LoadSpec answers 0 for a load and the string id
// of the message for a refusal. A cancelled load answers 0 too, so the tests also look at the
// document's grids.
class GridLoading : public testing::Test {
protected:
    void SetUp() override { doc_ = MakeDocument(); }
    // The modal driver is one instance shared by the tests. Steps a test leaves behind are dropped
    // here, or they would answer the dialogs of the next one.
    void TearDown() override {
        auto &driver = forms::ModalDriver::Instance();
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
        driver.ClearSteps();
    }
    // Declared before the document, so destroyed after it: the folder is still there while the
    // document goes.
    TempDir dir_;
    std::unique_ptr<CKsDoc> doc_;
};

TEST_F(GridLoading, RefusalsGiveTheirMessagesAndAddNoGrid) {
    GridSpec classified;
    classified.tag = "DOZE8";
    // Only the tag differs from a readable grid, so the refusal comes from the tag alone.
    EXPECT_EQ(LoadSpec(*doc_, dir_, "classes.grc", classified), IDS_NOT_GRID_FORMAT);
    EXPECT_EQ(LoadString(IDS_NOT_GRID_FORMAT), "Selected file is not in Ovrelle Grid Format.");
    GridSpec cut;
    // The default 3 x 3 grid has 18 bytes of cells. One byte short is enough for a refusal, not a
    // grid with a partly filled last cell.
    cut.cutCellBytes = 1;
    EXPECT_EQ(LoadSpec(*doc_, dir_, "cut.grd", cut), IDS_CANNOT_LOAD_INTO_MEMORY);
    EXPECT_EQ(LoadString(IDS_CANNOT_LOAD_INTO_MEMORY), "Could not load selected file into memory.");
    // 65,535 x 65,535 nodes: far more cells than the file holds, refused before allocating.
    GridSpec huge;
    // 65,535 x 65,535 is 4,294,836,225 cells, which still fits 32 unsigned bits, but their
    // 8,589,672,450 bytes do not. A size check must therefore count in 64 bits. The nine codes
    // given keep the file itself small.
    huge.ncols = huge.nrows = 65535;
    huge.codes.assign(9, 1);
    EXPECT_EQ(LoadSpec(*doc_, dir_, "huge.grd", huge), IDS_CANNOT_LOAD_INTO_MEMORY);
    // Null is answered with an id like a cut file, while a path that cannot be opened throws
    // CFileException. Callers have to handle both ways.
    EXPECT_EQ(doc_->LoadGrid(nullptr), IDS_CANNOT_LOAD_INTO_MEMORY);
    EXPECT_TRUE(doc_->grids.empty());
    EXPECT_THROW(doc_->LoadGridFromPath(dir_.File("missing.grd")), CFileException);
}

TEST_F(GridLoading, HeaderFieldsCellsAndClipExtents) {
    GridSpec spec;
    // Unequal sides show up exchanged columns and rows. The codes include the null code 0 and the
    // highest code, 65535, and all must arrive unchanged.
    spec.ncols = 4, spec.nrows = 2;
    spec.codes = {1, 2, 3, 4, 0, 6, 7, 65535};
    spec.zUnits = "Feet";
    spec.xmin = 10, spec.xmax = 40, spec.ymin = 5, spec.ymax = 15;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "heights.grd", spec), 0);
    ASSERT_EQ(doc_->grids.size(), 1u);
    const GridLayer &g = doc_->grids[0];
    EXPECT_EQ(g.fileTag, "DOZE1");
    EXPECT_EQ(g.BaseName(), "heights");
    EXPECT_EQ(g.description, "test grid");
    EXPECT_EQ(g.coordSys, spec.coordSys);
    EXPECT_EQ(g.heights, spec.codes);
    EXPECT_EQ(g.zmin, 0.0);
    EXPECT_EQ(g.zmax, 100.0);
    EXPECT_EQ(g.unitsCode, 3);
    EXPECT_EQ(GridLayer::UnitAbbreviation(g.unitsCode), "ft");
    EXPECT_EQ(g.MinClipExtentX, 0);
    // The upper clip extent is the count of columns, not the last index: 4 for columns 0 to 3.
    EXPECT_EQ(g.MaxClipExtentX, 4);
    EXPECT_EQ(g.MinClipExtentY, 0);
    EXPECT_EQ(g.MaxClipExtentY, 2);
    // The 30 units from xmin 10 to xmax 40 become 3 model units, so the scale is 0.1.
    EXPECT_DOUBLE_EQ(g.scale, 3.0 / 30.0);
    // Code 0 means null, so the heights use codes 1 to 65535, with 65534 steps between zmin and
    // zmax.
    EXPECT_DOUBLE_EQ(g.zStep, 100.0 / 65534.0);
}

// A grid of 4-byte codes is drawn from the same heights as the same grid in 2-byte codes;
// a data kind the viewer cannot read is refused as no grid, never read as other bytes.
TEST_F(GridLoading, FourByteCodesGiveTheHeightsOfTwoByteOnes) {
    GridSpec narrow;
    narrow.ncols = 5, narrow.nrows = 3;
    narrow.codes = {1, 2, 3, 1000, 0, 65535, 32768, 12345, 65534, 7, 0, 40000, 2, 65000, 9};
    narrow.zmin = -12.5f, narrow.zmax = 987.25f;
    GridSpec wide = narrow;
    wide.dataKind = 1;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "narrow.grd", narrow), 0);
    ASSERT_EQ(LoadSpec(*doc_, dir_, "wide.grd", wide), 0);
    ASSERT_EQ(doc_->grids.size(), 2u);
    // Both names refer into the document's grids and end with the clear below, so they are not
    // used after it.
    const std::vector<uint16_t> &two = doc_->grids[0].heights, &four = doc_->grids[1].heights;
    ASSERT_EQ(four.size(), two.size());
    for (size_t i = 0; i < two.size(); ++i) {
        // Going through 4-byte codes may round a height by one step. That tolerance alone would
        // let code 1 turn into the null code 0, so nullness is compared exactly as well.
        EXPECT_NEAR(four[i], two[i], 1) << i;
        EXPECT_EQ(four[i] == 0, two[i] == 0) << i;
    }
    EXPECT_EQ(doc_->grids[1].zmin, doc_->grids[0].zmin);
    EXPECT_EQ(doc_->grids[1].zmax, doc_->grids[0].zmax);

    // Cut 4-byte cells are too short; other data kinds are no numeric grid.
    doc_->grids.clear();
    GridSpec cut = wide;
    // The 15 wide cells take 60 bytes and 58 are left. That would be plenty for 2-byte cells, so
    // the refusal shows that the length is checked against the wide size.
    cut.cutCellBytes = 2;
    EXPECT_EQ(LoadSpec(*doc_, dir_, "cut.grd", cut), IDS_CANNOT_LOAD_INTO_MEMORY);
    for (uint8_t kind : {2, 16, 18, 255}) {
        GridSpec other = narrow;
        other.dataKind = kind;
        EXPECT_EQ(LoadSpec(*doc_, dir_, "other.grd", other), IDS_NOT_GRID_FORMAT) << int(kind);
    }
    EXPECT_TRUE(doc_->grids.empty());
}

TEST_F(GridLoading, InflectionsFromVersionTwoOnly) {
    // The two records are in the spec, but a version below 2 makes the loader leave them alone.
    // The grid itself still loads.
    GridSpec old;
    old.version = 1.9f;
    old.inflectionCount = 2;
    old.inflections = {{1.0f, 1, 2, 3}, {2.0f, 4, 5, 6}};
    ASSERT_EQ(LoadSpec(*doc_, dir_, "old.grd", old), 0);
    EXPECT_TRUE(doc_->grids[0].inflections.empty());

    doc_->grids.clear();
    GridSpec current;
    // Four records are given but the stored count says three. The count decides, so the record at
    // 100 must not appear.
    current.inflectionCount = 3;
    current.inflections = {
        {0.5f, 10, 20, 30}, {50.0f, 200, 100, 0}, {99.0f, 1, 2, 3}, {100.0f, 9, 9, 9}};
    ASSERT_EQ(LoadSpec(*doc_, dir_, "current.grd", current), 0);
    const auto &inf = doc_->grids[0].inflections;
    ASSERT_EQ(inf.size(), 3u);
    // Red is in the low byte, then green, then blue: 10 + 20 x 256 + 30 x 65536 = 1971210.
    EXPECT_EQ(inf[0], (ColourGradientEntry{0.5f, 10u | 20u << 8 | 30u << 16}));
    EXPECT_EQ(inf[1], (ColourGradientEntry{50.0f, 200u | 100u << 8}));
    EXPECT_EQ(inf[2], (ColourGradientEntry{99.0f, 1u | 2u << 8 | 3u << 16}));
}

TEST_F(GridLoading, FlatGridsGetARangeAboveTheirLevel) {
    GridSpec flat;
    // With zmax equal to zmin the step per code would be zero, so the loader raises zmax by
    // 0.00001. Single precision values near 12.5 are about 0.00000095 apart, so the rise survives
    // there.
    flat.zmin = flat.zmax = 12.5f;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "flat.grd", flat), 0);
    const GridLayer &g = doc_->grids[0];
    EXPECT_EQ(g.zmax, double(static_cast<float>(12.50001)));
    EXPECT_DOUBLE_EQ(g.zStep, (g.zmax - 12.5) / 65534.0);

    // At 1000 the small step vanishes in single precision: the next value above is taken.
    doc_->grids.clear();
    // Near 1000 neighbouring single precision values are about 0.00006 apart. Adding 0.00001
    // rounds back to 1000, and the step would be zero again.
    flat.zmin = flat.zmax = 1000.0f;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "high.grd", flat), 0);
    EXPECT_EQ(doc_->grids[0].zmax, double(std::nextafter(1000.0f, 2000.0f)));
    EXPECT_GT(doc_->grids[0].zStep, 0.0);
}

TEST_F(GridLoading, CancelOnTheProgressAddsNoGridAndShowsNothing) {
    GridSpec spec;
    // Empties the log, so the check at the end sees only what this load shows.
    forms::ModalDriver::Instance().TakeLog();
    // Pressed at the first pumping of the progress window's events.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "CKsProgressDlg" && w->isVisible())
                static_cast<CKsProgressDlg *>(w)->Cancel->click();
    });
    // Cancel is no error: the answer is 0 as for a load, and only the empty grid list tells them
    // apart. The timer was set first because the load does not return before its progress window
    // is done.
    EXPECT_EQ(LoadSpec(*doc_, dir_, "cancelled.grd", spec), 0);
    EXPECT_TRUE(doc_->grids.empty());
    EXPECT_FALSE(forms::ModalDriver::Instance().TakeLog().join("|").contains("message: "));
}

TEST(PreviewDecimation, CountsBySide) {
    // The count does not grow with the side: 24 gives 24 but 25 gives 17, and 9999 gives 49 but
    // 10000 gives 2. The pairs on both sides of such a jump fix where it lies.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {6000, 30}, {3000, 60}, {9999, 49}, {100, 20}, {24, 24},   {65535, 13},
        {10000, 2}, {250, 25},  {50, 20},   {25, 17},  {1000, 20},
    };
    for (auto [n, expected] : cases)
        EXPECT_EQ(PreviewCount(n), expected) << n;
}

TEST_F(GridLoading, PreviewCountsOfALoadedGrid) {
    GridSpec spec;
    // Columns and rows are reduced separately, each by its own length. Here the longer side ends
    // with the smaller count, 30 against 60.
    spec.ncols = 6000, spec.nrows = 3000;
    spec.codes.assign(size_t(6000) * 3000, 1);
    ASSERT_EQ(LoadSpec(*doc_, dir_, "big.grd", spec), 0);
    EXPECT_EQ(doc_->grids[0].previewCols, 30u);
    EXPECT_EQ(doc_->grids[0].previewRows, 60u);
}

TEST_F(GridLoading, LaterGridsMatchTheMasterOrAreRefused) {
    GridSpec master;
    master.ncols = 11, master.nrows = 11;
    master.coordSys = UtmZone(31);
    ASSERT_EQ(LoadSpec(*doc_, dir_, "master.grd", master), 0);

    GridSpec otherZone = master;
    // The extents equal the master's, so only the coordinate system can cause this refusal.
    otherZone.coordSys = UtmZone(32);
    EXPECT_EQ(LoadSpec(*doc_, dir_, "zone32.grd", otherZone), IDS_COORDSYS_MISMATCH);
    EXPECT_EQ(LoadString(IDS_COORDSYS_MISMATCH),
              "Load failed.\nThe projection, datum and boundries of the selected grid must be "
              "ths same as the first grid loaded.");

    GridSpec far = master;
    // The master runs from 0 to 1000, so one width more reaches 2000, and a grid starting at 2500
    // is outside.
    far.xmin = 2500.0, far.xmax = 3500.0; // beyond the band of one master width
    EXPECT_EQ(LoadSpec(*doc_, dir_, "far.grd", far), IDS_NOT_NEAR_MASTER);
    EXPECT_EQ(LoadString(IDS_NOT_NEAR_MASTER),
              "The grids boundries must be close to those of the Master Grid.");
    EXPECT_EQ(doc_->grids.size(), 1u);

    GridSpec east = master;
    east.xmin = 1000.0, east.xmax = 2000.0;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "east.grd", east), 0);
    ASSERT_EQ(doc_->grids.size(), 2u);
    const GridLayer &g = doc_->grids[1];
    // The master's 1000 units are 3 model units centred on 0, so 1 unit is 0.003. This grid's
    // centre, 1500, lies 1000 from the master's and lands at 3.0. Its lower edge is 500 below the
    // centre, which gives -1.5.
    EXPECT_NEAR((g.modelXMin + g.modelXMax) / 2.0, 3.0, 1e-12);
    EXPECT_NEAR(g.modelXMax - g.modelXMin, 3.0, 1e-12);
    EXPECT_NEAR(g.modelYMin, -1.5, 1e-12);

    // A grid that covers the whole widened box is near as well.
    GridSpec cover = master;
    // No corner of this grid lies inside the widened box, so a test of corners alone would refuse
    // it. The nearness check has to look for overlap.
    cover.xmin = -5000, cover.xmax = 5000, cover.ymin = -5000, cover.ymax = 5000;
    EXPECT_EQ(LoadSpec(*doc_, dir_, "cover.grd", cover), 0);
}

TEST_F(GridLoading, WithoutOvgateNoLaterGridMatches) {
    TempDir empty;
    CKsDoc doc(empty.Path() + "/");
    EXPECT_FALSE(doc.OvgateLoaded());
    GridSpec spec;
    // The first grid has nothing to be compared with, so it loads without ovgate and without a
    // message.
    ASSERT_EQ(LoadSpec(doc, dir_, "a.grd", spec), 0);
    auto &driver = forms::ModalDriver::Instance();
    // Queued before the load, because the message box is modal and must find its answer waiting.
    // The second grid is refused although it comes from the same spec: without ovgate no match can
    // be shown.
    driver.Answer(win::IDOK, "Error in call to ovgate DLL. error code = ");
    EXPECT_EQ(LoadSpec(doc, dir_, "b.grd", spec), IDS_COORDSYS_MISMATCH);
}

} // namespace
