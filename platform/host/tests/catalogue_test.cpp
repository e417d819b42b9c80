// Every statement and expression the system sends, in the exact forms it sends them, with
// the answer it relies on. Each case runs in a fresh host with the point table "pts" (five
// points in UTM zone 15, columns Name, Value, Count, Small) and the line table "lns" open.
//
// setup: lines run before the case; a line is a `do` text, or "!click x y", "!drag x1 y1 x2 y2",
// "!polyline x y x y ..." in the front map window's coordinates.
// In all texts %D is the case's folder and %W the front window after the setup.
// expected: the text of the expression's answer; "~" starts a regular expression; "!fail"
// means the statement must be refused.
#include <regex>

#include "host_test_support.h"

using namespace hosttest;

namespace {

// One row of the catalogue. The fields are literals whose placeholders are filled in while the row
// runs, since the folder and the window id do not exist earlier. A row can test a statement, an
// expression or both, and an empty string switches a step off. A null pointer must not be used for
// that, because the test builds strings and streams from the fields and reads their first
// character.
struct Case {
    // Shown with a failed check through SCOPED_TRACE and used for nothing else, so two rows may
    // carry the same name, though a distinct one makes a failure easier to find.
    const char *row;
    // Split at line breaks, with one step for each line. A statement here has to succeed, or the
    // whole test stops at this row, so a refusal that is itself under test belongs in the
    // statement field.
    const char *setup;
    // A line break starts a new Do call, while blanks keep several statements inside one call. The
    // difference matters: after "Drop Table ovQuery\nOpen Table ..." the second call begins when
    // the first has returned, and in a row that expects a refusal it is the failed calls that are
    // counted, not the failed statements.
    const char *statement;
    // Evaluated after the last line of the statement field. Many rows join several answers into
    // one text to check them together: Str$(NumTables()) + Str$(TableInfo(pts,8)) +
    // Str$(TableInfo(q,4)) gives 3, 5 and 2, so the expected text is "352", and "0034" is the four
    // coordinates 0, 0, 3 and 4.
    const char *expression;
    // Two further markers are understood: "!tool 1118" compares the host's current tool with the
    // number, and "@file path size" compares the length of a written file in bytes. Rows with
    // either of them do not reach the expression. Markers are recognised by their first
    // characters, so an answer that really begins with "~" would have to be written as a regular
    // expression.
    const char *expected;
};

// The session starts in longitude and latitude. The second line switches it to the metre
// coordinates of pts, so that a row can give a map centre as 500300, 3000. Being two lines, it
// runs as two separate calls, and the map window is already open when the system changes.
const char *const kMap = "Map From pts\nSet CoordSys Table pts";

// Rows do not depend on one another, so they can be added or moved freely. Many differ just in
// letter case or blanks; these are separate forms for the parser, and merging them would lose what
// they check. Expected numbers follow from the tables and the statements: the three rows of lns
// plus four rectangles give "7", and a window 5 inches wide at a scale of 5 inches for 1000 m
// gives a zoom of 1000.
const Case kCases[] = {
    // Table references.
    {"table reference: bare name", "", "", "TableInfo(pts,1)", "pts"},
    {"table reference: quoted name", "", "", "TableInfo(\"pts\",8)", "5"},
    {"table reference: number", "", "", "TableInfo(1,1)", "pts"},
    {"table reference: 0 is the last opened", "", "", "TableInfo(0,1)", "lns"},
    {"table reference: TableInfo(0,1)", "", "Fetch rec 2 from TableInfo(0,1)", "lns.Label",
     "pline"},
    {"table reference: (selectionInfo(2))", "select * from pts where Value > 3", "",
     "TableInfo((selectionInfo(2)),8)", "3"},
    {"table reference: Selection", "select * from pts where Count >= 40", "",
     "TableInfo(Selection,8)", "2"},
    {"table reference: ovQuery", "select * from pts into ovQuery noselect", "",
     "TableInfo(ovQuery,3)", "2"},
    {"table reference: \"ovCos\"", "select * from pts where RowID = 3 into \"ovCos\" noselect",
     "Fetch first from \"ovCos\"", "ovCos.Name", "P3"},
    {"table reference: delTab", "Open Table \"%D/pts2.tab\" as delTab", "", "TableInfo(delTab,19)",
     "~.*/pts2\\.tab"},
    {"Open Table as an alias of a table open under another name fails", "",
     "Open Table \"%D/pts.tab\" as delTab", "", "!fail"},

    // Number formats.
    {"Set Format Number 9,999.9", "", "Set Format Number \"9,999.9\"",
     "format$(1234567.25, \"###############.###############\")", "1234567.25"},
    {"Set Format Number 9,999.9: grouping only where the picture asks", "",
     "Set Format Number \"9,999.9\"", "format$(1234567.25, \"#,###.#\")", "1,234,567.3"},
    {"Set Format Number Local", "Set Format Number \"9,999.9\"", "Set Format Number \"Local\"",
     "FormatNumber$(1234567.25)", "1234567.25"},
    {"format$ of a negative number with 15 decimals", "Set Format Number \"9,999.9\"", "",
     "format$(-0.1, \"###############.###############\")", "-0.1"},

    // Progress bars.
    {"Set ProgressBars off (trailing blank)", "", "Set ProgressBars off ", "1", "1"},
    {"Set ProgressBars on", "", "Set ProgressBars on ", "1", "1"},
    {"Set progressbars off / on", "", "Set progressbars off Set progressbars on", "1", "1"},
    {"Set ProgressBars On", "", "Set ProgressBars On", "1", "1"},

    // Owner of host dialogs.
    {"Set application window <hwnd>", "", "Set application window 123456", "1", "1"},
    {"Set application window systeminfo(9)", "", "Set application window systeminfo(9)", "1", "1"},

    // Windows.
    {"Set Window Height 14/6  Width (n/2 + 6)/6", kMap,
     "Set Window %W Height 14/6  Width (8/2 + 6)/6",
     "format$(WindowInfo(FrontWindow(),5),\"#.###\") + \" \" + "
     "format$(WindowInfo(FrontWindow(),4),\"#.###\")",
     "2.333 1.667"},
    {"Set Window Height  32/6  Width 20/6", kMap, "Set Window %W Height  32/6  Width 20/6",
     "format$(WindowInfo(FrontWindow(),5),\"#.###\")", "5.333"},
    {"Set Window, Set map Scale, Set map Center (3 statements)", kMap,
     "Set Window frontwindow() Width 5 Height deformatNumber$(\"2.5\") Set map Scale 5 Units "
     "\"in\" for deformatNumber$(\"1000\") Units \"m\" Set map Center "
     "(DeformatNumber$(\"500300\"), deformatNumber$(\"3000\"))",
     "format$(MapperInfo(FrontWindow(),1),\"#.###\") + \" \" + "
     "format$(MapperInfo(FrontWindow(),3),\"#.#\") + \" \" + "
     "format$(MapperInfo(FrontWindow(),4),\"#.#\")",
     "1000 500300 3000"},
    {"Set map zoom Units m (two trailing blanks)", kMap,
     "Set map zoom deformatNumber$(\"800\") Units \"m\"  ",
     "format$(MapperInfo(FrontWindow(),1),\"#.###\")", "800"},
    {"Browse, set window Front, run menu command 1111 (3 statements)", kMap,
     " Browse * From \"pts\" set window %W Front run menu command ID 1111",
     "Str$(FrontWindow() = %W) + Str$(WindowInfo(FrontWindow(), 3))", "T1"},

    // Save window.
    {"Save Window as BMP", kMap,
     "Save Window Frontwindow() as \"%D/w.bmp\" Type \"BMP\" Width deformatNumber$(\"1\") "
     "Units \"in\" Height deformatNumber$(\"0.5\")  units \"in\"",
     "", "@file %D/w.bmp 13878"},

    // Coordinate systems.
    {"Set Coordsys Window FrontWindow()", "Map From pts", "Set Coordsys Window FrontWindow()",
     "TableInfo(pts,20)", "500100"},
    {"Set CoordSys Window FrontWindow()", "Map From pts", "Set CoordSys Window FrontWindow()",
     "TableInfo(pts,21)", "1000"},
    {"Set CoordSys window frontwindow()", "Map From pts", "Set CoordSys window frontwindow()",
     "TableInfo(pts,22)", "500500"},
    {"the session system at start: longitude/latitude", "", "",
     "format$(TableInfo(pts,20),\"#.###\")", "-92.999"},
    {"Set CoordSys Earth", "Set CoordSys Table pts", "Set CoordSys Earth",
     "format$(TableInfo(pts,21),\"#.###\")", "0.009"},
    {"Set Coordsys Table <t>", "", "Set Coordsys Table pts", "TableInfo(pts,23)", "5000"},
    {"Set coordsys table <t>", "", "Set coordsys table pts", "TableInfo(pts,20)", "500100"},
    {" Set CoordSys Table  \"<t>\" ", "", " Set CoordSys Table  \"pts\" ", "TableInfo(pts,20)",
     "500100"},
    {"Set <CoordSys clause>", "",
     "Set CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0", "TableInfo(pts,20)",
     "500100"},
    {"Set map <clause> Set map XY Units (2 statements)", "Map From pts",
     "Set map CoordSys Earth Projection 1, 104 Set map XY Units \"degree\" ",
     "MapperInfo(FrontWindow(),11)", "degree"},
    {"Set map <clause>", "Map From pts", "Set map CoordSys Earth Projection 1, 104",
     "MapperInfo(FrontWindow(),11)", "degree"},
    {"Set map XY Units of another kind is refused", "Map From pts",
     "Set map window frontwindow() XY Units \"degree\"", "", "!fail"},
    {"Set map window XY Units, undim apoint (2 statements)", "Map From pts\ndim aPoint as object",
     "Set map window frontwindow() XY Units \"m\" undim apoint", "MapperInfo(frontwindow(), 11)",
     "m"},
    {"Set map window frontwindow() Display position", "Map From pts",
     "Set map window frontwindow() Display position", "MapperInfo(frontwindow(), 21)", "F"},

    // Variables.
    {"Dim Point1 as object", "", "Dim Point1 as object", "str$(Point1)", ""},
    {"Dim of an existing variable fails", "Dim aPLine as object ", "Dim aPLine as object ", "",
     "!fail"},
    {"Dim i_traversal as integer", "", "Dim i_traversal as integer ", "i_traversal", "0"},
    {"Dim s_keyname as string", "", "Dim s_keyname as string ", "s_keyname", ""},
    {"dim rectangle / Atext / Point2 / aPoint", "",
     "dim rectangle as object Dim atext as object Dim Point2 as object dim aPoint as object",
     "str$(aPoint)", ""},
    {"point1 = CreatePoint in the session system, read after a later Set",
     "Set CoordSys Table pts\nDim Point1 as object",
     "point1 = CreatePoint (deformatNumber$(\"500100\"), deformatNumber$(\"1000\"))",
     "format$(ObjectGeography (Point1, 1), \"#.####\")", "500100"},
    {"point2 = CreatePoint, then Set CoordSys Earth",
     "Set CoordSys Table pts\nDim Point2 as object\n"
     "point2 = CreatePoint (deformatnumber$(\"500100\"), deformatnumber$(\"1000\"))",
     "Set CoordSys Earth", "format$(ObjectGeography (Point2, 1), \"#.####\")", "-92.9991"},
    {"aPoint = Createpoint (commandinfo(1), commandinfo(2))",
     "Map From pts\nSet CoordSys Table pts\ndim aPoint as object\n!click 500200 2000",
     "aPoint = Createpoint (commandinfo(1), commandinfo(2))",
     "format$(ObjectGeography(aPoint,1), \"#.#\") + \" \" + format$(ObjectGeography(apoint,2), "
     "\"#.#\")",
     "500200 2000"},
    {"aPline = commandInfo(1) (a drawn polyline)",
     "Map From pts\nSet CoordSys Table pts\nDim aPLine as object\n"
     "!polyline 500100 1000 500200 2000 500300 1000",
     "aPline = commandInfo(1) ", "str$(aPline) + \" \" + Str$(ObjectInfo (aPline, 22))",
     "Polyline 3"},
    {"aPline = <sel>.obj",
     "Dim aPLine as object\nselect * from lns where Id = 2\nFetch first from Selection",
     "aPline = Selection.obj", "str$(aPline)", "Polyline"},
    {"UnDim point1 must succeed", "Dim Point1 as object", "UnDim point1", "", ""},
    {"UnDim of a missing variable fails", "", "Undim apline", "", "!fail"},
    {"unDim three variables (3 statements)",
     "Dim i_traversal as integer\nDim s_keyname as string\nDim s_keyvalue as string",
     "unDim i_traversal unDim s_keyname unDim s_keyvalue ", "", ""},

    // Objects.
    {" atext =  CreateText(...), Insert into t(obj) Values(atext)",
     "Create Table \"legend\" (ColorGridMap Char(10)) File \"%D/legend.tab\" Type NATIVE\n"
     "Create Map For legend CoordSys NonEarth Units \"cm\" Bounds (-10000,-10000)(10000,10000 )\n"
     "Map From legend\nSet CoordSys Table legend\nDim atext as object",
     " atext =  CreateText( %W ,2,3 ,\"Title \"\"A\"\"\",0,5,0)",
     "str$(atext) + \" \" + ObjectInfo(atext, 3)", "Text Title \"A\""},
    {"Insert into <t>(obj) Values(atext)",
     "Create Table \"legend\" (ColorGridMap Char(10)) File \"%D/legend.tab\" Type NATIVE\n"
     "Create Map For legend CoordSys NonEarth Units \"cm\" Bounds (-10000,-10000)(10000,10000 )\n"
     "Map From legend\nSet CoordSys Table legend\nDim atext as object\n"
     "atext = CreateText( %W ,2,3 ,\"T\",0,5,0)",
     "Insert into legend(obj) Values(atext)", "TableInfo(legend,8)", "1"},
    {"Create rect into variable rectangle", "dim rectangle as object",
     "Create rect into variable rectangle (20, 20) (30,30)",
     "str$(rectangle) + \" \" + str$(objectinfo(rectangle, 2))", "Rectangle Pen (1,2,0)"},
    {"Create rect into variable ...(30,30)set style pen objectinfo(rectangle, 2)",
     "dim rectangle as object\nSet Style Pen MakePen(3, 2, 255)",
     "Create rect into variable rectangle (20, 20) (30,30)set style pen objectinfo(rectangle, 2)",
     "CurrentPen()", "Pen (1,2,0)"},

    // Metadata.
    {"Metadata SetTraverse / Traverse next",
     "Metadata Table pts SetKey \"\\Ov\\Grid\" to \"Numeric\"\n"
     "Dim i_traversal as integer\nDim s_keyname as string\nDim s_keyvalue as string\n"
     "Metadata Table TableInfo(1,1 ) SetTraverse \"\\\" Hierarchical Into ID i_traversal",
     "metadata Traverse i_traversal next into key s_keyname into Value s_keyvalue\n"
     "MetaData Traverse i_traversal next into key s_keyname into value s_keyvalue",
     "s_keyname + \"=\" + s_keyvalue", "\\Ov\\Grid=Numeric"},
    {"Metadata traversal: s_keyname is empty at the end",
     "Dim i_traversal as integer\nDim s_keyname as string\nDim s_keyvalue as string\n"
     "Metadata Table TableInfo(1,1 ) SetTraverse \"\\\" Hierarchical Into ID i_traversal\n"
     "metadata Traverse i_traversal next into key s_keyname into Value s_keyvalue",
     "metadata Traverse i_traversal next into key s_keyname into Value s_keyvalue",
     "\"[\" + s_keyname + \"]\"", "[]"},
    {"MetaData traverse Destroy",
     "Dim i_traversal as integer\n"
     "Metadata Table TableInfo(1,1 ) SetTraverse \"\\\" Hierarchical Into ID i_traversal",
     "MetaData traverse i_traversal Destroy", "", ""},
    {"the host's own key \\IsReadOnly",
     "Dim i_traversal as integer\nDim s_keyname as string\nDim s_keyvalue as string\n"
     "Metadata Table TableInfo(1,1 ) SetTraverse \"\\\" Hierarchical Into ID i_traversal",
     "metadata Traverse i_traversal next into key s_keyname into Value s_keyvalue",
     "s_keyname + \"=\" + s_keyvalue", "\\IsReadOnly=FALSE"},
    {"Metadata SetKey", "",
     "Metadata Table TableInfo(1,1 ) SetKey \"\\User\\Note\" to \"a \"\"b\"\"\"", "", ""},
    {"Metadata DropKey", "Metadata Table pts SetKey \"\\User\\Note\" to \"x\"",
     "Metadata Table TableInfo(1,1 ) DropKey \"\\User\\Note\"", "", ""},

    // Open.
    {"Open Table \"<p>\"", "", "Open Table \"%D/pts2.tab\"", "TableInfo(0,1)", "pts2"},
    {"open table \"<p>\"", "", "open table \"%D/pts2.tab\"", "tableinfo(0,8)", "5"},
    {"Open table \"<p>\"", "", "Open table \"%D/pts2.tab\"", "TableInfo(0,19)", "~.*/pts2\\.tab"},
    {"Open Table \"<p>\" Interactive", "", "Open Table \"%D/pts2.tab\" Interactive",
     "TableInfo(0,1)", "pts2"},
    {"Open Table \"<p>\" as delTab", "", "Open Table \"%D/pts2.tab\" as delTab", "TableInfo(0,1)",
     "delTab"},
    {"Open Table of a missing file fails", "", "Open Table \"%D/none.tab\"", "", "!fail"},

    // Map and browse.
    {"Map from TableInfo(0,1)", "", "Map from TableInfo(0,1)", "WindowInfo(FrontWindow(), 3)", "1"},
    {"Map from tableinfo(0,1)", "", "Map from tableinfo(0,1)", "LayerInfo (FrontWindow(), 1, 1)",
     "lns"},
    {"Map From TableInfo(0,1)", "", "Map From TableInfo(0,1)", "mapperInfo (frontWindow(), 9)",
     "1"},
    {"Map From tableInfo (0,1)", "", "Map From tableInfo (0,1)", "windowInfo (FrontWindow(), 3)",
     "1"},
    {"map from \"<name>\"", "", "map from \"pts\"", "LayerInfo (FrontWindow(), 1, 1)", "pts"},
    {"Map From <t> (trailing blank)", "", "Map From pts ", "WindowInfo (frontwindow(), 3)", "1"},
    {"Map From of a table without objects fails",
     "Create Table \"plain\" (A Integer) File \"%D/plain.tab\"", "Map From plain", "", "!fail"},
    {"Add Map Layer tableInfo (0,1)", "Map From pts", "Add Map Layer tableInfo (0,1)",
     "mapperInfo (frontWindow(), 9)", "2"},
    {"Browse * from TableInfo(0,1)", "", "Browse * from TableInfo(0,1)",
     "WindowInfo(FrontWindow(), 3)", "2"},
    {"Browse * from Tableinfo(0,1)", "", "Browse * from Tableinfo(0,1)",
     "WindowInfo(FrontWindow(), 10)", "lns"},
    {"Browse * from tableinfo(0,1)", "", "Browse * from tableinfo(0,1)",
     "WindowInfo(FrontWindow(), 3)", "2"},
    {"Browse * from Tableinfo (0,1)", "", "Browse * from Tableinfo (0,1)",
     "WindowInfo(FrontWindow(), 3)", "2"},
    {"Browse * From \"<t>\" (trailing blank)", "", "Browse * From \"pts\" ",
     "WindowInfo(FrontWindow(), 10)", "pts"},

    // Close.
    {"Close Table TableInfo(<i>, 1)", "", "Close Table TableInfo(1, 1)", "numtables()", "1"},
    {"Close Table <t>", "", "Close Table pts", "TableInfo(1,1)", "lns"},
    {"Close Table \"<t>\" Interactive", "", "Close Table \"pts\" Interactive", "NumTables()", "1"},
    {"Close Table (selectionInfo(2))", "select * from pts where Count > 20",
     "Close Table (selectionInfo(2))", "Str$(numTables()) + Str$(SelectionInfo(3))", "20"},
    {"Close table tableinfo(0,1)", "", "Close table tableinfo(0,1)", "TableInfo(0,1)", "pts"},
    {"Close Table closes its windows", "Map From pts", "Close Table pts", "FrontWindow()", "0"},

    // Drop.
    {"Drop Table \"<n>\"", "Open Table \"%D/pts2.tab\"", "Drop Table \"pts2\"", "NumTables()", "2"},
    {"Drop Table Tableinfo(0,1)", "Open Table \"%D/pts2.tab\"", "Drop Table Tableinfo(0,1)",
     "TableInfo(0,1)", "lns"},
    {"Drop table tableinfo(0,1)", "Open Table \"%D/pts2.tab\"", "Drop table tableinfo(0,1)",
     "NumTables()", "2"},
    {"Drop Table delTab", "Open Table \"%D/pts2.tab\" as delTab", "Drop Table delTab",
     "NumTables()", "2"},
    {"Drop Table ovQuery closes the query only", "select * from pts into ovQuery noselect",
     "Drop Table ovQuery", "Str$(NumTables()) + \" \" + Str$(TableInfo(pts,8))", "2 5"},

    // Select and fetch.
    {"select ... into \"ovCos\" noselect", "",
     "select * from pts where RowID = 4 into \"ovCos\" noselect ",
     "Str$(TableInfo(\"ovCos\",8)) + Str$(SelectionInfo(3))", "10"},
    {"select ... into \"ovCos\"  noselect (3.122)", "",
     "select * from pts where RowID = 2 into \"ovCos\"  noselect ", "TableInfo(\"ovCos\",3)", "2"},
    {"select ... into \"ovCos\"  (10.142, no noselect)", "",
     "select * from pts where RowID = 2 into \"ovCos\"  ", "SelectionInfo(2)", "ovCos"},
    {"select of a missing row leaves an empty query", "",
     "select * from pts where RowID = 99 into \"ovCos\" noselect ", "TableInfo(\"ovCos\",8)", "0"},
    {"select from a missing table fails", "", "select * from nowhere into ovQuery", "", "!fail"},
    {"Fetch rec <i> from <t>", "", "Fetch rec 3 from pts", "pts.Name", "P3"},
    {"Fetch Rec <i> from <t>", "", "Fetch Rec 5 from pts", "str$(pts.obj)", "Point"},
    {"Fetch Rec SearchInfo(<i>,2) from <t>",
     "Map From pts\nSet CoordSys Table pts\n"
     "Dim n as integer\nn = SearchPoint (frontwindow(), 500300, 3000)",
     "Fetch Rec SearchInfo(1,2) from pts", "pts.Count", "30"},
    {"Fetch first from <sel>", "select * from pts where Value > 5", "Fetch first from Selection",
     "Selection.Name", "P4"},
    {"Fetch of a row beyond the table fails", "", "Fetch rec 6 from pts", "", "!fail"},

    // Commit.
    {"Set ProgressBars off Commit Table <t> Set ProgressBars on",
     "Insert Into pts (Name, Value) Values (\"P6\", 9)",
     "Set ProgressBars off Commit Table pts Set ProgressBars on", "TableInfo(pts,9)", "F"},
    {"Set progressbars off Commit Table ... (lower case)", "Insert Into pts (Name) Values (\"P6\")",
     "Set progressbars off Commit Table pts Set progressbars on", "TableInfo(pts,9)", "F"},
    {"Set progressBars off Commit table ...", "Insert Into pts (Name) Values (\"P6\")",
     "Set progressBars off Commit table pts Set progressBars on", "TableInfo(pts,9)", "F"},
    {"Set ProgressBars off  Commit Table <t> Set ProgressBars on (legend)",
     "Insert Into pts (Name) Values (\"P6\")",
     "Set ProgressBars off  Commit Table pts Set ProgressBars on ", "TableInfo(pts,9)", "F"},
    {"unsaved edits", "", "Insert Into pts (Name) Values (\"P6\")", "TableInfo(pts,9)", "T"},
    {"Commit of a query as <tmp> (5 statements)", "",
     "Set Progressbars off  select col2,col3 from pts into ovQuery noselect  Commit Table "
     "ovQuery as \"%D/q.tmp\" set progressbars on Drop Table ovQuery\nOpen Table \"%D/q.tab\"",
     "Str$(NumTables()) + Str$(TableInfo(pts,8)) + Str$(TableInfo(q,4))", "352"},
    {"Commit of a query with all columns", "",
     "Set Progressbars off  select * from pts into ovQuery noselect  Commit Table ovQuery as "
     "\"%D/q.tmp\" set progressbars on Drop Table ovQuery\nOpen Table \"%D/q.tab\"",
     "Str$(TableInfo(0,8)) + \" \" + Str$(TableInfo(0,4))", "5 4"},
    {"Commit Table \"ovCos\" as <tmp>, read as <tmp minus 2> + ab",
     "select * from pts where RowID = 2 into \"ovCos\" noselect",
     "set progressbars off Commit Table \"ovCos\" as \"%D/cos.tmp\" set progressbars on\n"
     "Open Table \"%D/cos.tab\"",
     "TableInfo(0,8)", "1"},
    {"Commit Table \"ovCos\" as <tmp> <CoordSys clause>",
     "select * from pts where RowID = 1 into \"ovCos\" noselect",
     "set progressbars off Commit Table \"ovCos\" as \"%D/cos.tmp\" CoordSys Earth Projection 1, "
     "104 set progressbars on\nOpen Table \"%D/cos.tab\"\nSet CoordSys Table TableInfo(0,1)",
     "TableInfo(0,29) + \" \" + format$(TableInfo(0,20), \"#.####\")",
     "CoordSys Earth Projection 1, 104 -92.9991"},
    {"Commit Table <t> <CoordSys clause> in place", "",
     "Set ProgressBars off Commit Table pts CoordSys Earth Projection 1, 104 Set ProgressBars on",
     "TableInfo(pts,29)", "CoordSys Earth Projection 1, 104"},
    {"Commit Table <pt> as <tmp2>, read as <tmp2 minus 3> + tab", "",
     "set progressbars off Commit Table pts as \"%D/p2.tmp\" set progressbars on\n"
     "Open Table \"%D/p2.tab\"",
     "TableInfo(0,8)", "5"},
    {"a name from TempFileName$ serves as a table path", "Dim t as string\nt = TempFileName$(\"\")",
     "Commit Table pts as t\nOpen Table Left$(t, Len(t) - 3) + \"tab\" as tmpPts",
     "TableInfo(tmpPts,8)", "5"},
    {"Commit capture, Drop, Open, Browse (6 statements)",
     "Create Table \"cap\" ( X Float, Y Float, z1 Float, l2 char(50) ) File TempFileName$(\"\")\n"
     "Insert into \"cap\" Values (1.5,2.5, 3, \"a\")",
     "Set ProgressBars off Commit table \"cap\" as \"%D/out.tab\" Type Native Set ProgressBars "
     "on Drop Table \"cap\" Open Table \"%D/out.tab\" Browse * from Tableinfo (0,1)",
     "TableInfo(0,1) + Str$(WindowInfo(FrontWindow(),3)) + Str$(TableInfo(0,8))", "out21"},
    {"Commit Table <D> As <copy> CoordSys  Table <U>", "Open Table \"%D/ll.tab\"",
     "Commit Table pts As \"%D/copy.tab\" CoordSys  Table ll\nOpen Table \"%D/copy.tab\"",
     "TableInfo(0,29)", "CoordSys Earth Projection 1, 104"},

    // Create, Insert, Alter, Delete.
    {"Create Table \"<cap>\" (...) File TempFileName$(\"\")", "",
     "Create Table \"cap\" ( X Float, Y Float, v1 Float, l2 char(50) ) File TempFileName$(\"\")",
     "Str$(TableInfo(cap,4)) + Right$(TableInfo(cap,19), 4)", "4.tab"},
    {"Create Table \"<t>\" (ColorGridMap Char(10)) File \"<p>\" Type NATIVE", "",
     "Create Table \"leg\" (ColorGridMap Char(10)) File \"%D/leg.tab\" Type NATIVE ",
     "ColumnInfo(leg, \"ColorGridMap\", 3)", "1"},
    {"Insert into \"<cap>\" Values (...)",
     "Create Table \"cap\" ( X Float, Y Float, v1 Float, l2 char(50) ) File TempFileName$(\"\")",
     "Insert into \"cap\" Values (1.25,2.5, 3, \"class \"\"A\"\"\")",
     "Str$(TableInfo(cap,8)) + \" \" + Str$(TableInfo(cap,9))", "1 T"},
    {" Insert Into <t> Values (\"<grid path>\") keeps the first 10 characters",
     "Create Table \"leg\" (ColorGridMap Char(10)) File \"%D/leg.tab\" Type NATIVE",
     " Insert Into leg Values (\"%D/grid.grd\")\nFetch first from leg", "Len(leg.ColorGridMap)",
     "10"},
    {"Alter Table \"<t>\" (Add <name> Float)", "", "Alter Table \"pts\" (Add Density Float)",
     "Str$(ColumnInfo(pts, \"Density\", 2)) + Str$(ColumnInfo(pts, Density, 3))", "58"},
    {"Set progressbars off Alter Table ... Set progressbars on", "",
     "Set progressbars off Alter Table \"pts\" (Add Area Float) Set progressbars on",
     "ColumnInfo(pts,\"Area\",2)", "5"},
    {"Alter Table \"<t>\" ( add <col> Float ) Interactive", "",
     "Alter Table \"pts\" ( add g1 Float ) Interactive", "ColumnInfo(pts,\"Col\"+Str$(5),1)", "g1"},
    {"Alter Table \"<t>\" ( add <col> Char(100) ) Interactive", "",
     "Alter Table \"pts\" ( add g2 Char(100) ) Interactive", "ColumnInfo(pts,col5,3)", "1"},
    {"Alter Table with an existing column fails", "", "Alter Table \"pts\" (Add Value Float)", "",
     "!fail"},
    {"Delete Object From <t> Where Rowid =<N> ", "",
     "Delete Object From pts Where Rowid =2 \n"
     "Fetch rec 2 from pts",
     "\"[\" + str$(pts.obj) + \"]\" + Str$(TableInfo(pts,8))", "[]5"},

    // Legend maps.
    {"Create Map For <t> CoordSys NonEarth, then  Set CoordSys Table  \"<t>\" ",
     "Create Table \"legend\" (ColorGridMap Char(10)) File \"%D/legend.tab\" Type NATIVE",
     "Create Map For legend CoordSys NonEarth Units \"cm\" Bounds (-10000,-10000)(10000,10000 ) "
     " Set CoordSys Table  \"legend\" ",
     "Str$(TableInfo(legend,5)) + \" \" + TableInfo(legend,29)",
     "T CoordSys NonEarth Units \"cm\" Bounds(-10000, -10000) (10000, 10000)"},
    {"Set Map Layer 1 Editable On Distance Units ... Layer 1  Display  Graphic", "Map From pts",
     "Set Map Layer 1 Editable On Distance Units \"cm\" Layer 1  Display  Graphic",
     "Str$(LayerInfo(FrontWindow(), 1, 5)) + MapperInfo(FrontWindow(), 12)", "Tcm"},
    {"Create Point Into Window <w>( <x> , 5 )",
     "Map From lns\nSet Map Layer 1 Editable On\nSet CoordSys Table lns",
     "Create Point Into Window %W( 3 , 5 )\nCreate Point Into Window %W( 5,4  )\n"
     "Create Point Into Window %W( 5,4 )",
     "TableInfo(lns,8)", "6"},
    {"Create Point without an editable layer fails", "Map From lns",
     "Create Point Into Window %W( 3 , 5 )", "", "!fail"},
    {"Set Map Window <w> Zoom Entire", "Map From pts\nSet map zoom 10 Units \"m\"",
     "Set Map Window %W Zoom Entire", "format$(MapperInfo(FrontWindow(),1),\"#.#\")", "5714.3"},
    {"create rect ... Pen MakePen(0,1,1677215)Brush MakeBrush(2,<c>,1677215)",
     "Map From lns\nSet Map Layer 1 Editable On",
     "create rect (1,1) (2,2) Pen MakePen(0,1,1677215)Brush MakeBrush(2,255,1677215)\n"
     "create rect (1,1) (2,2) Pen MakePen(0,1,1677215)Brush MakeBrush(2,255,1677215) Pen (1, 2, "
     "0)\n"
     "create rect (1,1) (2,2) Pen MakePen(0,1,1677215)Brush MakeBrush(2,255,1677215)Pen (1, 2, 0)\n"
     "create rect (1,1) (2,2) Pen MakePen(0,1,1677215)Brush MakeBrush(2,255,1677215) ",
     "TableInfo(lns,8)", "7"},
    {"create rect ... Brush MakeBrush(<pat>,<fore>,<back>), create Line ... Pen MakePen",
     "Map From lns\nSet Map Layer 1 Editable On",
     "create rect (0,1) (2,2) Pen MakePen(0,1,1677215)Brush MakeBrush(5,255,16777215) \n"
     "create Line (0,1.2) (3,1.2) Pen MakePen(1,2,255)",
     "TableInfo(lns,8)", "5"},
    {" Create Line (...) Pen (2,2,0) ", "Map From lns\nSet Map Layer 1 Editable On",
     " Create Line (0,0) (1 ,2 ) Pen (2,2,0) \n Create Line (0,0) (1,2 ) Pen (2,2,0) \n"
     " Create Line (0,0) (1 , 2 ) Pen (1,2,255) ",
     "TableInfo(lns,8)", "6"},
    {"Set Map Layer 1 Arrows On", "Map From lns", "Set Map Layer 1 Arrows On", "1", "1"},

    // Styles.
    {" Set Style <Pen clause>  ", "", " Set Style Pen (2,2,255)  ", "CurrentPen()",
     "Pen (2,2,255)"},
    {" Set Style <Font clause>  ", "", " Set Style Font (\"Arial\",1,12,0)  ", "CurrentFont()",
     "Font (\"Arial\",1,12,0)"},
    {"Set Style Pen MakePen(<w>, <p>, <c>)", "", "Set Style Pen MakePen(3, 2, 16711680)",
     "CurrentPen()", "Pen (3,2,16711680)"},
    {"Set Style Brush (<pat>, <fore>, <back>)", "", "Set Style Brush (5, 255, 16777215)",
     "currentBrush()", "Brush (5,255,16777215)"},
    {"Set Style Brush (<pat>, <fore>)", "", "Set Style Brush (2, 255)", "currentBrush()",
     "Brush (2,255)"},
    {"Set Style Pen out of range fails", "", "Set Style Pen (2,200,0)", "", "!fail"},

    // Button pads, tools and menus.
    {"Alter ButtonPad Float", "", "Alter ButtonPad \"OV\" Width 3 Position(1.5,2) Float Show",
     "Str$(ButtonPadInfo(\"OV\", 1)) + \" \" + ButtonPadInfo(\"OV\", 2) + \" \" + "
     "ButtonPadInfo(\"OV\", 4) + \" \" + ButtonPadInfo(\"OV\", 5)",
     "T 3 1.5 2"},
    {"Alter ButtonPad  ToolbarPosition Fixed",
     "Alter ButtonPad \"OV\" Width 3 Position(1,2) Float Show",
     "Alter ButtonPad \"OV\"  ToolbarPosition(0,0) Fixed Show", "Str$(ButtonPadInfo(\"OV\", 1))",
     "F"},
    {"Alter ButtonPad of a missing pad fails", "", "Alter ButtonPad \"QMP\" Fixed Hide", "",
     "!fail"},
    {"Alter Button ID 1118 Enable , run menu command id 1118", "",
     "Alter Button ID 1118 Enable \nrun menu command id 1118", "", "!tool 1118"},
    {"Alter Button ID 1118 Disable run menu command 1701 (2 statements)",
     "run menu command id 1118", "Alter Button ID 1118 Disable run menu command 1701", "",
     "!tool 1701"},
    {"run menu command of a disabled button fails", "Alter Button ID 1118 Disable",
     "run menu command id 1118", "", "!fail"},
    {"Run Menu Command ID 1114", "", "Run Menu Command ID 1114", "", "!tool 1114"},
    {"run menu command id 1115", "", "run menu command id 1115", "", "!tool 1115"},
    {"Run Menu Command ID 1119", "", "Run Menu Command ID 1119", "", "!tool 1119"},
    {"run menu command of an unknown command fails", "", "run menu command 99999", "", "!fail"},
    {"Alter Menu Item ID 120997 Text", "", "Alter Menu Item ID 120997 Text \"&Show Grid Manager\"",
     "", ""},
    {"Alter Menu Item of a missing item fails", "", "Alter Menu Item ID 5 Text \"x\"", "", "!fail"},

    // Import.
    {"Import \"<mif>\" between the progress bar statements", "",
     "Set progressbars off\nImport \"%D/contours.mif\"\nSet ProgressBars On",
     "TableInfo(0,1) + Str$(TableInfo(0,8)) + Right$(TableInfo(0,19),12)", "contours3contours.tab"},

    // Refused statements.
    {"a statement outside the grammar fails", "", "Print \"x\"", "", "!fail"},
    {"a statement that does not end fails", "", "Set ProgressBars", "", "!fail"},
    {"a failed statement keeps the earlier ones", "", "Dim x as integer x = 5 Fetch rec 9 from pts",
     "x", "!fail"},

    // Expressions of section 3.
    {"SystemInfo(9)", "", "", "SystemInfo(9)", "4194305"},
    {"Systeminfo(5)", "", "", "Systeminfo(5)", "WindowsLatin1"},
    {"SystemInfo (3)", "", "", "SystemInfo (3) > 549", "T"},
    {"systeminfo(3)", "", "", "systeminfo(3) >= 450", "T"},
    {"ApplicationDirectory$()", "", "", "ApplicationDirectory$()", "~/.*/"},
    {"ProgramDirectory$()", "", "", "ProgramDirectory$()", "~/.*/"},
    {"numtables()", "", "", "numtables()", "2"},
    {"NumTables()", "select * from pts", "", "NumTables()", "3"},
    {"numTables()", "", "", "numTables()", "2"},
    {"TableInfo(<t>, 3) of a base table", "", "", "TableInfo (pts,3)", "1"},
    {"TableInfo(<t>, 4)", "", "", "Tableinfo(pts,4)", "4"},
    {"TableInfo(<t>, 5)", "", "", "tableinfo(pts,5)", "T"},
    {"TableInfo(<t>, 5) of a table without objects",
     "Create Table \"plain\" (A Integer) File \"%D/plain.tab\"", "", "TableInfo(plain,5)", "F"},
    {"TableInfo(<t>, 6)", "", "", "TableInfo(pts,6)", "F"},
    {"TableInfo( <t>  ,  8)", "", "", "TableInfo( pts  ,  8)", "5"},
    {"TableInfo(<t>, 9)", "", "", "TableInfo(pts,9)", "F"},
    {"TableInfo(<t>, 19)", "", "", "TableInfo(pts,19)", "~.*/pts\\.tab"},
    {"TableInfo(<t>, 29)", "", "", "TableInfo(pts,29)",
     "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0"},
    {"TableInfo(0,8)", "", "", "TableInfo(0,8)", "3"},
    {"tableinfo(0,8)", "", "", "tableinfo(0,8)", "3"},
    {"format$(TableInfo(<t>,20...23), pic)",
     "Set CoordSys Table pts\nSet Format Number \"9,999.9\"", "",
     "format$(TableInfo(pts,22), \"###############.###############\")", "500500"},
    {"FormatNumber$(TableInfo( <t> , 20 ))", "Set CoordSys Table pts", "",
     "FormatNumber$(TableInfo( pts , 23 ))", "5000"},
    {"ColumnInfo(<t>, Col<j>, 1)", "", "", "ColumnInfo(pts, Col2, 1)", "Value"},
    {"columninfo (<t>, col<j>, 2)", "", "", "columninfo (pts, col3, 2)", "3"},
    {"ColumnInfo(<t>, \"<name>\", 3 )", "", "", "ColumnInfo(pts, \"Count\", 3 )", "3"},
    {"ColumnInfo(<t>, <name>, 3) of a small integer", "", "", "ColumnInfo(pts, Small, 3)", "5"},
    {"ColumnInfo(<t>, \"Col\"+Str$(<k>), 1)", "", "", "ColumnInfo(pts, \"Col\"+Str$(1), 1)",
     "Name"},
    {"ColumnInfo(<number>, ...)", "", "", "ColumnInfo(1, \"Value\", 3)", "8"},
    {"ColumnInfo of a missing column fails", "", "", "ColumnInfo(pts, \"nope\", 1)", "!fail"},
    {"SelectionInfo(3)", "select * from pts where Count < 30", "", "SelectionInfo(3)", "2"},
    {"SelectionInfo (3) without a selection", "", "", "SelectionInfo (3)", "0"},
    {"SelectionInfo (2)", "select * from pts where Count < 30", "", "SelectionInfo (2)",
     "~Query[0-9]+"},
    {"selectionInfo(2) names a closable table", "select * from lns", "",
     "TableInfo(selectionInfo(2),3)", "2"},
    {"SearchPoint (frontwindow() , CommandInfo(1) , CommandInfo(2) )",
     "Map From pts\nSet CoordSys Table pts\n!click 500200 2000", "",
     "SearchPoint (frontwindow() , CommandInfo(1) , CommandInfo(2) )", "1"},
    {"SearchPoint (frontwindow(), commandInfo(1), commandInfo(2)) misses",
     "Map From pts\nSet CoordSys Table pts\n!click 500250 2500", "",
     "SearchPoint (frontwindow(), commandInfo(1), commandInfo(2))", "0"},
    {"SearchPoint (frontwindow(), deformatNumber$(\"<x>\"), deformatNumber$(\"<y>\"))",
     "Map From lns\nSet CoordSys Table lns", "",
     "SearchPoint (frontwindow(), deformatNumber$(\"150\"), deformatNumber$(\"110\"))", "1"},
    {"SearchPoint in the hole of a region", "Map From lns\nSet CoordSys Table lns", "",
     "SearchPoint (frontwindow(), 152, 145)", "0"},
    {"SearchInfo(<i>, 1)",
     "Map From pts\nSet CoordSys Table pts\nDim n as integer\nn = SearchPoint (frontwindow(), "
     "500400, 4000)",
     "", "SearchInfo(1, 1)", "pts"},
    {"SearchInfo (<i>,2)",
     "Map From pts\nSet CoordSys Table pts\nDim n as integer\nn = SearchPoint (frontwindow(), "
     "500400, 4000)",
     "", "SearchInfo (1,2)", "4"},
    {"CommandInfo(1), (2), (5), (6) of a drag",
     "Map From pts\nSet CoordSys Table pts\n!drag 500100 1000 500500 5000", "",
     "Str$(CommandInfo(1)) + \" \" + Str$(CommandInfo(2)) + \" \" + Str$(CommandInfo(5)) + \" \" + "
     "Str$(CommandInfo(6))",
     "500100 1000 500500 5000"},
    {"format$(CommandInfo(<k>), pic) in the session system",
     "Map From pts\nSet Format Number \"9,999.9\"\n!click 500100 1000", "",
     "format$(CommandInfo(1), \"###############.###############\")", "~-92\\.99910[0-9]*"},
    {"str$(<t>.obj)", "Fetch rec 3 from lns", "", "str$(lns.obj)", "Region"},
    {"str$(<t>.obj) of a line", "Fetch rec 1 from lns", "", "str$(lns.obj)", "Line"},
    {"ObjectInfo(<t>.obj, 21)", "Fetch rec 3 from lns", "", "ObjectInfo(lns.obj, 21)", "2"},
    {"ObjectInfo (aPline, 22)", "Dim aPline as object\nFetch rec 2 from lns\naPline = lns.obj", "",
     "ObjectInfo (aPline, 22)", "3"},
    {"objectinfo(rectangle, 2)",
     "dim rectangle as object\nCreate rect into variable rectangle (20, 20) (30,30) Pen (2,2,255)",
     "", "objectinfo(rectangle, 2)", "Pen (2,2,255)"},
    {"format$(ObjectGeography (<t>.obj, <n>), pic) of a line",
     "Set CoordSys Table lns\nFetch rec 1 from lns", "",
     "Str$(ObjectGeography (lns.obj, 1)) + Str$(ObjectGeography (lns.obj, 2)) + "
     "Str$(ObjectGeography (lns.obj, 3)) + Str$(ObjectGeography (lns.obj, 4))",
     "0034"},
    {"ObjectGeography(aPline, <1…4>) of a polyline: its bounds",
     "Set CoordSys Table lns\nDim aPline as object\nFetch rec 2 from lns\naPline = lns.obj", "",
     "Str$(ObjectGeography(aPline, 3)) + \" \" + Str$(ObjectGeography(aPline, 4))", "20 10"},
    {"format$(ObjectNodeX(aPline, 1, <j>), pic), ObjectNodeY",
     "Set CoordSys Table lns\nDim aPline as object\nFetch rec 2 from lns\naPline = lns.obj", "",
     "format$(ObjectNodeX(aPline, 1, 2), \"#.#\") + \" \" + format$(ObjectNodeY(aPline, 1, 3), "
     "\"#.#\")",
     "10 10"},
    {"format$(ObjectLen(apline, \"<unit>\"), pic)",
     "Set CoordSys Table lns\nDim aPline as object\nFetch rec 2 from lns\naPline = lns.obj", "",
     "format$(ObjectLen(apline, \"m\"), \"#.###\") + \" \" + format$(ObjectLen(apline, \"cm\"), "
     "\"#\") + \" \" + "
     "format$(ObjectLen(apline, \"survey ft\"), \"#.###\")",
     "25 2500 82.021"},
    {"ObjectLen of every unit name",
     "Set CoordSys Table lns\nDim aPline as object\nFetch rec 1 from lns\naPline = lns.obj", "",
     "format$(ObjectLen(aPline, \"km\"), \"#.###\") + format$(ObjectLen(aPline, \"mi\"), \" "
     "#.#####\") + "
     "format$(ObjectLen(aPline, \"in\"), \" #.#\") + format$(ObjectLen(aPline, \"ft\"), \" #.##\") "
     "+ "
     "format$(ObjectLen(aPline, \"yd\"), \" #.##\") + format$(ObjectLen(aPline, \"mm\"), \" #\") + "
     "format$(ObjectLen(aPline, \"nmi\"), \" #.#####\") + format$(ObjectLen(aPline, \"li\"), \" "
     "#.##\") + "
     "format$(ObjectLen(aPline, \"ch\"), \" #.####\") + format$(ObjectLen(aPline, \"rd\"), \" "
     "#.###\")",
     "0.005 0.00311 196.9 16.4 5.47 5000 0.0027 24.85 0.2485 0.994"},
    {"deformatNumber$(format$(Distance (...,\"<u>\"), pic)) Cartesian",
     "Set CoordSys Table pts\nSet Format Number \"9,999.9\"", "",
     "deformatNumber$(format$(Distance (deformatNumber$(\"500000\"), deformatNumber$(\"0\"), "
     "deformatNumber$(\"503000\"), deformatNumber$(\"4000\"), \"km\"), "
     "\"###############.###############\"))",
     "5"},
    {"format$(Distance (DeformatNumber$(...),\"m\"), pic) great-circle",
     "Set Format Number \"9,999.9\"", "",
     "format$(Distance (DeformatNumber$(\"0\"), DeformatNumber$(\"0\"), DeformatNumber$(\"0\"), "
     "DeformatNumber$(\"1\"),\"m\"), \"#\")",
     "111195"},
    {"format$(Distance (<x1>,<y1>,<x2>,<y2>, \"m\"), pic) with plain literals",
     "Set CoordSys Table lns", "", "format$(Distance (0,0,3,4, \"m\"), \"#.#\")", "5"},
    {"DeformatNumber$(\"<x>\") in the local format", "", "",
     "DeformatNumber$(\"1234.56789012345\")", "1234.56789012345"},
    {"TempFileName$(\"\")", "", "", "TempFileName$(\"\")", "~/.*\\.tmp"},
    {"pathtoDirectory$(tableinfo(<t>, 19))", "", "", "pathtoDirectory$(tableinfo(pts, 19))",
     "~/.*/"},
    {"pathtoDirectory$(Tableinfo (<t>,19))", "", "",
     "pathtoDirectory$(Tableinfo (pts,19)) + \"pts.tab\" = TableInfo(pts,19)", "T"},
    {"MapperInfo(FrontWindow(),11)", "Map From pts", "", "MapperInfo(FrontWindow(),11)", "m"},
    {"MapperInfo(frontwindow(), 11) of a longitude/latitude map",
     "Open Table \"%D/ll.tab\"\nMap From ll", "", "MapperInfo(frontwindow(), 11)", "degree"},
    {"MapperInfo(frontwindow(), 21)", "Map From pts", "", "MapperInfo(frontwindow(), 21)", "F"},
    {"mapperInfo (frontWindow(), 9)", "Map From pts, lns", "", "mapperInfo (frontWindow(), 9)",
     "2"},
    {"LayerInfo (FrontWindow(), <i>, 1)", "Map From pts, lns", "",
     "LayerInfo (FrontWindow(), 2, 1)", "lns"},
    {"LayerInfo (Frontwindow(), <i>,8)", "Map From pts", "", "LayerInfo (Frontwindow(), 1,8)",
     "~.*/pts\\.tab"},
    {"LayerInfo (FrontWindow(), <i>,24)", "Map From pts", "", "LayerInfo (FrontWindow(), 1,24)",
     "0"},
    {"WindowInfo(FrontWindow(), 3)", "Map From pts", "", "WindowInfo(FrontWindow(), 3)", "1"},
    {"FrontWindow() after Map From", "", "Map From pts", "FrontWindow() > 0", "T"},
    {"ButtonPadInfo(\"OV\", 1), (2), (4), (5) as stored", "", "",
     "Str$(ButtonPadInfo(\"OV\", 1)) + ButtonPadInfo(\"OV\", 2) + ButtonPadInfo(\"OV\", 4) + "
     "ButtonPadInfo(\"OV\", 5)",
     "F200"},
    {"CurrentPen()", "", "", "CurrentPen()", "Pen (1,2,0)"},
    {"CurrentFont()", "", "", "CurrentFont()", "Font (\"Arial\",0,9,0)"},
    {"currentBrush()", "", "", "currentBrush()", "Brush (2,16777215,16777215)"},
    {"s_keyname, s_keyvalue",
     "Dim s_keyname as string\nDim s_keyvalue as string\ns_keyvalue = \"v\"", "",
     "\"[\" + s_keyname + \"]\" + s_keyvalue", "[]v"},
    {"an expression outside the language fails", "", "", "Nonsense(1)", "!fail"},
    {"an expression with a missing table fails", "", "", "TableInfo(nowhere, 1)", "!fail"},
};

// Holds no state, because the loop in the test makes a folder and a host for each row. A host kept
// in the fixture would carry open tables, variables and the selection from one row into the next.
class CatalogueTest : public ::testing::Test {};

// Plays one pointer action on the host. The first character of the line is dropped without a look,
// so the caller must have checked for the exclamation mark. The word after it picks the call, and
// the count of numbers has to fit that call. A failed assertion leaves this function and not the
// test, so the caller's loop goes on with the next setup line.
void RunSetupLine(ovhost::Host &host, const std::string &line) {
    std::istringstream words(line.substr(1));
    std::string command;
    words >> command;
    // Collects the coordinates without knowing yet how many the command takes; the branches below
    // compare the count.
    std::vector<double> v;
    double d;
    // Extraction stops at the end of the line or at the first word that is not a number. A
    // mistyped coordinate therefore shows up as a wrong count: "!drag 1 2 x 4" yields two numbers
    // and matches no branch.
    while (words >> d)
        v.push_back(d);
    std::string error;
    // Stays false when no branch matches, so a misspelt command fails the assertion at the end
    // instead of passing unnoticed. The message then shows the line with an empty error text,
    // which tells this case from an action that the host refused with a reason.
    bool ok = false;
    // The count is part of the condition and protects the indexing: v[0] and v[1] are read only
    // when both are there. "!click 500200 2000" gets here, while "!click 500200" falls through to
    // the assertion.
    if (command == "click" && v.size() == 2)
        ok = host.Click(v[0], v[1], &error);
    else if (command == "drag" && v.size() == 4)
        ok = host.Drag(v[0], v[1], v[2], v[3], &error);
    else if (command == "polyline" && v.size() >= 4 && v.size() % 2 == 0) {
        // Regroups the flat list into points. "!polyline 500100 1000 500200 2000 500300 1000" has
        // six numbers and gives three points, which are the three nodes that the row expecting
        // "Polyline 3" counts. The branch asks for at least four numbers, so a line has two points
        // or more.
        std::vector<std::pair<double, double>> points;
        // Steps from pair to pair. v[i + 1] exists for the last pair too, because the branch lets
        // in even counts alone.
        for (size_t i = 0; i < v.size(); i += 2)
            points.push_back({v[i], v[i + 1]});
        ok = host.Draw(points, false, &error);
    }
    // One check serves the three actions and the unmatched line, and it prints the setup line
    // along with the host's error text.
    ASSERT_TRUE(ok) << line << ": " << error;
}

// Takes the rows through the same steps: write the files, open two tables, run the setup, run the
// statements, then pick a check by the form of the expected text. The checks on answers are not
// fatal, so a wrong answer in one row still lets the others run. A failed ASSERT in the loop ends
// the test, and the rows after it are not tried.
TEST_F(CatalogueTest, EveryStatementAndExpressionGivesTheAnswerTheSystemReliesOn) {
    for (const Case &c : kCases) {
        // Lasts until the end of this pass of the loop, so the row's name is also attached to
        // failures reported from RunSetupLine, which does not know the row.
        SCOPED_TRACE(c.row);
        // Declared before the host on purpose of lifetime: locals are destroyed in reverse order,
        // so the host with its open tables goes first and the folder object last. Moving the host
        // above this line would turn that round.
        TempDir dir;
        // Covers the rest of the pass, so setup, statements and evaluation all run inside it. Rows
        // that call TempFileName$ in a statement and open the resulting table in a later call
        // depend on nothing changing in between.
        TempFolderScope temp(dir.Path());
        // The file is written here and opened further down. Its five points span 500100 to 500500
        // and 1000 to 5000 in metres, and the extent, search and distance rows take their numbers
        // from these.
        WritePointTable(dir / "pts.tab", kUtm15, FivePoints());
        // Holds the same points as pts under another file name and stays closed. Rows use it to
        // open a third table, to give a table an alias, and to drop a table without losing pts.
        WritePointTable(dir / "pts2.tab", kUtm15, FivePoints());
        // A table in longitude and latitude. It serves the rows that commit pts in the system of
        // another table and the one that asks for the units of a map in degrees.
        WritePointTable(dir / "ll.tab", "CoordSys Earth Projection 1, 104",
                        {{"A", 1, 1, -93, 45}, {"B", 2, 2, -92, 46}});
        // Its three rows are a line, a polyline and a region. Rows rely on that order when they
        // fetch by number, for example "Fetch rec 2 from lns" for the polyline of length 25 m, and
        // on the hole in the region for the search that must find nothing.
        WriteLineTable(dir / "lns.tab");
        // Written without an extension because the helper makes a pair of files. The import row
        // reads contours.mif and expects a table named contours with three rows.
        WriteMifPair(dir / "contours");
        // A new host for the row, with no variables, windows or selection left from the row
        // before. That is why so many rows can declare the same variable names, such as aPline or
        // s_keyname, and why the first query or window of a row is predictable.
        auto host = ovhost::Host::Create();
        // Belongs to the host, so the reference is good for as long as host is, that is, to the
        // end of this pass.
        ovhost::HostApplication &app = host->Application();
        // Fills in the placeholders. The text comes in by value, so the literals in the table stay
        // as they are. The front window is asked for at the moment of the call, which means that a
        // line gets the window that is in front just before the line runs. Since host is captured
        // by reference, the lambda must not be used after the host is gone.
        auto fill = [&](std::string text) {
            text = Replace(text, "%D", dir.Path());
            return Replace(text, "%W", std::to_string(host->FrontWindow()));
        };
        // Shared by the calls of the row. After a failed evaluation it must hold the same text
        // that LastErrorMessage gives.
        std::string error;
        // The order counts: pts is opened first and lns last, so table number 1 is pts and number
        // 0, the last opened, is lns. The rows that use TableInfo(0,1) or TableInfo(1,1) would
        // change their answers if the two were swapped. Both statements go in one text, so one
        // return code covers them.
        ASSERT_EQ(app.Do(fill("Open Table \"%D/pts.tab\" Open Table \"%D/lns.tab\""), &error), 0)
            << error;
        // An empty setup gives no lines at all, and the loop body is then not entered.
        std::istringstream setup(c.setup);
        for (std::string line; std::getline(setup, line);) {
            // Blank lines are not sent to the host, where an empty statement would be a call of
            // its own with its own result.
            if (line.empty())
                continue;
            // Pointer actions are not statements of the language, so they go to the host's own
            // calls instead of Do. They are not passed through fill, so placeholders have no
            // meaning in them.
            if (line[0] == '!') {
                RunSetupLine(*host, line);
                continue;
            }
            // Fatal, because a row whose setup failed would go on to report misleading answers.
            // The message prints the line as written in the table, with its placeholders still in
            // place.
            ASSERT_EQ(app.Do(fill(line), &error), 0) << line << ": " << error;
        }
        // Copied into a std::string so that the comparisons below look at the characters;
        // comparing the two const char pointers would compare addresses.
        std::string expected = c.expected;
        // Says that a refusal is expected but not yet of what. If the row has a statement, the
        // statement must be refused; if it has none, the expression must be.
        bool fail = expected == "!fail";
        // Counts failed Do calls, so that a row expecting a refusal can demand exactly one.
        int failures = 0;
        std::istringstream statements(c.statement);
        // The loop does not stop at a failed line. In a row with several lines the later ones
        // still run, and their results are counted or checked as well.
        for (std::string line; std::getline(statements, line);) {
            if (line.empty())
                continue;
            // fill runs again for each line, so a window opened by one line can be named by %W in
            // the next. The placeholder for the folder gives the same path throughout the row.
            int rc = app.Do(fill(line), &error);
            if (rc != 0)
                ++failures;
            // In a row that expects a refusal, a non-zero code is left to the count after the
            // loop. In other rows it is reported here at once, next to the line that caused it,
            // and the row still goes on to its final check.
            if (!fail) {
                EXPECT_EQ(rc, 0) << line << ": " << error;
            }
        }
        // *c.statement reads the first character, which is the terminating zero for an empty
        // field. A row such as "Nonsense(1)" has no statement, so it passes by here and its
        // refusal is checked after the evaluation.
        if (fail && *c.statement) {
            // Exactly one, not at least one: in a row with several lines, a second failure would
            // mean that something other than the line under test went wrong.
            EXPECT_EQ(failures, 1) << c.statement;
            // A refusal has to leave an explanation behind for a caller that asks afterwards.
            EXPECT_FALSE(app.LastErrorMessage().empty());
            if (*c.expression) {
                // What the statements before the refused one did stays done.
                ovhost::Variant v;
                // In "Dim x as integer x = 5 Fetch rec 9 from pts" the fetch is refused, but x
                // must still be known; if the declaration had been undone, the evaluation would
                // fail. The check asks that the expression evaluates, and the value is not
                // compared, since the expected field holds the marker.
                EXPECT_EQ(app.Eval(fill(c.expression), &v, &error), 0) << error;
            }
            // The steps below would compare an answer with the text "!fail", so the row ends here.
            continue;
        }
        // rfind with position 0 looks at the start of the text and nowhere else, which makes it a
        // test for a prefix.
        if (expected.rfind("!tool ", 0) == 0) {
            // The prefix is six characters long, blank included, so "!tool 1118" leaves "1118" for
            // stoi. A text without a leading number there would make stoi throw and end the test.
            EXPECT_EQ(host->CurrentTool(), std::stoi(expected.substr(6)));
            continue;
        }
        // Again a prefix of six characters with its blank, which is why the next line cuts at 6
        // too.
        if (expected.rfind("@file ", 0) == 0) {
            // The folder is filled in before the text is split. Splitting at blanks means that the
            // path itself must not contain one; otherwise the size would be read from the middle
            // of the path.
            std::istringstream f(fill(expected.substr(6)));
            std::string path;
            int64_t size = 0;
            f >> path >> size;
            // file_size throws for a file that is not there, so a missing file counts as 0 bytes
            // and is reported as an ordinary mismatch with its path. The expected 13878 for the
            // saved window is a 24-bit bitmap of 96 by 48 pixels: 96 * 3 = 288 bytes a row, 48
            // rows make 13824, and the headers add 54.
            EXPECT_EQ(std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0u,
                      static_cast<uintmax_t>(size))
                << path;
            continue;
        }
        // Without an expression the row has done its work: its statements succeeded, or the loop
        // above has reported them. The UnDim rows are of this kind.
        if (!*c.expression)
            continue;
        // Declared inside the loop, so an evaluation that fails cannot leave the answer of the
        // previous row to be compared.
        ovhost::Variant v;
        int rc = app.Eval(fill(c.expression), &v, &error);
        // Reached with fail set only by rows that have no statement, because the others ended
        // above.
        if (fail) {
            EXPECT_NE(rc, 0) << c.expression;
            // The text handed back by the call and the one kept by the application have to agree,
            // since callers may use either.
            EXPECT_EQ(error, app.LastErrorMessage());
            continue;
        }
        EXPECT_EQ(rc, 0) << c.expression << ": " << error;
        // After a failed evaluation there is no answer to compare, and a second message about a
        // wrong text would only hide the first.
        if (rc != 0)
            continue;
        // Looks for emptiness first, since some rows expect an empty answer and go to the plain
        // comparison below.
        if (!expected.empty() && expected[0] == '~') {
            EXPECT_TRUE(std::regex_match(v.Text(), std::regex(expected.substr(1))))
                << c.expression << " gave " << v.Text();
        } else {
            // The comparison is made on the text of the answer, so a row does not tell the number
            // 5 from the string "5", and a logical is written as "T" or "F". It is exact down to
            // the last digit, so rows with fractions round through format$ first: 25 m is 25 *
            // 3937 / 1200 = 82.0208 survey feet and is expected as "82.021". One degree on a
            // sphere of 6371 km gives the 111195 m of the great-circle row.
            EXPECT_EQ(v.Text(), fill(expected)) << c.expression;
        }
    }
}

} // namespace
