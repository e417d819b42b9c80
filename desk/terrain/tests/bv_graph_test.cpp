// The graph of grid data in-process: the histogram's text export, the axes of cross sections
// with their unit conversion and gaps, the bitmap export with its raster table, and the
// customisation dialog on both kinds, answered through the forms layer's modal driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTabBar>
#include <QTemporaryDir>

#include <QDir>

#include <cmath>
#include <deque>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bv_graph.h"
#include "graph_pages.h"
#include "messages.h"
#include "ovforms/layout_check.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "ovwin/registry.h"

namespace {

using ovdesk::CrossSectionGrid;
using ovdesk::CrossSectionSet;
using ovdesk::TBvGraph;

// Every test starts with a new graph, an empty registry of its own and a clean modal driver.
// Dialogs, popups and message boxes are answered by steps queued before the call that opens them,
// and they run in the order queued. A test therefore sets up its data, plots, queues the steps,
// clicks, and calls ExpectNoFailures before it looks at the results.
class GraphTest : public testing::Test {
protected:
    void SetUp() override {
        // The registry is moved into the test's temporary directory before the graph is made, so
        // neither the constructor nor a later dialog meets settings from the user or from another
        // test.
        setenv("OVRELLE_REGISTRY", dir_.filePath("registry").toStdString().c_str(), 1);
        driver().SetMode(forms::ModalDriver::Mode::Scripted);
        // The driver is one shared instance for the whole process. Taking its failures and log
        // here throws away what an earlier test left, so that a later count belongs to this test
        // alone.
        driver().TakeFailures();
        driver().TakeLog();
        graph_ = std::make_unique<TBvGraph>(nullptr, "BvGraph1");
        graph_->resize(600, 400);
    }
    void TearDown() override {
        // The graph holds pointers to the histogram, the section set and its samples, so it is
        // destroyed first, while those members still exist.
        graph_.reset();
        // Steps that a failed test never reached would otherwise answer the first dialogs of the
        // next test.
        driver().ClearSteps();
        unsetenv("OVRELLE_REGISTRY");
    }
    static forms::ModalDriver &driver() { return forms::ModalDriver::Instance(); }
    std::string Out(const char *name) const { return dir_.filePath(name).toStdString(); }
    // Two things have to hold: no step failed, and none is left over. The second catches a message
    // box or dialog that was expected but did not open, because its answer is then still pending.
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        EXPECT_EQ(driver().Pending(), 0u);
    }
    // A grid of the section: unit codes and the values of its samples (-1e37 for none).
    CrossSectionGrid &AddGrid(uint8_t zUnit, const std::vector<float> &values,
                              int16_t coordUnit = 7) {
        // The record made below keeps a raw pointer into this buffer, so the buffer gets its full
        // size at once and is not resized later. Being in a deque, it also stays put when further
        // grids are added at the end.
        auto &samples = samples_.emplace_back(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            samples[i].value = values[i];
            // Sample i lies at i * 10 on both distances, in step with the spacing of 10 that
            // PlotSection sets. A null value still has its distances.
            samples[i].distance = float(i * 10);
            samples[i].trueDistance = float(i * 10);
        }
        CrossSectionGrid grid;
        grid.zUnitCode = zUnit;
        grid.zUnitText = "unit" + std::to_string(zUnit);
        grid.unitsCode = coordUnit;
        grid.sampleCount = int32_t(values.size());
        grid.samples = samples.data();
        // The label goes by the index the grid is about to get, so it is set before push_back: the
        // first grid becomes "grid0" at index 0.
        graph_->SetLabel(int(set_.grids.size()), QString("grid%1").arg(set_.grids.size()));
        set_.grids.push_back(grid);
        return set_.grids.back();
    }
    void PlotSection() {
        // The sample buffers stay where they are: the records keep pointers into them.
        set_.spacing = 10;
        set_.xUnitName = "Meters";
        // The graph is given the address of the set, not a list of grids, so the tests add all
        // their grids before they call this.
        graph_->AttachCrossSection(&set_);
        // PlotData counts its kinds from 0 (histogram, section, profile), while PlotKind reports
        // one more: 1 after PlotData(0) and 2 after PlotData(1).
        graph_->PlotData(1);
    }
    void PlotHistogram() {
        // Both ends of the range are bin values, so three bins from 10 to 20 are (20 - 10) / (3 -
        // 1) = 5 apart and stand at 10, 15 and 20.
        histogram_.zMin = 10;
        histogram_.zMax = 20;
        histogram_.binCount = 3;
        histogram_.bins = bins_;
        graph_->AttachHistogram(&histogram_);
        graph_->SetLabel(0, "dem.grd");
        graph_->PlotData(0);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TBvGraph> graph_;
    CrossSectionSet set_;
    std::deque<std::vector<XSectionSample>> samples_;
    GridHistogram histogram_{};
    // The empty bin in the middle checks that a frequency of zero still gets its own row in the
    // export.
    uint32_t bins_[3] = {5, 0, 7};
};

TEST_F(GraphTest, AHistogramExportsItsBinsAsText) {
    PlotHistogram();
    EXPECT_EQ(graph_->PlotKind(), 1);
    EXPECT_EQ(graph_->DataFileText(),
              "Node Value,Frequency\r\n10.0000,5.0000\r\n15.0000,0.0000\r\n20.0000,7.0000\r\n");
    // Through the popup entry and the save dialog.
    graph_->ExportFolder = dir_.path();
    // The answer has to be queued before the click, because the menu entry opens the save dialog
    // and does not return until that is closed.
    driver().ChooseFile(QString::fromStdString(Out("h.txt")));
    graph_->MenuClick(graph_->MenuEntry("Text File"));
    ExpectNoFailures();
    // Opened as binary so that the \r\n line ends reach the comparison unchanged on every
    // platform.
    std::ifstream in(Out("h.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), graph_->DataFileText());
}

TEST_F(GraphTest, TheCustomisationOfAHistogramShowsOneStickSet) {
    PlotHistogram();
    ovdesk::TfrmDlgPages &pages = *graph_->Pages();
    QStringList axes, sets, style;
    // Both flags start as the opposite of what is expected below, so the test also fails if the
    // step that reads them never runs.
    bool lineStyle = false, pointStyle = true;
    QStringList faults;
    // This step runs while the dialog is open, and the click on btnOK queued after it closes the
    // dialog. The values are copied out here and checked once the menu call has returned.
    driver().Run([&](forms::TForm &form) {
        faults = forms::LayoutFaults(form);
        axes = pages.ListBox1->Items();
        sets = pages.ListBox2->Items();
        style = {pages.ComboBox1->Text()};
        lineStyle = pages.ComboBox2->isEnabled();
        pointStyle = pages.ComboBox3->isEnabled();
    });
    driver().Click("btnOK");
    graph_->MenuClick(graph_->MenuEntry("Customize Graph..."));
    ExpectNoFailures();
    EXPECT_EQ(axes, QStringList({"Graph 1"}));
    EXPECT_EQ(sets, QStringList({"dem.grd"}));
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_EQ(style, QStringList({"Stick"}));
    EXPECT_TRUE(lineStyle);
    EXPECT_FALSE(pointStyle);
}

// Codes 7 and 3 are both distances and share axis 0; code 134 is not, and opens axis 1. LastAxis
// is an index, so 1 means two axes. On the shared axis the 10 feet of the second grid become 10 *
// 0.3048 = 3.048 metres.
TEST_F(GraphTest, DistanceUnitsShareAnAxisAndOtherUnitsGetTheirOwn) {
    AddGrid(7, {1, 2, 3});
    AddGrid(3, {10, 20, 30});
    AddGrid(134, {50, 60, 70});
    PlotSection();
    EXPECT_EQ(graph_->PlotKind(), 2);
    EXPECT_EQ(graph_->LastAxis, 1);
    EXPECT_EQ(graph_->SubsetAxis, std::vector<int>({0, 0, 1}));
    EXPECT_EQ(graph_->SubsetOrder, std::vector<int>({0, 1, 2}));
    // The feet are drawn in metres on the metre axis.
    EXPECT_NEAR(graph_->YData(1, 0), 3.048, 1e-12);
    EXPECT_NEAR(graph_->YData(2, 0), 50, 1e-12);
    EXPECT_EQ(graph_->Axes[1].unitCode, 134);
}

// Axes 0 to 5 go to the first six units, and grid 6 finds none left and falls back to axis 0.
// Drawing goes axis by axis, so grid 6 moves up behind grid 0. SubsetAxis follows that drawing
// order and not the grid numbers: its second entry, 0, belongs to grid 6.
TEST_F(GraphTest, SevenUnitsGiveSixAxesAndTheSeventhGridGoesOnTheFirst) {
    for (uint8_t unit : {128, 129, 130, 131, 132, 133, 134})
        AddGrid(unit, {1, 2});
    forms::TListBox legend(nullptr, "ListBox1");
    // The legend is attached before the plot, which fills it in drawing order, so "grid6" is its
    // second line.
    graph_->AttachLegend(&legend);
    PlotSection();
    EXPECT_EQ(graph_->LastAxis, 5);
    EXPECT_EQ(graph_->SubsetOrder, std::vector<int>({0, 6, 1, 2, 3, 4, 5}));
    EXPECT_EQ(graph_->SubsetAxis, std::vector<int>({0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(legend.Items(), QStringList({"grid0", "grid6", "grid1", "grid2", "grid3", "grid4",
                                           "grid5"}));
}

// One null at index 2 blanks two points, 2 and 3. Point 4 is the first to show the colour of the
// series again, although the value at 3 is valid.
TEST_F(GraphTest, ANullSampleAndThePointAfterItTakeTheBackground) {
    AddGrid(7, {1, 2, -1e37f, 4, 5});
    PlotSection();
    const QColor back = graph_->GraphBackColor, own = graph_->SubsetColor(0);
    EXPECT_EQ(graph_->PointColor(0, 1), own);
    EXPECT_EQ(graph_->PointColor(0, 2), back);
    EXPECT_EQ(graph_->PointColor(0, 3), back);
    EXPECT_EQ(graph_->PointColor(0, 4), own);
    EXPECT_TRUE(graph_->IsNull(0, 2));
    // The text export writes the gap and a grid without surface distances as NULL.
    const std::string text = graph_->DataFileText();
    EXPECT_NE(text.find("NULL"), std::string::npos);
}

TEST_F(GraphTest, TheBitmapExportWritesThePictureAndItsRasterTable) {
    PlotHistogram();
    QDir().mkpath(dir_.filePath("out"));
    const std::string bmp = Out("out/g.bmp"), tab = Out("out/g.tab");
    driver().ChooseFile(QString::fromStdString(bmp));
    graph_->MenuClick(graph_->MenuEntry("Bitmap && Tab"));
    ExpectNoFailures();
    QImage picture(QString::fromStdString(bmp));
    ASSERT_FALSE(picture.isNull());
    // The picture has a size of its own: the widget was set to 600 x 400 in SetUp.
    EXPECT_EQ(picture.size(), QSize(1000, 602));
    std::ifstream in(tab, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The table names the bitmap by its full path and ties three corners of a pixel grid to the
    // same coordinates, (1,0) to (1,0) and so on, so one map unit is one pixel.
    EXPECT_EQ(text, "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
                    "  File \"" + bmp + "\"\r\n  Type \"RASTER\"\r\n"
                    "  (0,0) (0,0) Label \"\",\r\n  (1,0) (1,0) Label \"\",\r\n"
                    "  (0,1) (0,1) Label \"\"\r\n  CoordSys NonEarth Units \"ft\"\r\n"
                    "  Units \"ft\"\r\n");

    // With the table there already, nothing is written.
    QFile::remove(QString::fromStdString(bmp));
    driver().ChooseFile(QString::fromStdString(bmp));
    driver().Answer(win::IDOK, "There is an existing TAB file with this name.");
    graph_->MenuClick(graph_->MenuEntry("Bitmap && Tab"));
    ExpectNoFailures();
    // The bitmap of the first export was deleted above and only its table kept, so a bitmap found
    // here could only come from the second export. The table has to be looked for before the
    // picture is written.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(bmp)));
}

TEST_F(GraphTest, ThePictureExportWritesAVectorFile) {
    PlotHistogram();
    const std::string svg = Out("g.svg");
    driver().ChooseFile(QString::fromStdString(svg));
    graph_->MenuClick(graph_->MenuEntry("Windows MetaFile"));
    ExpectNoFailures();
    std::ifstream in(svg);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("<svg"), std::string::npos);
    // The drawing has a fixed coordinate space of 30000 x 18000, whatever the widget's size. If
    // the check fails, the start of the file is printed, where the root element stands.
    EXPECT_NE(text.find("viewBox=\"0 0 30000 18000\""), std::string::npos) << text.substr(0, 400);
}

TEST_F(GraphTest, TheYAxesPageConvertsADistanceAxisAndLeavesOthersAlone) {
    AddGrid(7, {1, 2, -1e37f, 4});
    AddGrid(134, {50, 60, 70, 80});
    PlotSection();
    ovdesk::TfrmDlgPages &pages = *graph_->Pages();
    QStringList axes;
    bool secondEnabled = true;
    // The unit box serves whichever axis is selected, so its state is read while axis 1 is current
    // and before going back to axis 0. Each SetItemIndex is followed by a direct call of the
    // handler that a user's choice would run.
    driver().Run([&](forms::TForm &) {
        axes = pages.ListBox1->Items();
        pages.ListBox1->SetItemIndex(1);
        pages.ListBox1Click(pages.ListBox1);
        secondEnabled = pages.cmbYAxes->isEnabled();
        pages.ListBox1->SetItemIndex(0);
        pages.ListBox1Click(pages.ListBox1);
        pages.cmbYAxes->SetItemIndex(pages.cmbYAxes->IndexOf("Feet"));
        pages.cmbYAxesChange(pages.cmbYAxes);
    });
    driver().Click("btnOK");
    graph_->MenuClick(graph_->MenuEntry("Customize Graph..."));
    ExpectNoFailures();
    EXPECT_EQ(axes, QStringList({"Graph 1", "Graph 2"}));
    EXPECT_FALSE(secondEnabled);
    // The 0 at index 2 only holds the place of the null sample, and the loop leaves it out. For
    // the others 1 metre becomes 1 / 0.3048, about 3.2808 feet, and the tolerance grows with the
    // value.
    const double values[] = {1, 2, 0, 4};
    for (int p : {0, 1, 3})
        EXPECT_NEAR(graph_->YData(0, p), values[p] / 0.3048, 1e-12 * values[p] / 0.3048);
    // The conversion has to pass over nulls: divided like the rest, -1e37 would turn into about
    // -3.28e37.
    EXPECT_TRUE(graph_->IsNull(0, 2));
    EXPECT_EQ(graph_->YData(1, 0), 50);
    EXPECT_EQ(graph_->Axes[0].title, "Feet");
    EXPECT_EQ(graph_->Axes[0].unitCode, 3);
    EXPECT_EQ(pages.Edit1->Text(), "Feet");
    // YAxisLabel takes no axis and answers for the working one, so that is chosen first.
    graph_->SetWorkingAxis(0);
    EXPECT_EQ(graph_->YAxisLabel(), "Feet");
}

TEST_F(GraphTest, CustomColoursAreNotStoredWhenTheRegistryHasNone) {
    PlotHistogram();
    ovdesk::TfrmDlgPages &pages = *graph_->Pages();
    // With entry 4 chosen, the colour picked through the panel goes to the graph's background, as
    // the check of GraphBackColor shows.
    pages.rgGraphColors->SetItemIndex(4);
    // The colour dialog hands back sixteen custom colours, so there is something to store. The
    // test's registry has no such value beforehand, and the read below must still find none.
    std::vector<QColor> customs(16, QColor(10, 20, 30));
    driver().ChooseColour(QColor(0, 0, 255), customs);
    pages.pnlColorClick(pages.pnlColor);
    ExpectNoFailures();
    EXPECT_EQ(graph_->GraphBackColor, QColor(0, 0, 255));
    std::vector<uint8_t> stored;
    EXPECT_FALSE(win::RegReadBinary("SOFTWARE\\Brivane\\Ovrelle\\Colour Picker", "Custom Colours",
                                    &stored));
}

TEST_F(GraphTest, UnitsConvertThroughMetres) {
    struct Case {
        int code;
        double metres;
    } cases[] = {{0, 1609.344}, {3, 0.3048}, {8, 1200.0 / 3937.0}, {30, 0.201168},
                 {32, 5.0292},  {7, 1},      {134, 1}};
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(ovdesk::MetersFromUnit(c.code, 2), 2 * c.metres) << c.code;
        EXPECT_NEAR(ovdesk::UnitFromMeters(c.code, c.metres), 1, 1e-15) << c.code;
    }
    EXPECT_EQ(graph_->UnitName(9), "Nautical Miles");
    EXPECT_EQ(graph_->UnitName(131), "dB uVolts / meter");
    // A code without a name gives a text and not an empty string, so titles and lists have
    // something to show.
    EXPECT_EQ(graph_->UnitName(10), "Unknown");
}

} // namespace

namespace {
// The three grids have the same unit and so keep the order in which they were added; only their
// position decides the colour.
TEST_F(GraphTest, EachSeriesOfASectionTakesItsDefaultColour) {
    AddGrid(7, {1, 2});
    AddGrid(7, {1, 2});
    AddGrid(7, {1, 2});
    PlotSection();
    EXPECT_EQ(graph_->SubsetColor(0), QColor(255, 0, 0));
    EXPECT_EQ(graph_->SubsetColor(1), QColor(0, 255, 0));
    EXPECT_EQ(graph_->SubsetColor(2), QColor(0, 128, 0));
}
} // namespace

namespace {
// NULL appears for two different reasons. In the second row it is the missing value of grid0; in
// both rows it is also the surface distance of grid1, whose unit 134 is no distance, even though
// AddGrid gave its samples a true distance.
TEST_F(GraphTest, TheSectionTextWritesNullWhereAGridHasNoSurfaceDistance) {
    AddGrid(7, {1, -1e37f});
    AddGrid(134, {50, 60});
    PlotSection();
    EXPECT_EQ(graph_->DataFileText(),
              "Sample#,Line Distance,grid0-X,grid0-Y,grid0-True Dist,grid0-Value,grid1-X,grid1-Y,"
              "grid1-True Dist,grid1-Value\r\n"
              "0,0.0000,0.0000,0.0000,0.0000,0.0000,1.0000,0.0000,0.0000,0.0000,NULL, 50.0000\r\n"
              "1,10.0000,0.0000,0.0000,10.0000,10.0000,NULL,0.0000,0.0000,10.0000,NULL, "
              "60.0000\r\n");
}

TEST_F(GraphTest, TheLegendRecoloursItsSeriesAndHidesWithItsEntry) {
    forms::TListBox legend(nullptr, "ListBox1");
    QWidget data;
    graph_->AttachLegend(&legend);
    graph_->AttachData(&data);
    // The null at index 1 also blanks point 2. The new colour must reach points 0 and 3 and leave
    // that gap in the background colour.
    AddGrid(7, {1, -1e37f, 3, 4});
    PlotSection();
    legend.SetItemIndex(0);
    driver().ChooseColour(QColor(10, 200, 30));
    // The handler was put on the list by AttachLegend. It opens the colour dialog for the selected
    // line, so the index and the answer are set first.
    legend.OnDblClick(&legend);
    ExpectNoFailures();
    EXPECT_EQ(graph_->SubsetColor(0), QColor(10, 200, 30));
    EXPECT_EQ(graph_->PointColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(graph_->PointColor(0, 2), graph_->GraphBackColor);
    EXPECT_EQ(graph_->PointColor(0, 3), QColor(10, 200, 30));

    legend.show();
    data.show();
    graph_->MenuClick(graph_->MenuEntry("Hide Legend"));
    EXPECT_FALSE(legend.isVisible());
    // MenuEntry still finds the entry as "Hide Legend" after its text has changed to "Show
    // Legend", so a lookup does not depend on the caption on display.
    EXPECT_EQ(graph_->MenuEntry("Hide Legend")->text(), "Show Legend");
    graph_->MenuClick(graph_->MenuEntry("Hide Graph Data"));
    EXPECT_FALSE(data.isVisible());
    EXPECT_EQ(graph_->MenuEntry("Hide Graph Data")->text(), "Show Graph Data");
    graph_->MenuClick(graph_->MenuEntry("Hide Legend"));
    EXPECT_TRUE(legend.isVisible());
    EXPECT_EQ(graph_->MenuEntry("Hide Legend")->text(), "Hide Legend");
}

// ovdesk's language is the Grid Manager's dictionary's (here the stand-in one while no Grid
// Manager exists); the graph's own dictionary follows it.
void SetDeskLanguage(int language) {
    forms::TTranslationDictionary &desk = ovdesk::Dictionary();
    // One entry is enough for the dictionary to have the language. It is added only when missing,
    // so a second call changes nothing.
    if (!desk.HasLanguage(language))
        desk.AddEntry(language, "Grid Manager", "Grid Manager (other)");
    ASSERT_TRUE(desk.SetLanguage(language));
}

// Runs the graph in another language on top of the plain fixture. The language lives in a
// dictionary shared by the whole process, so TearDown puts English back for the tests that follow,
// after the graph is gone.
class JapaneseGraphTest : public GraphTest {
protected:
    void TearDown() override {
        GraphTest::TearDown();
        SetDeskLanguage(forms::LANG_ENGLISH);
    }
    // What a user sees of the graph: the popup (through the real popup path), the dialog's
    // caption and page titles, the histogram's axis titles and the text export's filter.
    struct Shown {
        QStringList menu, exports, pages;
        QString caption, xAxis, yAxis, axisTitle, filter, units, style;
    };
    // The dialog is opened by its entry as the user sees it, through the real popup path.
    Shown Look(const QString &customize) {
        PlotHistogram();
        Shown shown;
        ovdesk::TfrmDlgPages &pages = *graph_->Pages();
        // Three steps are queued for the one ShowPopup call below: the popup's choice opens the
        // dialog, the function reads it, and the click closes it. A caption that is not in the
        // popup fails the first step.
        driver().ChooseMenu(customize);
        driver().Run([&](forms::TForm &form) {
            shown.caption = form.windowTitle();
            // Without a tab bar the list of pages stays empty, and the comparison in the test
            // fails instead of the loop crashing.
            QTabBar *tabs = pages.PageControl1->findChild<QTabBar *>();
            for (int t = 0; tabs && t < tabs->count(); ++t)
                shown.pages << tabs->tabText(t);
            shown.units = pages.cmbYAxes->Items().join(",");
            shown.style = pages.ComboBox1->Text();
        });
        driver().Click("btnOK");
        graph_->ShowPopup(QPoint(10, 10));
        // Read after the popup was shown, since that is when the menu takes a changed language.
        // The entries of a submenu go to a list of their own.
        for (QAction *entry : graph_->Menu->actions()) {
            shown.menu << entry->text();
            if (entry->menu())
                for (QAction *inner : entry->menu()->actions())
                    shown.exports << inner->text();
        }
        shown.xAxis = graph_->XAxisLabel;
        shown.yAxis = graph_->YAxisLabel();
        shown.axisTitle = graph_->Axes[0].title;
        // Cancelling is enough here: the filter is set by the time the dialog opens, and no file
        // gets written.
        driver().CancelFile();
        graph_->MenuClick(graph_->MenuEntry("Text File"));
        shown.filter = graph_->Pages()->SaveDialog1->Filter;
        ExpectNoFailures();
        return shown;
    }
};

TEST_F(JapaneseGraphTest, TheGraphShowsJapaneseWhenOvdeskDoesAndEnglishOtherwise) {
    // Japanese chosen after the graph was made, as at ovdesk's start: the menu, the dialog
    // and the plot take it when they are next shown.
    SetDeskLanguage(forms::LANG_JAPANESE);
    // The entry is chosen by its Japanese caption, so the popup must already have been translated
    // when it opens, although the graph was made before the switch.
    Shown ja = Look("グラフの設定...");
    EXPECT_EQ(ja.menu, QStringList({"グラフの設定...", "印刷", "エクスポート", "ズームを元に戻す",
                                    "最大化", "凡例を隠す", "グラフ データを隠す"}));
    EXPECT_EQ(ja.exports,
              QStringList({"テキスト ファイル", "ビットマップ && TAB", "Windows メタファイル"}));
    EXPECT_EQ(ja.caption, "グラフの設定");
    EXPECT_EQ(ja.pages, QStringList({"全般", "Y 軸", "データ セット", "色"}));
    EXPECT_EQ(ja.xAxis, "ノード値");
    EXPECT_EQ(ja.yAxis, "度数");
    EXPECT_EQ(ja.axisTitle, "度数");
    EXPECT_EQ(ja.style, "縦線");
    EXPECT_TRUE(ja.units.startsWith("マイル,キロメートル,")) << ja.units.toStdString();
    EXPECT_EQ(ja.filter, "データ ファイル (*.txt)|*.txt|すべてのファイル (*.*)|*.*");
    // The Japanese layout still shows every caption whole.
    QStringList faults;
    driver().Run([&](forms::TForm &form) { faults = forms::LayoutFaults(form); });
    driver().Click("btnOK");
    graph_->MenuClick(graph_->MenuEntry("Customize Graph..."));
    ExpectNoFailures();
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

    // Back to English: everything as it was.
    SetDeskLanguage(forms::LANG_ENGLISH);
    // The same graph is used again, without making a new one, to show that the switch works in
    // both directions.
    Shown en = Look("Customize Graph...");
    EXPECT_EQ(en.menu, QStringList({"Customize Graph...", "Print", "Export", "Undo Zoom",
                                    "Maximize", "Hide Legend", "Hide Graph Data"}));
    EXPECT_EQ(en.exports, QStringList({"Text File", "Bitmap && Tab", "Windows MetaFile"}));
    EXPECT_EQ(en.caption, "Graph Customization");
    EXPECT_EQ(en.pages, QStringList({"General", "Y-axes", "Data Sets", "Colours"}));
    EXPECT_EQ(en.xAxis, "Node Value");
    EXPECT_EQ(en.yAxis, "Frequency");
    EXPECT_EQ(en.axisTitle, "Frequency");
    EXPECT_EQ(en.style, "Stick");
    EXPECT_TRUE(en.units.startsWith("Miles,Kilometers,")) << en.units.toStdString();
    EXPECT_EQ(en.filter, "Data Files (*.txt)|*.txt|All Files (*.*)|*.*");
}

TEST_F(JapaneseGraphTest, AGraphMadeInJapaneseConvertsItsAxesByTheJapaneseUnitNames) {
    SetDeskLanguage(forms::LANG_JAPANESE);
    // Replaces the fixture's graph, so that here the constructor itself runs with Japanese set.
    graph_ = std::make_unique<TBvGraph>(nullptr, "BvGraph1");
    EXPECT_EQ(graph_->MenuEntry("Customize Graph...")->text(), "グラフの設定...");
    forms::TListBox legend(nullptr, "ListBox1");
    graph_->AttachLegend(&legend);
    AddGrid(7, {1, 2});
    PlotSection();
    ovdesk::TfrmDlgPages &pages = *graph_->Pages();
    QString inGraph, title;
    driver().Run([&](forms::TForm &) {
        inGraph = pages.Label8->text();
        pages.ListBox1->SetItemIndex(0);
        pages.ListBox1Click(pages.ListBox1);
        // The unit is picked by its Japanese name, and the conversion must still arrive at code 3.
        // The second sample, 2 metres, becomes 2 / 0.3048, about 6.56 feet.
        pages.cmbYAxes->SetItemIndex(pages.cmbYAxes->IndexOf("フィート"));
        pages.cmbYAxesChange(pages.cmbYAxes);
        title = pages.Edit1->Text();
    });
    driver().Click("btnOK");
    graph_->MenuClick(graph_->MenuEntry("Customize Graph..."));
    ExpectNoFailures();
    EXPECT_EQ(inGraph, "グラフ: 1");
    EXPECT_EQ(title, "フィート");
    EXPECT_EQ(graph_->Axes[0].unitCode, 3);
    EXPECT_NEAR(graph_->YData(0, 1), 2 / 0.3048, 1e-9);
    // The legend's entry keeps its Japanese caption as it toggles.
    legend.show();
    graph_->MenuClick(graph_->MenuEntry("Hide Legend"));
    EXPECT_EQ(graph_->MenuEntry("Hide Legend")->text(), "凡例を表示");
    // The entry answers to both of its English captions: it is found here as "Show Legend" and on
    // the next line as "Hide Legend", while it displays Japanese.
    graph_->MenuClick(graph_->MenuEntry("Show Legend"));
    EXPECT_EQ(graph_->MenuEntry("Hide Legend")->text(), "凡例を隠す");
}

// Every text the graph and its dialog look up, on every path that shows one, has a Japanese
// entry, and the Japanese half holds no text that nothing asks for.
TEST_F(JapaneseGraphTest, EveryTextTheGraphLooksUpHasItsJapaneseEntry) {
    SetDeskLanguage(forms::LANG_JAPANESE);
    forms::TListBox legend(nullptr, "ListBox1");
    QWidget data;
    graph_->AttachLegend(&legend);
    graph_->AttachData(&data);
    ovdesk::TfrmDlgPages &pages = *graph_->Pages();
    forms::TTranslationDictionary &dictionary = pages.Dictionary2;
    dictionary.RecordLookups(true);
    pages.Retranslate(); // what the dialog and menu looked up when they were made

    // Runs through all values a one-byte unit code can have. The names are not needed, only the
    // lookups that are recorded on the way.
    for (int code = 0; code < 256; ++code)
        graph_->UnitName(code);
    PlotHistogram();
    AddGrid(7, {1, 2});
    AddGrid(134, {3, 4});
    PlotSection();
    VisibilityProfileSample profile[2]{};
    graph_->AttachProfile(profile, 2);
    graph_->PlotData(2);
    driver().Run([&](forms::TForm &) {
        pages.ListBox2->SetItemIndex(1);
        pages.ListBox2Click(pages.ListBox2);
    });
    driver().Click("btnOK");
    graph_->MenuClick(graph_->MenuEntry("Customize Graph..."));
    legend.show();
    data.show();
    // Each entry is clicked twice, so that both its "Hide" and its "Show" caption are looked up.
    for (const char *entry : {"Hide Legend", "Hide Graph Data", "Hide Legend", "Hide Graph Data"})
        graph_->MenuClick(graph_->MenuEntry(entry));
    driver().CancelMenu();
    graph_->ShowPopup(QPoint(10, 10));
    // Opening the dialogs is what looks up their texts, so each of them is cancelled at once.
    for (const char *entry : {"Text File", "Bitmap && Tab", "Windows MetaFile"}) {
        driver().CancelFile();
        graph_->MenuClick(graph_->MenuEntry(entry));
    }
    // The two notices: a table in the way, and a file that cannot be written.
    std::ofstream(Out("g.tab")) << "";
    driver().Answer(win::IDOK, "この名前の TAB ファイルが既にあります。");
    EXPECT_FALSE(graph_->WriteBitmapAndTab(dir_.filePath("g.bmp")));
    // The folder "missing" does not exist, so the file cannot be created and the notice has to
    // appear.
    driver().ChooseFile(dir_.filePath("missing/h.txt"));
    driver().Answer(win::IDOK, "ファイルを書き込めませんでした: ");
    graph_->MenuClick(graph_->MenuEntry("Text File"));
    ExpectNoFailures();

    const std::vector<std::string> held = dictionary.Entries(forms::LANG_JAPANESE);
    const std::set<std::string> japanese(held.begin(), held.end());
    // The two sets are compared in both directions: a text asked for but not held lacks its
    // translation, and one held but never asked for is a leftover or is spelled differently in the
    // code.
    const std::set<std::string> &asked = dictionary.LookedUp();
    for (const std::string &english : asked)
        EXPECT_TRUE(japanese.count(english)) << "no Japanese for \"" << english << "\"";
    for (const std::string &english : japanese)
        EXPECT_TRUE(asked.count(english)) << "\"" << english << "\" is never looked up";
    // A Japanese text of its own for each, but for the units written alike in both.
    const std::set<std::string> alike = {"dB", "dBm", "dBW"};
    // Comes after both comparisons, because Translate is itself a lookup and recording is still
    // on; run earlier, it could mark unused entries as asked for.
    for (const std::string &english : japanese) {
        if (!alike.count(english)) {
            EXPECT_NE(dictionary.Translate(english), english) << english;
        }
    }
    // Guards against an empty dictionary, with which the loops over its entries would have nothing
    // to check.
    EXPECT_GT(japanese.size(), 100u);
}
} // namespace
