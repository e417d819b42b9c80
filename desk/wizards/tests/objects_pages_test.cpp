// The grid buffer and poly-to-point in-process: their table lists and proposals, the grid
// buffer's pages and checks, the point file's head the buffer run reads, and what
// poly-to-point extracts with the real spatial library, against a recording ovfield.so.
#include <QDir>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "grid_buffer_form.h"
#include "modelling_desk.h"
#include "poly_to_point_form.h"

// The tools' entry points, declared by hand with C linkage so that the names match at link time.
// The tests call them directly in their own process.
extern "C" void callGridBuffer(void);
extern "C" void callpoly2point(void);

using namespace desktest;

namespace {

// Shared ground for both dialogs. A test queues driver steps, then opens the dialog through
// CallGridBuffer or CallPolyToPoint, which plays them, and afterwards checks messages, recorded
// statements and the arguments given to the recording library.
class ObjectTools : public ModellingDesk {
protected:
    // The host's temporary names in a folder of the test's own, so that the files left there
    // can be counted while other tests run.
    std::string temp;
    // Empty means that TMPDIR was not set at all, which TearDown must restore with unsetenv; a
    // variable set to an empty string is a different state.
    std::optional<std::string> savedTemp;

    // TMPDIR is switched before the base class sets up, so that whatever is started there already
    // sees the test's folder.
    void SetUp() override {
        temp = dir / "tmp/";
        QDir().mkpath(QString::fromStdString(temp));
        // The value is copied into a string before setenv, because the pointer from getenv may no
        // longer be valid once the variable changes.
        if (const char *old = std::getenv("TMPDIR"))
            savedTemp = old;
        setenv("TMPDIR", temp.c_str(), 1);
        ModellingDesk::SetUp();
    }
    // The reverse of SetUp: the base class is taken down while TMPDIR still names the test's
    // folder, and the old value comes back last.
    void TearDown() override {
        ModellingDesk::TearDown();
        if (savedTemp)
            setenv("TMPDIR", savedTemp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Files of native tables left in the temporary folder.
    QStringList TableFilesLeft() const {
        // Looks in the folder itself, not in subfolders, and matches by extension, so other
        // temporary files do not count.
        return QDir(QString::fromStdString(temp))
            .entryList({"*.tab", "*.dat", "*.id", "*.ind", "*.map"}, QDir::Files);
    }
    // Map objects imported into a native table of the test's folder, open in the host.
    void Import(const std::string &name, const std::string &objects) {
        // The unnamed stream is destroyed at the end of this statement, which closes the .mif
        // before the import reads it. The .mid stream has a name and is closed explicitly for the
        // same reason.
        std::ofstream(dir / (name + ".mif"))
            << "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n"
            << kUtm31 << "\nColumns 1\n  Name Char(10)\nData\n\n"
            << objects;
        std::ofstream mid(dir / (name + ".mid"));
        // Writes one data row per object by counting the lines that begin with L, P or R. "Line
        // ..." and "Pline 3" give two rows, while coordinate lines begin with digits and give
        // none. A further clause starting with one of these letters, such as a pen, would have to
        // be indented or it would count as an object.
        for (size_t at = 0; (at = objects.find_first_of("LPR", at)) != std::string::npos; ++at)
            if (at == 0 || objects[at - 1] == '\n')
                mid << "\"o\"\n";
        mid.close();
        // The imported table is saved as a native copy, closed, and the copy opened in its place,
        // so that the tests work on the native file.
        Do("Import \"" + dir / (name + ".mif") + "\"");
        Do("Commit Table " + name + " As \"" + dir / (name + ".tab") + "\"");
        Do("Close Table " + name);
        Do("Open Table \"" + dir / (name + ".tab") + "\"");
    }
    // Steps still pending mean that the dialog closed earlier than the test planned. They are
    // cleared after the check so that they cannot run in the next dialog, and failures met inside
    // the steps are reported here.
    void CallGridBuffer() {
        callGridBuffer();
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
        QStringList failures = driver.TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    }
    void CallPolyToPoint() {
        callpoly2point();
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
        QStringList failures = driver.TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    }
    // Gives null for any other form, and the steps use the result unchecked, so a step that calls
    // it must run while the grid buffer is the active dialog. PolyToPoint below has the same
    // condition.
    static ovdesk::TGridBuffer *Buffer(forms::TForm &form) {
        return dynamic_cast<ovdesk::TGridBuffer *>(&form);
    }
    static ovdesk::Tpoly2point *PolyToPoint(forms::TForm &form) {
        return dynamic_cast<ovdesk::Tpoly2point *>(&form);
    }
};

TEST_F(ObjectTools, WithoutAMappableTableNeitherDialogOpens) {
    // With sites closed, the one table the test leaves open is plain, which has no map objects.
    Do("Close Table sites");
    Do("Create Table plain (A Float) File \"" + dir / "plain.tab" + "\"");
    bool shown = false;
    driver.Run([&](forms::TForm &) { shown = true; });
    // The entry points are called directly, not through the helpers, because the queued steps are
    // meant to stay unplayed and the helpers would report them as pending.
    callGridBuffer();
    driver.Run([&](forms::TForm &) { shown = true; });
    callpoly2point();
    driver.ClearSteps();
    EXPECT_FALSE(shown);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"There are no valid open tables.",
                                                          "There are no valid open tables."}));
}

TEST_F(ObjectTools, GridBufferExtractsOnceForTheSameTableAndSpacing) {
    std::string proposed;
    int extractions = -1, page = -1;
    driver.Run(
        [&](forms::TForm &form) { proposed = Buffer(form)->OutputEdit->Text().toStdString(); });
    // Next, Back and Next again with nothing changed in between: the second Next must reuse the
    // extracted points, so the counter read on the grid page is still 1.
    driver.Click("NextButton");
    driver.Click("BackButton");
    driver.Click("NextButton");
    driver.Run([&](forms::TForm &form) {
        extractions = Buffer(form)->Extractions;
        page = Buffer(form)->ActivePageIndex();
    });
    driver.Click("CancelButton2");
    CallGridBuffer();
    EXPECT_EQ(proposed, ovdesk::Desk().LastDirectory + "sites_GridBuffer.tab");
    EXPECT_EQ(extractions, 1);
    EXPECT_EQ(page, ovdesk::TGridBuffer::GridPage);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(ObjectTools, GridBufferLeavesNoTableOfAQueryBehind) {
    Do("Select * From sites Where Weight > 1 Into picked");
    // Forgets the statement that made the query, so that only what the dialog sends is counted.
    recording.statements.clear();
    std::string pointFile;
    driver.Set("TableList", "picked");
    driver.Click("NextButton");
    // The name is taken while the dialog is open; the check after the call then shows that the
    // file went with it.
    driver.Run([&](forms::TForm &form) { pointFile = Buffer(form)->PointFileName; });
    driver.Click("CancelButton2");
    CallGridBuffer();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    // The query was copied, its points extracted and read; the tables of both are gone.
    EXPECT_EQ(Sent("Set Progressbars off  select * from picked").size(), 1u);
    EXPECT_FALSE(pointFile.empty());
    EXPECT_TRUE(TableFilesLeft().isEmpty()) << TableFilesLeft().join(" ").toStdString();
    EXPECT_FALSE(win::FileExists(pointFile)); // gone with the dialog
}

TEST_F(ObjectTools, GridBufferCellSizeChecksAndTheRunsArguments) {
    // The extents are 100 by 50, and the third point lies inside and does not widen them. The
    // diagonal is about 111.80.
    MakeTable("box", kUtm31, {{500000, 5200000, 1}, {500100, 5200050, 1}, {500050, 5200025, 1}});
    messages.Clear();
    std::string out = dir / "buffer.tab";
    double kept[2] = {0, 0};
    driver.Set("TableList", "box");
    driver.Click("NextButton");
    // Both refused values, 60 and 0.003, must leave the proposed cell size in the field: 111.80 /
    // 200 * 1.4142, about 0.79. It is read after each attempt.
    driver.Set("DoubleEdit2", "60");
    driver.Run([&](forms::TForm &form) { kept[0] = Buffer(form)->DoubleEdit2->Value(); });
    driver.Set("DoubleEdit2", "0.003");
    driver.Run([&](forms::TForm &form) { kept[1] = Buffer(form)->DoubleEdit2->Value(); });
    driver.Set("DoubleEdit2", "101");
    driver.Set("DoubleEdit1", "30");
    driver.Set("DescriptionEdit", "near the box");
    driver.Set("OutputEdit", QString::fromStdString(out));
    driver.Click("FinishButton");
    CallGridBuffer();
    double d = std::hypot(100.0, 50.0);
    EXPECT_DOUBLE_EQ(kept[0], d / 200 * 1.4142);
    EXPECT_DOUBLE_EQ(kept[1], d / 200 * 1.4142);
    // At least two, not exactly two: the run itself may add a message, since the recording library
    // writes no grid.
    ASSERT_GE(messages.Texts().size(), 2u) << messages.Joined();
    EXPECT_EQ(messages.Texts()[0], "Cell Size must be less than 50.0000");
    EXPECT_EQ(messages.Texts()[1], "Cell Size must be greater than 0.0031");
    std::vector<std::string> f = Call();
    ASSERT_EQ(f.size(), 18u) << FieldCalls();
    // The first two fields are left out of the comparison. Then come the output file, the cell
    // size, the buffer distance and the spacing of 111.80 / 1.667, about 67.07. The last field
    // joins the unit code and the description with a colon.
    EXPECT_EQ(std::vector<std::string>(f.begin() + 2, f.end()),
              (std::vector<std::string>{out, "101", "30", Num(d / 1.667), "1", "1", "0", "1",
                                        "0.99999", "0.01", "-200000", "0.01", "0.01", "99",
                                        "progress", "7:near the box"}));
}

TEST_F(ObjectTools, GridBufferOfLongitudeLatitudeMeasuresInMetres) {
    MakeTable("places", kLongLat, {{10, 50, 1}, {10.03, 50.04, 2}, {10.01, 50.02, 3}});
    messages.Clear();
    // The host itself measures the diagonal between the two outer points, so the expected values
    // rest on its own distance in metres and not on a formula repeated here.
    double dm = std::stod(Eval("Distance(10.03, 50.04, 10, 50, \"m\")"));
    QString spacingUnits, combo;
    double spacing = 0, buffer = 0;
    driver.Set("TableList", "places");
    driver.Run([&](forms::TForm &form) {
        spacingUnits = Buffer(form)->SpacingUnits->text();
        spacing = Buffer(form)->DoubleEdit3->Value();
    });
    driver.Set("DoubleEdit3", "400"); // refused without a message
    driver.Click("NextButton");
    driver.Run([&](forms::TForm &form) {
        combo = Buffer(form)->UnitCombo->Text();
        buffer = Buffer(form)->DoubleEdit1->Value();
    });
    // 2 kilometres must reach the engine as "2000", as the run's distances are handed over in
    // metres whatever unit the page shows.
    driver.Set("UnitCombo", "kilometres");
    driver.Set("DoubleEdit1", "2");
    driver.Set("OutputEdit", QString::fromStdString(dir / "places_buffer.tab"));
    driver.Click("FinishButton");
    CallGridBuffer();
    EXPECT_EQ(spacingUnits, "degree");
    EXPECT_EQ(spacing, 1);
    EXPECT_EQ(combo, "metres");
    // The proposed buffer is the diagonal plus the spacing derived from it: a diagonal of 5000 m
    // would give 5000 + 2999.4. The tolerance is relative, as the sum may round differently in its
    // last digits.
    EXPECT_NEAR(buffer, dm + dm / 1.667, dm * 1e-12);
    std::vector<std::string> f = Call();
    ASSERT_EQ(f.size(), 18u) << FieldCalls();
    EXPECT_EQ(f[4], "2000");
    // The expected value goes through Num first, so both sides have the rounding of the printed
    // argument.
    EXPECT_EQ(std::stod(f[5]), std::stod(Num(dm / 1.667)));
    EXPECT_EQ(f[17], "7:Grid Buffer"); // metres, as the engine measures
    EXPECT_TRUE(messages.Texts().size() <= 1u) << messages.Joined(); // the absent grid only
}

// The name "degree" gives 7 even with the unknown code 999, an unknown name with that code gives
// 255, and the codes 7 and 3 come back as they are. It needs no host and so no fixture.
TEST(BufferUnitCode, DegreesAreMetresAndUnknownUnitsHaveNoCode) {
    EXPECT_EQ(ovdesk::BufferUnitCode(999, "degree"), 7);
    EXPECT_EQ(ovdesk::BufferUnitCode(999, "xx"), 255);
    EXPECT_EQ(ovdesk::BufferUnitCode(7, "m"), 7);
    EXPECT_EQ(ovdesk::BufferUnitCode(3, "ft"), 3);
}

class PolyToPointPages : public ObjectTools {
protected:
    void SetUp() override {
        ObjectTools::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // asked for here before the host is used.
        if (HasFatalFailure())
            return;
        // A line of 1000 m and a polyline of three nodes over 1000 m.
        Import("roads", "Line 500000 5200000 501000 5200000\n"
                        "Pline 3\n500000 5201000\n500500 5201000\n501000 5201000\n");
        messages.Clear();
        // Import sends an "Open Table" of its own; without this it would appear among the
        // statements that the tests compare in full.
        recording.statements.clear();
    }
};

// Reading before and after the change of table shows that the proposal and the units both follow
// the list. The unit names differ in spelling, "Meters" for sites and "m" for roads.
TEST_F(PolyToPointPages, ProposalAndUnitsOfTheTables) {
    QString proposals[2], units[2];
    driver.Run([&](forms::TForm &form) {
        proposals[0] = PolyToPoint(form)->FileEdit->Text();
        units[0] = PolyToPoint(form)->UnitsPanel->Text();
    });
    driver.Set("TableList", "roads");
    driver.Run([&](forms::TForm &form) {
        proposals[1] = PolyToPoint(form)->FileEdit->Text();
        units[1] = PolyToPoint(form)->UnitsPanel->Text();
    });
    driver.Click("CancelButton");
    CallPolyToPoint();
    EXPECT_EQ(proposals[0].toStdString(), dir / "sites_ptp.tab");
    EXPECT_EQ(units[0], "Meters");
    EXPECT_EQ(proposals[1].toStdString(), dir / "roads_ptp.tab");
    EXPECT_EQ(units[1], "m");
}

// Only "Lines": the nodes of the line alone, or the line cut at the set distance.
TEST_F(PolyToPointPages, OnlyLinesAtNodesOrAtAMaximumDistance) {
    // The line is 1000 m long: its nodes alone are the 2 ends, and a distance of 250 cuts it into
    // 4 pieces with 5 points. Counting the polyline by mistake would add to either total.
    struct Case {
        bool maximum;
        int total;
    } cases[] = {{false, 2}, {true, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total);
        // The total in the name gives each case its own file, as the table made by the first case
        // is not closed before the second runs.
        std::string out = dir / ("lines" + std::to_string(c.total) + ".tab");
        driver.Set("TableList", "roads");
        driver.Set("PolylinesCheck", "0");
        driver.Set("LinesCheck", "1");
        // Both cases choose the maximum distance and type 250. The nodes case then switches back,
        // and its total of 2 shows that the distance left in the field is ignored.
        driver.Set("MaximumButton", "1");
        driver.Set("DoubleEdit1", "250");
        if (!c.maximum)
            driver.Set("NodesButton", "1");
        driver.Set("FileEdit", QString::fromStdString(out));
        driver.Click("OkButton");
        CallPolyToPoint();
        EXPECT_EQ(messages.Joined(), "Objects Processed: \nPoints:    0\nLines:     1\n"
                                     "Polylines: 0\nRegions:   0\nTotal Points Created: " +
                                         std::to_string(c.total));
        EXPECT_EQ(Sent("Open Table"), std::vector<std::string>{"Open Table \"" + out + "\""});
        EXPECT_EQ(Sent("Map from"), std::vector<std::string>{"Map from TableInfo(0,1)"});
        EXPECT_EQ(Eval("TableInfo(0,8)"), std::to_string(c.total)); // rows of the new table
        messages.Clear();
        recording.statements.clear();
    }
}

TEST_F(PolyToPointPages, UnsavedEditsAreCommittedBeforeTheExtraction) {
    // The new line is inserted but not saved, which leaves roads with pending edits when the
    // dialog reads it.
    Do("Insert Into roads (Name, obj) Values (\"new\", CreateLine(500000, 5202000, 500100, "
       "5202000))");
    // The answer has to be laid ready beforehand, because the question comes up while
    // CallPolyToPoint is running.
    messages.Answer(1); // OK
    std::string out = dir / "committed.tab";
    driver.Set("TableList", "roads");
    driver.Set("LinesCheck", "1");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Click("OkButton");
    CallPolyToPoint();
    EXPECT_EQ(
        Sent("Set ProgressBars off Commit"),
        std::vector<std::string>{"Set ProgressBars off Commit Table roads Set ProgressBars on"});
    // "F" means that the table has no unsaved edits left, so the commit really took place and was
    // not just sent.
    EXPECT_EQ(Eval("TableInfo(roads,9)"), "F");
    // Both lines and the polyline: 2 + 2 + 3 nodes.
    EXPECT_NE(messages.Joined().find("Total Points Created: 7"), std::string::npos)
        << messages.Joined();
}

TEST_F(PolyToPointPages, NoKindRefusedAndTheDialogStays) {
    // Polylines are ticked when the dialog opens, so clearing that box leaves no kind chosen.
    driver.Set("PolylinesCheck", "0");
    driver.Click("OkButton");
    // If OK had closed the dialog, this step would stay pending and CallPolyToPoint would report
    // it.
    driver.Click("CancelButton"); // the dialog is still there
    CallPolyToPoint();
    EXPECT_EQ(messages.Joined(), "Select Object Type to Extract Points From.");
}

} // namespace
