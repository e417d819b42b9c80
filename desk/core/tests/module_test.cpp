// ovdesk as the host's macro program loads it (by file name, started and stopped through the
// host stand-in and its script runner) and as the other libraries reach it (by module name),
// and the start in the build's own program directory with the real libraries. The real
// directory comes first: the test program directories hold copies of the same libraries,
// and a library loaded later would bind to a copy already loaded under the same name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include <fstream>
#include <iterator>
#include <sstream>

#include "desk_test_support.h"
#include "ovdesk/ovdesk.h"
#include "ovhost/script.h"
#include "ovwin/files.h"
#include "ovwin/module.h"
#include "ovwin/process.h"

using namespace desktest;

namespace {

std::string DeskModule() {
    return BinDirectory() + "ovdesk.dll";
}

// The window belongs to the dynamically loaded library, so it is found by object name among the
// application's top-level widgets and handled through plain Qt types. The result is null while no
// such window exists.
QWidget *ProgressWindow() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "Progress")
            return w;
    }
    return nullptr;
}

// Drives one whole progress run through bvterra's exports and watches the effect on ovdesk's
// window: show, update, cancel, show again.
TEST(Module, TheOtherLibrariesReachTheProgressWindowByModuleName) {
    FreshRegistry registry;
    win::Module desk = win::LoadLibrary(DeskModule());
    ASSERT_NE(desk, nullptr);
    // bvterra's forwarders find ovdesk among the loaded modules.
    win::Module terra = win::LoadLibrary(BinDirectory() + "bvterra.dll");
    ASSERT_NE(terra, nullptr);
    using InitFn = int32_t (*)(const char *, int32_t);
    using UpdateFn = int32_t (*)(int32_t);
    // Nothing checks these casts against the libraries, so the two aliases above must keep the
    // signatures of the exports.
    auto init = reinterpret_cast<InitFn>(win::GetProcAddress(terra, "ovInitProgress"));
    auto update = reinterpret_cast<UpdateFn>(win::GetProcAddress(terra, "ovUpdateProgress"));
    ASSERT_TRUE(init && update);

    ASSERT_EQ(init("Loading Histogram", 0), 1);
    QWidget *window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The gauge stops at 100 for an update of 150, and the answer is still 1, meaning go on.
    EXPECT_EQ(update(150), 1);
    EXPECT_EQ(window->findChild<QProgressBar *>("Gauge1")->value(), 100);
    // click() runs the button's handler at once, but the caller learns of it only from the next
    // update, which answers 0 and hides the window.
    window->findChild<QPushButton *>("CancelButton")->click();
    EXPECT_EQ(update(151), 0);
    EXPECT_FALSE(window->isVisible());
    // A new start forgets the earlier cancel, so the next update answers 1 again.
    ASSERT_EQ(init("Loading Histogram", 0), 1);
    EXPECT_EQ(update(1), 1);

    // Released in the reverse order of loading. The check below then shows that neither library
    // has left a reference to ovdesk behind.
    win::FreeLibrary(terra);
    win::FreeLibrary(desk);
    EXPECT_FALSE(IsLoaded(BinDirectory() + "ovdesk.so"));
}

// The library is given without directory or extension; FirstMissingName adds both.
struct Bound {
    const char *name;
    const char *library;
};

// The names the start binds, in order, with the library each comes from.
const Bound kBound[] = {
    {"ovAddGRCDictItem", "bvcells"},
    {"ovOpenGrid", "bvcells"},
    {"ovAddMetaData", "bvcells"},
    {"ovAreGridsJoinable", "ovgate"},
    {"ovCalcSlopeAspect", "ovgate"},
    {"ovCancelGridCreate", "bvcells"},
    {"ovCheckReprojectParameters", "ovgate"},
    {"ovCloseGrid", "bvcells"},
    {"LoadHistogram", "bvcells"},
    {"UpdateGridFile", "bvcells"},
    {"ovSetHillShadeDisplay", "bvterra"},
    {"ovSetColorDisplay", "bvterra"},
    {"ovHillShadeGRD", "bvcells"},
    {"ovGetRowID3DPointFile", "bvterra"},
    {"GetLinearSpacedColorsFromGradient", "bvterra"},
    {"ovGetValueForPercentile", "bvcells"},
    {"ovGetUnitsFromCoordSys", "bvcells"},
    {"ovGetUnitsNumFromCoordSys", "ovgate"},
    {"ovColorizeGRD", "ovgate"},
    {"ovCreateGrid", "bvcells"},
    {"ovExportGrid", "ovgate"},
    {"ovFinishGridCreate", "bvcells"},
    {"ovGetErrorText", "bvcells"},
    {"ovGetGridValue", "bvcells"},
    {"ovGetMappableTable3dPoints", "ovgate"},
    {"ovGetRGBColorForValue", "bvcells"},
    {"ovGetUnmappableTable3dPoints", "ovgate"},
    {"ovGridCalculator", "ovgate"},
    {"ovGridQuery", "ovgate"},
    {"ovInit", "ovgate"},
    {"ovInterVisibility", "ovgate"},
    {"ovPointInspection", "ovgate"},
    {"ovPoly2Pnt", "ovgate"},
    {"ovPoly2PntVarA", "bvterra"},
    {"ovRegionInspection", "ovgate"},
    {"ovRegionStats", "ovgate"},
    {"ovLineStats", "ovgate"},
    {"ovLineInspection", "ovgate"},
    {"ovPointInspectionVarA", "ovgate"},
    {"ovRegionToGrid", "ovgate"},
    {"ovReprojectGrid", "ovgate"},
    {"ovResizeGrid", "ovgate"},
    {"ovSpliceGrids", "ovgate"},
    {"ovTerm", "ovgate"},
    {"ovTrimGrid", "ovgate"},
    {"ovUpdateClassColor", "bvcells"},
    {"ovUpdateClassString", "bvcells"},
    {"ovViewShed", "ovgate"},
    {"ovXSection", "ovgate"},
    {"ovDoCoordSysMatch", "bvterra"},
    {"ovCanTablesOpenTable", "bvterra"},
    {"ovCopyGrid", "ovgate"},
    {"ovDeleteGrid", "ovgate"},
    {"ovCalcSlopeAspectVarA", "ovgate"},
    {"ovGetGRCHistogram", "bvcells"},
    {"ovReadGRCRow", "bvcells"},
    {"ovWriteGRCRow", "bvcells"},
    {"ovRegionToGridVarA", "bvterra"},
    {"UnLoadHistogram", "bvcells"},
};

// The first name the real libraries of the program directory lack, "" when none.
std::string FirstMissingName() {
    // Each successful load takes a reference of its own, so the list has one element per table row
    // tried, repeats included, and each is released once at the end.
    std::vector<win::Module> held;
    std::string missing;
    for (const Bound &b : kBound) {
        win::Module m = win::LoadLibrary(BinDirectory() + b.library + ".dll");
        held.push_back(m);
        // A library that does not load and a library without the name count alike: the row's name
        // is the answer. The search stops there because the start reports the first failure, which
        // is why the table must keep the order of the start.
        if (!m || !win::GetProcAddress(m, b.name)) {
            missing = b.name;
            break;
        }
    }
    // Everything is released before the result is used, so the start under test does its own
    // loading. A failed load left a null in the list, which is skipped.
    for (win::Module m : held) {
        if (m)
            win::FreeLibrary(m);
    }
    return missing;
}

// The expected result depends on the libraries that were built. FirstMissingName works out
// beforehand whether the start can bind everything (0, no message) or must stop at a known name
// (10 and one message).
TEST(Module, InTheBuildsProgramDirectoryTheRealLibrariesAreBoundAsTheyStand) {
    FreshRegistry registry;
    std::string missing = FirstMissingName();
    auto host = MakeHost(BinDirectory());
    MessageLog messages;
    {
        // The inner block ends the macro program's life before the last check, which needs ovdesk
        // to be unloaded.
        ovhost::MacroProgram macro(*host);
        std::string error;
        ASSERT_TRUE(macro.Load(DeskModule(), &error)) << error;
        // Neither branch expects -1, so a start that leaves the result unset fails the test.
        int32_t result = -1;
        ASSERT_TRUE(macro.Start(&result, &error)) << error;
        if (missing.empty()) {
            EXPECT_EQ(result, 0) << messages.Joined();
            EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
        } else {
            std::string shown = missing;
            // Two names appear in the message with a capital first letter, for example
            // OvPointInspection, although the export is spelled ovPointInspection.
            if (shown == "ovPointInspection" || shown == "ovRegionInspection")
                shown[0] = 'O';
            EXPECT_EQ(result, 10);
            EXPECT_EQ(messages.Joined(), "Error finding " + shown);
            // A failed start lets ovgate go again, while bvterra is expected to be present below
            // in both cases.
            EXPECT_FALSE(IsLoaded(BinDirectory() + "ovgate.so"));
        }
        // bvterra, loaded by the start, takes its texts from ovdesk's catalogue.
        win::Module terra = win::GetModuleHandle(BinDirectory() + "bvterra.so");
        // The handle comes from the modules already loaded, so a null here means that the start
        // did not load bvterra.
        ASSERT_NE(terra, nullptr);
        auto text = reinterpret_cast<const char *(*)(int32_t)>(
            win::GetProcAddress(terra, "ovApiGetString"));
        ASSERT_NE(text, nullptr);
        const char *grid = text(6);
        EXPECT_STREQ(grid, "\\Ov\\Grid");
        // Equal text could also come from a copy inside bvterra. The address of the string shows
        // which module it lives in, and that must be ovdesk.
        EXPECT_EQ(win::ModulePathOf(grid), BinDirectory() + "ovdesk.so");
        EXPECT_STREQ(text(1208), "\\Ov\\Viewshed\\Viewshed  Offset");
        EXPECT_STREQ(text(36), "");
        macro.Stop();
    }
    EXPECT_FALSE(IsLoaded(BinDirectory() + "ovdesk.so"));
}

// The whole session is one script: load, start, place the pad, open a map with one point at 1, 1,
// run the button's command and click on that point. The registry and the table directory are made
// for this test alone.
TEST(Module, TheMacroProgramStartsItPlacesThePadHandsOverAClickAndStopsIt) {
    FreshRegistry registry;
    TempDir dir;
    auto host = MakeHost(Fixture("full"));
    std::ostringstream out, err;
    // The table and its map come before the click because the click needs a map to land on. The
    // quotes around the table's path are part of the script text, as the path is joined in between
    // them.
    std::string script = "load " + DeskModule() + "\n" +
                         "start\n"
                         "call callInitToolPad()\n"
                         "expect ButtonPadInfo(\"OV\", 1) == F\n"
                         "expect ButtonPadInfo(\"OV\", 4) == 0\n"
                         "expect ButtonPadInfo(\"OV\", 5) == 0\n"
                         "Create Table Spots (Name Char(10)) File \"" +
                         dir / "Spots.tab" +
                         "\"\n"
                         "Create Map For Spots CoordSys Earth Projection 1, 104\n"
                         "Insert Into Spots (Name, obj) Values (\"a\", CreatePoint(1, 1))\n"
                         "Map From Spots\n"
                         "Alter Button ID 1118 Enable\n"
                         "run menu command id 1118\n"
                         "click 1 1\n"
                         "stop\n";
    {
        // The log lives only as long as the script's run and must stay empty throughout.
        MessageLog messages;
        EXPECT_EQ(ovhost::RunScriptText(*host, script, "desk", out, err), 0) << err.str();
        EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    }
    EXPECT_NE(out.str().find("initDll -> 0"), std::string::npos) << out.str();
    // No wizard was waiting: the click only switched the pick tool off again.
    EXPECT_EQ(host->CurrentTool(), 1701);
    // The macro program is gone and with it the library, windows and all.
    EXPECT_FALSE(IsLoaded(BinDirectory() + "ovdesk.so"));
}

TEST(Module, TheHostsDesktopProgramRunsItHeadless) {
    std::string program = BinDirectory() + "ovhost";
    if (!win::FileExists(program))
        GTEST_SKIP() << "the host's desktop program is not built";
    FreshRegistry registry;
    TempDir dir;
    // The placeholder ${BIN} is written to the file as it is; the host program replaces it when it
    // reads the script.
    WriteText(dir / "start.mbs", "load ${BIN}/ovdesk.dll\n"
                                 "start\n"
                                 "call callInitToolPad()\n"
                                 "expect ButtonPadInfo(\"OV\", 1) == F\n"
                                 "expect ButtonPadInfo(\"OV\", 5) == 0\n"
                                 "stop\n");
    win::ProcessOptions options;
    options.stdoutPath = dir / "out.txt";
    // Errors go into the same file as normal output, so the searches below cover both streams.
    options.stderrPath = "=stdout";
    int rc = win::RunProcess(program, {"--appdir", Fixture("full"), "--script", dir / "start.mbs"},
                             options);
    // The file is read after RunProcess has returned the exit code, when the program has finished
    // writing.
    std::ifstream in(dir / "out.txt");
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("initDll -> 0"), std::string::npos) << out;
    // The word is searched for in the whole output, so anything else printed with it, such as a
    // new script line that is echoed, would fail this check too.
    EXPECT_EQ(out.find("message"), std::string::npos) << out;
}

} // namespace
