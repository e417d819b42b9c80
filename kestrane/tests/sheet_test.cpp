// The scene-properties sheet on a display: the sheet through the frame, the grid list with
// its check boxes, height column and buttons, loading and unloading layers, and Cancel giving
// back what the sheet changed. Runs under xvfb-run (the preview needs a rendering context);
// every dialog is answered by the modal driver.
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <functional>

#include "bitmap_utils.h"
#include "ks_controls.h"
#include "ks_view.h"
#include "main_frame.h"
#include "ovforms/layout_check.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "scene_preview.h"
#include "scene_sheet.h"
#include "sheet_fixture.h"
#include "string_table.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Mesa's driver stays loaded to the end: unloaded with the context, its allocations would be
// reported as leaks that no suppression can name.
const bool gDriverPinned = [] {
    for (const char *path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
        if (dlopen(path, RTLD_NOW | RTLD_NODELETE))
            return true;
    return false;
}();

TEST_F(SheetTest, TheFrameShowsTheSheetForItsCommandAndForOpenedFiles) {
    CKsDocTemplate docTemplate(*doc_);
    CMainFrame frame(*doc_, docTemplate);
    QStringList captions;
    auto look = [&](forms::TForm &form) {
        auto &sheet = dynamic_cast<CKsPropertySheetBase &>(form);
        captions << sheet.windowTitle();
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            captions << sheet.GetPage(i)->Caption();
        captions << sheet.HelpButton->text();
    };
    driver_.Run(look);
    driver_.Click("IDOK");
    ASSERT_TRUE(docTemplate.OpenDocumentFile(WriteGrid(dir_.File("first.grd"), Spec())));
    EXPECT_EQ(captions, (QStringList{"3D Viewer: Scene Properties", "Viewing",
                                     "Surface and Lighting", "Loaded Grids", "&Help"}));
    EXPECT_EQ(LoadString(IDS_SCENE_PROPERTIES), "3D Viewer: Scene Properties");

    // OK from the command redraws the scene.
    captions.clear();
    doc_->scenePending = 0;
    driver_.Run(look);
    driver_.Click("IDOK");
    frame.Command(ID_VIEW_SCENE_PROPERTIES)->trigger();
    EXPECT_EQ(captions.value(0), "3D Viewer: Scene Properties");
    EXPECT_EQ(doc_->scenePending, 1);
    EXPECT_FALSE(doc_->sheetOpen);

    // Cancel after a file opened over the loaded grid puts that grid back.
    driver_.Click("IDCANCEL");
    EXPECT_TRUE(docTemplate.OpenDocumentFile(WriteGrid(dir_.File("second.grd"), Spec())));
    ASSERT_EQ(doc_->grids.size(), 1u);
    EXPECT_EQ(doc_->grids[0].BaseName(), "first");
    EXPECT_EQ(driver_.Pending(), 0u);
}

TEST_F(SheetTest, WithoutASceneRecordTheSheetAnswersThree) {
    LoadThree();
    doc_->scene.reset();
    CKsPropertySheetBase sheet(*doc_, IDS_SCENE_PROPERTIES, nullptr);
    EXPECT_EQ(sheet.Run(), 3);
    EXPECT_TRUE(driver_.TakeLog().isEmpty());
}

TEST_F(SheetTest, TheListShowsTheTopmostGridFirstWithItsDrapes) {
    LoadThree();
    OnSheet([&](CKsPropertySheetBase &sheet) {
        forms::TListView &list = *sheet.GridList;
        ASSERT_EQ(list.Count(), 6);
        QStringList names;
        std::vector<int> icons, indents;
        for (int i = 0; i < 6; ++i) {
            names << list.Caption(i);
            icons.push_back(list.ItemImage(i));
            indents.push_back(list.Indent(i));
        }
        EXPECT_EQ(names, (QStringList{"drape2", "grid2", "drape0", "grid0", "drape1", "grid1"}));
        EXPECT_EQ(icons, (std::vector<int>{2, 1, 2, 0, 2, 1}));
        EXPECT_EQ(indents, (std::vector<int>{1, 0, 1, 0, 1, 0}));
        EXPECT_EQ(list.ItemData(0), (0 << 16) | 2);
        EXPECT_EQ(list.ItemData(1), (9999 << 16) | 2);
        EXPECT_EQ(list.ItemData(3), (9999 << 16) | 0);
        EXPECT_EQ(list.ItemData(5), (9999 << 16) | 1);
        const GridLayer &g2 = doc_->grids[2];
        EXPECT_EQ(list.SubItem(1, 1).toStdString(),
                  PrintFixed(g2.ModelToWorldLength(g2.Height), 2));
        EXPECT_EQ(list.SubItem(3, 1).toStdString(),
                  PrintFixed(doc_->grids[0].ModelToWorldLength(1.0), 2));
        EXPECT_EQ(list.SubItem(5, 1), "0.00");
        EXPECT_EQ(list.SubItem(0, 1), "");
        EXPECT_EQ(list.StateImage(1), 2); // visible grid
        EXPECT_EQ(list.StateImage(0), 1); // a drape not yet shown
        EXPECT_EQ(list.headerItem()->text(0), "Layer");
        EXPECT_EQ(list.headerItem()->text(1), "Grid Height");

        EXPECT_EQ(list.ItemIndex(), 3); // the master's row
        EXPECT_TRUE(sheet.UnloadButton->isEnabled());
        EXPECT_TRUE(sheet.ExtentsButton->isEnabled());
        EXPECT_TRUE(sheet.LoadButton->isEnabled());
        Script(sheet, "4004", "click #2 0");
        EXPECT_EQ(list.ItemIndex(), 2);
        EXPECT_TRUE(sheet.UnloadButton->isEnabled());
        EXPECT_FALSE(sheet.ExtentsButton->isEnabled());
        // Moving by key: the buttons follow once the posted 0x465 is handled.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&list, &down);
        QCoreApplication::processEvents();
        EXPECT_EQ(list.ItemIndex(), 3);
        EXPECT_TRUE(sheet.ExtentsButton->isEnabled());
        // The buttons share the right part of the button row.
        const int row = sheet.LoadButton->parentWidget()->width();
        EXPECT_NEAR(sheet.ExtentsButton->x(), row * 10 / 39, 1);
        EXPECT_NEAR(sheet.UnloadButton->x(), row * 20 / 39, 1);
        EXPECT_NEAR(sheet.LoadButton->x() + sheet.LoadButton->width(), row, 2);
        // The preview keeps the screen's aspect.
        int w = 0, h = 0;
        FullScreenClientSize(&w, &h);
        EXPECT_NEAR(double(sheet.Preview->width()) / sheet.Preview->height(), double(w) / h, 0.02);
        const QStringList faults = forms::LayoutFaults(sheet);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(SheetTest, ChecksFollowTheLayersAndOneDrapeShowsAtATime) {
    LoadThree();
    ASSERT_EQ(doc_->LoadDrape(Drape("second"), &doc_->grids[0]), 0);
    OnSheet([&](CKsPropertySheetBase &sheet) {
        forms::TListView &list = *sheet.GridList;
        ASSERT_EQ(list.Caption(2), "drape0");
        ASSERT_EQ(list.Caption(3), "second");
        Script(sheet, "4004", "check #2");
        EXPECT_TRUE(doc_->grids[0].drapes[0].Visible);
        EXPECT_EQ(doc_->grids[0].ActiveDrape, 0);
        EXPECT_EQ(list.ItemIndex(), 2);
        Script(sheet, "4004", "check #3");
        EXPECT_TRUE(doc_->grids[0].drapes[1].Visible);
        EXPECT_FALSE(doc_->grids[0].drapes[0].Visible);
        EXPECT_EQ(doc_->grids[0].ActiveDrape, 1);
        EXPECT_EQ(list.StateImage(2), 1);
        EXPECT_EQ(list.StateImage(3), 2);
        // Space on the selected row toggles it too.
        ASSERT_EQ(list.Caption(6), "grid1");
        Script(sheet, "4004", "click #6 0");
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(&list, &space);
        EXPECT_FALSE(doc_->grids[1].Visible);
        EXPECT_EQ(list.StateImage(6), 1);
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(SheetTest, UnloadKeepsTheMasterAndRemovesOnlyTheSelectedLayer) {
    LoadThree();
    const uint64_t thirdId = doc_->grids[2].id.value;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Script(sheet, "4004", "click #3 0");
        sheet.UnloadButton->Click();
    });
    driver_.Answer(win::IDOK, "The master grid cannot be unloaded.");
    OnSheet([&](CKsPropertySheetBase &sheet) {
        EXPECT_EQ(doc_->grids.size(), 3u);
        EXPECT_EQ(sheet.GridList->Count(), 6);

        Script(sheet, "4004", "click #0 0"); // grid 2's drape
        sheet.UnloadButton->Click();
        ASSERT_EQ(doc_->grids.size(), 3u);
        EXPECT_TRUE(doc_->grids[2].drapes.empty());
        EXPECT_EQ(doc_->grids[0].drapes.size(), 1u);
        EXPECT_EQ(sheet.GridList->Count(), 5);

        Script(sheet, "4004", "click #4 0"); // grid 1
        ASSERT_EQ(sheet.GridList->Caption(4), "grid1");
        sheet.UnloadButton->Click();
        ASSERT_EQ(doc_->grids.size(), 2u);
        EXPECT_EQ(doc_->grids[1].id.value, thirdId); // grid 2 became grid 1
        EXPECT_EQ(sheet.GridList->Count(), 3);
        EXPECT_EQ(sheet.GridList->ItemData(0), (9999 << 16) | 1);
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(SheetTest, TheFirstFileOfALoadDecidesBetweenGridsAndDrapes) {
    LoadThree();
    const std::string grid = WriteGrid(dir_.File("extra.grd"), Spec());
    const std::string drape = Drape("extra");
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Script(sheet, "4004", "click #5 0"); // grid 1
        driver_.TakeLog();
        sheet.LoadButton->Click();
    });
    driver_.ChooseFiles({QString::fromStdString(drape), QString::fromStdString(grid)});
    driver_.Answer(win::IDOK, QString::fromStdString(LoadString(IDS_NOT_DRAPE_FORMAT)));
    OnSheet([&](CKsPropertySheetBase &sheet) {
        EXPECT_TRUE(driver_.TakeLog().join("\n").contains("Load Grid File or Drape File"));
        EXPECT_EQ(doc_->grids.size(), 3u);
        ASSERT_EQ(doc_->grids[1].drapes.size(), 2u);
        EXPECT_EQ(doc_->grids[1].drapes[1].BaseName(), "extra");
        EXPECT_EQ(sheet.GridList->Count(), 7);
        sheet.LoadButton->Click();
    });
    driver_.ChooseFiles({QString::fromStdString(grid), QString::fromStdString(drape)});
    driver_.Answer(win::IDOK, QString::fromStdString(LoadString(IDS_NOT_GRID_FORMAT)));
    OnSheet([&](CKsPropertySheetBase &sheet) {
        ASSERT_EQ(doc_->grids.size(), 4u);
        EXPECT_EQ(doc_->grids[3].BaseName(), "extra");
        EXPECT_EQ(doc_->grids[1].drapes.size(), 2u);
        EXPECT_EQ(sheet.GridList->Count(), 8);
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(SheetTest, APressElsewhereInTheSheetEndsTheHeightEdit) {
    LoadThree();
    OnSheet([&](CKsPropertySheetBase &sheet) {
        // Real presses, as the mouse gives them: below the last row, on the column header, and
        // on the preview, which takes no focus of its own.
        QWidget *rows = sheet.GridList->viewport();
        const struct {
            QWidget *widget;
            QPoint at;
            double height;
        } presses[] = {{rows, QPoint(5, rows->height() - 3), 125.0},
                       {sheet.GridList->header(), QPoint(5, 3), 250.5},
                       {sheet.Preview, QPoint(5, 5), 7.0}};
        for (const auto &press : presses) {
            // The list is ordered by height: grid 2's row moves as its height changes.
            int row = 0;
            while (row < sheet.GridList->Count() &&
                   sheet.GridList->ItemData(row) != ((9999 << 16) | 2))
                ++row;
            Script(sheet, "4004", QStringLiteral("click #%1 1").arg(row));
            QCoreApplication::processEvents(); // the edit takes the focus, then one types
            ASSERT_TRUE(sheet.HeightEdit->isVisible());
            ASSERT_TRUE(sheet.HeightEdit->hasFocus());
            sheet.HeightEdit->selectAll();
            QTest::keyClicks(sheet.HeightEdit, QString::number(press.height));
            QTest::mouseClick(press.widget, Qt::LeftButton, Qt::NoModifier, press.at);
            EXPECT_FALSE(sheet.HeightEdit->isVisible()) << press.height;
            EXPECT_NEAR(doc_->grids[2].ModelToWorldLength(doc_->grids[2].Height), press.height,
                        1e-9);
        }
    });
    EXPECT_EQ(RunSheet(), 1);
}

TEST_F(SheetTest, CancelGivesEachLayerItsOwnSettingsBack) {
    LoadThree();
    ASSERT_EQ(doc_->LoadDrape(Drape("second"), &doc_->grids[0]), 0);
    doc_->grids[0].drapes[1].Visible = true;
    doc_->grids[0].ActiveDrape = 1;
    const std::vector<GridLayer> before = doc_->grids;
    const SceneProperties scene = *doc_->scene;
    OnSheet([&](CKsPropertySheetBase &sheet) {
        Script(sheet, "4004", "check #5"); // grid 1 hidden
        Script(sheet, "4004", "check #2"); // grid 0's first drape shown instead
        // A new height for grid 2 through the height column.
        Script(sheet, "4004", "click #1 1");
        EXPECT_TRUE(sheet.HeightEdit->isVisible());
        sheet.HeightEdit->value = 250.0;
        forms::SendMessage(sheet.Handle(), KS_NOTIFY_EDIT_DONE, 0, 0);
        EXPECT_NEAR(doc_->grids[2].ModelToWorldLength(doc_->grids[2].Height), 250.0, 1e-9);
        // A grid loaded and a drape unloaded move the others in their lists.
        sheet.LoadButton->Click();
    });
    driver_.ChooseFile(QString::fromStdString(WriteGrid(dir_.File("late.grd"), Spec())));
    OnSheet([&](CKsPropertySheetBase &sheet) {
            ASSERT_EQ(doc_->grids.size(), 4u);
            doc_->grids[3].Alpha = 0.25;
            for (int i = 0; i < sheet.GridList->Count(); ++i)
                if (sheet.GridList->Caption(i) == "drape0")
                    Script(sheet, "4004", QStringLiteral("click #%1 0").arg(i));
            sheet.UnloadButton->Click();
            ASSERT_EQ(doc_->grids[0].drapes.size(), 1u);
            doc_->grids[0].drapes[0].Alpha = 0.5;
            doc_->scene->ViewFieldAngle = 10;
    });
    EXPECT_EQ(RunSheet(false), 2);
    EXPECT_EQ(*doc_->scene, scene);
    ASSERT_EQ(doc_->grids.size(), 4u);
    for (size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(doc_->grids[g].Visible, before[g].Visible) << g;
        EXPECT_EQ(doc_->grids[g].Height, before[g].Height) << g;
        EXPECT_EQ(doc_->grids[g].Alpha, before[g].Alpha) << g;
    }
    // The remaining drape of grid 0 is the one that was second: shown, alpha back.
    ASSERT_EQ(doc_->grids[0].drapes.size(), 1u);
    EXPECT_EQ(doc_->grids[0].drapes[0].BaseName(), "second");
    EXPECT_TRUE(doc_->grids[0].drapes[0].Visible);
    EXPECT_EQ(doc_->grids[0].drapes[0].Alpha, before[0].drapes[1].Alpha);
    EXPECT_EQ(doc_->grids[0].ActiveDrape, 0);
    EXPECT_EQ(doc_->grids[3].Alpha, 0.25); // loaded in the sheet: its own settings
}

} // namespace
