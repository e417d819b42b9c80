// The drape export by its tool (1119) with the real libraries: the drape file's four lines,
// the map window sized to the grid's extent, the picture saved beside it, and the refusals.
#include <QImage>

#include <fstream>
#include <string>
#include <vector>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovwin/message_box.h"

namespace {

// Each test builds a small plane grid, queues the user's answers on the modal driver, and only
// then starts the export, because the dialogs open and are answered inside that call. The export
// starts either through the tool and a click on the map or through a direct call of the macro
// handler. Afterwards the tests check that the queue is used up and compare the files, window size
// and messages. Grid, map and list selection live in the host, so later steps of a test build on
// earlier ones.
constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000, 500)";

class DrapeRun : public desktest::DeskRun {
protected:
    // Discards the driver's log from the start-up. The macro program becomes the host's handler,
    // so that the menu command in RunTool can reach it.
    void SetUp() override {
        DeskRun::SetUp();
        driver().TakeLog();
        if (host_ && program_)
            host_->SetMacroHandlers(program_.get());
    }
    void TearDown() override {
        // The host must let go of program_ before the base fixture is torn down.
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    // Writes 101 x 51 nodes, 10 m apart since 1000 / (101 - 1) = 10, with the column number as
    // value, hence 0 to 100. The ASSERTs here leave only this helper; the calling test goes on.
    void MakeGrid(const std::string &name, bool map) {
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kPlane, 0, 1000, 0, 500, 101, 51,
                               OV_GRID_NUMERIC, 0, name.c_str()),
                  0u);
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 100;
        grid->numericInfo->zUnitsCode = 7;
        for (int r = 0; r < 51; ++r) {
            std::vector<float> row(101);
            for (int c = 0; c < 101; ++c)
                row[size_t(c)] = float(c);
            ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, 101, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
        if (map)
            Do("Map From " + name);
        auto *list = desktest::TopLevel("GridManager")->findChild<forms::TCheckNListBox *>(
            "CheckNListBox1");
        ASSERT_NE(list, nullptr);
        QString error;
        // Selects the last entry by index, relying on the newly opened grid being listed last.
        ASSERT_TRUE(list->ScriptSet("#" + QString::number(list->count() - 1), &error))
            << error.toStdString();
    }
    // As the macro program's menu item runs it, whatever window is in front.
    void RunExport() {
        // Calls the handler directly, with no click on a map, so it also works with a browser in
        // front.
        std::string error;
        int32_t result = 0;
        std::vector<ovhost::ExportArgument> none;
        EXPECT_TRUE(program_->Call("callMakeDrape", &none, false, &result, &error)) << error;
    }
    void RunTool() {
        Do("run menu command id 1119");
        std::string error;
        // The point 500, 250 is the middle of MakeGrid's extent.
        EXPECT_TRUE(host_->Click(500, 250, &error)) << error;
        EXPECT_EQ(program_->LastFailure(), "");
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        // Answers left over mean that an expected dialog or message never came; they would also
        // spill into the next export.
        EXPECT_EQ(driver().Pending(), 0u);
    }
};

TEST_F(DrapeRun, TheMapWindowIsSavedOverTheGridsExtentWithItsDrapeFile) {
    MakeGrid("dem", true);
    QStringList faults;
    driver().Run([&](forms::TForm &form) { faults = forms::LayoutFaults(form); });
    driver().Set("DoubleEdit1", "1000");
    driver().Click("Button1");
    driver().ChooseFile(QString::fromStdString(Out("dem.drp")));
    driver().Answer(win::IDOK, "Drape File Created");
    RunTool();
    ExpectNoFailures();
    std::ifstream in(Out("dem.drp"), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The extent reaches half a cell beyond the outer nodes: 0 - 5 = -5 and 1000 + 5 = 1005
    // across, 505 at the top. The binary read keeps the CRLF ends comparable.
    EXPECT_EQ(text, "BVQT_DRP_AA_1_10\r\ndem.bmp\r\nCoordSys NonEarth Units \"m\" \r\n"
                    "-5.000000000000000 1005.000000000000000 -5.000000000000000 "
                    "505.000000000000000\r\n");
    // 5 inches wide, the height in the extent's proportion.
    EXPECT_NEAR(std::stod(Eval("WindowInfo(FrontWindow(), 4)")), 5, 1e-6);
    // The extent is 1010 by 510, so the height is about 2.52 inches.
    EXPECT_NEAR(std::stod(Eval("WindowInfo(FrontWindow(), 5)")), 510.0 / 1010.0 * 5, 1e-6);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    QImage picture(QString::fromStdString(Out("dem.bmp")));
    ASSERT_FALSE(picture.isNull());
    // The picture's width in pixels is the 1000 entered in DoubleEdit1.
    EXPECT_EQ(picture.width(), 1000);
}

TEST_F(DrapeRun, TheRefusals) {
    MakeGrid("dem", true);
    // A width of 0 is refused in the dialog, which keeps 1000.
    driver().Set("DoubleEdit1", "0");
    driver().Answer(win::IDOK, "Resolution must be greater than 0");
    driver().Click("Button2");
    RunTool();
    ExpectNoFailures();

    Do("Create Table Notes (Name Char(10)) File \"" + Out("Notes.tab") + "\"");
    Do("Browse * From Notes");
    driver().Click("Button1");
    driver().Answer(win::IDOK, "The window you selected is not a Map Window");
    RunExport();
    ExpectNoFailures();

    MakeGrid("other", false);
    // The grid "other" stays selected in the list while the front map shows only dem.
    Do("Map From dem");
    driver().Click("Button1");
    driver().Answer(win::IDOK, "The selected grid is not a Layer in this Map Window.");
    RunTool();
    ExpectNoFailures();
}

} // namespace
