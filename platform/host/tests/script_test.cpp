// The headless script runner: host statements, expression checks, tool events, export calls
// and answers, with failures that name the line.
#include <sstream>

#include "host_test_support.h"
#include "ovhost/script.h"
#include "ovwin/process.h"

using namespace hosttest;

namespace {

// Runs scripts on the fixture's own host, so a test can look at what a script left behind with
// Eval and app after Run returns. Runs within one test share that host; a new test gets a fresh
// one.
class ScriptTest : public HostTest {
protected:
    // The base SetUp calls this virtual before it creates the host, so the module directory is
    // already set when a script reaches its first load line.
    ovhost::HostOptions Options() override {
        ovhost::HostOptions o;
        o.applicationDirectory = OV_HOST_MODULES;
        return o;
    }
    // Scripts use ${SCRIPTDIR}, not the %D of Do and Eval, because the text is written without
    // going through P. Since the file lies in dir, both name the same folder.
    int Run(const std::string &script) {
        WriteText(dir / "script.txt", script);
        // Both streams are emptied first, so the checks after a Run see the text of that run
        // alone.
        out.str("");
        err.str("");
        return ovhost::RunScript(*host, dir / "script.txt", out, err);
    }
    std::ostringstream out, err;
};

// FivePoints gives Count 10 to 50, so Count >= 20 keeps P2 to P5: four rows, the first with Value
// 1.5 * 2 = 3, which is the "P2 3" expected after Fetch rec 1. The commit names subset.tmp, yet
// the table is opened again as subset.tab.
TEST_F(ScriptTest, APointTableGoesThroughAQueryIntoANewTableAndIsReadBack) {
    WritePointTable(dir / "pts.tab", kUtm15, FivePoints());
    int rc = Run(R"S(# points, a query of them, committed as a table of its own and opened again
Open Table "${SCRIPTDIR}/pts.tab"
select Name, Value from pts where Count >= 20 into ovQuery noselect
expect TableInfo(ovQuery,3) == 2
Commit Table ovQuery as "${SCRIPTDIR}/subset.tmp"
Drop Table ovQuery
Open Table "${SCRIPTDIR}/subset.tab"
expect TableInfo(0,1) == subset
expect TableInfo(subset,3) == 1
expect TableInfo(subset,8) == 4
expect TableInfo(subset,4) == 2
expect TableInfo(subset,5) == T
expect TableInfo(subset,29) == "CoordSys Earth Projection 8, 104, ""m"", -93, 0, 0.9996, 500000, 0"
expect ColumnInfo(subset, col1, 1) == Name
expect ColumnInfo(subset, "Value", 2) == 2
expect ColumnInfo(subset, "Value", 3) == 8
expect ColumnInfo(subset, Name, 3) == 1
? ColumnInfo(subset, Name, 4)
Fetch rec 1 from subset
expect subset.Name + " " + Str$(subset.Value) == "P2 3"
expect str$(subset.obj) == Point
expect TableInfo(pts,8) == 5
)S");
    // The script's own expect lines carry most of the test: one that does not hold makes the
    // return code 1 and leaves its reason in err.
    EXPECT_EQ(rc, 0) << err.str();
    // A ? line prints the expression and its value without judging it, so the value is checked
    // here. 20 is the width WritePointTable gives the Name column.
    EXPECT_NE(out.str().find("ColumnInfo(subset, Name, 4) = 20"), std::string::npos) << out.str();
    EXPECT_TRUE(std::filesystem::exists(dir / "subset.dat"));
}

TEST_F(ScriptTest, ASyntaxErrorStopsTheScriptAtItsLineWithTheHostsTextAndLosesNothing) {
    WritePointTable(dir / "pts.tab", kUtm15, FivePoints());
    int rc = Run(R"S(Open Table "${SCRIPTDIR}/pts.tab"
Insert Into pts (Name, Value, Count) Values ("P6", 9, 60)
Set ProgressBars off Commit Table pts Set ProgressBars on
Insert Into pts (Name) Values ("P7")
select * from pts where into ovQuery
expect TableInfo(pts,8) == 0
)S");
    EXPECT_EQ(rc, 1);
    // The / binds tighter than the +, so this is the script's full path followed by the line
    // number and the host's text.
    EXPECT_EQ(err.str(),
              dir / "script.txt" + ":5: Found [into] while searching for [expression].\n");
    EXPECT_EQ(app->LastErrorMessage(), "Found [into] while searching for [expression].");
    // In the host: the committed rows and the pending one; nothing of the refused statement.
    EXPECT_EQ(Eval("TableInfo(pts,8)"), "7");
    EXPECT_EQ(Eval("TableInfo(pts,9)"), "T");
    // Still one table: the refused select made no ovQuery.
    EXPECT_EQ(Eval("NumTables()"), "1");
    // On disk: the table as committed, whole.
    TableHandle h = TableOpen((dir / "pts.tab").c_str(), kTableModeRead);
    ASSERT_NE(h, 0) << TableLastError();
    int32_t rows = 0;
    TableRowCount(h, &rows);
    // Five fixture rows plus the committed P6. P7 was never committed, so the file lacks it
    // although the host counts seven.
    EXPECT_EQ(rows, 6);
    TableClose(h);
}

// The coordinates come from FivePoints: the click at 500200 2000 hits P2, logged as row 2 of pts,
// and the drag from 500100 to 500400 is logged as 300. Right$ takes 27 characters, the exact
// length of the status entry; it still shows the first pointer position because the second pointer
// line comes after callStatusStop.
TEST_F(ScriptTest, ToolsExportsAndAnswersReachTheSystemsLibrary) {
    WritePointTable(dir / "pts.tab", kUtm15, FivePoints());
    int rc = Run(R"S(load testdesk.dll
start
Open Table "${SCRIPTDIR}/pts.tab"
Map From pts
Set CoordSys Table pts
Alter Button ID 1118 Enable
run menu command id 1118
click 500200 2000
expect desk_log == "pick 1 pts 2;"
# the pick export put the selector back
fail run menu command id 1118
tool 1121
polyline 500100 1000 500300 3000 500500 1000
tool 1114
drag 500100 1000 500400 1000
answer yes
call callAskQuestion()
call callAskQuestion()
expect desk_log == "pick 1 pts 2;section Polyline 3;p2p 300;yes;yes;"
call OvDrawLegend(41) -> int
call callContourDialogMode1("${SCRIPTDIR}/g.grd") -> int
call callStatusWatch()
Set map window frontwindow() Display position
pointer 500100 1000
call callStatusStop()
pointer 500200 1000
expect Right$(desk_log, 27) == "status 500100.00 1000.00 m;"
stop
)S");
    EXPECT_EQ(rc, 0) << err.str() << out.str();
    std::string o = out.str();
    EXPECT_NE(o.find("initDll -> 0"), std::string::npos) << o;
    EXPECT_NE(o.find("refused: Button 1118 is disabled."), std::string::npos) << o;
    // One answer is queued for two questions. The first box takes it, and the line break in the
    // pattern keeps this from matching the second box, which fell back to its default.
    EXPECT_NE(o.find("message \"Ovrelle\": Replace the table? -> Yes\n"), std::string::npos) << o;
    EXPECT_NE(o.find("message \"Ovrelle\": Replace the table? -> Yes (default)"), std::string::npos)
        << o;
    EXPECT_NE(o.find("OvDrawLegend -> 42"), std::string::npos) << o;
    // The closing quote of the printed path is part of the name given to the / operator, so the
    // pattern ends exactly where the file name does.
    EXPECT_NE(o.find("callContourDialogMode1 wrote \"" + dir / "g.grd_contours\""),
              std::string::npos)
        << o;
}

// Each error is searched for right after the script's path, so the line number must match too. The
// second script starts with an empty line, which counts, hence :2:.
TEST_F(ScriptTest, FailuresOfTheRunnersOwnLinesNameTheLine) {
    struct Row {
        const char *script;
        const char *error;
    } rows[] = {
        {"expect 1 + 1 == 3", ":1: expected 1 + 1 == \"3\", got \"2\""},
        {"\n? TableInfo(nothing, 1)", ":2: Table nothing is not open."},
        {"fail Dim x as integer", ":1: the statement was not refused: Dim x as integer"},
        {"call nothing()", ":1: Error finding nothing"},
        {"click 1 2", ":1: click: No map window is in front."},
        {"load missing.dll", ":1: Cannot load missing.dll"},
        {"answer pen 1 2", ":1: answer:"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(Run(r.script), 1) << r.script;
        EXPECT_NE(err.str().find(dir / "script.txt" + r.error), std::string::npos)
            << r.script << "\n"
            << err.str();
    }
}

// The system reports many failures only in a message box; a line that showed one fails.
TEST_F(ScriptTest, ALineThatShowedAnErrorBoxFailsTheRun) {
    const std::string start = "load testdesk.dll\nstart\n";
    struct Row {
        // The text is joined at run time, so the row has to own it; a const char * would point
        // into a temporary destroyed before the loop runs.
        std::string script;
        int rc;
        const char *error;
    } rows[] = {
        {start + "call callShowMessage(0)\ncall callShowMessage(3)\nstop\n", 0, ""},
        {start + "call callShowMessage(1)\n? 41 + 1\nstop\n", 1,
         ":3: error box \"Ovrelle\": Not enough points to make a grid.\n"},
        // The system's report of a failure caught at an export, in its information box.
        {start + "call callShowMessage(2)\nstop\n", 1,
         ":3: error box \"Ovrelle\": Error in Interpolate: the table is empty\n"},
        {start + "call callShowMessage(4)\nstop\n", 1,
         ":3: error box \"Ovrelle\": Error in Legend: no grid\n"},
        // An answer given for the box does not make it less of a failure.
        {start + "answer ok\ncall callShowMessage(1)\n", 1, ":4: error box"},
        {start + "call callFailAtClose()\nstop\n", 1,
         ":4: error box \"Ovrelle\": Error on Close \nthe settings were not saved\n"},
        // The end of the script stops the system too.
        {start + "call callFailAtClose()\n", 1,
         ": at the end: error box \"Ovrelle\": Error on Close \nthe settings were not saved\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(Run(r.script), r.rc) << err.str();
        EXPECT_NE(err.str().find(r.error), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find("41 + 1 = 42"), std::string::npos) << out.str();
        // An empty error text is found in any string, so the passing row needs this check that
        // nothing was reported.
        if (r.rc == 0) {
            EXPECT_EQ(err.str(), "");
        }
    }
    // Every box is still printed with its answer.
    Run(start + "call callShowMessage(1)\n");
    EXPECT_NE(out.str().find("message \"Ovrelle\": Not enough points to make a grid. -> OK"),
              std::string::npos)
        << out.str();
}

// Each answer is queued before the command whose dialog takes it. The six brush numbers split into
// three for the brush and three for the border pen. The last command 501 has no answer waiting and
// must leave the pen as the first one set it.
TEST_F(ScriptTest, TheHostsDialogsTakeTheScriptsAnswers) {
    WritePointTable(dir / "pts.tab", kUtm15, FivePoints());
    int rc = Run(R"S(answer pen 3 2 255
run menu command 501
expect CurrentPen() == "Pen (3,2,255)"
answer brush 5 65280 16777215 2 2 0
run menu command 502
expect CurrentBrush() + " " + CurrentBorderPen() == "Brush (5,65280,16777215) Pen (2,2,0)"
answer font "Courier New" 1 12 255
run menu command 504
expect CurrentFont() == "Font (""Courier New"",1,12,255)"
answer open "${SCRIPTDIR}/pts.tab"
run menu command 102
expect TableInfo(0,1) == pts
run menu command 501
expect CurrentPen() == "Pen (3,2,255)"
)S");
    EXPECT_EQ(rc, 0) << err.str();
}

// Runs the separate program instead of RunScript and fixes its exit codes: 0 for a script that
// passes, 1 for one that fails, 2 when no script is named.
TEST_F(ScriptTest, TheScriptProgramRunsAFileAndReportsItsExitCode) {
    WritePointTable(dir / "pts.tab", kUtm15, FivePoints());
    WriteText(dir / "ok.txt", "Open Table \"${SCRIPTDIR}/pts.tab\"\n? TableInfo(0,8)\n");
    win::ProcessOptions options;
    options.stdoutPath = dir / "out.txt";
    // Errors go to the same file as the output, which is why the message of the failing script is
    // looked for in out.txt.
    options.stderrPath = "=stdout";
    EXPECT_EQ(win::RunProcess(OV_SCRIPT_PROGRAM, {dir / "ok.txt"}, options), 0);
    EXPECT_NE(ReadText(dir / "out.txt").find("TableInfo(0,8) = 5"), std::string::npos)
        << ReadText(dir / "out.txt");
    WriteText(dir / "bad.txt", "Open Table \"${SCRIPTDIR}/missing.tab\"\n");
    EXPECT_EQ(win::RunProcess(OV_SCRIPT_PROGRAM, {dir / "bad.txt"}, options), 1);
    EXPECT_NE(ReadText(dir / "out.txt").find("bad.txt:1: File not found"), std::string::npos);
    EXPECT_EQ(win::RunProcess(OV_SCRIPT_PROGRAM, {}, options), 2);
}

} // namespace
