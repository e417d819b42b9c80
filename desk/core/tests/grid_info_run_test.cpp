// Grid Info with the real libraries: ovdesk.so loaded by the host's macro program and started
// on a host that keeps the statements it is sent; grids reach the Grid Manager through their
// tables, clicks of tool 1120 and pointer moves reach the window as the host delivers them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "desk_test_support.h"
#include "host_statements.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/dictionary.h"
#include "ovforms/layout_check.h"
#include "ovforms/list_view.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"

namespace {

constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
constexpr int kSide = 6;

// The cast is not checked, so the caller must name the type that belongs to the entry. Callers
// that cannot be sure of the entry compare the result with null before they call it.
template <class Fn> Fn DeskEntry(const char *name) {
    return reinterpret_cast<Fn>(win::GetProcAddress(win::GetModuleHandle("ovdesk.dll"), name));
}

// A window by its name, whichever window owns it.
QWidget *TopLevel(const char *name) {
    // Searches all widgets, hidden ones included, since the forms belong to the loaded library and
    // not to the test. A child widget of the same name is passed over by the isWindow check.
    for (QWidget *w : QApplication::allWidgets())
        if (w->isWindow() && w->objectName() == name)
            return w;
    return nullptr;
}

// Starts the library in a host for each test and takes it down again. The library receives the
// recording layer, while Do and Eval talk to the host directly, so Sent returns what the library
// asked for and not what the test did. Derived fixtures change the start through Options,
// BeforeStart and StartResult.
class GridInfoRun : public testing::Test {
protected:
    void SetUp() override {
        // The driver is one instance shared by all tests, so what an earlier test left in it is
        // thrown away first.
        driver().TakeFailures();
        driver().TakeLog();
        // Options is virtual and is called here, not in a constructor, where a derived class's
        // version would not be reached.
        host_ = ovhost::Host::Create(Options());
        recording_ = std::make_unique<desktest::RecordingHost>(host_->Application());
        program_ = std::make_unique<ovhost::MacroProgram>(*host_);
        host_->SetMacroHandlers(program_.get());
        std::string error;
        ASSERT_TRUE(program_->Load("ovdesk.dll", &error)) << error;
        host_->LoadRasterHandlers();
        // The last chance to change the host: the macro program is loaded, but initDll has not run
        // yet.
        BeforeStart();
        auto init = DeskEntry<initDllFn>("initDll");
        ASSERT_NE(init, nullptr);
        ASSERT_EQ(init(ovhost::Host::kCheckValue, 1, recording_.get()), StartResult())
            << driver().TakeLog().join("\n").toStdString();
        // Set only after a successful start. A failed ASSERT leaves SetUp early, and TearDown
        // still runs and must not call clearDll then.
        started_ = true;
        driver().TakeFailures();
        driver().TakeLog();
    }
    // Takes things down in the reverse order of the start. The library is cleared while its host
    // still exists, the handlers are unhooked before the program they point to is freed, and the
    // host goes last because the program was built on it.
    void TearDown() override {
        driver().ClearSteps();
        if (started_)
            DeskEntry<clearDllFn>("clearDll")();
        if (host_)
            host_->SetMacroHandlers(nullptr);
        program_.reset();
        host_.reset();
    }
    virtual ovhost::HostOptions Options() { return {}; }
    virtual void BeforeStart() {}
    // What initDll is expected to return; a fixture for another edition overrides it.
    virtual int32_t StartResult() { return 0; }
    static forms::ModalDriver &driver() { return forms::ModalDriver::Instance(); }

    void Do(const std::string &statement) { ovtest::HostDo(host_->Application(), statement); }
    std::string Eval(const std::string &expression) {
        return ovtest::HostEval(host_->Application(), expression);
    }
    std::string Out(const std::string &name) {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    // A numeric grid of kSide x kSide nodes 100 m apart from (x0, y0), node (c, r) (r from
    // the south) holding 1 + 10 c + 1000 r, opened in the host (which lists it in the Grid
    // Manager). The z range makes one code step 1, so the whole values are kept exactly.
    void NumericGrid(const std::string &name, double x0 = 500000, double y0 = 4000000,
                     double offset = 0, const char *clause = kUtm, double spacing = 100) {
        // Rows are written from the north, so file row r holds the nodes of row kSide - 1 - r from
        // the south. Node (2, 1) gets 1 + 20 + 1000 = 1021 and lies in file row 4. Six nodes have
        // five gaps, hence kSide - 1 in the extent.
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), clause, x0, x0 + spacing * (kSide - 1), y0,
                               y0 + spacing * (kSide - 1), kSide, kSide, OV_GRID_NUMERIC, 0,
                               ("heights of " + name).c_str()),
                  0u);
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 65533;
        grid->numericInfo->zUnitsCode = 7;
        for (int r = 0; r < kSide; ++r) {
            std::vector<float> row(kSide);
            // The node set in nullNode_ gets -1e38, the mark for no value. It is compared with the
            // row counted from the south, as the tests count it, so nullNode_ has to be set before
            // this method is called.
            for (int c = 0; c < kSide; ++c)
                row[size_t(c)] = nullNode_ && nullNode_->first == c &&
                                         nullNode_->second == kSide - 1 - r
                                     ? -1e38f
                                     : float(offset + 1 + 10 * c + 1000 * (kSide - 1 - r));
            // An ASSERT in a helper ends the helper and not the test that called it, so a grid
            // that fails here also shows up in the test's later checks.
            ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, kSide, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
    }
    // A classified grid over 0..1000 m beyond the numeric ones, every cell of class "deep".
    void ClassifiedGrid(const std::string &name) {
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        // 16 cells a side with 100 m between them reach 500 m past the default numeric grid on
        // every side. At x = 500700 a click is therefore off the numeric grid, which ends at
        // 500500, but still on this one.
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kUtm, 499500, 501000, 3999500, 4001000, 16, 16,
                               OV_GRID_CLASSIFIED, 0, "depth classes"),
                  0u);
        uint16_t index = 0;
        // The dictionary entry comes first because it yields the index that fills the cells.
        ASSERT_EQ(ovAddGRCDictItem(grid, &index, "deep", 0, 0xFF0000), 0u);
        std::vector<uint16_t> row(16, index);
        for (int r = 0; r < 16; ++r)
            ASSERT_EQ(ovWriteGRCRow(grid, uint16_t(r), 0, 16, row.data()), 0u);
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
    }
    // The grid file library's value of a numeric grid at (x, y), as the window shows it at DEC 4
    // (and, with dot, as the capture row writes it).
    std::string Value(const std::string &name, double x, double y, bool dot = false) {
        // Reads the file through the library by itself, so the expected text does not come from
        // the window under test. A grid that cannot be opened gives a text that no row can equal,
        // and the comparison then shows the path.
        const std::string grd = Out(name + ".grd");
        GridHeader *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(grd.c_str(), nullptr));
        if (!grid)
            return "no grid " + grd;
        int32_t kind = -1;
        double value = 0;
        const char *text = nullptr;
        EXPECT_EQ(ovGetGridValue(x, y, grid, &kind, &value, &text), 0u);
        EXPECT_EQ(kind, OV_VALUE_NUMBER);
        ovCloseGrid(reinterpret_cast<intptr_t>(grid));
        if (!dot)
            return QString::number(value, 'f', 4).toStdString();
        char buffer[400];
        // Without a precision this writes the shortest decimal text that reads back as the same
        // number, with a point in any locale. Fixed notation of a very large double runs to more
        // than 300 digits, hence the large buffer.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::fixed);
        return std::string(buffer, end);
    }
    void MapLastTable() { Do("Map From TableInfo(0,1)"); }
    // The tool has to be chosen before each click, for the host hands the click to the current
    // tool. A failure inside the macro program does not make Click return false, so it is asked
    // for separately.
    void Click(double x, double y) {
        Do("Run Menu Command ID 1120");
        std::string error;
        ASSERT_TRUE(host_->Click(x, y, &error)) << error;
        EXPECT_EQ(program_->LastFailure(), "");
    }

    // The window is looked up anew on each call because it may be freed and made again within a
    // test. The helpers below therefore give null or an empty result when there is none.
    QWidget *Info() { return TopLevel("GridInfo"); }
    forms::TListView *Rows() {
        QWidget *info = Info();
        return info ? info->findChild<forms::TListView *>("ListView1") : nullptr;
    }
    forms::TCheckBox *Box(const char *name) {
        QWidget *info = Info();
        return info ? info->findChild<forms::TCheckBox *>(name) : nullptr;
    }
    QString Location() {
        QWidget *info = Info();
        auto *label = info ? info->findChild<forms::TLabel *>("LocationLabel") : nullptr;
        return label ? label->text() : QString();
    }
    // Gives an empty list both for a window without rows and for no window at all; tests that care
    // assert Info() first.
    std::vector<std::string> RowTexts(int column) {
        std::vector<std::string> texts;
        if (forms::TListView *rows = Rows())
            for (int i = 0; i < rows->Count(); ++i)
                texts.push_back(rows->SubItem(i, column).toStdString());
        return texts;
    }
    // Changes the box in the Preferences form directly, without showing the form.
    void SetPreference(const char *name, bool on) {
        QWidget *preferences = TopLevel("Preferences");
        ASSERT_NE(preferences, nullptr);
        auto *box = preferences->findChild<forms::TCheckBox *>(name);
        ASSERT_NE(box, nullptr);
        box->setChecked(on);
    }
    void SetActive(int entry, bool on) {
        QWidget *manager = TopLevel("GridManager");
        ASSERT_NE(manager, nullptr);
        auto *list = manager->findChild<forms::TCheckNListBox *>("CheckNListBox1");
        ASSERT_NE(list, nullptr);
        list->SetChecked(entry, 1, on);
    }
    // The statements sent since the last call.
    std::vector<std::string> Sent() {
        // The vector is cleared after the move because a moved-from vector has no guaranteed
        // content. Tests also call this without using the result, to drop the statements sent so
        // far.
        std::vector<std::string> sent = std::move(recording_->statements);
        recording_->statements.clear();
        return sent;
    }
    // Compares whole statements, so spaces at either end count as well.
    static bool Holds(const std::vector<std::string> &sent, const std::string &statement) {
        return std::find(sent.begin(), sent.end(), statement) != sent.end();
    }
    // Empties the driver's log as it reads, and lines of other kinds are lost with it. A second
    // call returns only what was shown in between.
    std::string Messages() {
        std::string shown;
        for (const QString &line : driver().TakeLog())
            if (line.startsWith("message"))
                shown += line.toStdString() + "\n";
        return shown;
    }

    // Members are destroyed from the last to the first, so the registry outlasts the host and the
    // program that run on it.
    desktest::FreshRegistry registry_;
    QTemporaryDir dir_;
    std::unique_ptr<ovhost::Host> host_;
    std::unique_ptr<desktest::RecordingHost> recording_;
    std::unique_ptr<ovhost::MacroProgram> program_;
    bool started_ = false;
    // The node (c, r from the south) that NumericGrid leaves without a value.
    std::optional<std::pair<int, int>> nullNode_;
};

TEST_F(GridInfoRun, AClickListsTheValueAtTheNodeAndOnlyAMapWindowMakesTheWindow) {
    NumericGrid("3d");
    // A table without map objects, opened so that a browser and not a map is the front window.
    Do("Create Table \"notes\" ( a Float ) File TempFileName$(\"\")");
    Do("Browse * From notes");
    DeskEntry<void (*)()>("callGridInfo")();
    EXPECT_EQ(Info(), nullptr) << "a browser in front";

    Do("Map From TableInfo(1,1)");
    // Two nodes east and one north of the corner: 1 + 20 + 1000 = 1021, the value checked below.
    Click(500200, 4000100);
    ASSERT_NE(Info(), nullptr);
    EXPECT_TRUE(Info()->isVisible());
    EXPECT_EQ(RowTexts(0), std::vector<std::string>{"3d.grd"});
    EXPECT_EQ(RowTexts(1), std::vector<std::string>{Value("3d", 500200, 4000100)});
    EXPECT_NEAR(std::stod(RowTexts(1)[0]), 1021, 0.5);
    EXPECT_EQ(RowTexts(3), std::vector<std::string>{"heights of 3d"});
    EXPECT_EQ(Location().toStdString(), "Cursor Location: 500200.0000, 4000100.0000");
    EXPECT_EQ(forms::LayoutFaults(*Info()).join("\n").toStdString(), "");
    std::vector<std::string> sent = Sent();
    // The coordinate system is set from the grid's own clause before the position is read, and the
    // second statement sets the units on the map window.
    EXPECT_TRUE(Holds(sent, "Set map " + std::string(kUtm) + " Set map XY Units \"m\" ")) ;
    EXPECT_TRUE(Holds(sent, "Set map window frontwindow() XY Units \"m\" undim apoint"));
    EXPECT_EQ(Messages(), "");

    // The grid leaves the list: its row goes with it.
    Do("Close Table TableInfo(1, 1)");
    // The window stays open and empties itself; no new click is needed.
    EXPECT_EQ(Rows()->Count(), 0);
}

// GI1 is the choice to list all grids. Without it, a grid that the position misses and a grid that
// is not active both give no row; with it, the first shows "Off Grid" and the second its value.
TEST_F(GridInfoRun, OffTheGridAndUnsetActiveChecksShowRowsOnlyForAllGrids) {
    NumericGrid("3d");
    MapLastTable();
    Click(510000, 4000100);
    ASSERT_NE(Info(), nullptr) << driver().TakeLog().join("\n").toStdString();
    EXPECT_EQ(Rows()->Count(), 0);
    SetPreference("GI1", true);
    Click(510000, 4000100);
    EXPECT_EQ(RowTexts(1), std::vector<std::string>{"Off Grid"});
    // The tick is taken away while GI1 is on, so the value still appears. Turning GI1 off
    // afterwards removes the row at the same position.
    SetActive(0, false);
    Click(500100, 4000000);
    EXPECT_EQ(RowTexts(1), std::vector<std::string>{Value("3d", 500100, 4000000)});
    SetPreference("GI1", false);
    Click(500100, 4000000);
    EXPECT_EQ(Rows()->Count(), 0);
}

TEST_F(GridInfoRun, ANullCellShowsNullUnlessSkippedAndCapturesNoNumber) {
    // Node (1, 0) lies at 500100, 4000000, which is where the test clicks. It is set before the
    // grid is made, since the cells are written then.
    nullNode_ = std::make_pair(1, 0);
    NumericGrid("3d");
    ClassifiedGrid("water depth");
    MapLastTable();
    Click(500100, 4000000);
    ASSERT_NE(Info(), nullptr);
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"Null", "deep"}));
    // GI2 leaves the null row out of the list, but the capture row keeps a place for every column
    // and writes -99999999 where there is no number.
    SetPreference("GI2", true);
    Box("CheckBoxCapture")->setChecked(true);
    Sent();
    Click(500100, 4000000);
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"deep"}));
    EXPECT_TRUE(Holds(Sent(), "Insert into \"ovCapture\" Values (500100,4000000, -99999999, \"deep\")"));
    // Outside the classified grid: its column says so.
    Click(501500, 4000000);
    EXPECT_TRUE(Holds(Sent(), "Insert into \"ovCapture\" Values (501500,4000000, -99999999, \"Off Grid\")"));
    EXPECT_EQ(Messages(), "");
}

// The grid's units name and clause enter statements only as the host's own words.
TEST_F(GridInfoRun, AGridWhoseUnitsAreNoHostUnitShowsNoValue) {
    NumericGrid("3d");
    MapLastTable();
    auto current = DeskEntry<ovGetCurrentGridFn>("ovGetCurrentGrid");
    ASSERT_NE(current, nullptr);
    // This is the library's own header and not a copy, so the change below reaches the next query.
    GridHeader *grid = current();
    ASSERT_NE(grid, nullptr);
    const std::string units = grid->unitsName;
    // The quotation mark would end the units text early and let the rest stand as a statement of
    // its own. The name has to be refused as a whole, so no part of it may appear in what is sent.
    std::snprintf(grid->unitsName, OV_UNITS_NAME_CAPACITY, "m\" Drop Table x \"");
    SetPreference("GI1", true);
    Click(500100, 4000000);
    ASSERT_NE(Info(), nullptr);
    EXPECT_EQ(Rows()->Count(), 0);
    for (const std::string &statement : Sent())
        EXPECT_EQ(statement.find("Drop"), std::string::npos) << statement;
    // With the old name back the same click gives a row, which shows that the units alone had kept
    // it out.
    std::snprintf(grid->unitsName, OV_UNITS_NAME_CAPACITY, "%s", units.c_str());
    Click(500100, 4000000);
    EXPECT_EQ(Rows()->Count(), 1);
    EXPECT_EQ(Messages(), "");
}

TEST_F(GridInfoRun, AGridThatCannotBeReadEndsTheQueryWithItsText) {
    NumericGrid("a_first");
    NumericGrid("b_broken");
    MapLastTable();
    // A first click on whole files makes the window, so that capture can be ticked before the file
    // is damaged.
    Click(500000, 4000000);
    ASSERT_NE(Info(), nullptr);
    Box("CheckBoxCapture")->setChecked(true);
    ASSERT_TRUE(std::filesystem::exists(Out("b_broken.grd")));
    // The file is cut short after it was opened and listed. The grids are read in list order, so
    // a_first already has its row when b_broken fails.
    std::filesystem::resize_file(Out("b_broken.grd"), 1024);
    Sent();
    driver().TakeLog();
    driver().Answer(win::IDOK, "A file could not be read.");
    Click(500100, 4000000);
    // No failures means that the queued answer was used and that its text matched the message.
    EXPECT_EQ(driver().TakeFailures(), QStringList());
    // The row already made stays; no capture row, and the map's units are left as they are.
    EXPECT_EQ(RowTexts(0), std::vector<std::string>{"a_first.grd"});
    std::vector<std::string> sent = Sent();
    for (const std::string &statement : sent) {
        EXPECT_FALSE(statement.starts_with("Insert")) << statement;
        EXPECT_FALSE(statement.starts_with("Set map window frontwindow() XY Units")) << statement;
    }
    EXPECT_EQ(Messages().find("Error in Show GridInfo"), std::string::npos);
}

TEST_F(GridInfoRun, TrackingFollowsThePointerUntilItIsUnticked) {
    NumericGrid("3d");
    MapLastTable();
    Click(500000, 4000000);
    ASSERT_NE(Info(), nullptr);
    Sent();
    // Only the callbacks registered from here on count: one with a function when tracking starts,
    // and a null one when it ends.
    recording_->callbacks.clear();
    Box("CheckBox1")->setChecked(true);
    EXPECT_TRUE(Holds(Sent(), "Set map window frontwindow() Display position"));
    ASSERT_EQ(recording_->callbacks.size(), 1u);
    EXPECT_NE(recording_->callbacks[0], nullptr);

    // A pointer move alone updates the rows and the location line, without a click: 1 + 30 + 4000
    // = 4031 at this node.
    host_->PointerAt(500300, 4000400);
    EXPECT_EQ(RowTexts(1), std::vector<std::string>{Value("3d", 500300, 4000400)});
    EXPECT_EQ(Location().toStdString(), "Cursor Location: 500300.0000, 4000400.0000");

    Box("CheckBox1")->setChecked(false);
    ASSERT_EQ(recording_->callbacks.size(), 2u);
    EXPECT_EQ(recording_->callbacks[1], nullptr);
    host_->PointerAt(500100, 4000100);
    // The move after unticking changes nothing, so the row still shows the earlier position.
    EXPECT_EQ(RowTexts(1), std::vector<std::string>{Value("3d", 500300, 4000400)});
    EXPECT_EQ(Messages(), "");
}

TEST_F(GridInfoRun, ClosingTheWindowEndsTrackingAndKeepsItsPlace) {
    NumericGrid("3d");
    MapLastTable();
    Click(500000, 4000000);
    ASSERT_NE(Info(), nullptr);
    Box("CheckBox1")->setChecked(true);
    // A geometry unlike the default, so that finding it again after reopening can only come from
    // the stored place.
    Info()->setGeometry(40, 30, 320, 170);
    recording_->callbacks.clear();
    Info()->close();
    ASSERT_FALSE(recording_->callbacks.empty());
    // Closing has to withdraw the callback; otherwise the host would go on calling into a window
    // that is freed just below.
    EXPECT_EQ(recording_->callbacks.back(), nullptr);
    QApplication::processEvents(); // the Grid Manager frees the window on 12034
    EXPECT_EQ(Info(), nullptr);
    host_->PointerAt(500100, 4000100); // nobody is called any more

    Click(500000, 4000000);
    ASSERT_NE(Info(), nullptr);
    EXPECT_EQ(Info()->geometry(), QRect(40, 30, 320, 170));
}

TEST_F(GridInfoRun, CaptureWritesARowPerPositionAndEndsWhenAGridOpens) {
    NumericGrid("3d");
    ClassifiedGrid("water depth");
    MapLastTable();
    Click(500000, 4000000);
    ASSERT_NE(Info(), nullptr);
    // Remembered because opening the capture table's browser would bring that window to the front.
    // The library's statement has to name this window to put it back.
    const std::string window = Eval("FrontWindow()");
    Sent();
    Box("CheckBoxCapture")->setChecked(true);
    std::vector<std::string> sent = Sent();
    // Column names are made from the grid names: 3d starts with a digit and gets an underscore in
    // front, and the space in water depth becomes one. A numeric grid gives a Float column, a
    // classified one a text column.
    EXPECT_TRUE(Holds(sent, "Create Table \"ovCapture\" ( X Float, Y Float, _3d Float, "
                            "water_depth char(50) ) File TempFileName$(\"\")"));
    EXPECT_TRUE(Holds(sent, " Browse * From \"ovCapture\" set window " + window +
                                " Front run menu command ID 1111"));
    EXPECT_EQ(Eval("FrontWindow()"), window);

    Click(500700, 4000100); // outside 3d, inside water depth
    EXPECT_EQ(RowTexts(0), std::vector<std::string>{"water depth.grc"});
    EXPECT_EQ(RowTexts(1), std::vector<std::string>{"deep"});
    sent = Sent();
    EXPECT_TRUE(Holds(sent, "Insert into \"ovCapture\" Values (500700,4000100, -99999999, \"deep\")"))
        << testing::PrintToString(sent);
    Click(500100, 4000000);
    // The value is written with a decimal point and all its digits, not with the four decimals
    // shown in the window.
    EXPECT_TRUE(Holds(Sent(), "Insert into \"ovCapture\" Values (500100,4000000, " +
                                  Value("3d", 500100, 4000000, true) + ", \"deep\")"));
    EXPECT_EQ(Eval("TableInfo(\"ovCapture\", 8)"), "2");
    EXPECT_EQ(Messages(), "");

    // Opening another grid ends the capture, which brings up the question about saving. With No,
    // the table is dropped and the box unticks itself.
    driver().Answer(win::IDNO, "Do you want to save the ovCapture table?");
    NumericGrid("more");
    EXPECT_TRUE(Holds(Sent(), "Drop Table \"ovCapture\""));
    EXPECT_FALSE(Box("CheckBoxCapture")->isChecked());
    EXPECT_EQ(driver().TakeFailures(), QStringList());
}

TEST_F(GridInfoRun, TheCaptureTableIsSavedWhereTheUserSays) {
    NumericGrid("3d");
    MapLastTable();
    Click(500000, 4000000);
    ASSERT_NE(Info(), nullptr);
    Box("CheckBoxCapture")->setChecked(true);
    Click(500100, 4000000);
    const std::string saved = Out("positions.tab");
    driver().Answer(win::IDYES, "Do you want to save the ovCapture table?");
    // The user picks a name ending in .txt, and the table is still saved with the extension .tab.
    driver().ChooseFile(QString::fromStdString(Out("positions.txt")));
    Box("CheckBoxCapture")->setChecked(false);
    EXPECT_EQ(driver().TakeFailures(), QStringList());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(saved)));
    EXPECT_EQ(Eval("TableInfo(0, 1)"), "positions");
    // One click was made while capturing, so the saved table has one row.
    EXPECT_EQ(Eval("TableInfo(0, 8)"), "1");

    // Without an active grid there is nothing to capture.
    SetActive(0, false);
    driver().Answer(win::IDOK, "No active grids to capture");
    // The box is ticked, the message comes, and the box must be clear again by itself.
    Box("CheckBoxCapture")->setChecked(true);
    EXPECT_EQ(driver().TakeFailures(), QStringList());
    EXPECT_FALSE(Box("CheckBoxCapture")->isChecked());
}

// Each character that a column name cannot hold becomes an underscore, so a-b and a b both turn
// into a_b and the second gets _2. In the third name two characters of three bytes each count as
// two, which with the space gives ___1 in English; in Japanese they are kept.
TEST_F(GridInfoRun, CaptureColumnsAreHostNamesWhateverTheGridsAreCalled) {
    NumericGrid("a-b");
    NumericGrid("a b");
    NumericGrid("\xE5\x9C\xB0\xE5\x9B\xB3 1");
    MapLastTable();
    Click(500000, 4000000);
    ASSERT_NE(Info(), nullptr);
    struct Case {
        int language;
        const char *columns;
    } cases[] = {
        {forms::LANG_ENGLISH, "a_b Float, a_b_2 Float, ___1 Float "},
        {forms::LANG_JAPANESE, "a_b Float, a_b_2 Float, \xE5\x9C\xB0\xE5\x9B\xB3_1 Float "},
    };
    forms::TTranslationDictionary &dictionary = forms::ActiveDictionary();
    // The dictionary is shared beyond this test, so the language is noted here and set back at the
    // end.
    const int language = dictionary.Language();
    dictionary.AddEntry(forms::LANG_JAPANESE, "Grid Info", "Grid Info");
    for (const Case &c : cases) {
        ASSERT_TRUE(dictionary.SetLanguage(c.language));
        Sent();
        Box("CheckBoxCapture")->setChecked(true);
        EXPECT_TRUE(Holds(Sent(), "Create Table \"ovCapture\" ( X Float, Y Float, " +
                                      std::string(c.columns) + ") File TempFileName$(\"\")"))
            << c.language;
        Click(500100, 4000000);
        // Each round ends its capture before the next one starts, because the columns are named
        // when the table is created.
        driver().Answer(win::IDNO);
        Box("CheckBoxCapture")->setChecked(false);
    }
    dictionary.SetLanguage(language);
    EXPECT_EQ(driver().TakeFailures(), QStringList());
    EXPECT_EQ(Messages().find("Error"), std::string::npos);
}

// Both boxes need the window's position, so the order counts: the capture table must be dropped
// before the statement that starts tracking is sent.
TEST_F(GridInfoRun, TickingTrackingWhileCapturingEndsTheCaptureFirst) {
    NumericGrid("3d");
    MapLastTable();
    Click(500000, 4000000);
    Box("CheckBoxCapture")->setChecked(true);
    Sent();
    driver().Answer(win::IDNO, "Do you want to save the ovCapture table?");
    Box("CheckBox1")->setChecked(true);
    std::vector<std::string> sent = Sent();
    auto drop = std::find(sent.begin(), sent.end(), "Drop Table \"ovCapture\"");
    auto display = std::find(sent.begin(), sent.end(), "Set map window frontwindow() Display position");
    // Both statements must be found first; an end iterator would make the comparison of their
    // places meaningless.
    ASSERT_NE(drop, sent.end());
    ASSERT_NE(display, sent.end());
    EXPECT_LT(drop, display);
    EXPECT_FALSE(Box("CheckBoxCapture")->isChecked());
    EXPECT_EQ(driver().TakeFailures(), QStringList());
}

TEST_F(GridInfoRun, SortingByValuePutsTheNumericRowsFirstInOrder) {
    // The offset puts b_high 500 above a_low at each node: 511 against 11 at the first click. It
    // is also opened first, so the unsorted order differs from the sorted one.
    NumericGrid("b_high", 500000, 4000000, 500);
    NumericGrid("a_low");
    ClassifiedGrid("water depth");
    MapLastTable();
    Click(500100, 4000000);
    ASSERT_NE(Info(), nullptr);
    EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"b_high.grd", "a_low.grd", "water depth.grc"}));
    QHeaderView *header = Rows()->header();
    // Emitting the signal stands for a click on the column heading. Repeated clicks go from
    // ascending to descending to unsorted.
    emit header->sectionClicked(1);
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{Value("a_low", 500100, 4000000), Value("b_high", 500100, 4000000), "deep"}));
    emit header->sectionClicked(1); // descending
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"deep", Value("b_high", 500100, 4000000), Value("a_low", 500100, 4000000)}));
    // A new position keeps the order asked for.
    Click(500200, 4000000);
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"deep", Value("b_high", 500200, 4000000), Value("a_low", 500200, 4000000)}));
    emit header->sectionClicked(1); // unsorted: the rows stay as they are
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"deep", Value("b_high", 500200, 4000000), Value("a_low", 500200, 4000000)}));
    // Leaving the sort does not move the rows already there; the next position fills the list in
    // the order the grids were opened.
    Click(500200, 4000000);
    EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"b_high.grd", "a_low.grd", "water depth.grc"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"a_low.grd", "b_high.grd", "water depth.grc"}));
}

// A host whose map windows in longitude and latitude show degrees, minutes and seconds.
class GridInfoDmsRun : public GridInfoRun {
protected:
    ovhost::HostOptions Options() override {
        ovhost::HostOptions o;
        o.displayDms = true;
        return o;
    }
};

TEST_F(GridInfoDmsRun, TheLocationLineInDegreesMinutesAndSeconds) {
    // Nodes every half degree from -13 to -10.5 east and from 2 to 4.5 north, so the click at
    // -12.26, 3 falls on the grid.
    NumericGrid("lonlat", -13, 2, 0, "CoordSys Earth Projection 1, 104", 0.5);
    MapLastTable();
    Click(-12.26, 3);
    ASSERT_NE(Info(), nullptr);
    // 0.26 of a degree is 15.6 minutes, and 0.6 of a minute is 36 seconds. The sign stands once,
    // before the degrees.
    EXPECT_EQ(Location(), QString::fromUtf8("Cursor Location: -12\u00B0 15' 36.0\", 3\u00B0 0' 0.0\""));
    Box("CheckBox1")->setChecked(true);
    // At -0.5 the degrees are zero and the minus sign must still be shown. The point is off the
    // grid, yet the location line follows the pointer.
    host_->PointerAt(-0.5, 45.51);
    EXPECT_EQ(Location(), QString::fromUtf8("Cursor Location: -0\u00B0 30' 0.0\", 45\u00B0 30' 36.0\""));
    EXPECT_EQ(Messages(), "");
}

} // namespace

namespace {

// The Quillmere edition: its macro program runs in the host.
class GridInfoQuillmereRun : public GridInfoRun {
protected:
    ovhost::HostOptions Options() override {
        ovhost::HostOptions o;
        o.standardMacroProgram = false;
        return o;
    }
    void BeforeStart() override {
        host_->AddButtonPad("OV", ovhost::Host::StandardTools());
        host_->RegisterProgram("OV2.LIB", {});
    }
    int32_t StartResult() override { return 1; }
};

// Capture works as in the base fixture; what differs is the table name, which has to appear in the
// create statement, in the question and in the drop statement alike.
TEST_F(GridInfoQuillmereRun, TheCaptureTableIsTheEditionsOwn) {
    NumericGrid("3d");
    MapLastTable();
    Click(500000, 4000000);
    ASSERT_NE(Info(), nullptr);
    Sent();
    Box("CheckBoxCapture")->setChecked(true);
    EXPECT_TRUE(Holds(Sent(), "Create Table \"qmCapture\" ( X Float, Y Float, _3d Float ) File "
                              "TempFileName$(\"\")"));
    Click(500100, 4000000);
    driver().Answer(win::IDNO, "Do you want to save the qmCapture table?");
    Box("CheckBoxCapture")->setChecked(false);
    EXPECT_TRUE(Holds(Sent(), "Drop Table \"qmCapture\""));
    EXPECT_EQ(driver().TakeFailures(), QStringList());
}

} // namespace
