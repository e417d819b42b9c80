// The viewer's document: the loaded grids (element 0 is the master grid), the scene record,
// the settings, and the commands that open, close and reset them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid_layer.h"
#include "model_math.h"
#include "scene_properties.h"
#include "viewer_settings.h"

class QWidget;

namespace kestrane {

class CKsProgressDlg;
class CKsView;

// A grid file opened for reading: its descriptor and the path it was opened with.
struct OpenGridFile {
    int fd = -1;
    std::string path;
};

// The framework's file exception: a file that cannot be opened at all.
class CFileException : public std::runtime_error {
public:
    enum Cause {
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5
    };
    CFileException(int cause, const std::string &path);
    int m_cause;
    std::string m_strFileName;
};

class CKsDoc {
public:
    // Loads ovgate from programFolder (with a trailing "/"); empty: the program's own folder.
    explicit CKsDoc(const std::string &programFolder = {});
    ~CKsDoc();
    CKsDoc(const CKsDoc &) = delete;
    CKsDoc &operator=(const CKsDoc &) = delete;

    // False when ovgate could not be loaded: the program then says so and ends.
    bool OvgateLoaded() const { return ovgate_ != nullptr; }

    uint8_t scenePending = 1;
    uint8_t sheetOpen = 0;
    uint8_t workspaceLoading = 0;
    bool restorePathPending = false;
    std::vector<GridLayer> grids;
    std::unique_ptr<SceneProperties> scene;
    std::unique_ptr<ViewerSettings> settings;
    std::string savedPathName, savedTitle;
    std::string tempWorkspacePath;
    std::vector<uint8_t> tileBuffer; // 514 x 514 RGBA, from the first opening
    std::vector<float> colourTable;  // 65,536 x 3, from the first opening
    std::vector<uint32_t> histogram; // 65,537 counters while a default ramp is made
    uint32_t nonNullCount = 0;
    std::vector<uint8_t> backdropPixels; // RGBA, power-of-two sides
    int backdropWidth = 0, backdropHeight = 0;

    // Path name and title as the frame shows them.
    const std::string &GetPathName() const { return pathName_; }
    const std::string &GetTitle() const { return title_; }
    // With grids loaded the title is the master grid's base name.
    void SetTitle(const std::string &title);
    // Sets the path and, through SetTitle, the title (the file name); adds the path to the
    // recent files when asked.
    void SetPathName(const std::string &path, bool addToRecentFiles = true);

    // Grid loading: 0 or a message id; the new grid is appended on success.
    int LoadGrid(const OpenGridFile *file);
    // Throws CFileException when the file cannot be opened.
    int LoadGridFromPath(const std::string &path);
    static bool ReadInflections(int fd, GridLayer *layer);
    bool CoordSysMatches(const std::string &newText, const std::string &masterText) const;
    bool BoundsNearMaster(const GridLayer &layer) const;

    // Workspaces (workspace_file.cpp). Loading replaces the grids, backdrop and scene and
    // shows its own messages; writing throws CFileException on a file error.
    void LoadWorkspace(const std::string &path);
    void WriteWorkspace(const std::string &path);

    // The scene drawing into the current context, the camera and lights already set: the
    // backdrop, then the visible grids lowest first, with their drapes in tiles of 512 pixels.
    void DrawScene(bool preview);
    std::vector<int> OrderGrids() const;
    void DrawMeshTile(CKsProgressDlg *dlg, int startRow, int startCol, int endRow, int endCol,
                      double s0, double s1, double t0, double t1, const GridLayer *grid,
                      bool preview);
    void DefaultColourRamp(GridLayer &grid);
    void BuildColourTable(const GridLayer &grid);
    void BuildHistogram(const GridLayer &grid);
    uint16_t PercentileCode(float percentage) const;
    void FreeHistogram();
    void DrawBackdrop(bool preview);
    // The drape a grid shows: its active drape when that is visible, else none.
    static const DrapeLayer *ShownDrape(const GridLayer &grid);

    // Drapes and the backdrop (drape_loading.cpp). LoadDrape answers 0 (loaded or cancelled)
    // or a message id, the grid's drapes as before; a file that cannot be opened throws
    // CFileException. LoadBackdrop needs a current rendering context and shows its messages.
    int LoadDrape(const std::string &path, GridLayer *grid);
    bool ChooseBackdrop();
    bool LoadBackdrop(const std::string &path);
    void ClearBackdrop();

    void InitScene();
    void ResetCamera();
    void RequestRedraw();
    CKsView *GetView() const { return view_; }
    void SetView(CKsView *view) { view_ = view; }

    // Camera and model space (through the master grid).
    Vec3 RealToModel(const Vec3 &w) const;
    Vec3 ModelToReal(const Vec3 &m) const;
    void SetCameraFromTo(double toX, double toY, double toZ, double fromX, double fromY,
                         double fromZ);
    void SetCameraFromLocation(double fromX, double fromY, double fromZ, double azimuth,
                               double inclination, double distance);
    void SetCameraToLocation(double toX, double toY, double toZ, double azimuth, double inclination,
                             double distance);
    Vec3 CameraOffset(double azimuth, double inclination, double distance) const;
    Vec3 CameraUpVector() const;
    // The tooltip text for a model-space ray: one line per grid hit. The GL part of picking
    // (the window point unprojected with the current matrices) is PickAt.
    std::string PickText(const Vec3 &rayStart, const Vec3 &rayEnd, bool preview) const;
    // Screen point (x, y) under the rendering context current now; sets the tooltip of
    // tooltip for window and leaves the text in text.
    void PickAt(QWidget *window, QWidget *tooltip, std::string *text, int x, int y,
                bool noScroll) const;

    // The colour table and the tile buffer, made once; false without the memory.
    bool AllocateSceneBuffers();
    // Opening a document file (File Open, recent files, dropped files, the command line).
    bool OnOpenDocument(const std::string &path);
    // The framework's emptying: every grid removed, the view's text cleared.
    void DeleteContents();
    void OnCloseAll();
    void OnSceneProperties();
    void OnOpenWorkspace();
    void OnSaveWorkspace();
    void RestoreTempWorkspace();
    void DeleteTempWorkspace();

    // The scene-properties sheet: answers 1 (OK) or 2 (Cancel). Without a runner of its own
    // (tests set one) the document shows the sheet "3D Viewer: Scene Properties".
    using SheetRunner = std::function<int(CKsDoc &)>;
    static void SetScenePropertiesSheet(SheetRunner runner);

    // Told when the title, the grid list or the command state may have changed.
    std::function<void()> onChanged;
    // Adds a path to the frame's recent files.
    std::function<void(const std::string &)> addToRecentFiles;

private:
    int RunSheet();
    void Changed() const;
    void MakeTempWorkspace();

    // The scene as it was before a file was opened over it, put back on Cancel when the
    // temporary workspace could not be written.
    struct HeldScene {
        std::vector<GridLayer> grids;
        SceneProperties scene;
    };
    std::unique_ptr<HeldScene> held_;
    std::string programFolder_; // with a trailing "/"
    void *ovgate_ = nullptr;
    CKsView *view_ = nullptr;
    std::string pathName_;
    std::string title_;
};

// printf's "%.<n>f" and back.
double RoundToPrecision(double value, int decimals);
// The fixed-point text with n decimals, always with a point ("12." for 12 and n 0).
std::string FormatFixed(double value, int decimals);

// The full-screen client size the frame and the scene use.
void FullScreenClientSize(int *width, int *height);

} // namespace kestrane
