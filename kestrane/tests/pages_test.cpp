// The pages of the scene-properties sheet on a display: each page's fields, spins, sliders
// and buttons as a user works them, and what reaches the scene.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "ks_controls.h"
#include "loaded_grids_page.h"
#include "ovwin/message_box.h"
#include "scene_sheet.h"
#include "sheet_fixture.h"
#include "surface_page.h"
#include "viewing_page.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

class ViewingPageTest : public SheetTest {
protected:
    void LoadMaster() {
        view_ = std::make_unique<CKsView>(*doc_);
        doc_->settings->refreshDelay = 20000;
        ASSERT_EQ(LoadSpec(*doc_, dir_, "master.grd", CameraMaster()), 0);
        doc_->InitScene();
        doc_->ResetCamera();
    }
    static QString Text(CKsPropertySheetBase &sheet, const char *id) {
        return sheet.findChild<CKsNumEditCtrl *>(id)->Text();
    }
};

TEST_F(ViewingPageTest, FromYourLocationTurnsTheAnglesAndKeepsTheCamera) {
    LoadMaster();
    doc_->SetCameraToLocation(500, 250, 0, 200, 30, 3000);
    doc_->scene->ViewingMode = 0;
    const SceneProperties before = *doc_->scene;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        EXPECT_EQ(Text(sheet, "1124"), "200.00");
        Script(sheet, "1203", "1");
        EXPECT_EQ(Text(sheet, "1124"), "20.00");
        EXPECT_EQ(Text(sheet, "1125"), "-30.00");
        EXPECT_EQ(sheet.ViewingPage->Mode(), 1);
        const SceneProperties &s = *doc_->scene;
        EXPECT_EQ(s.ViewingMode, 1);
        EXPECT_NEAR(s.ViewFromPointX, before.ViewFromPointX, 0.02);
        EXPECT_NEAR(s.ViewFromPointY, before.ViewFromPointY, 0.02);
        EXPECT_NEAR(s.ViewFromPointZ, before.ViewFromPointZ, 0.02);
        EXPECT_NEAR(s.ViewToPointX, before.ViewToPointX, 0.02);
        EXPECT_NEAR(s.ViewToPointY, before.ViewToPointY, 0.02);
        EXPECT_NEAR(s.ViewToPointZ, before.ViewToPointZ, 0.02);
        // Mode 1 leaves the look-from point and the angles to edit, not the distance.
        EXPECT_TRUE(sheet.ViewingPage->From[0]->isEnabled());
        EXPECT_FALSE(sheet.ViewingPage->To[0]->isEnabled());
        EXPECT_TRUE(sheet.ViewingPage->Azimuth->isEnabled());
        EXPECT_FALSE(sheet.ViewingPage->Distance->isEnabled());
        // Between modes 0 and 2 only the enabled controls change.
        Script(sheet, "1204", "1");
        EXPECT_EQ(Text(sheet, "1124"), "200.00");
        Script(sheet, "1202", "1");
        EXPECT_EQ(Text(sheet, "1124"), "200.00");
        EXPECT_FALSE(sheet.ViewingPage->Azimuth->isEnabled());
        EXPECT_TRUE(sheet.ViewingPage->To[2]->isEnabled());
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(ViewingPageTest, CenterPutsTheCameraBackOverTheMaster) {
    LoadMaster();
    doc_->SetCameraFromLocation(100, 100, 900, 45, -20, 700);
    doc_->scene->ViewingMode = 1;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        sheet.ViewingPage->CenterButton->Click();
        EXPECT_EQ(doc_->scene->ViewAzimuth, 180.0);
        EXPECT_EQ(doc_->scene->ViewInclination, 35.0);
        EXPECT_NEAR(doc_->scene->ViewDistance, 3000.0, 1e-9);
        EXPECT_EQ(doc_->scene->ViewingMode, 0);
        EXPECT_EQ(sheet.ViewingPage->Mode(), 0);
        EXPECT_EQ(Text(sheet, "1127"), "3000.00");
        EXPECT_EQ(sheet.ViewingPage->DistanceSlider->Position(), 3750);
        // The slider moves the distance: 5000 x 8000 x 0.0001.
        Script(sheet, "1165", "5000");
        EXPECT_EQ(Text(sheet, "1127"), "4000.00");
        EXPECT_TRUE(sheet.ViewingPage->HasChanges());
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(ViewingPageTest, SpinsHoldTheCameraAngleAndWrapTheAzimuth) {
    LoadMaster();
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Script(sheet, "1126", "0");
        Script(sheet, "1007", "down");
        EXPECT_EQ(Text(sheet, "1126"), "0.00");
        Script(sheet, "1007", "up 2");
        EXPECT_EQ(Text(sheet, "1126"), "2.00");
        Script(sheet, "1202", "1");
        Script(sheet, "1203", "1"); // the angles are edited in mode 1
        Script(sheet, "1124", "0");
        Script(sheet, "1005", "down");
        EXPECT_EQ(Text(sheet, "1124"), "360.00");
        Script(sheet, "1125", "90");
        Script(sheet, "1006", "up");
        EXPECT_EQ(Text(sheet, "1125"), "90.00");
    });
    EXPECT_EQ(RunSheet(), 1);
}

// The Surface and Lighting page, chosen by its tab as a user does.
class SurfacePageTest : public ViewingPageTest {
protected:
    static void Choose(CKsPropertySheetBase &sheet) { Script(sheet, "PageControl", "#1"); }
};

TEST_F(SurfacePageTest, PictureSizeKeepsTheScreensAspect) {
    LoadMaster();
    doc_->scene->screenAspect = 1.6;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Choose(sheet);
        ASSERT_EQ(sheet.GetActiveIndex(), 1);
        Script(sheet, "1166", "600");
        EXPECT_EQ(sheet.SurfacePage->BitmapWidth->value, 960.0);
        EXPECT_EQ(Text(sheet, "1167"), "960.00");
        Script(sheet, "1167", "1000");
        EXPECT_EQ(sheet.SurfacePage->BitmapHeight->value, 625.0);
        EXPECT_TRUE(sheet.SurfacePage->HasChanges());
    });
    EXPECT_EQ(RunSheet(), 1);
    EXPECT_EQ(doc_->scene->BitmapWidth, 1000);
    EXPECT_EQ(doc_->scene->BitmapHeight, 625);
}

TEST_F(SurfacePageTest, LightPercentagesAreTheMeanOfTheChannels) {
    LoadMaster();
    doc_->scene->LightAmbient = {0.2f, 0.4f, 0.6f, 1.0f};
    doc_->scene->MaterialShininess = 0.05;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Choose(sheet);
        EXPECT_EQ(Text(sheet, "1169"), "40.00");
        EXPECT_EQ(Text(sheet, "1178"), "5.00");
        EXPECT_FALSE(sheet.SurfacePage->ViewBackdrop->isEnabled()); // no backdrop held
        Script(sheet, "1187", "up"); // specularity 50 -> 51
        EXPECT_EQ(Text(sheet, "1179"), "51");
        Script(sheet, "1175", "1"); // wireframe
    });
    EXPECT_EQ(RunSheet(), 1);
    EXPECT_EQ(doc_->scene->LightAmbient, (Rgba{0.4f, 0.4f, 0.4f, 1.0f}));
    EXPECT_EQ(doc_->scene->MaterialSpecular, (Rgba{0.51f, 0.51f, 0.51f, 1.0f}));
    EXPECT_EQ(doc_->scene->ModelMode, 1);
}

TEST_F(SurfacePageTest, AHeightOutOfRangeIsRefusedAndKeepsThePage) {
    LoadMaster();
    const SceneProperties before = *doc_->scene;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Choose(sheet);
        Script(sheet, "1166", "20000");
        forms::SendMessage(sheet.Handle(), KS_EDIT_INVALID, 1166, 0);
    });
    driver_.Answer(win::IDOK, "Please enter a number between 1.000000 and 10000.000000.");
    OnSheet([&](CKsPropertySheetBase &sheet) {
        EXPECT_FALSE(sheet.SetActivePage(0));
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        Script(sheet, "1166", "abc");
        forms::SendMessage(sheet.Handle(), KS_EDIT_INVALID, 1166, 0);
    });
    driver_.Answer(win::IDOK, "Please enter a number.");
    // Cancel on its way: the field is not checked.
    OnSheet([&](CKsPropertySheetBase &sheet) {
        forms::SendMessage(sheet.Handle(), KS_BUTTON_DOWN, 2, 0);
        forms::SendMessage(sheet.Handle(), KS_EDIT_INVALID, 1166, 0);
    });
    EXPECT_EQ(RunSheet(false), 2);
    EXPECT_EQ(*doc_->scene, before);
}

} // namespace
