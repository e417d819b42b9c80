// The scene record, the stored preferences and the small dialogs.
#include <QApplication>
#include <QProgressBar>
#include <gtest/gtest.h>

#include "ks_view.h"
#include "ovforms/layout_check.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "ovwin/registry.h"
#include "progress_dlg.h"
#include "small_dialogs.h"
#include "test_support.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Exercises the scene record, the preferences kept in the registry and the small dialogs. The
// plain scene-record tests work on values alone, while the fixture gives the others a fresh
// document, a temporary folder and the shared modal driver. A modal test queues its steps on the
// driver first and then calls DoModal, which plays them in order, so the order of queueing is the
// script. Teardown fails a test whose steps went wrong.
class Dialogs : public testing::Test {
protected:
    void SetUp() override { doc_ = MakeDocument(); }
    void TearDown() override {
        EXPECT_TRUE(driver_.TakeFailures().isEmpty())
            << driver_.Failures().join("\n").toStdString();
        // The driver is one instance shared by the tests, so steps left in its queue would run
        // against the next test's dialog.
        driver_.ClearSteps();
    }
    forms::ModalDriver &driver_ = forms::ModalDriver::Instance();
    TempDir dir_;
    std::unique_ptr<CKsDoc> doc_;
};

TEST(SceneRecord, BitmapWidthKeepsTheAspect) {
    SceneProperties s;
    s.screenAspect = 1.6;
    // The height follows from the width: 960 / 1.6 = 600.
    s.SetBitmapWidth(960);
    EXPECT_EQ(s.BitmapWidth, 960);
    EXPECT_EQ(s.BitmapHeight, 600);
    // A refused width must leave both fields alone, so the pair never falls out of proportion.
    for (int refused : {0, 10000, -3}) {
        s.SetBitmapWidth(refused);
        EXPECT_EQ(s.BitmapWidth, 960);
        EXPECT_EQ(s.BitmapHeight, 600);
    }
    SceneProperties copy = s;
    copy.BackdropImageFileName = "sky.bmp";
    EXPECT_TRUE(s.BackdropImageFileName.empty());
    EXPECT_EQ(SceneProperties{}.materialColour, (Rgba{0.6f, 0.4f, 0.0f, 1.0f}));
}

TEST(SceneRecord, ParseColourText) {
    // A component that is not a number reads as 0 without stopping the parse: after "x" the fourth
    // value still arrives as 0.75. Components left out, as in "{1,2}", come back as 0, and blanks
    // around the braces and commas are skipped.
    const struct {
        const char *text;
        Rgba expected;
    } cases[] = {
        {"{0.5,0.25,1,0}", {0.5f, 0.25f, 1.0f, 0.0f}},
        {" {0.1, 0.2 ,x, 0.75} ", {0.1f, 0.2f, 0.0f, 0.75f}},
        {"{1,2}", {1.0f, 2.0f, 0.0f, 0.0f}},
        {"", {}},
    };
    for (const auto &c : cases) {
        // Declared inside the loop so that no component carries over from the row before.
        Rgba got;
        ParseColourText(c.text, &got.r, &got.g, &got.b, &got.a);
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST_F(Dialogs, FirstStartWritesTheDefaultsAndAppliesNothing) {
    // Starts from a missing key; values left by an earlier view would otherwise count as stored
    // preferences.
    win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, kSettingsKey);
    // Differs from the white background written as the default, so the later comparison would show
    // it if the defaults were also applied to the scene.
    doc_->scene->BackgroundColor = {0.1f, 0.2f, 0.3f, 0.0f};
    auto view = std::make_unique<CKsView>(*doc_);
    uint32_t value = 0;
    ASSERT_TRUE(win::RegReadDWord(kSettingsKey, "Precision", &value));
    EXPECT_EQ(value, 2u);
    ASSERT_TRUE(win::RegReadDWord(kSettingsKey, "Refresh Delay", &value));
    EXPECT_EQ(value, 1000u);
    ASSERT_TRUE(win::RegReadDWord(kSettingsKey, "UpdateWhileRendering", &value));
    EXPECT_EQ(value, 0u);
    std::vector<uint8_t> colours;
    ASSERT_TRUE(win::RegReadBinary(kSettingsKey, "default colours 1", &colours));
    // Two groups of four bytes, red, green, blue and a zero: first the no-data colour, then the
    // background.
    EXPECT_EQ(colours, (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(doc_->scene->BackgroundColor, (Rgba{0.1f, 0.2f, 0.3f, 0.0f}));
    EXPECT_EQ(doc_->settings->precision, 2);
}

TEST_F(Dialogs, StoredPreferencesAreAppliedAndWrittenBack) {
    win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, kSettingsKey);
    ASSERT_TRUE(
        win::RegWriteBinary(kSettingsKey, "default colours 1", {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}));
    ASSERT_TRUE(win::RegWriteDWord(kSettingsKey, "Precision", 5));
    // Any value but 0 and 1 shows the conversion: 7 is read as true and is written back as 1.
    ASSERT_TRUE(win::RegWriteDWord(kSettingsKey, "UpdateWhileRendering", 7));
    {
        // The constructor reads the registry and the destructor writes it, so the block's end is
        // what stores the changes made inside it.
        CKsView view(*doc_);
        // The fourth stored byte is not the alpha: it is 0 here, yet the colour comes out with
        // alpha 1.
        EXPECT_EQ(doc_->scene->NoDataColor, (Rgba{1.0f, 0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(doc_->scene->BackgroundColor, (Rgba{0.0f, 0.0f, 1.0f, 1.0f}));
        EXPECT_EQ(doc_->settings->precision, 5);
        EXPECT_TRUE(doc_->settings->updateWhileRendering);
        uint32_t delay = 0; // missing: written with its default
        ASSERT_TRUE(win::RegReadDWord(kSettingsKey, "Refresh Delay", &delay));
        EXPECT_EQ(delay, 1000u);
        doc_->scene->NoDataColor = {0.0f, 1.0f, 0.0f, 1.0f};
        doc_->settings->refreshDelay = 250;
    }
    std::vector<uint8_t> colours;
    ASSERT_TRUE(win::RegReadBinary(kSettingsKey, "default colours 1", &colours));
    // The no-data colour changed to green is stored as 0, 0xFF, 0 with a zero fourth byte; the
    // untouched background keeps its bytes.
    EXPECT_EQ(colours, (std::vector<uint8_t>{0, 0xFF, 0, 0, 0, 0, 0xFF, 0}));
    uint32_t delay = 0, update = 0;
    ASSERT_TRUE(win::RegReadDWord(kSettingsKey, "Refresh Delay", &delay));
    ASSERT_TRUE(win::RegReadDWord(kSettingsKey, "UpdateWhileRendering", &update));
    EXPECT_EQ(delay, 250u);
    EXPECT_EQ(update, 1u);
}

TEST_F(Dialogs, PreferencesRefuseOutOfRangeValues) {
    CKsPreferencesDlg dialog(*doc_);
    EXPECT_TRUE(forms::LayoutFaults(dialog).isEmpty());
    driver_.Set("Precision", "17");
    driver_.Click("OK");
    // The answer must be queued right after the click that opens the message box. The refused OK
    // leaves the dialog open, so the next steps correct the same form.
    driver_.Answer(win::IDOK, "Please enter an integer between 0 and 16.");
    driver_.Set("Precision", "3");
    driver_.Set("RefreshTime", "0");
    driver_.Click("OK");
    driver_.Answer(win::IDOK, "Please enter an integer between 1 and 20000.");
    driver_.Set("RefreshTime", "500");
    driver_.Set("UpdateWhileRendering", "1");
    driver_.Click("OK");
    EXPECT_EQ(dialog.DoModal(), forms::IDOK_RESULT);
    EXPECT_EQ(doc_->settings->precision, 3);
    EXPECT_EQ(doc_->settings->refreshDelay, 500);
    EXPECT_TRUE(doc_->settings->updateWhileRendering);

    CKsPreferencesDlg again(*doc_);
    driver_.Set("Precision", "9");
    // Cancel drops the typed 9, and the precision stays at the 3 accepted before.
    driver_.Click("Cancel");
    EXPECT_EQ(again.DoModal(), forms::IDCANCEL_RESULT);
    EXPECT_EQ(doc_->settings->precision, 3);
}

TEST_F(Dialogs, CloseGridsRemovesTheChosenLaterGrids) {
    GridSpec spec;
    ASSERT_EQ(LoadSpec(*doc_, dir_, "first.grd", spec), 0);
    {
        CKsCloseGridsDlg dialog(doc_->grids);
        // Starts at -1 so that a step that never ran cannot pass for an empty list.
        int listed = -1;
        driver_.Run([&](forms::TForm &) { listed = dialog.GridList->Count(); });
        driver_.Click("OK");
        EXPECT_EQ(dialog.DoModal(), forms::IDOK_RESULT);
        // The first grid is not offered for closing, so with one grid loaded the list is empty and
        // OK removes nothing.
        EXPECT_EQ(listed, 0);
        EXPECT_EQ(doc_->grids.size(), 1u);
    }
    ASSERT_EQ(LoadSpec(*doc_, dir_, "second.grd", spec), 0);
    ASSERT_EQ(LoadSpec(*doc_, dir_, "third.grd", spec), 0);
    CKsCloseGridsDlg dialog(doc_->grids);
    EXPECT_TRUE(forms::LayoutFaults(dialog).isEmpty());
    // The bar separates the rows to select, which are named without the file extension.
    driver_.Set("GridList", "second|third");
    driver_.Click("OK");
    EXPECT_EQ(dialog.DoModal(), forms::IDOK_RESULT);
    ASSERT_EQ(doc_->grids.size(), 1u);
    EXPECT_EQ(doc_->grids[0].BaseName(), "first");
}

TEST_F(Dialogs, GridExtentsRefuseLongTextsUntilEscape) {
    GridLayer grid;
    grid.xmin = 1.0, grid.xmax = 2.0, grid.ymin = 3.0, grid.ymax = 4.0, grid.zmin = 5.0,
    grid.zmax = 6.0;
    // Eastings in metres, heights in feet: X and Y show the coordinate system's unit.
    grid.coordSys = "CoordSys Earth Projection 8, 104, \"m\", -105, 0, 0.9996, 500000, 0";
    grid.unitsCode = 3;
    {
        CKsGridExtentsDlg dialog(grid, 2);
        EXPECT_TRUE(forms::LayoutFaults(dialog).isEmpty());
        EXPECT_EQ(dialog.XMin->Text(), "1.00");
        EXPECT_EQ(dialog.XUnits->Text(), "m");
        EXPECT_EQ(dialog.YUnits->Text(), "m");
        driver_.Click("OK");
        EXPECT_EQ(dialog.DoModal(), forms::IDOK_RESULT);
    }
    // The unit is the quoted name in the coordinate system text, wherever the projection places
    // it; the last case has none and yields "degree".
    const struct {
        const char *coordSys;
        const char *units;
    } systems[] = {
        {"CoordSys Earth Projection 3, 74, \"survey ft\", -96, 23, 29.5, 45.5, 0, 0",
         "survey ft"},
        {"CoordSys NonEarth Units \"km\" Bounds (0, 0) (10, 10)", "km"},
        {"CoordSys Earth Projection 1, 104", "degree"},
    };
    for (const auto &system : systems) {
        grid.coordSys = system.coordSys;
        EXPECT_EQ(grid.CoordinateUnits(), system.units) << system.coordSys;
    }
    CKsGridExtentsDlg dialog(grid, 16);
    // One digit, the point and 16 decimals make 18 characters, over the limit of 16, so even the
    // untouched text is refused on OK and only closing the form ends the dialog, as a cancel.
    EXPECT_EQ(dialog.ZMax->Text(), "6.0000000000000000");
    driver_.Click("OK");
    driver_.Answer(win::IDOK, "Please enter no more than 16 characters.");
    driver_.CloseForm();
    EXPECT_EQ(dialog.DoModal(), forms::IDCANCEL_RESULT);
}

TEST_F(Dialogs, ProgressPercentText) {
    CKsProgressDlg dialog;
    EXPECT_EQ(dialog.Caption(), "Rendering Scene");
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(dialog.PercentText(), " 0 %");
    dialog.SetPos(0);
    EXPECT_EQ(dialog.PercentText(), " 0 %");
    // One step from 0 moves the bar a tenth of its initial range.
    dialog.StepIt();
    EXPECT_EQ(dialog.PercentText(), "10%");
    dialog.SetRange(0, 6);
    dialog.SetPos(3);
    EXPECT_EQ(dialog.PercentText(), "50%");
    dialog.SetPos(6);
    EXPECT_EQ(dialog.PercentText(), "100%");
    // The bar keeps its position in range units, 6 of 0 to 6, while the text shows the share: 3 of
    // 6 gave 50%.
    EXPECT_EQ(dialog.Progress->value(), 6);
    EXPECT_FALSE(dialog.CheckCancelButton());
    // The click only records the request and leaves the window open. The caller polls for it, and
    // the first check that returns true also clears it.
    dialog.Cancel->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.CheckCancelButton());
    EXPECT_FALSE(dialog.CheckCancelButton());
    dialog.DestroyWindow();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Dialogs, ProgressDisablesItsOwnerMeanwhile) {
    QWidget owner;
    owner.show();
    CKsProgressDlg dialog(QStringLiteral("Loading Grid"));
    ASSERT_TRUE(dialog.Create(&owner));
    // The dialog is not run modally, so disabling the owner from Create to DestroyWindow is what
    // keeps input away from it.
    EXPECT_FALSE(owner.isEnabled());
    dialog.DestroyWindow();
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(Dialogs, TitledColourDialogShowsItsCaption) {
    CTitledColourDialog dialog("Null-Value Colour", 0x0000FF);
    // Empties the log so that the entry found below can only come from this dialog.
    driver_.TakeLog();
    driver_.ChooseColour(QColor(0, 255, 0));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, 0x00FF00u);
    EXPECT_TRUE(driver_.TakeLog().contains("colour dialog Null-Value Colour"));
}

TEST_F(Dialogs, SplashOnlyWhenEnabledAndClosedByAKey) {
    QWidget owner;
    CKsSplashWnd::EnableSplashScreen(false);
    CKsSplashWnd::ShowSplashScreen(&owner);
    EXPECT_EQ(CKsSplashWnd::Current(), nullptr);
    CKsSplashWnd::EnableSplashScreen(true);
    CKsSplashWnd::ShowSplashScreen(&owner);
    ASSERT_NE(CKsSplashWnd::Current(), nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // True means the key was used up by closing the splash; once it is gone the same key is let
    // through.
    EXPECT_TRUE(CKsSplashWnd::PreTranslateAppMessage(&key));
    QApplication::processEvents();
    // Qt's processEvents does not carry out deferred deletions posted outside an event loop, so
    // they are sent explicitly before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CKsSplashWnd::Current(), nullptr);
    EXPECT_FALSE(CKsSplashWnd::PreTranslateAppMessage(&key));
    // The switch is static and would stay on for later tests.
    CKsSplashWnd::EnableSplashScreen(false);
}

} // namespace
