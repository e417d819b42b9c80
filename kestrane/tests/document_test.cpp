// The document through the main frame: titles, command enabling, opening failures, Cancel in
// the scene sheet, and the program's start without ovgate.
#include <QAction>
#include <QLabel>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "main_frame.h"
#include "ovforms/application.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "string_table.h"
#include "test_support.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Holds one document, its template and its frame for each test. The template and the frame refer
// to the document, so it is declared before them and destroyed after them. The modal driver is a
// single shared instance, so whatever a test leaves in it has to be cleared in TearDown.
class Document : public testing::Test {
protected:
    // TMP points at tmp_ so that temporary workspaces land in the folder that TempWorkspaces
    // counts. The default sheet answers 1 at once, so opening a grid needs no display; tests that
    // want Cancel put in their own.
    void SetUp() override {
        doc_ = MakeDocument();
        template_ = std::make_unique<CKsDocTemplate>(*doc_);
        frame_ = std::make_unique<CMainFrame>(*doc_, *template_);
        setenv("TMP", tmp_.Path().c_str(), 1);
        // The sheet itself is tested on a display (kestrane_sheet_tests).
        CKsDoc::SetScenePropertiesSheet([](CKsDoc &) { return 1; });
    }
    // The sheet is static and may hold a lambda that refers to a finished test's locals, so it is
    // dropped here. Steps still queued in the driver are cleared too, or the next test's dialogs
    // would use them.
    void TearDown() override {
        CKsDoc::SetScenePropertiesSheet(nullptr);
        frame_.reset();
        unsetenv("TMP");
        EXPECT_TRUE(driver_.TakeFailures().isEmpty())
            << driver_.Failures().join("\n").toStdString();
        driver_.ClearSteps();
    }
    bool Enabled(int id) { return frame_->Command(id)->isEnabled(); }
    std::string Grid(const std::string &name) { return WriteGrid(dir_.File(name), GridSpec{}); }
    // Counts in tmp_ only. Files a test writes itself go to dir_, so a workspace saved there does
    // not disturb the count.
    size_t TempWorkspaces() {
        size_t n = 0;
        for (auto &e : std::filesystem::directory_iterator(tmp_.Path()))
            n += e.path().extension() == ".ksw";
        return n;
    }

    forms::ModalDriver &driver_ = forms::ModalDriver::Instance();
    TempDir dir_, tmp_;
    std::unique_ptr<CKsDoc> doc_;
    std::unique_ptr<CKsDocTemplate> template_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(Document, CloseAllGreysTheCommandsThatNeedGrids) {
    ASSERT_TRUE(template_->OpenDocumentFile(Grid("valley.grd")));
    EXPECT_EQ(doc_->GetTitle(), "valley");
    EXPECT_EQ(frame_->windowTitle(), "valley - Kestrane");
    EXPECT_TRUE(Enabled(ID_FILE_CLOSE_ALL));
    EXPECT_FALSE(Enabled(ID_FILE_CLOSE_GRIDS)); // one grid only
    // LoadGridFromPath adds to the loaded grids and answers 0 on success. Closing selected grids
    // needs a second grid, while Close All is already enabled with one.
    ASSERT_EQ(doc_->LoadGridFromPath(Grid("ridge.grd")), 0);
    EXPECT_TRUE(Enabled(ID_FILE_CLOSE_GRIDS));
    frame_->Command(ID_FILE_CLOSE_ALL)->trigger();
    EXPECT_TRUE(doc_->grids.empty());
    EXPECT_EQ(doc_->GetTitle(), "No Grid Loaded");
    for (int id : {ID_FILE_CLOSE_GRIDS, ID_FILE_CLOSE_ALL, ID_FILE_EXPORT, ID_FILE_SAVE_WORKSPACE,
                   ID_FILE_PRINT, ID_VIEW_SCENE_PROPERTIES})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {ID_FILE_OPEN, ID_FILE_OPEN_WORKSPACE, ID_PREFERENCES, ID_APP_ABOUT})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(frame_->Command(ID_FILE_OPEN)->text(), "&Open...");
    EXPECT_EQ(frame_->Command(ID_FILE_OPEN)->shortcut(), QKeySequence("Ctrl+O"));
    ASSERT_FALSE(frame_->RecentFiles().isEmpty());
    // ridge.grd was loaded last but through LoadGridFromPath, so valley.grd, opened through the
    // template, is still at the front.
    EXPECT_TRUE(frame_->RecentFiles().front().endsWith("valley.grd"));
    EXPECT_LE(frame_->RecentFiles().size(), 4);
}

// The registered message "Load Kestrane Workspace" carries a workspace path by address; the
// frame loads it into its document and answers 1. Its number is the name's, whoever asks.
TEST_F(Document, TheLoadWorkspaceMessageLoadsThePathItCarries) {
    const unsigned message = forms::RegisterWindowMessage("Load Kestrane Workspace");
    EXPECT_GE(message, 0xC000u);
    EXPECT_EQ(frame_->LoadWorkspaceMessage(), message);
    // The name is matched without regard to case, so another spelling gives the same number.
    // Registered numbers start at 0xC000, as on Windows, clear of the fixed message numbers.
    EXPECT_EQ(forms::RegisterWindowMessage("LOAD KESTRANE WORKSPACE"), message);
    EXPECT_NE(forms::RegisterWindowMessage("Another Message"), message);
    ASSERT_EQ(doc_->LoadGridFromPath(Grid("valley.grd")), 0);
    const std::string path = dir_.File("scene.ksw");
    // The workspace must be written while the grid is still loaded. Closing everything afterwards
    // makes sure that the one grid found below came from the message.
    doc_->WriteWorkspace(path);
    doc_->OnCloseAll();
    ASSERT_TRUE(doc_->grids.empty());
    const intptr_t window = forms::WindowHandle(frame_.get());
    EXPECT_EQ(forms::SendMessage(window, message, 0, reinterpret_cast<intptr_t>(path.c_str())), 1);
    ASSERT_EQ(doc_->grids.size(), 1u);
    EXPECT_EQ(doc_->grids[0].BaseName(), "valley");
    // Other numbers are not the frame's; a message without a path loads nothing.
    EXPECT_EQ(forms::SendMessage(window, message + 1, 0, 0), 0);
    // The frame still answers 1 to its own message when the path is null, but the grid loaded
    // before stays and none is added. The answer therefore says that the message was recognised,
    // not that something was loaded.
    EXPECT_EQ(forms::SendMessage(window, message, 0, 0), 1);
    EXPECT_EQ(doc_->grids.size(), 1u);
}

TEST_F(Document, OpeningIntoAnEmptyViewerAndCancellingThere) {
    ASSERT_TRUE(template_->OpenDocumentFile(Grid("hills.grd")));
    EXPECT_EQ(doc_->grids.size(), 1u);
    EXPECT_EQ(doc_->GetTitle(), "hills");
    EXPECT_EQ(doc_->scene->ViewAzimuth, 180); // the camera was reset

    doc_->OnCloseAll();
    // An answer of 2 from the sheet means Cancel. sheetOpen is checked inside the call because it
    // is true only while the sheet is up.
    CKsDoc::SetScenePropertiesSheet([](CKsDoc &doc) {
        EXPECT_TRUE(doc.sheetOpen);
        return 2;
    });
    // Cancelling is not a failed open: the call still returns true, although the grid is gone and
    // the viewer is empty again.
    EXPECT_TRUE(template_->OpenDocumentFile(Grid("plain.grd")));
    EXPECT_TRUE(doc_->grids.empty());
    EXPECT_FALSE(doc_->sheetOpen);
}

TEST_F(Document, CancelOverLoadedGridsPutsBackTitleAndPath) {
    ASSERT_TRUE(template_->OpenDocumentFile(Grid("first.grd")));
    std::string firstPath = doc_->GetPathName();
    size_t seen = 0;
    // The count is taken inside the sheet because the temporary workspace is gone once
    // OpenDocumentFile returns. The lambda writes to the local variable seen, so it must not
    // outlive this test.
    CKsDoc::SetScenePropertiesSheet([&](CKsDoc &) {
        seen = TempWorkspaces();
        return 2;
    });
    EXPECT_TRUE(template_->OpenDocumentFile(Grid("second.grd")));
    EXPECT_EQ(seen, 1u); // the temporary workspace existed while the sheet was open
    EXPECT_EQ(TempWorkspaces(), 0u);
    EXPECT_EQ(doc_->GetPathName(), firstPath);
    EXPECT_EQ(doc_->GetTitle(), "first");
    // Only the first grid is left, and both pending flags are down, so the cancelled open leaves
    // nothing behind to act on a later one.
    ASSERT_EQ(doc_->grids.size(), 1u);
    EXPECT_EQ(doc_->grids[0].BaseName(), "first");
    EXPECT_FALSE(doc_->restorePathPending);
    EXPECT_FALSE(doc_->scenePending);
}

TEST_F(Document, AFileThatIsNoNumericGridFailsToOpen) {
    GridSpec classified;
    classified.tag = "DOZE8";
    std::string path = WriteGrid(dir_.File("classes.grc"), classified);
    // The answers are queued before the call because the boxes are modal and would otherwise wait
    // for a user. They are used in order: first the reason, then the general failure to open.
    driver_.Answer(win::IDOK, QString::fromStdString(LoadString(IDS_NOT_GRID_FORMAT)));
    driver_.Answer(win::IDOK, kFailedToOpenDocument);
    EXPECT_FALSE(template_->OpenDocumentFile(path));
    EXPECT_TRUE(doc_->grids.empty());
    EXPECT_EQ(doc_->GetTitle(), kUntitled);
    // An upper-case workspace extension is a grid file to the viewer.
    std::string workspace = dir_.File("scene.KSW");
    // The copy still holds the classified grid, so the same two boxes show that the file went
    // through the grid reader in spite of its extension.
    std::filesystem::copy_file(path, workspace);
    driver_.Answer(win::IDOK, QString::fromStdString(LoadString(IDS_NOT_GRID_FORMAT)));
    driver_.Answer(win::IDOK, kFailedToOpenDocument);
    EXPECT_FALSE(template_->OpenDocumentFile(workspace));
}

TEST_F(Document, NewEmptiesAndAboutShowsTheVersion) {
    ASSERT_TRUE(template_->OpenDocumentFile(Grid("a.grd")));
    frame_->Command(ID_FILE_NEW)->trigger();
    EXPECT_TRUE(doc_->grids.empty());
    // New leaves the untitled name, unlike Close All, which sets "No Grid Loaded".
    EXPECT_EQ(doc_->GetTitle(), kUntitled);
    QString version;
    // Queued before OnAbout and run while the box is open. The version is copied out as text,
    // since the label belongs to the form and is not to be used after the box closes.
    driver_.Run([&](forms::TForm &form) {
        version = form.findChild<QLabel *>("Version")->text();
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty());
    });
    driver_.Click("OK");
    frame_->OnAbout();
    EXPECT_EQ(version, "Kestrane Version 3.0");
}

struct ProgramRun {
    int exitCode;
    QString output;
};

// Runs the real program as a child process, without a display. The library path lets a copy
// outside the build folder find its shared libraries. Both output channels are merged, so a
// message is found whichever one it was written to. The exit code is read only after the wait of
// at most 60 seconds.
ProgramRun RunProgram(const std::string &program, const QStringList &arguments,
                      const std::string &workingFolder) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_LIBRARY_PATH", OV_BIN_DIR);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(workingFolder));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

TEST(Program, WithoutOvgateBesideItTheProgramSaysSoAndFails) {
    TempDir alone;
    // The program is copied alone into an empty folder, so nothing lies beside it.
    std::string copy = alone.File("Kestrane");
    std::filesystem::copy_file(KESTRANE_PROGRAM, copy);
    // ovgate in the current folder is not taken.
    ProgramRun run = RunProgram(copy, {}, OV_BIN_DIR);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("Could not load ovgate dll.")) << run.output.toStdString();
}

TEST(Program, AStartWithAFileThatIsNoGridEnds) {
    TempDir dir;
    GridSpec classified;
    classified.tag = "DOZE8";
    std::string path = WriteGrid(dir.File("classes.grc"), classified);
    // Nobody can answer a box in the child process, so the run must end by itself. Its output has
    // to hold both the reason and the general failure, and the exit code must not be 0.
    ProgramRun run = RunProgram(KESTRANE_PROGRAM, {QString::fromStdString(path)}, dir.Path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("Selected file is not in Ovrelle Grid Format."))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(kFailedToOpenDocument));
}

} // namespace
