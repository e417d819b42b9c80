// The Grid Manager's commands on the current grid with the real libraries: the host stand-in
// loads ovdesk.so from a program directory of the test's own (the recording layer over the
// real spatial library, the real contour engine or a stand-in, and a recording viewer).
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "grid_commands_fixture.h"
#include "ovwin/message_box.h"

namespace {

using desktest::GridCommandsRun;
using desktest::kSquare;

// The command runs twice on one grid, first refused and then confirmed. Each answer is queued
// before the button is pressed, because the message box comes up while Press is still running.
// After the refusal the list entry and both files must still be there.
TEST_F(GridCommandsRun, DeleteGridAsksAndThenClosesTheTableBeforeDeletingItsFiles) {
    MakeGrid("dem", [](int c, int r) { return c + r; });
    Select(0);
    driver().Answer(win::IDNO, "Are you sure you want to delete this grid?");
    Press("DeleteGridButton");
    ExpectNoFailures();
    EXPECT_EQ(list_->Count(), 1);
    EXPECT_TRUE(Exists(Out("dem.grd")) && Exists(Out("dem.tab")));

    // The question has to name the table file first and the grid file second, each as a whole path
    // in quotes.
    driver().Answer(win::IDYES, "\"" + QString::fromStdString(Out("dem.tab")) + "\" and \n\"" +
                                    QString::fromStdString(Out("dem.grd")) +
                                    "\"\n\nwill be permanently deleted.");
    Press("DeleteGridButton");
    ExpectNoFailures();
    EXPECT_EQ(list_->Count(), 0);
    EXPECT_EQ(Eval("NumTables()"), "0");
    EXPECT_FALSE(Exists(Out("dem.grd")));
    EXPECT_FALSE(Exists(Out("dem.tab")));
}

TEST_F(GridCommandsRun, CopyGridProposesTheCopysNameAndLeavesItUnopened) {
    MakeGrid("dem", [](int c, int r) { return c * r; });
    Select(0);
    // "=" accepts the name the dialog proposes, so the files checked below also prove the proposal
    // itself: dem becomes dem_copy.
    driver().ChooseFile("=");
    Press("CopyGridButton");
    ExpectNoFailures();
    EXPECT_TRUE(Shown("file dialog: Copy Grid As"));
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_TRUE(Exists(Out("dem_copy.tab")));
    EXPECT_EQ(Cells(Out("dem_copy.grd")), Cells(Out("dem.grd")));
    // The count stays at one because the copy is written to disk but not opened as a table.
    EXPECT_EQ(Eval("NumTables()"), "1");
}

TEST_F(GridCommandsRun, CopyGridIntoAFolderThatCannotBeWrittenShowsTheLibrarysText) {
    MakeGrid("dem", [](int c, int r) { return c * r; });
    Select(0);
    // Even the superuser cannot create files in /proc.
    std::string folder = "/proc/";
    // Permission bits do not hold back the superuser, so the folder with mode 0555 serves for an
    // ordinary user and root gets /proc instead.
    if (geteuid() != 0) {
        folder = Out("locked/");
        QDir().mkpath(QString::fromStdString(folder));
        chmod(folder.c_str(), 0555);
    }
    driver().ChooseFile(QString::fromStdString(folder + "dem_copy.tab"));
    driver().Answer(win::IDOK, "A file could not be written.");
    Press("CopyGridButton");
    ExpectNoFailures();
    EXPECT_FALSE(Exists(folder + "dem_copy.tab"));
    // Gives back write permission only where the test took it away; /proc was not touched.
    if (geteuid() != 0)
        chmod(folder.c_str(), 0755);
}

TEST_F(GridCommandsRun, CloseGridEmptiesTheList) {
    MakeGrid("dem", [](int c, int r) { return c + r; });
    Select(0);
    Press("CloseGridButton");
    ExpectNoFailures();
    EXPECT_EQ(list_->Count(), 0);
    EXPECT_EQ(Eval("NumTables()"), "0");
    // Closing differs from deleting in this one point: the table and the list entry go, the grid
    // file stays.
    EXPECT_TRUE(Exists(Out("dem.grd")));
}

TEST_F(GridCommandsRun, ContourOfAFlatGridIsRefusedWithoutTheDialog) {
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Out("flat.tab").c_str(), desktest::kUtm, 500000, 500500, 4000000,
                           4000500, 6, 6, OV_GRID_NUMERIC, 0, "flat"),
              0u);
    // The header's range and every cell hold the same 5, so the grid is flat whichever of the two
    // is looked at. Six nodes across 500 m put the nodes 100 m apart.
    grid->numericInfo->zMin = grid->numericInfo->zMax = 5;
    for (uint16_t r = 0; r < 6; ++r) {
        std::vector<float> row(6, 5.0f);
        ASSERT_EQ(ovWriteGRDRow(grid, r, 0, 6, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    Do("Open Table \"" + Out("flat.tab") + "\"");
    Select(0);
    driver().Answer(win::IDOK, "Cannot contour Grid. All values identical");
    Press("ContourButton");
    ExpectNoFailures();
    // A log line that starts with "form:" would mean that a dialog had opened before the refusal.
    for (const QString &line : driver().TakeLog())
        EXPECT_FALSE(line.startsWith("form:")) << line.toStdString();
}

TEST_F(GridCommandsRun, ContourOfAClassifiedGridOpensTheEnginesTable) {
    Classified("land");
    Select(0);
    driver().ChooseFile("=");
    Press("ContourButton");
    ExpectNoFailures();
    EXPECT_TRUE(Shown("file dialog: Save Contours As"));
    EXPECT_EQ(MessagesShown(), "");
    ASSERT_TRUE(Exists(Out("land_contour.tab")));
    EXPECT_EQ(Eval("NumTables()"), "2");
    // Table number 0 means the table opened last, which here must be the contours and not the
    // grid.
    EXPECT_EQ(Eval("TableInfo(0,1)"), "land_contour");
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "1"); // mapped
    EXPECT_EQ(Eval("TableInfo(land_contour,5)"), "T");
    // Forest and Water: one area each.
    EXPECT_EQ(Eval("TableInfo(land_contour,8)"), "2");
}

// Two failures in a row: first an engine that reports an error, then no engine at all. In both
// cases the grid's own table must be the only one left open.
TEST_F(GridCommandsRun, AFailedClassifiedContourLeavesNoTable) {
    Classified("land");
    Select(0);
    UseEngine(OV_FAKE_ISOLINE);
    setenv("OV_FAKE_ISOLINE_RESULT", "20000174", 1);
    driver().ChooseFile(QString::fromStdString(Out("land_contour.tab")));
    // No text is given here; the message is searched for in the log afterwards, because only a
    // part of it is compared.
    driver().Answer(win::IDOK);
    Press("ContourButton");
    ExpectNoFailures();
    const std::string shown = MessagesShown();
    EXPECT_NE(shown.find("The operation does not fit this kind of grid."), std::string::npos)
        << shown;
    EXPECT_EQ(Eval("NumTables()"), "1");
    // The pieces of a half-made contour table must be gone from the disk as well, not just closed.
    for (const char *extension : {".tab", ".map", ".dat"})
        EXPECT_FALSE(Exists(Out(std::string("land_contour") + extension))) << extension;

    // An empty engine name leaves nothing to load, so the command has to stop with the loading
    // error.
    UseEngine({});
    driver().ChooseFile(QString::fromStdString(Out("land_contour.tab")));
    driver().Answer(win::IDOK, "Error loading ovisoline.dll");
    Press("ContourButton");
    ExpectNoFailures();
    EXPECT_EQ(Eval("NumTables()"), "1");
}

TEST_F(GridCommandsRun, TrimmerWithoutARegionInTheSelectionSaysSo) {
    MakeGrid("dem", [](int c, int r) { return c + r; });
    Select(0);
    driver().Answer(win::IDOK, "No polygon object selected");
    Choose("&Trimmer");
    ExpectNoFailures();
}

TEST_F(GridCommandsRun, TrimmerCutsTheGridToAQuerysRegionThroughACopyThatGoes) {
    MakeGrid("dem", [](int c, int r) { return 10.0 * c + r; });
    Do("Map From dem");
    Select(0);
    {
        // The inner block closes both streams, which writes out their buffers before the import
        // reads the files.
        std::ofstream mif(Out("R.mif")), mid(Out("R.mid"));
        // The first object is a point and the second is the square, so the query holds an object
        // that is no region beside the one to cut with. The other file gives one line for each
        // object, in the same order.
        mif << "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
            << desktest::kUtm
            << "\r\nColumns 1\r\n  Name Char(10)\r\nData\r\nPoint 500010 4000010\r\n"
            << kSquare << "\r\n";
        mid << "\"p\"\r\n\"r\"\r\n";
    }
    Do("Import \"" + Out("R.mif") + "\" Type \"MIF\"");
    Do("Select * From R Into Query1");
    ASSERT_EQ(Eval("SelectionInfo(2)"), "Query1");
    const QString temp = QString::fromStdString(Out("temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    // The temporary directory is pointed at an empty folder of the test's own, so that whatever
    // the command leaves behind can be listed. The old value is kept for the lines below.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    driver().ChooseFile(QString::fromStdString(Out("dem_trim.tab")));
    Choose("&Trimmer");
    const QStringList left = QDir(temp).entryList(QDir::Files);
    // A null value means the variable was not set before, so it is removed and not set to an empty
    // text.
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    ExpectNoFailures();
    EXPECT_TRUE(Shown("file dialog: Save Trimmed Grid As"));
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("TableInfo(ovCos,1)"), "ovCos");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "dem_trim");
    ASSERT_EQ(list_->Count(), 2);
    int valued = 0;
    // Cells without a value hold a huge negative number: -1e38 is not above -1e30 and counts 0,
    // while a height such as 12 counts 1.
    for (float v : Cells(Out("dem_trim.grd")))
        valued += v > -1e30f ? 1 : 0;
    EXPECT_GE(valued, 8);
    // The temporary copy's table files have to be gone; files with other extensions are not looked
    // at.
    for (const QString &name : left) {
        const QString suffix = QFileInfo(name).suffix().toLower();
        EXPECT_FALSE(suffix == "tab" || suffix == "dat" || suffix == "map" || suffix == "id" ||
                     suffix == "ind")
            << name.toStdString();
    }
}

TEST_F(GridCommandsRun, TheViewerRefusesAClassifiedGrid) {
    // The menu entry is there while a numeric grid is listed.
    MakeGrid("dem", [](int c, int r) { return c + r; });
    Classified("land");
    Select(1);
    const std::string record = Out("viewer.args");
    setenv("OV_VIEWER_RECORD", record.c_str(), 1);
    driver().Answer(win::IDOK, "Cannot view a Classified Grid in 3D");
    Choose("&Run 3D Viewer");
    unsetenv("OV_VIEWER_RECORD");
    ExpectNoFailures();
    EXPECT_FALSE(Exists(record));
}

TEST_F(GridCommandsRun, TheViewerGetsTheWholePathAsItsOneArgumentInTheProgramDirectory) {
    // A folder deep enough that the grid's path is longer than 255 characters.
    std::string folder = Out("");
    // Each turn adds 31 characters. A start of 20 grows to 237 and then to 268, and the 15
    // characters of the file name make 283. Many short folder names are needed because a single
    // name has a length limit of its own.
    while (folder.size() < 240)
        folder += std::string(30, 'd') + "/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string tab = folder + "a long name.tab";
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 500300, 4000000, 4000300, 4,
                           4, OV_GRID_NUMERIC, 0, "deep"),
              0u);
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 10;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    const std::string grd = folder + "a long name.grd";
    ASSERT_GT(grd.size(), 255u);
    Do("Open Table \"" + tab + "\"");
    Select(0);
    // The report comes through a pipe: reading it waits for the program itself.
    const std::string record = Out("viewer.args");
    ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    setenv("OV_VIEWER_RECORD", record.c_str(), 1);
    Choose("&Run 3D Viewer");
    unsetenv("OV_VIEWER_RECORD");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    std::vector<std::string> lines;
    {
        // Opening the pipe waits until the viewer opens its end, and the loop ends when the viewer
        // closes it, so no delay has to be guessed.
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    // The program reports its working directory with links resolved, so the expected path is
    // resolved too. The lines are the directory, the number of arguments and the grid path, whose
    // spaces must not split it.
    const std::string program =
        QDir(QString::fromStdString(Program())).canonicalPath().toStdString();
    EXPECT_EQ(lines, (std::vector<std::string>{program, "1", grd}));
}

TEST_F(GridCommandsRun, WithoutTheViewerTheUserIsToldWhichProgramIsMissing) {
    MakeGrid("dem", [](int c, int r) { return c + r; });
    Select(0);
    // With the program gone the start fails, and the message must give the whole path that was
    // tried.
    QFile::remove(QString::fromStdString(Program() + "Kestrane"));
    driver().Answer(win::IDOK, QString::fromStdString("The 3D viewer could not be started: " +
                                                      Program() + "Kestrane"));
    Choose("&Run 3D Viewer");
    ExpectNoFailures();
}

TEST_F(GridCommandsRun, MakeDrapeFileArmsTheHostsDrapeTool) {
    MakeGrid("dem", [](int c, int r) { return c + r; });
    Do("Map From dem");
    driver().Answer(win::IDOK, "Click in map window to create a Drape File");
    Choose("&Make 3D Drape File");
    ExpectNoFailures();
    // The command only chooses the tool; the drape file waits for a click in the map, which this
    // test does not make.
    EXPECT_EQ(host_->CurrentTool(), 1119);
}

TEST_F(GridCommandsRun, ColourOffersReliefShadingOnlyForAWritableGridFile) {
    MakeGrid("dem", [](int c, int r) { return c + r; });
    MakeGrid("locked", [](int c, int r) { return c * r; });
    ASSERT_EQ(chmod(Out("locked.grd").c_str(), 0444), 0);
    // Grids are listed in the order they were opened, so entry 1 is the read-only one and entry 0
    // the writable one.
    Select(1);
    driver().Click("Ctl2"); // the colour tool cancelled
    Press("ColourButton");
    Select(0);
    driver().Click("Ctl2");
    Press("ColourButton");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    std::string calls = calls_();
    // The first argument is 0 for the read-only grid and -1 for the writable one, in the order of
    // the two presses.
    EXPECT_NE(calls.find("ovColorizeGRD(0|-1);ovColorizeGRD(-1|-1);"), std::string::npos) << calls;
    chmod(Out("locked.grd").c_str(), 0644);
}

} // namespace
