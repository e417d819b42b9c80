// Drapes: reading drape files against their grid, and cutting texture tiles.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "bitmap_utils.h"
#include "ks_view.h"
#include "scene_drawing.h"
#include "string_table.h"
#include "test_support.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// 4 x 2 pixels, 24 bits: bottom row red, green, blue, white; top row black, grey, ...
PackedDib Picture() {
    PackedDib dib = MakeDib(4, 2, 24);
    const uint8_t rows[24] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255,
                              0, 0, 0,   80, 80, 80, 0, 0, 9, 9, 0, 0};
    std::memcpy(DibBits(dib), rows, 24);
    return dib;
}

class Drapes : public testing::Test {
protected:
    void SetUp() override {
        doc_ = MakeDocument();
        view_ = std::make_unique<CKsView>(*doc_);
        ASSERT_EQ(LoadSpec(*doc_, dir_, "dem.grd", GridSpec{}), 0);
        ASSERT_EQ(StoreBmpFile(dir_.File("map.bmp"), Picture()), 1);
    }
    // A drape file beside the grid naming map.bmp.
    std::string DrapeFile(const std::string &first, const std::string &clause,
                          const std::string &between, const std::string &bounds) {
        std::string path = dir_.File("map.drp");
        std::ofstream(path) << first << "\nmap.bmp\n" << clause << "\n" << between << bounds
                            << "\n";
        return path;
    }
    int Load(const std::string &path) { return doc_->LoadDrape(path, &doc_->grids[0]); }

    const std::string clause_ = GridSpec{}.coordSys;
    const std::string bounds_ = "-250 1250 -250 1250"; // the nodes widened by half a cell
    TempDir dir_;
    std::unique_ptr<CKsDoc> doc_;
    std::unique_ptr<CKsView> view_;
};

TEST_F(Drapes, DrapeFileLoadsItsPictureAsRgba) {
    ASSERT_EQ(Load(DrapeFile("BVQT_DRP_AA_1_10", clause_, "", bounds_)), 0);
    ASSERT_EQ(doc_->grids[0].drapes.size(), 1u);
    const DrapeLayer &d = doc_->grids[0].drapes[0];
    EXPECT_EQ(d.fileName, dir_.File("map.drp"));
    EXPECT_EQ(d.BaseName(), "map");
    EXPECT_EQ(d.Alpha, 1.0);
    EXPECT_FALSE(d.Visible);
    EXPECT_EQ(d.right, 4);
    EXPECT_EQ(d.top, 2);
    EXPECT_EQ(d.pixelCount, 8);
    ASSERT_EQ(d.pixels.size(), 32u);
    const uint8_t firstTwo[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(std::memcmp(d.pixels.data(), firstTwo, 8), 0);
    EXPECT_EQ(doc_->grids[0].ActiveDrape, 0);
}

TEST_F(Drapes, FileChecksGiveTheirMessages) {
    struct Case {
        const char *name;
        std::string first, clause, between, bounds;
        int id;
    };
    const std::string loose =
        "coordsys  earth projection 8,104,\"M\",3,0,0.9996,500000,0 Bounds (0, 0) (9, 9)";
    const Case cases[] = {
        {"lower-case header", "bvqt_drp_aa_1_10", clause_, "", bounds_, IDS_NOT_DRAPE_FORMAT},
        {"other clause", "BVQT_DRP_AA_1_10", "CoordSys Earth Projection 1, 104", "", bounds_,
         IDS_DRAPE_COORDSYS},
        {"blanks, case and bounds differ", "BVQT_DRP_AA_1_10", loose, "", bounds_, 0},
        {"node extents", "BVQT_DRP_AA_1_10", clause_, "", "0 1000 0 1000",
         IDS_DRAPE_NOT_OVER_GRID},
        {"half a percent of a cell off", "BVQT_DRP_AA_1_10", clause_, "",
         "-247.5 1252.5 -250 1250", 0},
        {"short lines before the bounds", "BVQT_DRP_AA_1_10", clause_, "\nshort\n", bounds_, 0},
        {"no bounds", "BVQT_DRP_AA_1_10", clause_, "\nshort", "", IDS_DRAPE_READ_ERROR},
    };
    for (const Case &c : cases) {
        std::vector<DrapeLayer> before = doc_->grids[0].drapes;
        int id = Load(DrapeFile(c.first, c.clause, c.between, c.bounds));
        EXPECT_EQ(id, c.id) << c.name;
        if (id != 0)
            EXPECT_EQ(doc_->grids[0].drapes, before) << c.name;
        else
            EXPECT_EQ(doc_->grids[0].drapes.size(), before.size() + 1) << c.name;
    }
    EXPECT_EQ(LoadString(IDS_NOT_DRAPE_FORMAT), "Selected file is not in Kestrane DRP format.");
}

TEST_F(Drapes, PicturesOfOtherDepthsAreConverted) {
    std::optional<PackedDib> four = ReformatDib(Picture(), 4, 0);
    ASSERT_TRUE(four);
    ASSERT_EQ(StoreBmpFile(dir_.File("map.bmp"), *four), 1);
    ASSERT_EQ(Load(DrapeFile("BVQT_DRP_AA_1_10", clause_, "", bounds_)), 0);
    const DrapeLayer &d = doc_->grids[0].drapes[0];
    ASSERT_EQ(d.pixels.size(), 32u);
    EXPECT_EQ(d.pixels[0], 248); // red, through the 5-6-5 palette
    EXPECT_EQ(d.pixels[3], 255);
    // A missing picture, and a drape file that is not there.
    std::remove(dir_.File("map.bmp").c_str());
    EXPECT_EQ(Load(DrapeFile("BVQT_DRP_AA_1_10", clause_, "", bounds_)), IDS_CANNOT_LOAD_BITMAP);
    EXPECT_EQ(doc_->grids[0].drapes.size(), 1u);
    EXPECT_THROW(Load(dir_.File("none.drp")), CFileException);
}

// A 3 x 2 picture whose pixel (x, y) holds x + 10 y in its red byte.
DrapeLayer Numbered() {
    DrapeLayer d;
    d.right = 3;
    d.top = 2;
    d.AllocatePixels(6);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            d.pixels[size_t(y * 3 + x) * 4] = uint8_t(x + 10 * y);
    return d;
}

uint8_t Red(const std::vector<uint8_t> &tile, int row, int col) {
    return tile[(size_t(row) * kTileBufferSide + col) * 4];
}

TEST(DrapeTiles, ExtractTileBordersRepeatTheEdges) {
    const DrapeLayer d = Numbered();
    std::vector<uint8_t> tile(size_t(kTileBufferSide) * kTileBufferSide * 4, 0xEE);
    // Columns 1..2 and row 0 .. 1 (the whole height): right and top edges of the picture.
    ASSERT_TRUE(d.ExtractTile(1, 0, 3, 2, tile.data()));
    EXPECT_EQ(Red(tile, 0, 1), 11); // border row: the top row again
    EXPECT_EQ(Red(tile, 1, 1), 11); // picture row 1 (top) first
    EXPECT_EQ(Red(tile, 2, 1), 1);
    EXPECT_EQ(Red(tile, 3, 1), 1); // border row: the bottom row again
    EXPECT_EQ(Red(tile, 1, 0), 10); // the column left of the range
    EXPECT_EQ(Red(tile, 1, 2), 12);
    EXPECT_EQ(Red(tile, 1, 3), 12); // right border: the last column again
    EXPECT_EQ(Red(tile, 1, 4), 0xEE);
    // Inside the picture the borders are the neighbours.
    ASSERT_TRUE(d.ExtractTile(0, 0, 1, 1, tile.data()));
    EXPECT_EQ(Red(tile, 0, 1), 10);
    EXPECT_EQ(Red(tile, 1, 2), 1);
    EXPECT_FALSE(d.ExtractTile(0, 0, 4, 1, tile.data())); // right = width + 1
    EXPECT_FALSE(d.ExtractTile(0, 1, 2, 3, tile.data())); // top above the height
    EXPECT_FALSE(d.ExtractTile(1, 0, 1, 1, tile.data()));
    EXPECT_FALSE(d.ExtractTile(-1, 0, 1, 1, tile.data()));
    DrapeLayer wide;
    wide.right = 600;
    wide.top = 1;
    wide.AllocatePixels(600);
    EXPECT_FALSE(wide.ExtractTile(0, 0, 513, 1, tile.data()));
    EXPECT_TRUE(wide.ExtractTile(0, 0, 512, 1, tile.data()));
}

TEST(DrapeTiles, ThousandPixelsOverHundredColumnsShareColumn51) {
    GridLayer grid;
    grid.ncols = 100;
    grid.nrows = 50;
    grid.MaxClipExtentX = 100;
    grid.MaxClipExtentY = 50;
    DrapeLayer drape;
    drape.right = 1000;
    drape.top = 200;
    std::vector<DrapeTile> tiles = PlanDrapeTiles(grid, drape);
    ASSERT_EQ(tiles.size(), 2u); // one band: 200 rows fit in one tile
    EXPECT_EQ(tiles[0].startCol, 0);
    EXPECT_EQ(tiles[0].endCol, 52); // columns 0 to 51
    EXPECT_EQ(tiles[0].left, 0);
    EXPECT_EQ(tiles[0].right, 512);
    EXPECT_EQ(tiles[1].startCol, 51);
    EXPECT_EQ(tiles[1].endCol, 100); // columns 51 to 99
    EXPECT_EQ(tiles[1].right, 1000);
    EXPECT_NEAR(tiles[1].fx1, 48.8 / 51.2, 1e-12);
    EXPECT_EQ(tiles[0].bottom, 0);
    EXPECT_EQ(tiles[0].top, 200);
    EXPECT_EQ(tiles[0].endRow, 50);
}

} // namespace
