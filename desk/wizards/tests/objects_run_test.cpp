// The modelling wizard, the grid buffer and poly-to-point end to end: the host stand-in
// loads ovdesk.so as its macro program does, from the program directory "recording_terra",
// where a recording layer over the real spatial library shows what it is given and the real
// point-gridding engine computes.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>

#include "desk_run_fixture.h"
#include "ovwin/files.h"
#include "ovwin/module.h"

namespace {

// Runs the exports callModel, callGridBuffer and callpoly2point as a user would and checks what
// reaches the library and the host. A test first queues its dialog steps and message answers on
// the driver; Call then runs the export, which uses them up while its dialog is open. Afterwards
// the test reads the recorded library calls, the messages and the host's tables. Results forced
// through setResult_ and setCanOpen_ are state of the loaded library, not of the fixture, so
// TearDown puts them back to zero.
class ObjectsRun : public desktest::DeskRun {
protected:
    std::string ApplicationDirectory() override {
        return std::string(OV_DESK_FIXTURES) + "/recording_terra/";
    }
    void SetUp() override {
        DeskRun::SetUp();
        // A fatal failure or skip in the base class returns only from its own SetUp, so it is
        // asked for here. Leaving early keeps the function pointers null, which TearDown allows
        // for.
        if (HasFatalFailure() || IsSkipped())
            return;
        host_->SetMacroHandlers(program_.get());
        // Takes the handle of the copy already loaded: the recorded calls and forced results must
        // be those of the library the desk itself uses.
        win::Module fake = win::GetModuleHandle(ApplicationDirectory() + "bvterra.so");
        ASSERT_NE(fake, nullptr);
        calls_ = reinterpret_cast<const char *(*)()>(win::GetProcAddress(fake, "fakeTerraCalls"));
        clear_ = reinterpret_cast<void (*)()>(win::GetProcAddress(fake, "fakeTerraClearCalls"));
        setResult_ =
            reinterpret_cast<SetResult>(win::GetProcAddress(fake, "fakeTerraSetPointsResult"));
        setCanOpen_ = reinterpret_cast<void (*)(uint32_t)>(
            win::GetProcAddress(fake, "fakeTerraSetCanOpenResult"));
        ASSERT_TRUE(calls_ && clear_ && setResult_ && setCanOpen_);
        clear_();
        setResult_(0, 0, 0, 0, 0, 0, 0);
        driver().TakeLog();
    }
    void TearDown() override {
        if (setResult_)
            setResult_(0, 0, 0, 0, 0, 0, 0);
        if (setCanOpen_)
            setCanOpen_(0);
        // The host was given a plain pointer to the program, so it is taken back before the base
        // class ends the run.
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    // The calls of one name recorded since the last look, each ending in ";".
    std::string Calls(const std::string &name) {
        std::string all = calls_(), found;
        // Searching for the name with its bracket keeps out a longer name that merely begins
        // alike. From "a(1);b(2);a(3);" the name a gives "a(1);a(3);", in the order recorded.
        for (size_t at = all.find(name + "("); at != std::string::npos;
             at = all.find(name + "(", at + 1))
            found += all.substr(at, all.find(';', at) + 1 - at);
        return found;
    }
    void Call(const char *exportName) {
        std::vector<ovhost::ExportArgument> args;
        int32_t result = 0;
        std::string error;
        ASSERT_TRUE(program_->Call(exportName, &args, false, &result, &error)) << error;
        // A step left over means the dialog closed sooner than the test expected. Leftovers are
        // dropped so that they cannot drive the dialog of a second Call in the same test.
        EXPECT_EQ(driver().Pending(), 0u) << exportName;
        driver().ClearSteps();
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    }
    // Points with a weight each in UTM zone 31, open in the host.
    void Points(const std::string &name, const std::vector<std::array<double, 3>> &points) {
        Do("Create Table " + name + " (Weight Float) File \"" + Out(name + ".tab") + "\"");
        Do("Create Map For " + name + " " + desktest::kUtm);
        // CreatePoint reads its coordinates in the session's system, so that is set to the table's
        // own before the inserts.
        Do("Set " + std::string(desktest::kUtm));
        for (const auto &p : points)
            Do("Insert Into " + name + " (Weight, obj) Values (" + std::to_string(p[2]) +
               ", CreatePoint(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + "))");
        // The library is given the table's file, so the rows must be saved before a wizard runs.
        Do("Commit Table " + name);
    }
    // A line of 1000 m and a line of no length 600 m north of its start, open in the host.
    void Road() {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the Import below.
        std::ofstream(Out("road.mif")) << "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n"
                                       << desktest::kUtm
                                       << "\nColumns 1\n  Name Char(10)\nData\n\n"
                                          "Line 500000 5200000 501000 5200000\n"
                                          "Line 500000 5200600 500000 5200600\n";
        std::ofstream(Out("road.mid")) << "\"a\"\n\"b\"\n";
        Do("Import \"" + Out("road.mif") + "\"");
        Do("Commit Table road As \"" + Out("road.tab") + "\"");
        Do("Close Table road");
        Do("Open Table \"" + Out("road.tab") + "\"");
    }
    // The grid is the last table opened, mapped in the front window; its values.
    std::vector<float> ExpectMapped(const std::string &tab) {
        EXPECT_TRUE(win::FileExists(tab)) << tab;
        EXPECT_EQ(Eval("TableInfo(0,3)"), "4");
        EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), Eval("TableInfo(0,1)"));
        // Replaces the four characters of ".tab": profile.tab leads to profile.grd. The checks
        // above do not stop the test, so callers still test for an empty result.
        return Cells(tab.substr(0, tab.size() - 4) + ".grd");
    }

    using SetResult = void (*)(uint32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    const char *(*calls_)() = nullptr;
    void (*clear_)() = nullptr;
    SetResult setResult_ = nullptr;
    void (*setCanOpen_)(uint32_t) = nullptr;
    // Easting, northing and weight. The points span 3000 by 4000 m, so their diagonal is 5000 m.
    const std::vector<std::array<double, 3>> kSites = {{500000, 5200000, 5}, {502000, 5201000, 0},
                                                       {501500, 5202000, 8}, {503000, 5204000, 3},
                                                       {500500, 5203500, 2}, {502500, 5203000, 4}};
};

TEST_F(ObjectsRun, LocationProfilerGridsTheWeightedPoints) {
    Points("sites", kSites);
    std::string out = Out("profile.tab");
    driver().Set("LocationButton", "1");
    driver().Click("StartNext");
    driver().Set("TableList", "sites");
    driver().Set("ColumnList", "Weight");
    driver().Click("TableNext");
    driver().Set("DoubleEdit1", "100");
    driver().Set("LocationFileEdit", QString::fromStdString(out));
    driver().Click("LocationFinish");
    Call("callModel");
    std::vector<float> cells = ExpectMapped(out);
    ASSERT_FALSE(cells.empty());
    // Mean distances to the points within the search radius: none above it.
    float most = *std::max_element(cells.begin(), cells.end());
    EXPECT_GT(most, 0.0f);
    // With the 5000 m diagonal of kSites the limit comes to about 2999 + 5000 = 7999.
    EXPECT_LE(most, 5000 / 1.667 + 5000);
    EXPECT_EQ(MessagesShown(), "");
}

TEST_F(ObjectsRun, HuffModelForTheSitePickedOnTheMap) {
    Points("sites", kSites);
    Do("Map From sites");
    std::string out = Out("site.tab");
    driver().Set("TradeButton", "1");
    driver().Set("SingleButton", "1");
    driver().Click("StartNext");
    driver().Set("TableList", "sites");
    driver().Set("ColumnList", "Weight");
    driver().Click("TableNext");
    driver().Set("DoubleEdit4", "100");
    driver().Set("HuffFileEdit", QString::fromStdString(out));
    driver().Click("HuffFinish");
    driver().Answer(1, "Use the Pick Tool to Select One Site");
    // The export returns once the message is answered; the model still waits for the click on the
    // map below.
    Call("callModel");
    EXPECT_NE(MessagesShown().find("Use the Pick Tool to Select One Site"), std::string::npos);
    std::string error;
    // These are exactly the coordinates of the third site, weight 8. The host hands the click to
    // the program set in SetUp, and the finished grid is looked for only after it.
    ASSERT_TRUE(host_->Click(501500, 5202000, &error)) << error;
    EXPECT_EQ(Calls("ovGetRowID3DPointFile"),
              "ovGetRowID3DPointFile(" + Out("sites.tab") + "|1|3|-1);");
    std::vector<float> cells = ExpectMapped(out);
    ASSERT_FALSE(cells.empty());
    float most = *std::max_element(cells.begin(), cells.end());
    EXPECT_GT(most, 0.0f);
    EXPECT_LE(most, 1.0f); // probabilities
}

TEST_F(ObjectsRun, GridBufferHoldsTheDistanceToTheNearestObject) {
    // One line of 1000 m, cut into points 100 m apart.
    Road();
    std::string out = Out("road_buffer.tab");
    driver().Set("TableList", "road");
    driver().Set("DoubleEdit3", "100");
    driver().Click("NextButton");
    driver().Set("DoubleEdit2", "20");
    driver().Set("DoubleEdit1", "200");
    driver().Set("OutputEdit", QString::fromStdString(out));
    driver().Click("FinishButton");
    Call("callGridBuffer");
    std::string extraction = Calls("ovPoly2PntVarA");
    // The second argument is a file name the wizard picks itself, so only the first is compared
    // here and the tail below. Without a recorded call find gives npos, npos + 1 is 0, and the
    // empty text fails the comparison.
    EXPECT_EQ(extraction.substr(0, extraction.find('|') + 1),
              "ovPoly2PntVarA(" + Out("road.tab") + "|");
    EXPECT_NE(extraction.find("|100|-1|-1|-1|-1|-1)"), std::string::npos) << extraction;
    std::vector<float> cells = ExpectMapped(out);
    ASSERT_FALSE(cells.empty());
    size_t near = 0;
    // Values beyond 1e30 either way are passed over as cells without a distance. The others are
    // counted in near, so a grid holding none of them cannot pass unseen.
    for (float v : cells)
        if (v > -1e30f && v < 1e30f) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 200.5f);
            ++near;
        }
    EXPECT_GT(near, 0u);
    EXPECT_EQ(MessagesShown(), "");
}

TEST_F(ObjectsRun, GridBufferCellAboveHalfTheDiagonalIsTheEnginesRefusal) {
    // The points span 100 by 50 m: the diagonal is about 111.8 m and half of it 55.9 m, so the
    // cell size of 101 typed below is too large.
    Points("box", {{500000, 5200000, 1}, {500100, 5200050, 1}, {500050, 5200025, 1}});
    std::string out = Out("box_buffer.tab");
    driver().Set("TableList", "box");
    driver().Click("NextButton");
    driver().Set("DoubleEdit2", "101");
    driver().Set("OutputEdit", QString::fromStdString(out));
    driver().Click("FinishButton");
    driver().Answer(1, "The cell size is out of range");
    Call("callGridBuffer");
    EXPECT_NE(MessagesShown().find("The cell size is out of range"), std::string::npos);
    EXPECT_FALSE(win::FileExists(out));
}

TEST_F(ObjectsRun, PolyToPointPassesTheKindsAndMapsTheTable) {
    Road();
    std::string out = Out("road_ptp.tab");
    driver().Set("PolylinesCheck", "0");
    driver().Set("LinesCheck", "1");
    driver().Set("MaximumButton", "1");
    // The 250 is passed on although NodesButton is set. As a spacing it would give the 1000 m line
    // five points, at 0, 250, 500, 750 and 1000; the four expected are two nodes from each line.
    driver().Set("DoubleEdit1", "250");
    driver().Set("NodesButton", "1");
    driver().Click("OkButton");
    driver().Answer(1, "Total Points Created: 4");
    Call("callpoly2point");
    // No step sets a file name, so out is the name the dialog proposes: the table's name with
    // _ptp, beside the table.
    EXPECT_EQ(Calls("ovPoly2PntVarA"),
              "ovPoly2PntVarA(" + Out("road.tab") + "|" + out + "|250|0|0|0|0|-1);");
    EXPECT_EQ(Eval("UCase$(TableInfo(0,19))"), QString::fromStdString(out).toUpper().toStdString());
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), Eval("TableInfo(0,1)"));
    EXPECT_EQ(Eval("TableInfo(0,8)"), "4"); // the nodes of both lines
}

// A failed extraction deletes what it wrote and closes the dialog; a cancelled one keeps it.
TEST_F(ObjectsRun, PolyToPointFailuresAndCancel) {
    Points("sites", kSites);
    std::string out = Out("sites_ptp.tab");
    // A forced result holds until the next one is set. After this one only the message is
    // answered, so the dialog must close by itself.
    setResult_(0x20000191, 0, 0, 0, 0, 0, 0);
    driver().Click("OkButton");
    driver().Answer(1, "The table library could not");
    Call("callpoly2point");
    EXPECT_FALSE(win::FileExists(out));
    EXPECT_NE(MessagesShown(), "");
    setResult_(0x28000100, 0, 0, 0, 0, 0, 0);
    driver().Click("OkButton");
    // Call checks that no step is left, so this click being used up shows that the cancelled
    // extraction kept the dialog open.
    driver().Click("CancelButton"); // still open
    Call("callpoly2point");
    EXPECT_FALSE(win::FileExists(out));
}

// A table the table library opens only through a copy: the copy goes when the output name is
// refused, before anything is extracted.
TEST_F(ObjectsRun, PolyToPointCopyGoesWhenTheOutputNameIsRefused) {
    Points("sites", kSites);
    std::string temp = Out("tmp");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(temp)));
    const char *old = std::getenv("TMPDIR");
    // The text is copied because setenv may make the pointer from getenv invalid; after that, old
    // only tells whether the variable was set.
    std::string saved = old ? old : "";
    setenv("TMPDIR", temp.c_str(), 1);
    setCanOpen_(1934);
    driver().Set("PointsCheck", "1");
    driver().Set("FileEdit", QString::fromStdString(Out("no such folder/out.tab")));
    driver().Click("OkButton");
    driver().Answer(1);
    driver().Click("CancelButton"); // the dialog stays for another name
    Call("callpoly2point");
    // Reached even when Call fails, since an ASSERT there leaves only Call, so later tests get
    // their own temp folder back.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // Shows that the library was asked about the table; without that an empty temp folder would
    // prove nothing.
    EXPECT_NE(Calls("ovCanTablesOpenTable"), "");
    EXPECT_EQ(Calls("ovPoly2PntVarA"), "");
    QStringList left = QDir(QString::fromStdString(temp))
                           .entryList({"*.tab", "*.dat", "*.id", "*.ind", "*.map"}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(" ").toStdString();
    EXPECT_NE(MessagesShown(), "");
}

} // namespace
