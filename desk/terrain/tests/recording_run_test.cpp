// What the terrain tools and the inspections hand to the spatial library, read from a
// recording layer over the real library (the program directory "recording_terra"): the counts,
// codes, column numbers and view-point records, and the table check's refusal.
#include <cstring>
#include <fstream>
#include <string>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"

namespace {

// The program directory is the fixture "recording_terra", so the desk loads a layer that logs its
// calls and hands them to the real library. Tests act through menus, dialogs and map clicks, then
// compare the logged text, in which bars separate the arguments. The layer also has switches that
// make it refuse a table or a coordinate clause. They live in the library and not in the fixture
// object, so a test that sets one needs it reset afterwards.
class RecordingRun : public desktest::DeskRun {
protected:
    std::string ApplicationDirectory() override {
        return std::string(OV_DESK_FIXTURES) + "/recording_terra/";
    }
    void SetUp() override {
        DeskRun::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function only. Without
        // this check the lines below would use a host and a program that may not exist.
        if (HasFatalFailure() || IsSkipped())
            return;
        host_->SetMacroHandlers(program_.get());
        win::Module fake = win::GetModuleHandle(ApplicationDirectory() + "bvterra.so");
        ASSERT_NE(fake, nullptr);
        calls_ = reinterpret_cast<const char *(*)()>(win::GetProcAddress(fake, "fakeTerraCalls"));
        clear_ = reinterpret_cast<void (*)()>(win::GetProcAddress(fake, "fakeTerraClearCalls"));
        setCanOpen_ = reinterpret_cast<void (*)(uint32_t)>(
            win::GetProcAddress(fake, "fakeTerraSetCanOpenResult"));
        ASSERT_TRUE(calls_ && clear_ && setCanOpen_);
        clear_();
    }
    void TearDown() override {
        // The pointer is still null when SetUp stopped early. Setting 0 takes back the refusal
        // code of a test, which would otherwise stay in the library for later tests in the same
        // process.
        if (setCanOpen_)
            setCanOpen_(0);
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    // The calls of one name recorded since the last look.
    std::string Calls(const std::string &name) {
        // Reading does not empty the log, so runs read before come back again, in order and each
        // with its semicolon. A test with several runs has to split them or expect them joined.
        std::string all = calls_(), found;
        for (size_t at = all.find(name + "("); at != std::string::npos;
             at = all.find(name + "(", at + 1))
            found += all.substr(at, all.find(';', at) + 1 - at);
        return found;
    }
    // The grid mapped and chosen in the Grid Manager's list.
    void SelectGrid(const std::string &name) {
        Do("Map From " + name);
        // The entry is chosen by its position at the end of the list and not by name, so this is
        // called right after the grid was opened, before another one follows it.
        auto *list = desktest::TopLevel("GridManager")->findChild<forms::TCheckNListBox *>(
            "CheckNListBox1");
        ASSERT_NE(list, nullptr);
        QString error;
        ASSERT_TRUE(list->ScriptSet("#" + QString::number(list->count() - 1), &error))
            << error.toStdString();
    }
    void Import(const std::string &name, const std::vector<std::string> &objects) {
        std::ofstream mif(Out(name + ".mif")), mid(Out(name + ".mid"));
        mif << "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
            << desktest::kUtm << "\r\nColumns 1\r\n  Name Char(10)\r\nData\r\n";
        for (const std::string &object : objects) {
            mif << object << "\r\n";
            mid << "\"o\"\r\n";
        }
        mif.close();
        mid.close();
        Do("Import \"" + Out(name + ".mif") + "\" Type \"MIF\"");
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        EXPECT_EQ(driver().Pending(), 0u);
    }

    const char *(*calls_)() = nullptr;
    void (*clear_)() = nullptr;
    void (*setCanOpen_)(uint32_t) = nullptr;
};

std::string Hex(const void *bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // Bytes go out in memory order, high digit first. On a little-endian machine the 16-bit number
    // 1 becomes "0100", and a 44-byte record becomes 88 digits.
    for (size_t k = 0; k < size; ++k) {
        const auto byte = static_cast<const unsigned char *>(bytes)[k];
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// The 44-byte view point: i16 at 0 and 2, then five f64 from 4 on.
std::string ViewPoint(int16_t method, int16_t units, double x, double y, double height,
                      double offset, double radius) {
    // The fields are copied one by one because they are packed: 2 + 2 + 5 x 8 = 44 bytes. A struct
    // with these members would usually be padded to 48, to put the first double at 8 instead of 4.
    unsigned char record[44];
    std::memcpy(record, &method, 2);
    std::memcpy(record + 2, &units, 2);
    const double values[5] = {x, y, height, offset, radius};
    std::memcpy(record + 4, values, sizeof values);
    return Hex(record, sizeof record);
}

TEST_F(RecordingRun, AViewshedByClickPassesOneRecordAndNormalCurvature) {
    // 101 x 51 nodes 10 m apart over 500000..501000 x 4000000..4000500.
    GridHeader *grid = nullptr;
    const std::string tab = Out("terrain.tab");
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 501000, 4000000, 4000500,
                           101, 51, OV_GRID_NUMERIC, 0, "terrain"),
              0u);
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 50;
    grid->numericInfo->zUnitsCode = 7;
    for (int r = 0; r < 51; ++r) {
        std::vector<float> row(101);
        for (int c = 0; c < 101; ++c)
            row[c] = float(c % 50);
        ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, 101, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    Do("Open Table \"" + tab + "\"");
    SelectGrid("terrain");
    Do("run menu command id 1115");
    driver().TakeLog();
    // The click on the map below opens the dialog and does not return before it closes, so the
    // button press is queued first.
    driver().Click("Button1");
    std::string error;
    ASSERT_TRUE(host_->Click(500400, 4000200, &error)) << error;
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // The first field is the number of view points and the second the curvature, 1 when the dialog
    // is left alone; "4/3 Earth Curvature" gives 2 in the next test. The record carries the
    // clicked place and the radius 1000.
    EXPECT_EQ(Calls("ovViewShed"),
              "ovViewShed(1|1|" + ViewPoint(0, 7, 500400, 4000200, 1, 1, 1000) + ");");
    // The real library's result, open and mapped.
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "terrain_Viewshed");
}

TEST_F(RecordingRun, ViewshedCurvatureUnitsAndTheSelectedPointsOnTheGrid) {
    // Longitude and latitude: the four-thirds curvature with a radius in kilometres.
    GridHeader *grid = nullptr;
    const std::string tab = Out("geo.tab");
    // The grid spans 0.01 by 0.005 degrees, which puts its 101 by 51 nodes 0.0001 degrees apart.
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), "CoordSys Earth Projection 1, 104", 3.0, 3.01,
                           40.0, 40.005, 101, 51, OV_GRID_NUMERIC, 0, "geo"),
              0u);
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 50;
    grid->numericInfo->zUnitsCode = 7;
    for (int r = 0; r < 51; ++r) {
        std::vector<float> row(101, float(r));
        ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, 101, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    Do("Open Table \"" + tab + "\"");
    SelectGrid("geo");
    Do("run menu command id 1115");
    driver().TakeLog();
    driver().Set("ComboBox2", "4/3 Earth Curvature");
    driver().Set("ComboBox7", "Kilometers");
    driver().Set("DoubleEdit8", "0.5");
    driver().Click("Button1");
    std::string error;
    ASSERT_TRUE(host_->Click(3.005, 40.002, &error)) << error;
    ExpectNoFailures();
    const std::string run = Calls("ovViewShed");
    // The text before the record is 15 characters long. Each byte takes two digits, so the
    // record's bytes 2 and 3 are found 4 characters further on, at 19 to 22.
    ASSERT_EQ(run.substr(0, 15), "ovViewShed(1|2|") << run;
    // The radius's unit code at bytes 2 and 3: 1, kilometres.
    EXPECT_EQ(run.substr(15 + 4, 4), "0100") << run;

    // Three selected points of a projected grid, the second east of it: two records.
    MakeGrid("dem", [](int c, int) { return 10.0 * c; });
    SelectGrid("dem");
    // The grid ends at x 500500, so the point at 501200 is left out and two of the three remain.
    Import("Marks", {"Point 500100 4000100", "Point 501200 4000100", "Point 500400 4000400"});
    Do("Select * From Marks");
    driver().Click("Button1");
    Choose("&Viewshed Analysis");
    ExpectNoFailures();
    const std::string two = Calls("ovViewShed");
    // The run on the geographic grid still stands first in the log. The new run is what follows
    // its semicolon.
    EXPECT_EQ(two.substr(0, two.find('|')), "ovViewShed(1") << "the first run is gone";
    const std::string second = two.substr(two.find(';') + 1);
    // Count 2, and curvature 1 again for the projected grid. The full length is 15 + 2 x 88 + 1 +
    // 2 = 194: the opening, two records, the comma between them and the closing ");".
    ASSERT_EQ(second.substr(0, 15), "ovViewShed(2|1|") << two;
    // Two records of 44 bytes in hexadecimal, separated by a comma.
    EXPECT_EQ(second.size(), std::string("ovViewShed(2|1|").size() + 2 * 88 + 1 + 2) << second;
}

TEST_F(RecordingRun, SlopeAndAspectPassTheirFlags) {
    MakeGrid("dem", [](int c, int) { return 10.0 * c; });
    SelectGrid("dem");
    driver().TakeLog();
    driver().Click("Button3");
    Choose("Create &Slope && Aspect");
    ExpectNoFailures();
    driver().Set("CheckBox1", "1");
    driver().Set("RadioButton2", "1");
    driver().Set("CheckBox2", "0");
    // The result gets a name and a place of the test's own, and the map's top layer is checked by
    // that name at the end.
    driver().Set("Edit4", QString::fromStdString(Out("other_Aspect.tab")));
    driver().Click("Button3");
    Choose("Create &Slope && Aspect");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // The log is not emptied between the two rounds, so the expected text covers both, in the
    // order of the calls.
    EXPECT_EQ(Calls("ovCalcSlopeAspectVarA"),
              "ovCalcSlopeAspectVarA(1|0|3);ovCalcSlopeAspectVarA(0|1|2);");
    // Slope first, then aspect.
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "other_Aspect");
}

TEST_F(RecordingRun, AGridClauseTheLibraryDoesNotTakeEndsTheViewshedEntry) {
    MakeGrid("dem", [](int c, int) { return 10.0 * c; });
    SelectGrid("dem");
    Import("P", {"Point 500200 4000200"});
    Do("Select * From P");
    auto refuse = reinterpret_cast<void (*)(int32_t)>(win::GetProcAddress(
        win::GetModuleHandle(ApplicationDirectory() + "bvterra.so"), "fakeTerraSetRefuseClauses"));
    ASSERT_NE(refuse, nullptr);
    // The switch is set only now, after the grid and the table have been opened, so that the
    // refusal meets the menu entry and not the set-up.
    refuse(1);
    driver().TakeLog();
    driver().Answer(win::IDOK, "Error in Viewshed: ");
    Choose("&Viewshed Analysis");
    // The switch is set back before the checks, since TearDown resets only the table check's code.
    // Later tests would otherwise meet the refusal too.
    refuse(0);
    ExpectNoFailures();
    // The clause was asked for and nothing went further: no dialog, no run.
    EXPECT_NE(Calls("ovCoordString2CoordStruct"), "");
    EXPECT_EQ(Calls("ovViewShed"), "");
    // The dialog may never have been made or may be there but hidden, and both count as not shown.
    EXPECT_EQ(desktest::TopLevel("ViewShed") ? desktest::TopLevel("ViewShed")->isVisible() : false,
              false);
}

TEST_F(RecordingRun, InspectionsPassColumnNumbersCodesAndCounts) {
    MakeGrid("2005dem", [](int c, int) { return 10.0 * c; });
    Import("T", {"Pline 2\r\n500050 4000250\r\n500450 4000250",
                 "Pline 2\r\n500100 4000100\r\n500300 4000100"});
    Import("P", {"Point 500200 4000200", "Point 600000 4000200"});
    driver().TakeLog();
    driver().Set("ListBox1", "T");
    driver().Click("Button1");
    Choose("&Line Inspection");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // Name is column 1 of T, so the six new columns are 2 to 7. Then come one grid, six statistics
    // with their codes, which need not be consecutive, and 100 samples.
    EXPECT_EQ(Calls("ovLineInspection"), "ovLineInspection(2,3,4,5,6,7|1|6|1,2,3,5,6,7|100);");
    driver().Set("ListBox1", "P");
    driver().Click("ButtonOk");
    Choose("&Point Inspection");
    ExpectNoFailures();
    EXPECT_EQ(Calls("ovPointInspectionVarA"), "ovPointInspectionVarA(2|1|-9999);");
    driver().Set("ListBox1", "T");
    driver().Click("Button1");
    driver().Answer(win::IDOK);
    // The six line columns are still in T, so the four region columns become 8 to 11. They are
    // added before the library is called, because the call already carries their numbers. The
    // answer above names no text, so the library may word its refusal freely.
    Choose("&Region Inspection");
    ExpectNoFailures();
    // No region in T: the library's refusal, after the table came back.
    EXPECT_EQ(Calls("ovRegionInspection"), "ovRegionInspection(8,9,10,11|1|4|1,2,3,5);");
    EXPECT_NE(MessagesShown(), "");
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "2");
}

TEST_F(RecordingRun, TheTableCheckRefusalNamesItsCodeOnThreeLines) {
    MakeGrid("dem", [](int c, int) { return 10.0 * c; });
    Import("T", {"Point 500200 4000200"});
    setCanOpen_(0x20000191);
    driver().TakeLog();
    driver().Click("Button1");
    // The message shows the code in decimal: 0x20000191 is 536870912 + 401 = 536871313. The line
    // dialog's text has a space before the last line break and the point dialog's has none, and
    // each is expected as it is.
    driver().Answer(win::IDOK, "Unable to Open Table\nMay not be a Native MapInfo table\n "
                               "(536871313)");
    // The refusal leaves the dialog open, so Button2 has to close it, or Choose would not return.
    driver().Click("Button2");
    Choose("&Line Inspection");
    ExpectNoFailures();
    driver().Click("ButtonOk");
    driver().Answer(win::IDOK, "Unable to Open Table\nMay not be a Native MapInfo table\n"
                               "(536871313)");
    driver().Click("Button2");
    Choose("&Point Inspection");
    ExpectNoFailures();
    EXPECT_EQ(Calls("ovLineInspection") + Calls("ovPointInspectionVarA"), "");
    // The one column is Name: the check comes before any column is added to the table.
    EXPECT_EQ(Eval("TableInfo(T,4)"), "1");
}

TEST_F(RecordingRun, LineInfoPassesTheCrossSectionSampleCount) {
    MakeGrid("dem", [](int c, int) { return 10.0 * c; });
    SelectGrid("dem");
    Import("L", {"Pline 2\r\n500100 4000200\r\n500400 4000200"});
    // The tool works on a line in the map, so the table has to be a layer there before the click.
    Do("Add Map Layer L");
    Do("run menu command id 1123");
    driver().TakeLog();
    driver().Click("Button1");
    std::string error;
    // The line runs along y 4000200 from x 500100 to x 500400, so the clicked place lies on it,
    // between its ends and not at a node of the line.
    ASSERT_TRUE(host_->Click(500300, 4000200, &error)) << error;
    ExpectNoFailures();
    EXPECT_EQ(Calls("ovLineStats"), "ovLineStats(1|100);");
}

} // namespace
