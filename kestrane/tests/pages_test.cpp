// The pages of the scene-properties sheet on a display: each page's fields, spins, sliders
// and buttons as a user works them, and what reaches the scene.
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>

#include "ks_controls.h"
#include "scene_preview.h"
#include "loaded_grids_page.h"
#include "ovwin/message_box.h"
#include "scene_sheet.h"
#include "sheet_fixture.h"
#include "surface_page.h"
#include "viewing_page.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Tests queue their work first: OnSheet adds a step on the open sheet and the driver's calls add
// answers to dialogs. RunSheet then opens the sheet and the steps run in the order queued. It
// returns 1 when the sheet ends with OK and 2 when it ends with Cancel.
class ViewingPageTest : public SheetTest {
protected:
    // The refresh delay of 20 seconds keeps the sheet's own timer out of a test, so changes reach
    // the scene only through the steps. The camera is reset last, once the master is loaded and
    // the scene set up.
    void LoadMaster() {
        view_ = std::make_unique<CKsView>(*doc_);
        doc_->settings->refreshDelay = 20000;
        ASSERT_EQ(LoadSpec(*doc_, dir_, "master.grd", CameraMaster()), 0);
        doc_->InitScene();
        doc_->ResetCamera();
    }
    static QString Text(CKsPropertySheetBase &sheet, const char *id) {
        // The cast is unchecked, so the id must be that of a number field.
        return static_cast<CKsNumEditCtrl *>(Shown(sheet, id))->Text();
    }
};

// The camera is given around the looked-at point in mode 0. Mode 1 states the same line of sight
// from the camera, so azimuth 200 becomes 20 and inclination 30 becomes -30. Both end points must
// stay where they were.
TEST_F(ViewingPageTest, FromYourLocationTurnsTheAnglesAndKeepsTheCamera) {
    LoadMaster();
    doc_->SetCameraToLocation(500, 250, 0, 200, 30, 3000);
    doc_->scene->ViewingMode = 0;
    // A copy, not a reference, since the scene itself changes while the sheet is open.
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
        // The looked-at point follows from the camera point and the angles in this mode, so it is
        // locked.
        EXPECT_FALSE(sheet.ViewingPage->To[0]->isEnabled());
        EXPECT_TRUE(sheet.ViewingPage->Azimuth->isEnabled());
        EXPECT_FALSE(sheet.ViewingPage->Distance->isEnabled());
        // Between modes 0 and 2 only the enabled controls change.
        Script(sheet, "1204", "1");
        // Leaving mode 1 turns the angles back by the same half circle, 20 + 180 = 200.
        EXPECT_EQ(Text(sheet, "1124"), "200.00");
        Script(sheet, "1202", "1");
        EXPECT_EQ(Text(sheet, "1124"), "200.00");
        // With this choice both points are edited and the angles follow from them, the reverse of
        // the mode before.
        EXPECT_FALSE(sheet.ViewingPage->Azimuth->isEnabled());
        EXPECT_TRUE(sheet.ViewingPage->To[2]->isEnabled());
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(ViewingPageTest, CenterPutsTheCameraBackOverTheMaster) {
    LoadMaster();
    // Camera and mode are first moved away from the values expected below, so the button must set
    // each of them itself.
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
        // The slider has 10000 steps for a distance of up to 8000: 3000 / 8000 x 10000 = 3750.
        EXPECT_EQ(sheet.ViewingPage->DistanceSlider->Position(), 3750);
        // The slider moves the distance: 5000 x 8000 x 0.0001.
        Script(sheet, "1165", "5000");
        EXPECT_EQ(Text(sheet, "1127"), "4000.00");
        // Moving the slider counts as an edit of the page, just as typing the distance would.
        EXPECT_TRUE(sheet.ViewingPage->HasChanges());
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(ViewingPageTest, SpinsHoldTheCameraAngleAndWrapTheAzimuth) {
    LoadMaster();
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Script(sheet, "1126", "0");
        // The camera angle stops at its lower end: a step down from 0 stays at 0. The azimuth
        // further down goes round instead.
        Script(sheet, "1007", "down");
        EXPECT_EQ(Text(sheet, "1126"), "0.00");
        Script(sheet, "1007", "up 2");
        EXPECT_EQ(Text(sheet, "1126"), "2.00");
        Script(sheet, "1202", "1");
        Script(sheet, "1203", "1"); // the angles are edited in mode 1
        Script(sheet, "1124", "0");
        Script(sheet, "1005", "down");
        // The step that wraps lands on 360 itself, not on 359.
        EXPECT_EQ(Text(sheet, "1124"), "360.00");
        Script(sheet, "1125", "90");
        Script(sheet, "1006", "up");
        // The inclination stops at 90 and does not go on over the top.
        EXPECT_EQ(Text(sheet, "1125"), "90.00");
    });
    EXPECT_EQ(RunSheet(), 1);
}

// The Surface and Lighting page, chosen by its tab as a user does.
class SurfacePageTest : public ViewingPageTest {
protected:
    // Pages are counted from 0, so this is the second tab. Turning to it leaves the Viewing page.
    static void Choose(CKsPropertySheetBase &sheet) { Script(sheet, "PageControl", "#1"); }
};

TEST_F(SurfacePageTest, PictureSizeKeepsTheScreensAspect) {
    LoadMaster();
    doc_->scene->screenAspect = 1.6;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Choose(sheet);
        ASSERT_EQ(sheet.GetActiveIndex(), 1);
        // Each of the two fields sets the other through the aspect: a height of 600 gives 600 x
        // 1.6 = 960, and a width of 1000 gives 1000 / 1.6 = 625.
        Script(sheet, "1166", "600");
        EXPECT_EQ(sheet.SurfacePage->BitmapWidth->value, 960.0);
        EXPECT_EQ(Text(sheet, "1167"), "960.00");
        Script(sheet, "1167", "1000");
        EXPECT_EQ(sheet.SurfacePage->BitmapHeight->value, 625.0);
        EXPECT_TRUE(sheet.SurfacePage->HasChanges());
    });
    EXPECT_EQ(RunSheet(), 1);
    // OK takes the last pair of values, now as whole pixels.
    EXPECT_EQ(doc_->scene->BitmapWidth, 1000);
    EXPECT_EQ(doc_->scene->BitmapHeight, 625);
}

TEST_F(SurfacePageTest, LightPercentagesAreTheMeanOfTheChannels) {
    LoadMaster();
    // The mean is of red, green and blue only: (0.2 + 0.4 + 0.6) / 3 = 0.4. With the fourth value
    // counted in it would be 0.55.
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
    // The page holds one percentage for three channels, so applying it writes the mean to each.
    // The tint 0.2, 0.4, 0.6 is lost although this field was not edited, and the fourth value
    // stays 1.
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
        // The notice goes straight to the sheet with the id of the field. The page answers with
        // the range message, which the next queued step closes.
        forms::SendMessage(sheet.Handle(), KS_EDIT_INVALID, 1166, 0);
    });
    driver_.Answer(win::IDOK, "Please enter a number between 1.000000 and 10000.000000.");
    OnSheet([&](CKsPropertySheetBase &sheet) {
        // Turning the page is refused while the field still holds 20000, and the index stays at 1.
        EXPECT_FALSE(sheet.SetActivePage(0));
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        // Text that is no number gets its own message, without the range.
        Script(sheet, "1166", "abc");
        forms::SendMessage(sheet.Handle(), KS_EDIT_INVALID, 1166, 0);
    });
    driver_.Answer(win::IDOK, "Please enter a number.");
    // Cancel on its way: the field is not checked.
    OnSheet([&](CKsPropertySheetBase &sheet) {
        // Id 2 is Cancel. Once its press is known, the same notice shows nothing, which is why no
        // answer is queued after this step.
        forms::SendMessage(sheet.Handle(), KS_BUTTON_DOWN, 2, 0);
        forms::SendMessage(sheet.Handle(), KS_EDIT_INVALID, 1166, 0);
    });
    EXPECT_EQ(RunSheet(false), 2);
    EXPECT_EQ(*doc_->scene, before);
}

// The Loaded Grids page on the selected grid of the sheet's list.
class LoadedGridsPageTest : public ViewingPageTest {
protected:
    static void Choose(CKsPropertySheetBase &sheet) { Script(sheet, "PageControl", "#2"); }
};

TEST_F(LoadedGridsPageTest, TheSelectedGridsSettingsWithWidenedClipRanges) {
    LoadMaster();
    GridSpec spec = CameraMaster();
    // Moved by 100 from the master, which is near enough to load and keeps its x fields apart from
    // the master's.
    spec.xmin = 100, spec.xmax = 1100;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "shifted.grd", spec), 0);
    GridLayer &shifted = doc_->grids[1];
    shifted.Alpha = 0.5;
    shifted.MinClipExtentX = 0;
    shifted.MaxClipExtentX = int32_t(shifted.ncols);
    shifted.ShowBase = true;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        // The row is looked up by its caption, because drapes and other grids in the list shift
        // the row numbers.
        for (int i = 0; i < sheet.GridList->Count(); ++i)
            if (sheet.GridList->Caption(i) == "shifted")
                Script(sheet, "4004", QStringLiteral("click #%1 0").arg(i));
        Choose(sheet);
        CKsLoadedGridsPage &page = *sheet.LoadedGridsPage;
        EXPECT_EQ(sheet.PageControl()->Pages(2)->Caption(), "shifted");
        // The range is wider by half a unit of the second decimal, 100 - 0.005 and 1100 + 0.005.
        // An end that was rounded for display therefore still passes the range check.
        EXPECT_DOUBLE_EQ(page.XMin->minimum, 99.995);
        EXPECT_DOUBLE_EQ(page.XMax->maximum, 1100.005);
        EXPECT_EQ(page.Transparency->Position(), 50);
        EXPECT_EQ(Text(sheet, "1122"), "100.00");
        EXPECT_EQ(Text(sheet, "1123"), "1100.00");
        EXPECT_TRUE(page.Thickness->isEnabled());
        Script(sheet, "1122", "400");
        Script(sheet, "1123", "700");
        // The button drops both limits typed above and shows the full width of the grid again.
        Script(sheet, "1135", "");
        EXPECT_EQ(Text(sheet, "1122"), "100.00");
        EXPECT_EQ(Text(sheet, "1123"), "1100.00");
        Script(sheet, "1122", "600"); // trunc(500 / 1000 x 101 + 0.5): node 51
        Script(sheet, "1205", "0");
        Script(sheet, "1159", "30");
        EXPECT_TRUE(page.HasChanges());
        // Applied by hand, so the document can be checked while the sheet is still open.
        page.ApplyToScene();
        EXPECT_EQ(doc_->grids[1].MinClipExtentX, 51);
        EXPECT_FALSE(doc_->grids[1].ShowBase);
        EXPECT_NEAR(doc_->grids[1].Alpha, 0.3, 1e-12);
        EXPECT_FALSE(page.Thickness->isEnabled()); // no base, no thickness
        // A drape row leaves only the drape's controls.
        Script(sheet, "4004", "click #0 0");
    });
    EXPECT_EQ(RunSheet(), 1);
    EXPECT_EQ(CKsLoadedGridsPage::HalfUnit(0), 0.5);
    EXPECT_EQ(CKsLoadedGridsPage::HalfUnit(11), 5e-12);
    // The half unit stops shrinking at 12 decimals: 14 decimals give the 5e-13 that belongs to 12.
    EXPECT_EQ(CKsLoadedGridsPage::HalfUnit(14), 5e-13);
}

TEST_F(LoadedGridsPageTest, ManyPolygonsAreAskedForAndCancelPutsTheSliderBack) {
    view_ = std::make_unique<CKsView>(*doc_);
    doc_->settings->refreshDelay = 20000;
    GridSpec spec;
    spec.ncols = 4000;
    spec.nrows = 4000;
    spec.xmax = 3999;
    spec.ymax = 3999;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "big.grd", spec), 0);
    doc_->InitScene();
    doc_->ResetCamera();
    GridLayer &big = doc_->grids[0];
    // The whole grid lies inside the clip, so all 4000 x 4000 cells count, at two triangles each:
    // 32,000,000.
    big.MinClipExtentX = big.MinClipExtentY = 0;
    big.MaxClipExtentX = big.MaxClipExtentY = 4000;
    big.Visible = false; // nothing for the software rasteriser to draw meanwhile
    const uint32_t previewCols = big.previewCols;
    // Set in the first step and read in the second. Both steps hold it by reference, so it has to
    // live until RunSheet returns.
    int shownBefore = -1;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Choose(sheet);
        shownBefore = sheet.LoadedGridsPage->Resolution->Position();
        // The question is about visible polygons, so the grid is shown just for the check and
        // hidden again in the next step.
        doc_->grids[0].Visible = true;
        Script(sheet, "1160", "1000");
        sheet.LoadedGridsPage->PolygonCountCheck();
    });
    driver_.Answer(win::IDCANCEL,
                   "This grid has 32000000 visible polygons. \nDo you want to continue with render?");
    OnSheet([&](CKsPropertySheetBase &sheet) {
        CKsLoadedGridsPage &page = *sheet.LoadedGridsPage;
        // Answering Cancel takes back only the slider. The sheet stays open and the next position
        // can be tried at once.
        EXPECT_EQ(page.Resolution->Position(), shownBefore);
        EXPECT_NE(shownBefore, 1000);
        // The first question is still in the log and would be found by the search below.
        driver_.TakeLog();
        Script(sheet, "1160", "2");
        page.ApplyToScene(); // 64,000 polygons: not asked
        EXPECT_FALSE(driver_.TakeLog().join("\n").contains("visible polygons"));
        // Position 2 of 1000 over 4000 columns gives 8.
        EXPECT_EQ(doc_->grids[0].previewCols, 8u);
        doc_->grids[0].Visible = false;
    });
    EXPECT_EQ(RunSheet(false), 2);
    // Cancel on the sheet also takes back the resolution that was already applied to the grid.
    EXPECT_EQ(doc_->grids[0].previewCols, previewCols);
}

// Changes on every page, a grid loaded and a drape unloaded, then Cancel: all is as before.
TEST_F(ViewingPageTest, CancelAfterEveryPageGivesBackSceneAndLayers) {
    LoadMaster();
    ASSERT_EQ(LoadSpec(*doc_, dir_, "second.grd", CameraMaster()), 0);
    std::ofstream(dir_.File("cover.drp")) << "BVQT_DRP_AA_1_10\nmap.bmp\n" << CameraMaster().coordSys
                                          << "\n-5 1005 -5 505\n";
    // The same drape is loaded twice. Only the alpha given to the second one tells them apart
    // after the unload.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(doc_->LoadDrape(dir_.File("cover.drp"), &doc_->grids[1]), 0);
    doc_->grids[1].drapes[1].Alpha = 0.75;
    const SceneProperties scene = *doc_->scene;
    // Full copies of the layers, since the originals are edited, extended and moved in the vector
    // before they are compared.
    const std::vector<GridLayer> before = doc_->grids;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Script(sheet, "1126", "30");
        Script(sheet, "PageControl", "#1");
        EXPECT_EQ(doc_->scene->ViewFieldAngle, 30.0); // applied when the page was left
        Script(sheet, "1169", "70");
        Script(sheet, "1177", "1");
        for (int i = 0; i < sheet.GridList->Count(); ++i)
            if (sheet.GridList->Caption(i) == "second")
                Script(sheet, "4004", QStringLiteral("click #%1 0").arg(i));
        EXPECT_NE(doc_->scene->LightAmbient, scene.LightAmbient); // applied before the move
        Script(sheet, "PageControl", "#2");
        Script(sheet, "1159", "20");
        Script(sheet, "1117", "3");
        Script(sheet, "1206", "1");
        Script(sheet, "4004", "click #0 0"); // the first drape of "second"
        // Moving to a drape's row applied the grid's pending edits: 20 percent became 0.2.
        EXPECT_EQ(doc_->grids[1].Alpha, 0.2);
        Script(sheet, "1200", "10");
        Script(sheet, "1204", "1");
        // The remaining drape moves from index 1 to index 0 here, and Cancel must still find the
        // settings that belong to it.
        sheet.UnloadButton->Click(); // its first drape
        sheet.LoadButton->Click();
    });
    // The file is written while the steps are being queued, before the sheet opens. The choice
    // itself waits for the dialog of the Load button.
    driver_.ChooseFile(QString::fromStdString(WriteGrid(dir_.File("third.grd"), CameraMaster())));
    EXPECT_EQ(RunSheet(false), 2);
    EXPECT_EQ(*doc_->scene, scene);
    // Cancel gives back settings, not the set of layers: the third grid stays loaded and the
    // unloaded drape stays away.
    ASSERT_EQ(doc_->grids.size(), 3u);
    for (size_t g = 0; g < 2; ++g) {
        const GridLayer &now = doc_->grids[g], &was = before[g];
        EXPECT_EQ(now.Alpha, was.Alpha) << g;
        EXPECT_EQ(now.HeightExaggeration, was.HeightExaggeration) << g;
        EXPECT_EQ(now.DrawUnderside, was.DrawUnderside) << g;
        EXPECT_EQ(now.previewCols, was.previewCols) << g;
        EXPECT_EQ(now.MinClipExtentX, was.MinClipExtentX) << g;
    }
    ASSERT_EQ(doc_->grids[1].drapes.size(), 1u);
    EXPECT_EQ(doc_->grids[1].drapes[0].Alpha, 0.75); // the second drape's own alpha
    // Compared with the old index 1: settings return to the layer they came from, not to the place
    // in the list.
    EXPECT_EQ(doc_->grids[1].drapes[0].HideNullPixels, before[1].drapes[1].HideNullPixels);
}

// A field holding no number when Cancel is pressed says nothing; released outside Cancel,
// the page checks its fields.
TEST_F(ViewingPageTest, PressingCancelOverABadFieldShowsNoMessage) {
    LoadMaster();
    const SceneProperties scene = *doc_->scene;
    driver_.Type("1126", "abc");
    OnSheet([&](CKsPropertySheetBase &sheet) {
        forms::SendMessage(sheet.Handle(), KS_BUTTON_DOWN, 2, 0);
        // A release outside the button means Cancel was not chosen, so the check that the press
        // held back now runs and the bad text brings its message.
        forms::SendMessage(sheet.Handle(), KS_BUTTON_UP_OUTSIDE, 2, 0);
    });
    driver_.Answer(win::IDOK, "Please enter a number.");
    OnSheet([&](CKsPropertySheetBase &sheet) {
        // Empties the log of that first message, so the last check covers only the real click on
        // Cancel.
        driver_.TakeLog();
        QTest::mouseClick(sheet.CancelNotify, Qt::LeftButton);
    });
    // Opened here and not through RunSheet, because cancelPressed is read from the sheet after it
    // has closed.
    CKsPropertySheetBase sheet(*doc_, IDS_SCENE_PROPERTIES, nullptr);
    EXPECT_EQ(sheet.Run(), 2);
    EXPECT_TRUE(sheet.cancelPressed);
    EXPECT_FALSE(driver_.TakeLog().join("\n").contains("message:"));
    EXPECT_EQ(*doc_->scene, scene);
}

// A change reaches the scene one tick after the tick that saw it; invalid data waits four
// seconds before the next attempt.
TEST_F(ViewingPageTest, TheRefreshTimerAppliesOneTickLate) {
    LoadMaster();
    long long now = 1000;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        // Time comes from a variable of the test and the ticks are called by hand, so no step has
        // to wait.
        sheet.clock = [&] { return now; };
        EXPECT_EQ(sheet.RefreshTimer->interval(), 20000);
        EXPECT_TRUE(sheet.RefreshTimer->isActive());
        Script(sheet, "1126", "30");
        // The first tick only notices the change and the scene keeps 45. The second applies it.
        sheet.OnRefreshTimer();
        EXPECT_EQ(doc_->scene->ViewFieldAngle, 45.0);
        sheet.OnRefreshTimer();
        EXPECT_EQ(doc_->scene->ViewFieldAngle, 30.0);
        EXPECT_FALSE(sheet.ViewingPage->HasChanges());

        Script(sheet, "1118", "123");
        Script(sheet, "1126", "abc");
        // The noticing tick again. The tick after it finds text that is no number, applies nothing
        // and puts off the next attempt from 1000 to 1004.
        sheet.OnRefreshTimer();
        sheet.OnRefreshTimer(); // invalid: the next attempt at now + 4
        Script(sheet, "1126", "40");
        // At 1003 the field is valid again, but two ticks, normally enough, do nothing before the
        // wait is over.
        now += 3;
        sheet.OnRefreshTimer();
        sheet.OnRefreshTimer();
        EXPECT_EQ(doc_->scene->ViewFieldAngle, 30.0);
        // At 1004 the wait is over, but the usual pair of ticks is still needed: one to notice the
        // change, one to apply it.
        now += 1;
        sheet.OnRefreshTimer();
        EXPECT_EQ(doc_->scene->ViewFieldAngle, 30.0);
        sheet.OnRefreshTimer();
        EXPECT_EQ(doc_->scene->ViewFieldAngle, 40.0);
    });
    EXPECT_EQ(RunSheet(), 1);
}

// Tab and Shift+Tab run the sheet's own cycle between the page, the list and the buttons.
TEST_F(ViewingPageTest, TabCyclesThroughPageListAndButtons) {
    LoadMaster();
    OnSheet([&](CKsPropertySheetBase &sheet) {
        // Puts the focus on one control, presses the key there and gives back the control that has
        // the focus afterwards.
        auto tab = [&](QWidget *from, bool forward) {
            from->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            return sheet.focusWidget();
        };
        QTabBar *tabs = sheet.PageControl()->findChild<QTabBar *>();
        ASSERT_TRUE(tabs);
        // Forward the cycle runs from the page to the list, on to OK and the other buttons, and
        // from Load to the tabs. The Shift+Tab checks below walk the same ring backwards.
        EXPECT_EQ(tab(sheet.GridList, true), sheet.OkButton());
        EXPECT_EQ(tab(sheet.HelpButton, true), sheet.ExtentsButton);
        EXPECT_EQ(tab(sheet.LoadButton, true), tabs);
        EXPECT_EQ(tab(sheet.ViewingPage->ToSliders[2], true), sheet.GridList);
        EXPECT_EQ(tab(sheet.ExtentsButton, false), sheet.HelpButton);
        EXPECT_EQ(tab(sheet.OkButton(), false), sheet.GridList);
        EXPECT_EQ(tab(sheet.GridList, false), sheet.ViewingPage->ToSliders[2]);
        EXPECT_EQ(tab(sheet.ViewingPage->FromAndTo, false), tabs);
        EXPECT_EQ(tab(tabs, false), sheet.LoadButton);
    });
    EXPECT_EQ(RunSheet(), 1);
}

// A click on the preview picks the surface under it as the view does.
TEST_F(ViewingPageTest, ThePreviewPicksUnderAClick) {
    LoadMaster();
    OnSheet([&](CKsPropertySheetBase &sheet) {
        CKsPreviewWnd *preview = sheet.Preview;
        // Grabbing forces a drawing, and the pick needs something drawn under the click.
        ASSERT_FALSE(preview->grabFramebuffer().isNull()); // drawn once
        const QPoint centre = preview->rect().center();
        // A release alone is enough, since picking happens on release. The event carries the point
        // both in the preview and on the screen.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre),
                            QPointF(preview->mapToGlobal(centre)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(preview, &release);
        EXPECT_EQ(sheet.PreviewTip().left(8), "master: ");
    });
    EXPECT_EQ(RunSheet(), 1);
}

} // namespace
