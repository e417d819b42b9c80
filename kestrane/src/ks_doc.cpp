/*
 * Opens, saves, restores and closes the viewer's scene. Opening a file over loaded grids first
 * puts the current scene aside, in a temporary workspace or in held_, then loads the file and runs
 * the scene-properties sheet; OK drops the copy and Cancel brings it back. The first grid is the
 * master, from which the title, light distance and camera are derived. Code that changes the scene
 * sets scenePending and tells the view, which may be absent.
 */
#include "ks_doc.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "ks_view.h"
#include "ovforms/application.h"
#include "ovforms/dialogs.h"
#include "ovwin/files.h"
#include "ovwin/last_error.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"
#include "scene_sheet.h"
#include "string_table.h"

namespace kestrane {

namespace {

// One runner serves all documents of the program. While it is empty, RunSheet shows the built-in
// sheet.
CKsDoc::SheetRunner &SheetHook() {
    static CKsDoc::SheetRunner runner;
    return runner;
}

std::string OwnProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty answer makes the constructor skip the loading, and OvgateLoaded then stays false.
    if (ec)
        return {};
    return exe.parent_path().string() + "/";
}

const char *const kWorkspaceFilter = "Kestrane Workspace Files (*.ksw)|*.ksw||";

} // namespace

// what() gives the same text for each failure; the cause and path are in the members.
CFileException::CFileException(int cause, const std::string &path)
    : std::runtime_error("file error"), m_cause(cause), m_strFileName(path) {}

void FullScreenClientSize(int *width, int *height) {
    *width = 1024;
    *height = 768;
    // 1024 x 768 stands when there is no application object, no screen or an empty screen area, so
    // callers get a positive size.
    if (QGuiApplication::instance())
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r = screen->availableGeometry();
            if (r.width() > 0 && r.height() > 0) {
                *width = r.width();
                *height = r.height();
            }
        }
}

CKsDoc::CKsDoc(const std::string &programFolder)
    : scene(std::make_unique<SceneProperties>()), settings(std::make_unique<ViewerSettings>()) {
    // Only the program's own folder: the loader's search order would also take a module of
    // that name from the current folder.
    programFolder_ = programFolder.empty() ? OwnProgramFolder() : programFolder;
    if (!programFolder_.empty())
        ovgate_ = win::LoadLibrary(programFolder_ + "ovgate.dll");
}

CKsDoc::~CKsDoc() {
    DeleteTempWorkspace();
    if (ovgate_)
        win::FreeLibrary(ovgate_);
}

void CKsDoc::Changed() const {
    if (onChanged)
        onChanged();
}

void CKsDoc::SetTitle(const std::string &title) {
    // While grids are loaded the given title is ignored, so a caller that wants its own text shown
    // must clear the grids first.
    title_ = grids.empty() ? title : grids.front().BaseName();
    Changed();
}

void CKsDoc::SetPathName(const std::string &path, bool addToRecent) {
    pathName_ = path;
    std::string name = path;
    // Both separators count, so "C:\maps\a.ksw" gives "a.ksw" on this platform too.
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    SetTitle(name);
    if (addToRecent && addToRecentFiles)
        addToRecentFiles(path);
}

void CKsDoc::InitScene() {
    if (grids.empty() || !scene)
        return;
    int width = 0, height = 0;
    FullScreenClientSize(&width, &height);
    scene->screenAspect = height > 0 ? double(width) / height : 1.0;
    const GridLayer &master = grids.front();
    // The light distance follows the size of the data: a master grid 1000 units wide gives 6000.
    scene->LightDistance = 6.0 * (master.xmax - master.xmin);
    // A bitmap width already chosen is kept; only one of 0 or less is replaced by the screen
    // width.
    if (view_)
        scene->SetBitmapWidth(scene->BitmapWidth > 0 ? scene->BitmapWidth : width);
}

void CKsDoc::ResetCamera() {
    if (grids.empty() || !scene)
        return;
    const GridLayer &m = grids.front();
    // Looks at the middle of the master grid at its lowest height, from three grid widths away: x
    // from 0 to 1000 gives a distance of 3000.
    SetCameraToLocation((m.xmin + m.xmax) / 2.0, (m.ymin + m.ymax) / 2.0, m.zmin, 180.0, 35.0,
                        3.0 * (m.xmax - m.xmin));
}

void CKsDoc::RequestRedraw() {
    // Requests made while the sheet is open are dropped, not queued. The callers of RunSheet
    // invalidate the view themselves after an OK.
    if (sheetOpen)
        return;
    scenePending = 0;
    if (view_)
        view_->MarkForRendering();
}

void CKsDoc::SetScenePropertiesSheet(SheetRunner runner) {
    SheetHook() = std::move(runner);
}

int CKsDoc::RunSheet() {
    // RequestRedraw does nothing between these two assignments.
    sheetOpen = 1;
    int result = SheetHook() ? SheetHook()(*this) : RunScenePropertiesSheet(*this);
    sheetOpen = 0;
    return result;
}

void CKsDoc::MakeTempWorkspace() {
    std::string folder;
    // TMP is used only when it names an existing folder; otherwise the system's temporary folder
    // serves.
    if (const char *tmp = std::getenv("TMP"); tmp && *tmp && win::DirectoryExists(tmp)) {
        folder = tmp;
        if (folder.back() != '/')
            folder += '/';
    } else {
        folder = win::GetTempPath();
    }
    if (folder.empty())
        return;
    // The name is made and taken in one step (O_EXCL): another user's file or link of that
    // name is never opened.
    std::random_device device;
    std::mt19937 numbers(device());
    // Only a name already taken is worth another try; any other error, such as a folder without
    // write access, ends the search. tempWorkspacePath is then left as it was, and OnOpenDocument
    // falls back to memory if it is empty.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "ksw" + std::to_string(numbers() % 100000000u) + ".ksw";
        int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            tempWorkspacePath = path;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

bool CKsDoc::AllocateSceneBuffers() {
    try {
        // Each buffer is made only while empty, so later calls keep the contents, and a call after
        // a failure retries just what is still lacking.
        if (colourTable.empty())
            colourTable.assign(65536 * 3, 0.0f);
        if (tileBuffer.empty())
            tileBuffer.assign(size_t(kTileBufferSide) * kTileBufferSide * 4, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool CKsDoc::OnOpenDocument(const std::string &path) {
    if (!AllocateSceneBuffers())
        return false;
    const bool hadGrids = !grids.empty();
    // The copy must be taken before anything is loaded, since both branches below replace the
    // grids.
    if (hadGrids) {
        MakeTempWorkspace();
        bool written = false;
        if (!tempWorkspacePath.empty()) {
            try {
                WriteWorkspace(tempWorkspacePath);
                written = true;
            } catch (const CFileException &) {
            }
        }
        // Without a temporary workspace on disk a Cancel puts the scene back from memory.
        if (!written)
            held_ = std::make_unique<HeldScene>(
                HeldScene{grids, scene ? *scene : SceneProperties{}});
        savedPathName = pathName_;
        savedTitle = title_;
    }
    size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    if (extension == "ksw") {
        LoadWorkspace(path);
    } else {
        // LoadGridFromPath appends, so the old grids must go first for the new one to become the
        // master.
        DeleteContents();
        int id = 0;
        try {
            id = LoadGridFromPath(path);
        } catch (const CFileException &) {
            DeleteTempWorkspace();
            win::MessageBox(forms::ApplicationOwner(), "Cannot open the file " + path + ".",
                            "Kestrane", win::MB_ICONERROR);
            return false;
        }
        if (id != 0) {
            DeleteTempWorkspace();
            win::MessageBox(forms::ApplicationOwner(), LoadString(id), "Kestrane",
                            win::MB_ICONWARNING);
            win::MessageBox(forms::ApplicationOwner(), kFailedToOpenDocument, "Kestrane",
                            win::MB_ICONERROR);
            return false;
        }
        // Only a plain grid needs a default scene and camera; a workspace brings its own scene.
        if (grids.size() == 1) {
            InitScene();
            ResetCamera();
        }
    }
    // 1 is OK. After a Cancel the function still returns true: false is kept for missing memory
    // and for a grid that could not be loaded.
    if (RunSheet() == 1) {
        savedPathName.clear();
        scenePending = 1;
        if (view_)
            view_->Invalidate();
        if (addToRecentFiles)
            addToRecentFiles(path);
        DeleteTempWorkspace();
    } else if (hadGrids) {
        // Set before the restore, so that LoadWorkspace already finds it true.
        restorePathPending = true;
        RestoreTempWorkspace();
    } else {
        DeleteContents();
    }
    Changed();
    return true;
}

void CKsDoc::RestoreTempWorkspace() {
    // The memory copy goes first: it exists only when writing the workspace failed, and
    // tempWorkspacePath may then still name an incomplete file.
    if (held_) {
        grids = std::move(held_->grids);
        if (scene)
            *scene = held_->scene;
        scenePending = 0;
        DeleteTempWorkspace();
    } else if (!tempWorkspacePath.empty()) {
        // The file has to be read before DeleteTempWorkspace removes it.
        LoadWorkspace(tempWorkspacePath);
        scenePending = 0;
        DeleteTempWorkspace();
    } else {
        DeleteContents();
    }
}

// Drops both kinds of saved scene, the file and the memory copy. With neither present it does
// nothing, so every way out of an opening, and the destructor, can call it.
void CKsDoc::DeleteTempWorkspace() {
    if (!tempWorkspacePath.empty())
        win::DeleteFile(tempWorkspacePath);
    tempWorkspacePath.clear();
    held_.reset();
}

void CKsDoc::DeleteContents() {
    // Only the grids go; the scene record, settings and backdrop stay.
    grids.clear();
    if (view_)
        view_->ClearText();
    Changed();
}

void CKsDoc::OnCloseAll() {
    grids.clear();
    scenePending = 1;
    if (view_)
        view_->Invalidate();
    DeleteContents();
    // The grids are already gone here, so SetTitle takes this text instead of a master grid's
    // name. It also becomes the path name, and false keeps it out of the recent files.
    SetPathName("No Grid Loaded", false);
}

void CKsDoc::OnSceneProperties() {
    if (RunSheet() == 1) {
        scenePending = 1;
        if (view_)
            view_->Invalidate();
    }
}

void CKsDoc::OnOpenWorkspace() {
    forms::TOpenDialog dialog(forms::ApplicationOwner());
    dialog.Filter = kWorkspaceFilter;
    dialog.Options = forms::ofHideReadOnly | forms::ofOverwritePrompt;
    dialog.InitialDir = QString::fromStdString(std::filesystem::current_path().string());
    if (!dialog.Execute())
        return;
    std::string chosen = dialog.FileName.toStdString();
    std::error_code ec;
    // Makes the chosen folder the current one, so the next open dialog starts there. A failure is
    // ignored and the workspace is loaded all the same.
    std::filesystem::current_path(std::filesystem::path(chosen).parent_path(), ec);
    LoadWorkspace(chosen);
}

void CKsDoc::OnSaveWorkspace() {
    if (!scene)
        return;
    forms::TSaveDialog dialog(forms::ApplicationOwner());
    dialog.Filter = kWorkspaceFilter;
    dialog.DefaultExt = "ksw";
    dialog.Options = forms::ofHideReadOnly | forms::ofOverwritePrompt;
    if (!dialog.Execute())
        return;
    std::string chosen = dialog.FileName.toStdString();
    size_t dot = chosen.rfind('.');
    if (dot == std::string::npos)
        chosen += ".ksw";
    try {
        WriteWorkspace(chosen);
    } catch (const CFileException &e) {
        // The number shown is the exception's Cause, for example 5 for accessDenied.
        win::MessageBox(forms::ApplicationOwner(),
                        "Error Saving Workspace File. Error code = " + std::to_string(e.m_cause),
                        "Kestrane", win::MB_ICONWARNING);
    }
}

} // namespace kestrane
