// How a tool runs a library call: the library loaded for one call, the result convention,
// and the result opened in the host.
#include <gtest/gtest.h>

#include <stdexcept>

#include "bvcells/bvcells.h"
#include "desk_state.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/modal_driver.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "started_desk.h"
#include "tool_run.h"

using namespace desktest;
using ovdesk::Desk;
using ovdesk::RunResult;

namespace {

class ToolRun : public StartedDesk {
protected:
    TempDir dir;

    // A small numeric grid written through the bound grid library.
    std::string MakeGrid(const std::string &name) {
        std::string tab = dir / (name + ".tab");
        GridHeader *grid = nullptr;
        EXPECT_EQ(ovdesk::lib::ovCreateGrid(&grid, tab.c_str(), "CoordSys Earth Projection 1, 104",
                                            0, 2, 0, 2, 3, 3, OV_GRID_NUMERIC, 0, "test"),
                  0u);
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 10;
        EXPECT_EQ(ovdesk::lib::ovFinishGridCreate(grid), 0u);
        return tab;
    }
};

TEST_F(ToolRun, EnginesComeFromTheProgramDirectoryAndMissingOnesAreNamed) {
    {
        ovdesk::EngineLibrary engine("bvterra.dll");
        ASSERT_TRUE(engine.Loaded());
        EXPECT_NE(engine.Bind<int32_t (*)()>("ovTerm"), nullptr);
        EXPECT_EQ(engine.Bind<int32_t (*)()>("ovNoSuchEntry"), nullptr);
    }
    {
        ovdesk::EngineLibrary engine("ovfacet.dll"); // not in this program directory
        EXPECT_FALSE(engine.Loaded());
        EXPECT_EQ(engine.Bind<int32_t (*)()>("ovTriangulate"), nullptr);
    }
    EXPECT_EQ(messages.Joined(), "Error finding ovNoSuchEntry | Error loading ovfacet.dll");
}

TEST_F(ToolRun, AFailedRunHidesTheProgressDeletesTheOutputAndShowsTheReason) {
    WriteText(dir / "out.tab", "half");
    WriteText(dir / "out.grd", "half");
    ovdesk::ShowProgress("Gridding");
    EXPECT_EQ(ovdesk::RunLibraryCall([] { return 0x20000105u; }), 0x20000105u);
    EXPECT_EQ(ovdesk::FinishLibraryCall({dir / "out.tab", dir / "out.grd", dir / "none.grc"}),
              RunResult::Failed);
    EXPECT_FALSE(ovdesk::ProgressWindow()->isVisible());
    EXPECT_FALSE(win::FileExists(dir / "out.tab"));
    EXPECT_FALSE(win::FileExists(dir / "out.grd"));
    EXPECT_EQ(messages.Joined(), "There is not enough memory for this operation.");
    EXPECT_EQ(Desk().LastResultCode, 0u);
}

TEST_F(ToolRun, ACancelledRunKeepsTheDialogAndACallThatRaisesCountsAs9999) {
    WriteText(dir / "out.tab", "half");
    ovdesk::RunLibraryCall([] { return OV_CODE_CANCELLED; });
    EXPECT_EQ(ovdesk::FinishLibraryCall({dir / "out.tab"}), RunResult::Cancelled);
    EXPECT_FALSE(win::FileExists(dir / "out.tab"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();

    EXPECT_EQ(ovdesk::RunLibraryCall([]() -> uint32_t { throw std::runtime_error("boom"); }),
              9999u);
    EXPECT_EQ(Desk().LastResultCode, 9999u);
    EXPECT_EQ(ovdesk::FinishLibraryCall({}), RunResult::Failed);
    EXPECT_EQ(messages.Joined(),
              "The operation stopped because of an unexpected failure inside Ovrelle; nothing was "
              "written.\nExtended Error Value: 2");

    ovdesk::RunLibraryCall([] { return 0u; });
    EXPECT_EQ(ovdesk::FinishLibraryCall({}), RunResult::Succeeded);
}

TEST_F(ToolRun, AGridResultIsOpenedAndMappedAndATableResultBrowsed) {
    std::string tab = MakeGrid("surface");
    ovdesk::OpenGridResult(tab);
    ASSERT_EQ(recording.statements.size(), 2u);
    EXPECT_EQ(recording.statements[0], "Open Table \"" + tab + "\"");
    EXPECT_EQ(recording.statements[1], "Map from TableInfo(0,1)");
    EXPECT_EQ(Eval("TableInfo(0,3)"), "4");
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "1");

    Do("Create Table Spots (Name Char(10)) File \"" + dir / "Spots.tab" + "\"");
    Do("Close Table Spots");
    ovdesk::BrowseTableResult(dir / "Spots.tab");
    EXPECT_EQ(recording.statements.back(), "Browse * from TableInfo(0,1)");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "Spots");
}

TEST_F(ToolRun, AnExportReportsAFailureThatEscapesItsBody) {
    ovdesk::ShowProgress("Gridding");
    ovdesk::RunToolExport("Kernel Smoothing",
                          [] { throw ovdesk::HostError("Table x is not open."); });
    EXPECT_EQ(messages.Joined(), "Error in Kernel Smoothing: Table x is not open.");
    EXPECT_FALSE(ovdesk::ProgressWindow()->isVisible());
}

// A failure thrown from a handler of a dialog the export shows (the host refusing a
// statement on OK) is the tool's failure too: its text is shown, the progress window of the
// run it broke off is closed, and the dialog is still there to be closed by the user.
TEST_F(ToolRun, AFailureInADialogsHandlerIsShownAndClosesTheProgress) {
    bool shownAfter = false, progressAfter = true;
    ovdesk::RunToolExport("Region to Grid", [&] {
        forms::TForm dialog(nullptr, "Import");
        auto *ok = new forms::TButton(&dialog, "OkButton", "OK");
        ok->OnClick = [](forms::TObject *) {
            ovdesk::ShowProgress("Importing Grids");
            throw ovdesk::HostError("Invalid coordinate system");
        };
        auto &driver = forms::ModalDriver::Instance();
        driver.Click("OkButton");
        driver.Run([&](forms::TForm &form) {
            shownAfter = form.isVisible();
            progressAfter = ovdesk::ProgressWindow()->isVisible();
        });
        driver.CloseForm();
        dialog.ShowModal();
    });
    EXPECT_TRUE(forms::ModalDriver::Instance().TakeFailures().isEmpty());
    EXPECT_EQ(messages.Joined(), "Error in Region to Grid: Invalid coordinate system");
    EXPECT_TRUE(shownAfter);
    EXPECT_FALSE(progressAfter);
}

// The Grid Import dialog's failures, from its export or from a handler inside it, are one
// notice without the reason.
TEST_F(ToolRun, GridImportReportsAnyFailureWithItsOwnNotice) {
    ovdesk::RunToolExport("GridImport", [] { throw ovdesk::HostError("Invalid coordinate system"); });
    EXPECT_EQ(messages.Joined(), "Error on GridImport");
}

} // namespace
