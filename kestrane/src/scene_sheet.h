// The scene-properties sheet: the three scene pages beside a live preview of the scene, the
// list of loaded grids and their drapes with visibility check boxes and an editable height
// column, and the buttons that load and unload layers and show a grid's extents. Changes on
// a page reach the preview after the refresh delay; Cancel gives back the scene and the
// grids' display settings as they were when the sheet opened.
#pragma once
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ks_controls.h"
#include "ovforms/list_view.h"
#include "ovforms/property_sheet.h"
#include "scene_properties.h"

class QTimer;

namespace kestrane {

class CKsDoc;
class CKsPreviewWnd;
class CKsPropertyPageBase;
class CKsViewingPage;
class CKsSurfacePage;
class CKsLoadedGridsPage;
struct GridLayer;
struct ViewerSettings;

enum : int {
    IDC_PREVIEW = 4003,
    IDC_GRID_LIST = 4004,
    IDC_LOAD_LAYER = 4005,
    IDC_UNLOAD_LAYER = 4006,
    IDC_GRID_EXTENTS = 4007,
    kRefreshTimerId = 1111,
    kGridRowKey = 9999, // the drape key of a grid's own row
};
enum : unsigned { KS_LIST_NAVIGATED = 0x465 }; // WM_USER + 101

class CKsPropertySheetBase : public forms::CPropertySheet {
public:
    CKsPropertySheetBase(CKsDoc &doc, int captionId, QWidget *owner);
    ~CKsPropertySheetBase() override;

    // The sheet modally: 1 (OK) or 2 (Cancel), 3 without a scene record.
    int Run();

    // The selected row's grid and drape index (kGridRowKey for a grid row); false without
    // a selection.
    bool GetSelection(int *grid, int *drape) const;
    void GetItemKeys(int item, int *grid, int *drape) const;
    GridLayer *Grid(int index) const;
    SceneProperties *Scene() const;
    ViewerSettings *Settings() const;
    CKsDoc &Document() const { return doc_; }
    void RefreshGridList();
    void EnableSheetButtons();
    void SyncVisibilityChecks();
    void InvalidatePreview();
    CKsPropertyPageBase *ActiveScenePage() const;
    bool cancelPressed = false;

    // The list, the buttons and the timer as a user works them.
    void OnListClick(int item, const QPoint &point);
    void OnLoadLayer();
    void OnUnloadLayer();
    void OnGridExtents();
    void OnRefreshTimer();
    // The whole seconds of the refresh's clock (the system time; tests set their own).
    std::function<long long()> clock;
    // The preview's tooltip text of the last pick.
    const QString &PreviewTip() const { return tipText_; }

    intptr_t MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) override;

    forms::TLabel *GridListLabel;
    forms::TListView *GridList;
    forms::TButton *LoadButton, *UnloadButton, *ExtentsButton, *HelpButton;
    CKsNotifyButton *CancelNotify;
    CKsPreviewWnd *Preview;
    CKsNotifyEdit *HeightEdit;
    CKsViewingPage *ViewingPage = nullptr;
    CKsSurfacePage *SurfacePage = nullptr;
    CKsLoadedGridsPage *LoadedGridsPage = nullptr;
    QTimer *RefreshTimer;

protected:
    void OnInitDialog() override;
    void OnCancel() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct SavedDrape {
        uint64_t id;
        double Alpha;
        bool Visible, HideNullPixels;
    };
    struct SavedGrid {
        uint64_t id;
        uint32_t ncols, nrows;
        std::optional<int32_t> MinClipExtentX, MaxClipExtentX, MinClipExtentY, MaxClipExtentY;
        double Height, SkirtHeight;
        bool ShowBase;
        double HeightExaggeration;
        uint8_t ExaggerationMode;
        bool Visible, DrawUnderside;
        double Alpha;
        uint32_t previewCols, previewRows;
        std::optional<uint64_t> activeDrapeId;
        std::vector<SavedDrape> drapes;
    };
    void SaveSettings();
    void RestoreSettings();
    void Layout();
    void SelectItem(int item);
    // The active page's pending changes applied before the selection moves.
    void ApplyPendingChanges();
    void PageReads();
    void EndHeightEdit();
    void OnHeightEdited();
    void ShowPreviewTip(const QPoint &globalPoint);
    // The sheet's own focus cycle; true when it moved the focus.
    bool CycleFocus(bool forward);

    CKsDoc &doc_;
    SceneProperties savedScene_;
    std::vector<SavedGrid> savedGrids_;
    QWidget *rightPart_;
    QWidget *buttonRow_;
    int editedGrid_ = -1;
    bool busy_ = false;
    int pendingCount_ = 0;
    bool pending_ = false;
    long long nextRefresh_ = 0;
    bool syncing_ = false;
    QPoint lastPick_;
    QString tipText_;
};

// The document's scene sheet: CKsDoc::RunSheet's answer when no other runner is set.
int RunScenePropertiesSheet(CKsDoc &doc);

} // namespace kestrane
