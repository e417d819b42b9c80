// The grid trim map tool end to end: a click of the host's tool 1124 on a map window calls
// callGridTrim, which cuts the Grid Manager's current grid to the clicked region through the
// real spatial library.
#include <QDir>
#include <QFileInfo>

#include <fstream>
#include <string>
#include <vector>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovwin/message_box.h"

namespace {

// A closed ring of five points, the last equal to the first. Its edges run halfway between nodes
// 100 apart, so no node lies on the border: columns 500100 and 500200 and rows 4000100 to 4000400
// fall inside.
constexpr const char *kSquare = "Region 1\r\n5\r\n500050 4000050\r\n500250 4000050\r\n"
                                "500250 4000450\r\n500050 4000450\r\n500050 4000050";
constexpr int kTrimTool = 1124;

// The tests put a grid and a table R on a map, queue the answers to the save dialog and to
// messages, and then click with the tool. The click runs the whole trim, so files and tables can
// be checked as soon as ClickTool returns.
class TrimRun : public desktest::DeskRun {
protected:
    void SetUp() override {
        DeskRun::SetUp();
        if (host_ && program_)
            host_->SetMacroHandlers(program_.get());
    }
    void TearDown() override {
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    // The table R of the objects given (MIF object texts), imported; mapped when asked.
    void MakeTable(const std::vector<std::string> &objects) {
        std::ofstream mif(Out("R.mif")), mid(Out("R.mid"));
        mif << "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
            << desktest::kUtm << "\r\nColumns 1\r\n  Name Char(10)\r\nData\r\n";
        // Each object needs its own line in the MID file, as the import pairs the two files record
        // by record.
        for (const std::string &object : objects) {
            mif << object << "\r\n";
            mid << "\"o\"\r\n";
        }
        // Closed before the import, since text still in the stream buffers would be missing from
        // the files the host reads.
        mif.close();
        mid.close();
        Do("Import \"" + Out("R.mif") + "\" Type \"MIF\"");
    }
    // The grid dem mapped and current in the Grid Manager, R's objects as a layer above it.
    void MapGridAndTable(const std::vector<std::string> &objects, bool layer = true) {
        // Values rise by 10 per column and 1 per row, so the 6 x 6 nodes all differ: column 2, row
        // 3 holds 23.
        MakeGrid("dem", [](int c, int r) { return 10.0 * c + r; });
        Do("Map From dem");
        auto *list =
            desktest::TopLevel("GridManager")->findChild<forms::TCheckNListBox *>("CheckNListBox1");
        ASSERT_NE(list, nullptr);
        QString error;
        // Selecting the first entry makes dem the current grid, which is the one the tool cuts.
        ASSERT_TRUE(list->ScriptSet("#0", &error)) << error.toStdString();
        MakeTable(objects);
        // With layer false, R is open but not on the map, so a test can put a query of it there
        // instead.
        if (layer)
            Do("Add Map Layer R");
    }
    void ClickTool(double x, double y) {
        // The menu command makes the tool active; the click after it is given in map coordinates.
        Do("run menu command id " + std::to_string(kTrimTool));
        std::string error;
        EXPECT_TRUE(host_->Click(x, y, &error)) << error;
        EXPECT_EQ(program_->LastFailure(), "");
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        EXPECT_EQ(driver().Pending(), 0u);
    }
    // The nodes of the trimmed grid that hold a value.
    int ValuedNodes(const std::string &grd) {
        int valued = 0;
        for (float v : Cells(grd))
            valued += v > -1e30f ? 1 : 0;
        return valued;
    }
};

TEST_F(TrimRun, ABaseRegionCutsTheCurrentGridAndTheCopyIsMapped) {
    MapGridAndTable({kSquare});
    driver().TakeLog();
    driver().ChooseFile(QString::fromStdString(Out("dem_cut.tab")));
    ClickTool(500150, 4000250);
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("UCase$(TableInfo(0,19))"),
              QString::fromStdString(Out("dem_cut.tab")).toUpper().toStdString());
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), Eval("TableInfo(0,1)"));
    const int valued = ValuedNodes(Out("dem_cut.grd"));
    // The square holds 2 x 4 of the 6 x 6 nodes; the cut never keeps more than its box.
    EXPECT_GE(valued, 8);
    // Fewer than the 36 nodes of the source shows that something was really cut away.
    EXPECT_LT(valued, 36);
}

TEST_F(TrimRun, CancellingTheSaveDialogWritesNothing) {
    MapGridAndTable({kSquare});
    const std::string tables = Eval("NumTables()");
    driver().TakeLog();
    driver().CancelFile();
    ClickTool(500150, 4000250);
    ExpectNoFailures();
    // Shows that the tool got as far as asking for a name; otherwise a click that did nothing at
    // all would pass as well.
    EXPECT_TRUE(driver().TakeLog().contains("file dialog: Save Trimmed Grid As"));
    EXPECT_EQ(Eval("NumTables()"), tables);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Out("dem_Trim.tab"))));
}

TEST_F(TrimRun, AQueryRegionIsTrimmedFromATemporaryCopyThatIsGoneAfter) {
    // R itself stays off the map, so that the click can hit the query's region alone.
    MapGridAndTable({kSquare}, false);
    Do("Select * From R Into Query1 noselect");
    Do("Add Map Layer Query1");
    const QString temp = QString::fromStdString(Out("temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    // qgetenv gives a null array for an unset variable, which is told apart below from one that is
    // set but empty.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // Temporary names now fall into a folder of the test's own, where leftovers can be listed.
    qputenv("TMPDIR", temp.toUtf8());
    const QStringList before = QDir(temp).entryList(QDir::Files);
    driver().TakeLog();
    driver().ChooseFile(QString::fromStdString(Out("dem_q.tab")));
    ClickTool(500150, 4000250);
    const QStringList after = QDir(temp).entryList(QDir::Files);
    // The variable belongs to the whole process, so it is put back before the checks and does not
    // reach later tests.
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("TableInfo(ovCos,1)"), "ovCos");
    EXPECT_GE(ValuedNodes(Out("dem_q.grd")), 8);
    // With nothing in the folder the loop below would check nothing and pass.
    EXPECT_FALSE(after.isEmpty()) << "no temporary name was made";
    for (const QString &name : after) {
        if (before.contains(name))
            continue;
        const QString suffix = QFileInfo(name).suffix().toLower();
        // These are the endings of the files that make up a table; a new file with one of them
        // would be a copy left behind.
        EXPECT_FALSE(suffix == "tab" || suffix == "dat" || suffix == "map" || suffix == "id" ||
                     suffix == "ind")
            << name.toStdString();
    }
}

TEST_F(TrimRun, APointOnlyIsRefusedAndAnEmptyClickDoesNothing) {
    MapGridAndTable({"Point 500150 4000250"});
    driver().TakeLog();
    driver().Answer(win::IDOK, "Please select a Region object.");
    ClickTool(500150, 4000250);
    ExpectNoFailures();
    // Far from every object: no question, no dialog, no message.
    driver().TakeLog();
    // 330 east and 230 south of the point, too far for the click to find it.
    ClickTool(500480, 4000020);
    ExpectNoFailures();
    EXPECT_TRUE(driver().TakeLog().isEmpty());
}

TEST_F(TrimRun, WithoutACurrentGridTheToolSaysSoAndStops) {
    // No grid is made here, so the Grid Manager has no current one, although the click does hit a
    // region.
    MakeTable({kSquare});
    Do("Map From R");
    driver().TakeLog();
    driver().Answer(win::IDOK, "Please choose the grid to trim in the Grid Manager.");
    ClickTool(500150, 4000250);
    ExpectNoFailures();
}

TEST_F(TrimRun, UnsavedEditsAreCommittedOnlyWhenTheUserAgrees) {
    MapGridAndTable({kSquare});
    // The inserted row is not committed, so the table reports unsaved edits, which the next line
    // confirms before the tool is used.
    Do("Insert Into R (Name) Values (\"x\")");
    ASSERT_EQ(Eval("TableInfo(R,9)"), "T");
    driver().TakeLog();
    // The file name is queued ahead of the answer because the save dialog comes before the
    // question about edits. After Cancel the name has been given, yet no grid may be written and
    // the edits stay pending.
    driver().ChooseFile(QString::fromStdString(Out("dem_cut.tab")));
    driver().Answer(win::IDCANCEL, "Table has unsaved Edits.  Select OK to save and continue, "
                                   "Cancel to abort");
    ClickTool(500150, 4000250);
    ExpectNoFailures();
    EXPECT_EQ(Eval("TableInfo(R,9)"), "T");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Out("dem_cut.grd"))));
    driver().ChooseFile(QString::fromStdString(Out("dem_cut.tab")));
    // The beginning of the message is enough for the driver to match it. OK commits the edits, the
    // flag turns to "F", and the cut goes through.
    driver().Answer(win::IDOK, "Table has unsaved Edits.");
    ClickTool(500150, 4000250);
    ExpectNoFailures();
    EXPECT_EQ(Eval("TableInfo(R,9)"), "F");
    EXPECT_GE(ValuedNodes(Out("dem_cut.grd")), 8);
}

} // namespace
