// Workspaces: written and read back, the reader's edge cases, the start workspace of the
// point-to-point tool, and Cancel over loaded grids through the temporary workspace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bitmap_utils.h"
#include "ks_view.h"
#include "main_frame.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "test_support.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Opened in binary so that the \r\n line ends reach the comparisons unchanged.
std::string Text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 20 columns over 0 to 1900 leave 19 gaps of 100, and 10 rows over 0 to 900 leave 9; the clip
// extents and the light distance checked below follow from these sizes.
GridSpec Spec() {
    GridSpec spec;
    spec.ncols = 20;
    spec.nrows = 10;
    spec.xmax = 1900;
    spec.ymax = 900; // cells of 100
    return spec;
}

// Every test gets a new fixture, so each starts with its own folder, grid file, drape files and
// empty document; only the modal driver is shared between tests.
class Workspaces : public testing::Test {
protected:
    void SetUp() override {
        doc_ = MakeDocument();
        view_ = std::make_unique<CKsView>(*doc_);
        grid_ = WriteGrid(dir_.File("dem.grd"), Spec());
        ASSERT_EQ(StoreBmpFile(dir_.File("map.bmp"), MakeDib(4, 2, 24)), 1);
        // The drape frame reaches 50, half a cell, past the grid on each side: 2000 by 1000 units
        // under a 4 by 2 bitmap, so one pixel covers 500 by 500. The coordinate system is copied
        // from the grid's own spec.
        std::ofstream(dir_.File("map.drp"))
            << "BVQT_DRP_AA_1_10\nmap.bmp\n" << Spec().coordSys << "\n-50 1950 -50 950\n";
    }
    void TearDown() override {
        EXPECT_TRUE(driver_.TakeFailures().isEmpty())
            << driver_.Failures().join("\n").toStdString();
        // The driver is a single instance for the whole program, so an answer left unused here
        // would otherwise still be queued for the next test.
        driver_.ClearSteps();
    }
    // A workspace of the given lines after the header.
    std::string Workspace(const std::string &body, const std::string &name = "w.ksw") {
        std::string path = dir_.File(name);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. A second call with the default name overwrites the first file.
        std::ofstream(path, std::ios::binary) << "[Kestrane Workspace]\r\n" << body;
        return path;
    }
    // Loads the same drape file twice, which gives the grid the two entries drapes[0] and
    // drapes[1] that the round trip needs to tell a changed drape from an untouched one.
    void LoadWithDrapes(CKsDoc &doc) {
        ASSERT_EQ(doc.LoadGridFromPath(grid_), 0);
        doc.InitScene();
        doc.ResetCamera();
        ASSERT_EQ(doc.LoadDrape(dir_.File("map.drp"), &doc.grids[0]), 0);
        ASSERT_EQ(doc.LoadDrape(dir_.File("map.drp"), &doc.grids[0]), 0);
    }

    // Members are destroyed in reverse order: the view goes before the document it was built on,
    // and the folder goes after both.
    forms::ModalDriver &driver_ = forms::ModalDriver::Instance();
    TempDir dir_;
    std::string grid_;
    std::unique_ptr<CKsDoc> doc_;
    std::unique_ptr<CKsView> view_;
};

TEST_F(Workspaces, WrittenWorkspaceReadsBackTheSameScene) {
    LoadWithDrapes(*doc_);
    GridLayer &g = doc_->grids[0];
    g.MinClipExtentX = 2, g.MaxClipExtentX = 15, g.MinClipExtentY = 1, g.MaxClipExtentY = 9;
    g.Visible = false, g.ShowBase = false, g.DrawUnderside = true;
    g.Height = 0.25, g.SkirtHeight = 0.1, g.HeightExaggeration = 3, g.ExaggerationMode = 1;
    g.Alpha = 0.5, g.ActiveDrape = 1;
    g.drapes[1].Visible = true, g.drapes[1].Alpha = 0.75, g.drapes[1].HideNullPixels = true;
    // The arguments are the point looked at (500, 400, 10), then azimuth 120, inclination 20 and
    // distance 3000.
    doc_->SetCameraToLocation(500, 400, 10, 120, 20, 3000);
    doc_->scene->BackdropImage = true;
    doc_->scene->BackdropImageFileName = dir_.File("sky.bmp");
    doc_->scene->ModelMode = 1;
    doc_->scene->NoDataColor = {0.5f, 0.25f, 0.0f, 1.0f};
    const std::string path = dir_.File("scene.ksw");
    doc_->WriteWorkspace(path);
    const std::string text = Text(path);
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means the
    // text starts with this header.
    EXPECT_EQ(text.rfind("[Kestrane Workspace]\r\nVersion=1.0\r\n[SceneProperties]\r\n"
                         "ViewToPointX=500.000000\r\n",
                         0),
              0u);
    // The grid lies in the same folder as the workspace, so its bare file name is written instead
    // of the full path; the drape and the backdrop image below follow the same rule.
    EXPECT_NE(text.find("\r\n[Grid0]\r\nGridFileName=dem.grd\r\nMinClipExtentX=2\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("Alpha=0.500000\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Drape1]\r\nDrapeFileName=map.drp\r\nVisible=1\r\nAlpha=0.750000\r\n"
                        "HideNullPixels=1\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("BackdropImageFileName=sky.bmp\r\n"), std::string::npos);
    EXPECT_NE(text.find("NoDataColor={0.500000,0.250000,0.000000,1.000000}\r\n"),
              std::string::npos);

    // Reading into a second document means that each matching value must have come through the
    // file and not from state left in doc_.
    auto other = MakeDocument();
    CKsView otherView(*other);
    other->LoadWorkspace(path);
    ASSERT_EQ(other->grids.size(), 1u);
    const GridLayer &h = other->grids[0];
    EXPECT_EQ(h.filePath, grid_);
    EXPECT_EQ(h.MinClipExtentX, 2);
    EXPECT_EQ(h.MaxClipExtentX, 15);
    EXPECT_EQ(h.MinClipExtentY, 1);
    EXPECT_EQ(h.MaxClipExtentY, 9);
    EXPECT_FALSE(h.Visible);
    EXPECT_FALSE(h.ShowBase);
    EXPECT_TRUE(h.DrawUnderside);
    EXPECT_EQ(h.Height, 0.25);
    // Exact comparison works for such short decimals: 0.1 written with six places reads back as
    // the same double.
    EXPECT_EQ(h.SkirtHeight, 0.1);
    EXPECT_EQ(h.HeightExaggeration, 3);
    EXPECT_EQ(h.ExaggerationMode, 1);
    EXPECT_EQ(h.Alpha, 0.5);
    EXPECT_EQ(h.ActiveDrape, 1);
    ASSERT_EQ(h.drapes.size(), 2u);
    EXPECT_EQ(h.drapes[1], g.drapes[1]);
    EXPECT_EQ(h.drapes[0], g.drapes[0]);
    const SceneProperties &a = *doc_->scene, &b = *other->scene;
    // Camera values need not end at the sixth decimal, and rounding there can shift them by up to
    // 0.0000005, hence a tolerance here.
    EXPECT_NEAR(b.ViewFromPointX, a.ViewFromPointX, 1e-5);
    EXPECT_NEAR(b.ViewFromPointY, a.ViewFromPointY, 1e-5);
    EXPECT_NEAR(b.ViewFromPointZ, a.ViewFromPointZ, 1e-5);
    EXPECT_NEAR(b.ViewAzimuth, 120, 1e-5);
    EXPECT_NEAR(b.ViewInclination, 20, 1e-5);
    EXPECT_EQ(b.ViewingMode, a.ViewingMode);
    EXPECT_EQ(b.ModelMode, 1);
    EXPECT_EQ(b.NoDataColor, a.NoDataColor);
    EXPECT_TRUE(b.BackdropImage); // no rendering context here: the name stays unloaded
    EXPECT_EQ(b.BackdropImageFileName, dir_.File("sky.bmp"));
    EXPECT_FALSE(other->sheetOpen);
    EXPECT_FALSE(other->workspaceLoading);
}

TEST_F(Workspaces, ReaderEdgeCases) {
    // A second grid section that leaves out Height takes the first one's; a section whose
    // grid is missing gives its values to nobody.
    const std::string path = Workspace(
        "; a comment\r\n\r\n[Grid0]\r\nGridFileName=dem.grd\r\nMaxClipExtentX=12.9\r\n"
        "MaxClipExtentY=11\r\nHeight=0.3\r\nActiveDrape=3\r\nHeight =1\r\n"
        "[Drape0]\r\nDrapeFileName=map.drp\r\n[Drape1]\r\nDrapeFileName=map.drp\r\n"
        "Alpha=  0.25\r\n"
        "[Grid1]\r\nGridFileName=missing.grd\r\nSkirtHeight=0.7\r\n");
    // The answer is queued first because the message box comes up inside LoadWorkspace, which
    // returns only after it is closed.
    driver_.Answer(win::IDOK, "Error Loading Workspace file. 2");
    doc_->LoadWorkspace(path);
    ASSERT_EQ(doc_->grids.size(), 1u);
    const GridLayer &g = doc_->grids[0];
    // The fraction is cut off, not rounded: 12.9 gives 12.
    EXPECT_EQ(g.MaxClipExtentX, 12);
    EXPECT_EQ(g.MaxClipExtentY, 10); // above nrows: ignored
    // The later line "Height =1" has a space before the equals sign and does not count as Height,
    // so 0.3 stands.
    EXPECT_EQ(g.Height, 0.3);
    // The file asks for drape 3, but the grid has only drapes 0 and 1, so the choice falls back to
    // 0.
    EXPECT_EQ(g.ActiveDrape, 0);
    ASSERT_EQ(g.drapes.size(), 2u);
    // Blanks after the equals sign do no harm, unlike the one before it in "Height =1".
    EXPECT_EQ(g.drapes[1].Alpha, 0.25);
    EXPECT_EQ(g.SkirtHeight, 0.2);
    EXPECT_FALSE(doc_->sheetOpen); // left open by a file error before
    EXPECT_FALSE(doc_->workspaceLoading);

    ASSERT_EQ(std::filesystem::copy_file(grid_, dir_.File("two.grd")), true);
    // Loading replaces the scene: the document still holds one grid from above, yet ends with two
    // and not three. Height 0.4 carries forward from the first section to the second, while Alpha
    // 0.5 does not reach back to the first.
    doc_->LoadWorkspace(Workspace("[Grid0]\r\nGridFileName=dem.grd\r\nHeight=0.4\r\n"
                                  "[Grid1]\r\nGridFileName=two.grd\r\nAlpha=0.5\r\n"));
    ASSERT_EQ(doc_->grids.size(), 2u);
    EXPECT_EQ(doc_->grids[1].Height, 0.4);
    EXPECT_EQ(doc_->grids[0].Alpha, 1.0);
    EXPECT_EQ(doc_->grids[1].Alpha, 0.5);
}

TEST_F(Workspaces, StartWorkspaceOfThePointToPointTool) {
    // The section gives both end points but no angles or distance, so the reader has to work those
    // out from the points.
    doc_->LoadWorkspace(Workspace(
        "[SceneProperties]\r\nViewToPointX=1500\r\nViewToPointY=800\r\nViewToPointZ=50\r\n"
        "ViewFromPointX=100\r\nViewFromPointY=200\r\nViewFromPointZ=300\r\nLightDistance=1\r\n"
        "[Grid0]\r\nGridFileName=" + grid_ + "\r\n"));
    ASSERT_EQ(doc_->grids.size(), 1u);
    auto expected = MakeDocument();
    ASSERT_EQ(expected->LoadGridFromPath(grid_), 0);
    expected->InitScene();
    // The point looked at comes first and the viewer's position second, despite the order in the
    // method's name.
    expected->SetCameraFromTo(1500, 800, 50, 100, 200, 300);
    EXPECT_NEAR(doc_->scene->ViewAzimuth, expected->scene->ViewAzimuth, 1e-9);
    EXPECT_NEAR(doc_->scene->ViewInclination, expected->scene->ViewInclination, 1e-9);
    EXPECT_NEAR(doc_->scene->ViewDistance, expected->scene->ViewDistance, 1e-9);
    EXPECT_EQ(doc_->scene->ViewFromPointX, 100);
    // LightDistance=1 from the file does not survive; the value is six times the grid's 1900
    // width, 11400.
    EXPECT_EQ(doc_->scene->LightDistance, 6 * 1900.0);

    // Here angles and distance are given without any points, and the outcome is the same camera
    // that ResetCamera sets.
    doc_->LoadWorkspace(Workspace("[SceneProperties]\r\nViewAzimuth=10\r\nViewInclination=5\r\n"
                                  "ViewDistance=7\r\n[Grid0]\r\nGridFileName=dem.grd\r\n"));
    expected->ResetCamera();
    EXPECT_EQ(doc_->scene->ViewAzimuth, expected->scene->ViewAzimuth);
    EXPECT_EQ(doc_->scene->ViewDistance, expected->scene->ViewDistance);
}

TEST_F(Workspaces, WrongFirstLineChangesNothing) {
    ASSERT_EQ(doc_->LoadGridFromPath(grid_), 0);
    const std::string path = dir_.File("bad.ksw");
    // The only flaw in the header is the blank after the closing bracket; the first line has to
    // match exactly.
    std::ofstream(path) << "[Kestrane Workspace] \r\n[Grid0]\r\nGridFileName=dem.grd\r\n";
    driver_.Answer(win::IDOK, "Error Loading Workspace file. ");
    doc_->LoadWorkspace(path);
    EXPECT_EQ(doc_->grids.size(), 1u);
    EXPECT_FALSE(doc_->sheetOpen);
    // The log shows that the message really came up, which the queued answer alone would not
    // prove.
    EXPECT_TRUE(driver_.TakeLog().join("\n").contains("Error Loading Workspace file. "));
}

TEST_F(Workspaces, SavedBesideItsGridLoadsFromAnotherDirectory) {
    ASSERT_EQ(doc_->LoadGridFromPath(grid_), 0);
    doc_->InitScene();
    // The name has no extension, and the writer adds ".ksw".
    doc_->WriteWorkspace(dir_.File("beside"));
    ASSERT_TRUE(std::filesystem::exists(dir_.File("beside.ksw")));
    const auto here = std::filesystem::current_path();
    TempDir elsewhere;
    // From this directory a bare "dem.grd" can be found only if it is resolved against the
    // workspace's own folder.
    std::filesystem::current_path(elsewhere.Path());
    auto other = MakeDocument();
    other->LoadWorkspace(dir_.File("beside.ksw"));
    // The current directory belongs to the whole process, so it is put back before an assertion
    // can leave the test and before elsewhere is deleted.
    std::filesystem::current_path(here);
    ASSERT_EQ(other->grids.size(), 1u);
    EXPECT_EQ(other->grids[0].filePath, grid_);
    EXPECT_THROW(doc_->WriteWorkspace(dir_.File("none/x.ksw")), CFileException);
}

TEST_F(Workspaces, CancelOverLoadedGridsBringsBackGridDrapeAndCamera) {
    TempDir tmp;
    // TMP points at an empty folder of the test's own, so any file appearing there comes from this
    // test and its removal can be checked.
    setenv("TMP", tmp.Path().c_str(), 1);
    CKsDocTemplate docTemplate(*doc_);
    // The sheet's result 1 accepts the first grid; the 2 returned further down cancels the second.
    CKsDoc::SetScenePropertiesSheet([](CKsDoc &) { return 1; });
    ASSERT_TRUE(docTemplate.OpenDocumentFile(grid_));
    ASSERT_EQ(doc_->LoadDrape(dir_.File("map.drp"), &doc_->grids[0]), 0);
    doc_->grids[0].drapes[0].Visible = true;
    doc_->SetCameraToLocation(600, 300, 0, 90, 30, 2500);
    // A copy, not a reference, because the cancelled open rebuilds the scene that doc_ holds.
    const SceneProperties camera = *doc_->scene;
    bool tempSeen = false;
    // The sheet runs in the middle of OpenDocumentFile, the moment at which the temporary
    // workspace, named with the prefix "ksw", must exist.
    CKsDoc::SetScenePropertiesSheet([&](CKsDoc &) {
        for (auto &e : std::filesystem::directory_iterator(tmp.Path()))
            tempSeen = tempSeen || e.path().filename().string().rfind("ksw", 0) == 0;
        return 2;
    });
    EXPECT_TRUE(docTemplate.OpenDocumentFile(WriteGrid(dir_.File("second.grd"), Spec())));
    // The sheet is set for the class, not for one document, and the lambda refers to locals of
    // this test, so it is cleared before they go out of scope.
    CKsDoc::SetScenePropertiesSheet(nullptr);
    unsetenv("TMP");
    EXPECT_TRUE(tempSeen);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
    ASSERT_EQ(doc_->grids.size(), 1u);
    EXPECT_EQ(doc_->grids[0].filePath, grid_);
    ASSERT_EQ(doc_->grids[0].drapes.size(), 1u);
    EXPECT_TRUE(doc_->grids[0].drapes[0].Visible);
    // The camera came back through the workspace text, so it is compared with a tolerance.
    EXPECT_NEAR(doc_->scene->ViewAzimuth, camera.ViewAzimuth, 1e-5);
    EXPECT_NEAR(doc_->scene->ViewDistance, camera.ViewDistance, 1e-5);
    EXPECT_NEAR(doc_->scene->ViewToPointX, 600, 1e-5);
}

} // namespace
