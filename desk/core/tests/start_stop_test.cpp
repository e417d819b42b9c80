// Start and stop through the host stand-in: connection, editions and the check value, the
// libraries loaded, bound and unloaded, the spatial library's start, the button pad.
#include <gtest/gtest.h>

#include <QWidget>

#include "about_form.h"
#include "desk_state.h"
#include "desk_test_support.h"
#include "grid_manager_form.h"
#include "library_binding.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/application.h"
#include "ovforms/help.h"
#include "ovwin/module.h"
#include "ovwin/registry.h"
#include "preferences_form.h"
#include "progress_form.h"

using namespace desktest;

namespace {

constexpr int32_t kCheck = ovhost::Host::kCheckValue;
constexpr char kPadKey[] = "Software\\Brivane\\Ovrelle\\ButtonPads\\OV";

// The fake spatial library of a program directory, loaded by the start.
std::string TerraCalls(const std::string &fixture) {
    win::Module m = win::GetModuleHandle(Fixture(fixture) + "bvterra.so");
    if (!m)
        return "(not loaded)";
    auto calls = reinterpret_cast<const char *(*)()>(win::GetProcAddress(m, "fakeTerraCalls"));
    return calls();
}

// bvterra stays loaded after a stop, and its log with it, so a test that compares the whole log
// clears it first. When the library is not loaded there is nothing to clear.
void ClearTerraCalls(const std::string &fixture) {
    if (win::Module m = win::GetModuleHandle(Fixture(fixture) + "bvterra.so"))
        reinterpret_cast<void (*)()>(win::GetProcAddress(m, "fakeTerraClearCalls"))();
}

// A void pointer carries no type, and a base class may lie at another address than the derived
// object. The pointer is therefore turned into a HostApplication pointer before it is handed over.
void *HostPointer(ovhost::Host &host) {
    return static_cast<ovhost::HostApplication *>(&host.Application());
}

TEST(StartStop, StartBindsTheLibrariesStartsTheSpatialLibraryAndStopUnloadsAsItShould) {
    FreshRegistry registry;
    auto host = MakeHost(Fixture("full"));
    MessageLog messages;
    // An earlier test of the same process may have left bvterra loaded with its calls still
    // recorded.
    ClearTerraCalls("full");
    ASSERT_EQ(initDll(kCheck, 1, HostPointer(*host)), 0) << messages.Joined();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();

    // The reference is used after clearDll as well: the state object outlives a stop, and only
    // what it points to is released.
    ovdesk::DeskState &d = ovdesk::Desk();
    EXPECT_EQ(d.HostApplication, &host->Application());
    EXPECT_EQ(d.ProgramDirectory, Fixture("full"));
    EXPECT_EQ(d.LastDirectory, Fixture("full"));
    EXPECT_FALSE(d.QuillmereEdition);
    // One ovInit and nothing else, so the spatial library is started once during a start.
    EXPECT_EQ(TerraCalls("full"), "ovInit(WindowsLatin1,0);");
    for (const char *file : {"bvtables32.so", "bvcells.so", "bvterra.so", "ovgate.so"})
        EXPECT_TRUE(IsLoaded(Fixture("full") + file)) << file;
    // Bound functions are pointers that are null until a start has loaded their library.
    EXPECT_NE(ovdesk::lib::ovGetErrorText, nullptr);
    EXPECT_NE(ovdesk::lib::UnLoadHistogram, nullptr);
    ASSERT_TRUE(d.Preferences);
    ASSERT_TRUE(d.About);
    EXPECT_FALSE(d.About->isVisible()); // the splash is gone once started
    EXPECT_EQ(d.About->height(), 304);
    EXPECT_EQ(forms::ApplicationTitle(), "Ovrelle");

    clearDll();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    // The log can still be read because bvterra stays loaded. ovTerm follows the one ovInit, so
    // starts and stops of the library come in pairs.
    EXPECT_EQ(TerraCalls("full"), "ovInit(WindowsLatin1,0);ovTerm();");
    EXPECT_FALSE(IsLoaded(Fixture("full") + "bvtables32.so"));
    EXPECT_FALSE(IsLoaded(Fixture("full") + "ovgate.so"));
    EXPECT_TRUE(IsLoaded(Fixture("full") + "bvcells.so"));
    EXPECT_TRUE(IsLoaded(Fixture("full") + "bvterra.so"));
    EXPECT_EQ(d.HostApplication, nullptr);
    EXPECT_FALSE(d.Preferences);
    EXPECT_EQ(ovdesk::lib::ovTerm, nullptr); // went with ovgate

    // The pad's place as the host reported it.
    uint32_t floating = 7;
    std::string x, y, width;
    EXPECT_TRUE(win::RegReadDWord(kPadKey, "Floating", &floating));
    EXPECT_EQ(floating, 0u);
    EXPECT_TRUE(win::RegReadString(kPadKey, "Pos x", &x));
    EXPECT_TRUE(win::RegReadString(kPadKey, "Pos y", &y));
    EXPECT_TRUE(win::RegReadString(kPadKey, "Width", &width));

    // A second start loads and binds again.
    ASSERT_EQ(initDll(kCheck, 1, HostPointer(*host)), 0) << messages.Joined();
    EXPECT_TRUE(IsLoaded(Fixture("full") + "ovgate.so"));
    clearDll();
}

// One program directory with a library or a name missing, and which of bvcells and bvterra are
// still loaded after the refused start.
struct MissingPiece {
    const char *fixture;
    const char *message;
    bool cellsStay, terraStays;
};

TEST(StartStop, AMissingLibraryOrNameRefusesTheStartAndLeavesOnlyCellsAndTerraLoaded) {
    // The rows show the order of the work: bvtables32, bvcells, bvterra, ovgate, then the names.
    // The later the missing piece comes, the more stays behind: without bvterra only bvcells
    // remains, without ovgate both do. bvtables32 and ovgate are unloaded in each case.
    const MissingPiece cases[] = {
        {"no_tables", "Error loading bvtables32.DLL", false, false},
        {"no_cells", "Error loading bvcells.DLL", false, false},
        {"no_terra", "Error loading bvterra.DLL (126)", true, false},
        {"no_gate", "Error loading ovgate.DLL (126)", true, true},
        {"gate_without_splice", "Error finding ovSpliceGrids", true, true},
        {"gate_without_point_inspection", "Error finding OvPointInspection", true, true},
        {"terra_without_region", "Error finding ovRegionToGridVarA", true, true},
    };
    FreshRegistry registry;
    for (const MissingPiece &c : cases) {
        SCOPED_TRACE(c.fixture);
        auto host = MakeHost(Fixture(c.fixture));
        MessageLog messages;
        EXPECT_EQ(initDll(kCheck, 1, HostPointer(*host)), 10);
        // Exactly one box: the start stops at the first missing piece and does not report what
        // would fail after it.
        ASSERT_EQ(messages.Texts().size(), 1u) << messages.Joined();
        EXPECT_EQ(messages.Texts()[0], c.message);
        // The connection was already made when the library failed, so the refusal has to undo it,
        // or a later call would find a half-started desk.
        EXPECT_EQ(ovdesk::Desk().HostApplication, nullptr);
        EXPECT_FALSE(ovdesk::Desk().About);
        EXPECT_FALSE(IsLoaded(Fixture(c.fixture) + "bvtables32.so"));
        EXPECT_FALSE(IsLoaded(Fixture(c.fixture) + "ovgate.so"));
        EXPECT_EQ(IsLoaded(Fixture(c.fixture) + "bvcells.so"), c.cellsStay);
        EXPECT_EQ(IsLoaded(Fixture(c.fixture) + "bvterra.so"), c.terraStays);
        // Where bvterra remains, its log must be empty: ovInit is called only after the libraries
        // are loaded and the names found. Elsewhere the log would read "(not loaded)".
        if (c.terraStays) {
            EXPECT_EQ(TerraCalls(c.fixture), "");
        }
        // ovgate's names went with it; the macro program's stop after a refused start is
        // harmless.
        EXPECT_EQ(ovdesk::lib::ovInit, nullptr);
        clearDll();
        EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
    }
}

TEST(StartStop, LibrariesAreLoadedOnlyByAnAbsolutePathFromTheProgramDirectory) {
    FreshRegistry registry;
    // The tests run in the folder that holds the test program directories.
    auto host = MakeHost("desk_fixtures/full/");
    MessageLog messages;
    // The same directory starts without fault under its absolute path. The message names the first
    // library in the order, so nothing was loaded before the refusal.
    EXPECT_EQ(initDll(kCheck, 1, HostPointer(*host)), 10);
    EXPECT_EQ(messages.Joined(), "Error loading bvtables32.DLL");
}

TEST(StartStop, ASpatialLibraryThatRefusesToStartRefusesTheStart) {
    FreshRegistry registry;
    auto host = MakeHost(Fixture("refused"));
    // The test loads bvterra itself, first to set what ovInit will return and then to hold a
    // reference, so that the log can still be read after the refused start.
    win::Module terra = win::LoadLibrary(Fixture("refused") + "bvterra.so");
    ASSERT_NE(terra, nullptr);
    reinterpret_cast<void (*)(int32_t)>(win::GetProcAddress(terra, "fakeTerraSetInitResult"))(401);
    MessageLog messages;
    EXPECT_EQ(initDll(kCheck, 1, HostPointer(*host)), 10);
    // Other than a missing library, a refusal by ovInit brings no box from ovdesk; the caller
    // learns of it only by the result 10.
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_FALSE(ovdesk::Desk().Preferences);
    EXPECT_FALSE(IsLoaded(Fixture("refused") + "bvtables32.so"));
    clearDll();
    // Never started, so never stopped.
    EXPECT_EQ(TerraCalls("refused"), "ovInit(WindowsLatin1,0);");
    // Gives back the test's own reference, taken by LoadLibrary above.
    win::FreeLibrary(terra);
}

// The programs are registered in the order given. Result 0 is the Ovrelle edition, 1 the Quillmere
// edition, 10 a refused start.
struct EditionCase {
    std::vector<const char *> programs;
    int32_t result;
    const char *message; // "" for none
};

TEST(StartStop, TheRunningProgramsChooseTheEditionOrRefuseTheStart) {
    // Names are compared without regard to letter case, and unknown ones such as OTHER.MBX are
    // passed over. The order decides: OV.MBX before OV.LIB starts with 0, the reverse is refused
    // with 10.
    const EditionCase cases[] = {
        {{}, 0, ""},
        {{"ov.mbx"}, 0, ""},
        {{"OTHER.MBX", "OV2.LIB"}, 1, ""},
        {{"OV.MBX", "OV.LIB"}, 0, ""},
        {{"OV.LIB", "OV.MBX"}, 10, "Use GIS > Quillmere for all Ovrelle operations."},
        {{"OV25.LIB", "OV2.LIB"}, 10, "Use GIS > Quillmere for all Ovrelle operations."},
    };
    FreshRegistry registry;
    for (const EditionCase &c : cases) {
        SCOPED_TRACE(c.programs.empty() ? "no programs" : c.programs[0]);
        ovhost::HostOptions options;
        // Without this the host would bring its own macro program, and the list of running
        // programs would not be the one in the table.
        options.standardMacroProgram = false;
        auto host = MakeHost(Fixture("full"), options);
        for (const char *p : c.programs)
            host->RegisterProgram(p, {});
        MessageLog messages;
        EXPECT_EQ(initDll(kCheck, 1, HostPointer(*host)), c.result);
        EXPECT_EQ(messages.Joined(), c.message);
        if (c.result == 1) {
            EXPECT_TRUE(ovdesk::Desk().QuillmereEdition);
            EXPECT_EQ(ovdesk::Desk().Progress->windowTitle(), "Quillmere");
            EXPECT_EQ(ovdesk::Desk().About->windowTitle(), "About Quillmere");
            EXPECT_EQ(forms::ApplicationTitle(), "Quillmere");
            // Cleared after the start, so the log afterwards holds the stop alone: ovTerm without
            // the ovInit before it.
            ClearTerraCalls("full");
            clearDll();
            EXPECT_EQ(TerraCalls("full"), "ovTerm();");
        } else {
            clearDll();
        }
    }
}

// A running program with the check value stored in its global variable, the value passed to
// initDll, and the expected outcome.
struct CheckCase {
    const char *program;
    const char *global; // null: the program has no globals
    int32_t stored;
    int32_t passed;
    int32_t result;
    const char *message;
};

TEST(StartStop, WithoutADispatchTheRunningHostIsFoundAndTheCheckValueMustMatch) {
    // The global is found in either letter case, and its value must equal the one passed: 3 with 3
    // starts, kCheck with 7 does not. The value -1 is refused even when both sides hold it, and a
    // program without the global is refused as well. The message names the edition found.
    const CheckCase cases[] = {
        {"OV.MBX", "OVCHECK", kCheck, kCheck, 0, ""},
        {"OV.MBX", "ovcheck", 3, 3, 0, ""},
        {"OV.MBX", "OVCHECK", kCheck, 7, 10,
         "Ovrelle can only be run from the 1st instance of MapInfo."},
        {"OV.MBX", nullptr, 0, -1, 10, "Ovrelle can only be run from the 1st instance of MapInfo."},
        {"OV.MBX", "OVCHECK", -1, -1, 10,
         "Ovrelle can only be run from the 1st instance of MapInfo."},
        {"OV.LIB", "OVCHECK", 5, 5, 1, ""},
        {"OV.LIB", nullptr, 0, -1, 10,
         "Quillmere can only be run from the 1st instance of MapInfo."},
    };
    FreshRegistry registry;
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.passed));
        ovhost::HostOptions options;
        options.standardMacroProgram = false;
        auto host = MakeHost(Fixture("full"), options);
        std::vector<std::pair<std::string, ovhost::Variant>> globals;
        // Another global stands first, so the check value has to be found by its name and not by
        // its place.
        if (c.global)
            globals.push_back({"OTHER", ovhost::Variant(int32_t(1))});
        if (c.global)
            globals.push_back({c.global, ovhost::Variant(c.stored)});
        host->RegisterProgram(c.program, globals);
        MessageLog messages;
        // The second argument 0 says that no dispatch is passed. initDll then looks for the
        // running host itself and compares the check value.
        EXPECT_EQ(initDll(c.passed, 0, nullptr), c.result);
        EXPECT_EQ(messages.Joined(), c.message);
        if (c.result != 10) {
            EXPECT_EQ(ovdesk::Desk().HostApplication, &host->Application());
        }
        clearDll();
    }
}

TEST(StartStop, ConnectionFailuresRefuseTheStart) {
    FreshRegistry registry;
    {
        ovhost::HostOptions options;
        // The host exists but is not registered as a running object, so a search for it finds
        // nothing.
        options.registerRunningObject = false;
        auto host = MakeHost(Fixture("full"), options);
        MessageLog messages;
        EXPECT_EQ(initDll(kCheck, 0, nullptr), 10);
        EXPECT_EQ(messages.Joined(), "Error Connecting to MapInfo");
        // A null dispatch is looked up like none, but the check value is not asked for.
        EXPECT_EQ(initDll(0, 1, nullptr), 10);
        EXPECT_EQ(messages.Texts().back(), "Error Connecting to MapInfo");
    }
    {
        // A host of its own for each block. This one is registered by default, so the null
        // dispatch leads to it and the start succeeds although 0 is passed as the check value.
        auto host = MakeHost(Fixture("full"));
        MessageLog messages;
        EXPECT_EQ(initDll(0, 1, nullptr), 0) << messages.Joined();
        EXPECT_EQ(ovdesk::Desk().HostApplication, &host->Application());
        clearDll();
    }
    {
        auto host = MakeHost(Fixture("full"));
        RecordingHost failing(host->Application());
        // The dispatch itself is valid here, but the first question put to it is refused. This is
        // told apart from a host that is not found by the longer message.
        failing.failOn = {"SystemInfo(9)"};
        MessageLog messages;
        EXPECT_EQ(initDll(kCheck, 1, &failing), 10);
        EXPECT_EQ(messages.Joined(), "Error Connecting to MapInfo Dispatch");
        EXPECT_EQ(ovdesk::Desk().HostApplication, nullptr);
        // The reduced start checks its dispatch in the same way and gives the same result and
        // text.
        EXPECT_EQ(initVornick(&failing), 10);
        EXPECT_EQ(messages.Texts().back(), "Error Connecting to MapInfo Dispatch");
    }
}

TEST(StartStop, AFailureLaterInTheStartStopsAgainAndSaysWhy) {
    FreshRegistry registry;
    auto host = MakeHost(Fixture("full"));
    RecordingHost failing(host->Application());
    // This question is asked only after the connection stands, so the start fails with part of its
    // work done and has to take it back.
    failing.failOn = {"ApplicationDirectory$()"};
    MessageLog messages;
    EXPECT_EQ(initDll(kCheck, 1, &failing), 10);
    // The first line is ovdesk's own, the second the error text of the host, passed on unchanged.
    EXPECT_EQ(messages.Joined(),
              "Unable to start Ovrelle V.2\nRefused by the test: ApplicationDirectory$()");
    EXPECT_EQ(ovdesk::Desk().HostApplication, nullptr);
    EXPECT_EQ(forms::ApplicationOwner(), nullptr);
}

TEST(StartStop, TheHostsMainWindowOwnsTheWindowsWhileStarted) {
    FreshRegistry registry;
    // Declared before the host, so it is destroyed after it: the host holds this window's handle
    // for the whole test.
    QWidget mainWindow;
    ovhost::HostOptions options;
    options.mainWindow = forms::WindowHandle(&mainWindow);
    auto host = MakeHost(Fixture("full"), options);
    MessageLog messages;
    ASSERT_EQ(initDll(kCheck, 1, HostPointer(*host)), 0) << messages.Joined();
    EXPECT_EQ(forms::ApplicationOwner(), &mainWindow);
    EXPECT_EQ(ovdesk::Desk().GridManager->parentWidget(), &mainWindow);
    EXPECT_EQ(ovdesk::Desk().Progress->parentWidget(), &mainWindow);
    // The stop has to come before mainWindow goes out of scope, because a QWidget deletes its
    // children and the desk's windows are among them while started.
    clearDll();
    EXPECT_EQ(forms::ApplicationOwner(), nullptr);
    // The windows that outlive a stop go with ovdesk, not with the host's window.
    ovdesk::UnloadDeskWindows();
    // Loads the desk windows again after they were unloaded, so that later tests in the process
    // find ovdesk as usual.
    ASSERT_TRUE(ovdesk::EnsureLoaded());
}

TEST(StartStop, TheHelpFileComesFromThePreferencesWhenItExists) {
    FreshRegistry registry;
    TempDir dir;
    auto host = MakeHost(Fixture("full"));
    MessageLog messages;
    // Only the name is stored and no such file exists. The start still succeeds, with an empty
    // help file.
    win::RegWriteString(ovdesk::kPreferencesKey, "Help", "missing.chm");
    ASSERT_EQ(initDll(kCheck, 1, HostPointer(*host)), 0) << messages.Joined();
    EXPECT_EQ(forms::HelpFile(), "");
    clearDll();

    // HelpDir is appended to the program directory; it reaches the test's folder from there.
    std::string relative;
    // One "../" for each slash after the first leads up to the root: a directory "/a/b/" gives
    // "../../". This needs an absolute path that ends in a slash.
    for (size_t i = 1; i < Fixture("full").size(); ++i)
        relative += Fixture("full")[i] == '/' ? "../" : "";
    // The leading and closing slashes are cut off, so "/tmp/x/" becomes "tmp/x" and can follow the
    // steps up to the root.
    relative += dir.Path().substr(1, dir.Path().size() - 2);
    WriteText(dir / "ovrelle.chm", "help");
    win::RegWriteString(ovdesk::kPreferencesKey, "Help", "ovrelle.chm");
    win::RegWriteString(ovdesk::kPreferencesKey, "HelpDir", relative);
    ASSERT_EQ(initDll(kCheck, 1, HostPointer(*host)), 0) << messages.Joined();
    EXPECT_EQ(forms::HelpFile(), Fixture("full") + relative + "/ovrelle.chm");
    clearDll();
    // The help file is a setting of the whole process and would otherwise still name a file in
    // this test's folder.
    forms::SetHelpFile("");
}

TEST(StartStop, TheReducedStartOfTheEmbeddingViewer) {
    FreshRegistry registry;
    auto host = MakeHost(Fixture("full"));
    MessageLog messages;
    ClearTerraCalls("full");
    // initVornick takes the dispatch alone, with no check value and no flag. The spatial library
    // is started and stopped just as by initDll and clearDll.
    ASSERT_EQ(initVornick(HostPointer(*host)), 0) << messages.Joined();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_EQ(TerraCalls("full"), "ovInit(WindowsLatin1,0);");
    EXPECT_FALSE(ovdesk::Desk().About); // no About box, no splash
    EXPECT_TRUE(ovdesk::Desk().Preferences);
    clearVornick();
    EXPECT_EQ(TerraCalls("full"), "ovInit(WindowsLatin1,0);ovTerm();");
    EXPECT_FALSE(IsLoaded(Fixture("full") + "ovgate.so"));
    EXPECT_EQ(ovdesk::Desk().HostApplication, nullptr);
}

// Starts the desk through a recording wrapper around the host, so the tests can read the
// statements ovdesk sends. The members build on one another: the wrapper refers to the host's
// application and is destroyed before it.
class ToolPad : public testing::Test {
protected:
    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host = MakeHost(Fixture("full"));
    RecordingHost recording{host->Application()};
    MessageLog messages;

    void SetUp() override { ASSERT_EQ(initDll(kCheck, 1, &recording), 0) << messages.Joined(); }
    // Runs before the members are destroyed, so the stop can still talk to the host.
    void TearDown() override { clearDll(); }

    // Asks the host directly and past the wrapper, so these questions do not appear among the
    // recorded statements.
    std::string Eval(const std::string &e) {
        ovhost::Variant v;
        std::string error;
        EXPECT_EQ(host->Application().Eval(e, &v, &error), 0) << error;
        return v.Text();
    }
};

TEST_F(ToolPad, WithNothingStoredThePadIsDockedAtRowAndColumnZero) {
    // Drops what the start itself has sent, leaving only the statement of callInitToolPad.
    recording.statements.clear();
    callInitToolPad();
    ASSERT_EQ(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0], "Alter ButtonPad \"OV\"  ToolbarPosition(0,0) Fixed Show");
    // The host is asked as well, since a recorded statement alone does not show that it was
    // accepted.
    EXPECT_EQ(Eval("ButtonPadInfo(\"OV\", 1)"), "F");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(ToolPad, TheStoppedPositionComesBackAndStoredTextsAreOnlyTakenAsNumbers) {
    // Sent straight to the host, as if the user had moved the pad. clearDll then stores the
    // position, and the next callInitToolPad must build its statement from the registry.
    ASSERT_EQ(
        host->Application().Do("Alter ButtonPad \"OV\" Width 3 Position(1.5,2) Float", nullptr), 0);
    clearDll();
    ASSERT_EQ(initDll(kCheck, 1, &recording), 0) << messages.Joined();
    recording.statements.clear();
    callInitToolPad();
    ASSERT_EQ(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0], "Alter ButtonPad \"OV\" Width 3 Position(1.5,2) Float Show");

    // The text closes the bracket and goes on with further clauses. Pasted in as it stands it
    // would change the statement; taken as a number it gives 0.
    win::RegWriteString(kPadKey, "Pos x", "0) Hide Alter ButtonPad \"OV\" Fixed");
    win::RegWriteDWord(kPadKey, "Floating", 0);
    recording.statements.clear();
    callInitToolPad();
    ASSERT_EQ(recording.statements.size(), 1u);
    // Docked, the row comes first: the stored y of 2, then the rejected x as 0. The stored width
    // of 3 is used only for a floating pad.
    EXPECT_EQ(recording.statements[0], "Alter ButtonPad \"OV\"  ToolbarPosition(2,0) Fixed Show");
}

TEST_F(ToolPad, AFailureIsShownAsTheToolPadsMessage) {
    // The host refuses the statement for a pad it does not have.
    ovdesk::Desk().QuillmereEdition = true;
    callInitToolPad();
    // Set back before the fatal assertion below, which could leave the test with the edition still
    // changed.
    ovdesk::Desk().QuillmereEdition = false;
    ASSERT_EQ(messages.Texts().size(), 1u);
    // Only ovdesk's own first line is fixed; the host's reason follows after the line break.
    EXPECT_EQ(messages.Texts()[0].rfind("Error Initializing Toolpad\n", 0), 0u)
        << messages.Joined();
}

} // namespace
