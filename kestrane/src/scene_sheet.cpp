/*
 * Runs the modal scene-properties sheet: pages on the left, a live preview and a list of grids and
 * drapes on the right. Edits go into the document while the sheet is open, so Run saves the scene
 * and layer settings first and puts them back unless OK closed the sheet. Page edits reach the
 * scene through ApplyPendingChanges, OnRefreshTimer or OnHeightEdited, which then repaint the
 * preview. Each list row carries its grid and drape index packed into one number, so
 * RefreshGridList must rebuild the rows whenever layers are loaded or unloaded.
 */
#include "scene_sheet.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>

#include <ctime>
#include <filesystem>

#include "grid_layer.h"
#include "ks_doc.h"
#include "loaded_grids_page.h"
#include "ovforms/application.h"
#include "ovforms/dialogs.h"
#include "ovforms/help.h"
#include "ovwin/message_box.h"
#include "scene_page_base.h"
#include "scene_preview.h"
#include "small_dialogs.h"
#include "string_table.h"
#include "surface_page.h"
#include "viewer_settings.h"
#include "viewing_page.h"

namespace kestrane {

namespace {

// Labels and patterns alternate between bars, and a double bar ends the text. OnLoadLayer offers
// the drape pair only while a row is selected, because a drape needs a grid to lie on.
const char *const kGridAndDrapeFilter = "Grid Files (*.grd)|*.grd|Drape Files (*.drp)|*.drp||";
const char *const kGridFilter = "Grid Files (*.grd)|*.grd||";

// The list's icons: the master grid, the other grids, a drape.
QIcon LayerIcon(int kind) {
    QPixmap picture(16, 16);
    // A new QPixmap has undefined pixels, so it is cleared before the shape is drawn over part of
    // it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == 2) {
        painter.setPen(QColor(40, 40, 120));
        painter.setBrush(QColor(120, 170, 230));
        painter.drawRect(2, 3, 12, 10);
        painter.setBrush(QColor(240, 200, 60));
        painter.drawEllipse(QPointF(6, 7), 2, 2);
    } else {
        const QPointF ridge[] = {{1, 14}, {5, 5}, {9, 10}, {12, 3}, {15, 14}};
        painter.setPen(QColor(30, 80, 30));
        painter.setBrush(kind == 0 ? QColor(60, 150, 60) : QColor(170, 210, 150));
        painter.drawPolygon(ridge, 5);
    }
    return QIcon(picture);
}

// Falls back to 6 decimals without settings, the same number OnListClick gives HeightEdit, so a
// height looks alike in the list and in the edit.
std::string HeightText(double value, const ViewerSettings *settings) {
    return settings ? PrintFixed(value, settings->precision) : PrintFixed(value, 6);
}

} // namespace

CKsPropertySheetBase::CKsPropertySheetBase(CKsDoc &doc, int captionId, QWidget *owner)
    : forms::CPropertySheet(QString::fromStdString(LoadString(captionId)), owner, false,
                            "CKsPropertySheetBase"),
      doc_(doc) {
    // Counts whole seconds, so the 4 that OnRefreshTimer adds to a reading is a wait of four
    // seconds. Being a member, the clock can be replaced.
    clock = [] { return static_cast<long long>(std::time(nullptr)); };

    // The right part of the widened sheet: the preview, the list's label and the list.
    rightPart_ = new QWidget(this);
    rightPart_->setObjectName("RightPart");
    rightPart_->installEventFilter(this);
    Preview = new CKsPreviewWnd(doc_, rightPart_);
    Preview->installEventFilter(this);
    GridListLabel = new forms::TLabel(rightPart_, "1244", "Grid List: (&1)");
    GridList = new forms::TListView(rightPart_, QString::number(IDC_GRID_LIST));
    GridListLabel->SetFocusControl(GridList);
    GridList->SetCheckBoxes(true);
    // The order matters: RefreshGridList picks images by position, 0 for the master grid, 1 for
    // other grids and 2 for drapes.
    GridList->SetImages({LayerIcon(0), LayerIcon(1), LayerIcon(2)});
    GridList->setFrameShape(QFrame::StyledPanel);
    GridList->AddColumn("Layer", 100);
    GridList->AddColumn("Grid Height", 100);
    GridList->SetShowColumnHeaders(true);
    GridList->OnItemClick = [this](forms::TObject *, const QPoint &at) {
        forms::TListView::HitInfo hit = GridList->HitTest(at);
        if (hit.item >= 0)
            OnListClick(hit.item, at);
    };
    // Runs before the selection moves, so that page edits are applied while the row they were made
    // for is still the selected one.
    GridList->OnSelChanging = [this](forms::TObject *) { ApplyPendingChanges(); };
    GridList->OnKeyDown = [this](forms::TObject *, uint16_t &key) {
        switch (key) {
        case forms::VK_RETURN:
        case forms::VK_SPACE:
            if (int item = GridList->ItemIndex(); item >= 0)
                OnListClick(item, QPoint(0, 0));
            key = 0;
            break;
        case forms::VK_PRIOR:
        case forms::VK_NEXT:
        case forms::VK_END:
        case forms::VK_HOME:
        case forms::VK_UP:
        case forms::VK_DOWN:
            // Posted rather than called, so that the page and the buttons are brought up to date
            // only after this key press has been handled and the list has its new row.
            forms::PostMessage(Handle(), KS_LIST_NAVIGATED);
            break;
        default:
            break;
        }
    };
    // As a child of the viewport the edit lies over the rows and is clipped to them. It starts
    // without a place; OnListClick gives it one from the clicked cell.
    HeightEdit = new CKsNotifyEdit(GridList->viewport(), this, QRect());
    HeightEdit->hide();
    HeightEdit->installEventFilter(this);

    // The new buttons on the row of OK, Cancel and Help.
    buttonRow_ = new QWidget(this);
    buttonRow_->setObjectName("ButtonRow");
    buttonRow_->installEventFilter(this);
    ExtentsButton = new forms::TButton(buttonRow_, QString::number(IDC_GRID_EXTENTS), "Grid &Extents");
    UnloadButton = new forms::TButton(buttonRow_, QString::number(IDC_UNLOAD_LAYER), "&Unload...");
    LoadButton = new forms::TButton(buttonRow_, QString::number(IDC_LOAD_LAYER), "&Load...");
    ExtentsButton->OnClick = [this](forms::TObject *) { OnGridExtents(); };
    UnloadButton->OnClick = [this](forms::TObject *) { OnUnloadLayer(); };
    LoadButton->OnClick = [this](forms::TObject *) { OnLoadLayer(); };
    buttonRow_->setMinimumHeight(OkButton()->sizeHint().height());

    // Cancel reports its press and its release outside; Qt gives a clicked button the focus
    // before the press reaches it, so this one takes none from a click: the field being left
    // is checked only once the sheet knows whether Cancel is on its way.
    forms::TButton *original = CancelButton();
    // The framework's button hands its cancel role and its object name to CancelNotify. It is only
    // hidden further down, not deleted.
    original->SetCancel(false);
    original->setObjectName("IDCANCEL_FRAMEWORK");
    CancelNotify = new CKsNotifyButton(this, "IDCANCEL", "Cancel", forms::IDCANCEL_RESULT);
    CancelNotify->SetCancel(true);
    CancelNotify->setFocusPolicy(Qt::TabFocus);
    CancelNotify->OnClick = [this](forms::TObject *) { OnCancel(); };
    HelpButton = new forms::TButton(this, "IDHELP", "&Help");
    HelpButton->OnClick = [this](forms::TObject *) { forms::ShowHelpTopic(HelpContext(), this); };

    // The framework's sheet grid: pages and buttons on the left, the new part on the right.
    auto *old = static_cast<QBoxLayout *>(layout());
    // The later item is taken first, because taking item 0 would move the buttons down to index 0.
    QLayoutItem *buttonsItem = old->takeAt(1);
    QLayoutItem *pagesItem = old->takeAt(0);
    auto *buttons = static_cast<QHBoxLayout *>(buttonsItem->layout());
    // replaceWidget returns the layout item that held the old button, and the caller owns it.
    // Deleting the item does not delete the button itself.
    delete buttons->replaceWidget(original, CancelNotify);
    original->hide();
    buttons->addWidget(HelpButton);
    // A widget can have only one layout, so the old one must be gone before the grid layout is
    // created on the sheet. Its two items were taken out beforehand and survive.
    delete old;
    auto *grid = new QGridLayout(this);
    grid->addWidget(pagesItem->widget(), 0, 0);
    delete pagesItem;
    grid->addWidget(rightPart_, 0, 1);
    grid->addLayout(buttons, 1, 0);
    grid->addWidget(buttonRow_, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    setMinimumSize(900, 480);

    // Created idle; OnInitDialog sets the interval and starts it when there are settings.
    RefreshTimer = new QTimer(this);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { OnRefreshTimer(); });
}

CKsPropertySheetBase::~CKsPropertySheetBase() {
    RefreshTimer->stop();
}

// Returns 3 at once when the document has no scene, since the pages and SaveSettings need one.
// SaveSettings must come before DoModal, where edits start to reach the document. The timer stops
// before the restore, so no late tick can write a page's values over the restored ones.
int CKsPropertySheetBase::Run() {
    if (!doc_.scene)
        return 3;
    ViewingPage = new CKsViewingPage(*this);
    SurfacePage = new CKsSurfacePage(*this);
    LoadedGridsPage = new CKsLoadedGridsPage(*this);
    AddPage(ViewingPage);
    AddPage(SurfacePage);
    AddPage(LoadedGridsPage);
    SaveSettings();
    const int result = DoModal();
    RefreshTimer->stop();
    if (result != forms::IDOK_RESULT)
        RestoreSettings();
    return result;
}

// Copies the whole scene but only the listed fields of each grid and drape, together with their
// ids. Layer data such as the height values is not copied. A new field that the sheet can edit has
// to be added here and in RestoreSettings, or Cancel will not undo it.
void CKsPropertySheetBase::SaveSettings() {
    savedScene_ = *doc_.scene;
    savedGrids_.clear();
    for (const GridLayer &g : doc_.grids) {
        SavedGrid s{};
        s.id = g.id.value;
        s.ncols = g.ncols;
        s.nrows = g.nrows;
        // Keeps a clip limit only when it lies from 0 to n inclusive. With 100 columns, 100 is
        // saved while -1 and 101 become nullopt, which RestoreSettings skips.
        auto within = [](int32_t v, uint32_t n) -> std::optional<int32_t> {
            return v >= 0 && uint32_t(v) <= n ? std::optional<int32_t>(v) : std::nullopt;
        };
        s.MinClipExtentX = within(g.MinClipExtentX, g.ncols);
        s.MaxClipExtentX = within(g.MaxClipExtentX, g.ncols);
        s.MinClipExtentY = within(g.MinClipExtentY, g.nrows);
        s.MaxClipExtentY = within(g.MaxClipExtentY, g.nrows);
        s.Height = g.Height;
        s.SkirtHeight = g.SkirtHeight;
        s.ShowBase = g.ShowBase;
        s.HeightExaggeration = g.HeightExaggeration;
        s.ExaggerationMode = g.ExaggerationMode;
        s.Visible = g.Visible;
        s.DrawUnderside = g.DrawUnderside;
        s.Alpha = g.Alpha;
        s.previewCols = g.previewCols;
        s.previewRows = g.previewRows;
        // The active drape is saved by id because its index changes when a drape before it is
        // unloaded.
        if (g.ActiveDrape >= 0 && size_t(g.ActiveDrape) < g.drapes.size())
            s.activeDrapeId = g.drapes[size_t(g.ActiveDrape)].id.value;
        for (const DrapeLayer &d : g.drapes)
            s.drapes.push_back({d.id.value, d.Alpha, d.Visible, d.HideNullPixels});
        savedGrids_.push_back(std::move(s));
    }
}

// Writes the saved values back into the layers still present. A grid or drape loaded while the
// sheet was open has no record and keeps its values; one that was unloaded is not brought back.
void CKsPropertySheetBase::RestoreSettings() {
    *doc_.scene = savedScene_;
    // Saved records find their layers by identity: grids and drapes loaded or unloaded in
    // the sheet move the others in their lists.
    for (GridLayer &g : doc_.grids) {
        const SavedGrid *s = nullptr;
        for (const SavedGrid &candidate : savedGrids_)
            if (candidate.id == g.id.value)
                s = &candidate;
        if (!s)
            continue;
        // The limit is checked again against the grid's present size, so a saved value that no
        // longer fits leaves the current one alone.
        auto give = [](const std::optional<int32_t> &v, uint32_t n, int32_t *into) {
            if (v && uint32_t(*v) <= n)
                *into = *v;
        };
        give(s->MinClipExtentX, g.ncols, &g.MinClipExtentX);
        give(s->MaxClipExtentX, g.ncols, &g.MaxClipExtentX);
        give(s->MinClipExtentY, g.nrows, &g.MinClipExtentY);
        give(s->MaxClipExtentY, g.nrows, &g.MaxClipExtentY);
        g.Height = s->Height;
        g.SkirtHeight = s->SkirtHeight;
        g.ShowBase = s->ShowBase;
        g.HeightExaggeration = s->HeightExaggeration;
        g.ExaggerationMode = s->ExaggerationMode;
        g.Visible = s->Visible;
        g.DrawUnderside = s->DrawUnderside;
        g.Alpha = s->Alpha;
        g.previewCols = s->previewCols;
        g.previewRows = s->previewRows;
        for (size_t i = 0; i < g.drapes.size(); ++i) {
            DrapeLayer &d = g.drapes[i];
            for (const SavedDrape &sd : s->drapes)
                if (sd.id == d.id.value) {
                    d.Alpha = sd.Alpha;
                    d.Visible = sd.Visible;
                    d.HideNullPixels = sd.HideNullPixels;
                }
            // Turns the saved id back into an index in today's drape list. If that drape is gone,
            // ActiveDrape keeps its current value.
            if (s->activeDrapeId && *s->activeDrapeId == d.id.value)
                g.ActiveDrape = int32_t(i);
        }
    }
}

void CKsPropertySheetBase::OnInitDialog() {
    cancelPressed = false;
    busy_ = pending_ = false;
    pendingCount_ = 0;
    nextRefresh_ = 0;
    RefreshGridList();
    if (ViewerSettings *settings = Settings()) {
        // At least 1 ms, because a QTimer with interval 0 fires on every pass of the event loop.
        RefreshTimer->setInterval(std::max(1, settings->refreshDelay));
        RefreshTimer->start();
    }
    // Selects each row of grid 0 in turn. RefreshGridList adds a grid's drapes before the grid
    // itself, so the master grid's own row is the one left selected.
    for (int i = 0; i < GridList->Count(); ++i) {
        int g = 0, d = 0;
        GetItemKeys(i, &g, &d);
        if (g == 0)
            SelectItem(i);
    }
    forms::CPropertySheet::OnInitDialog();
    EnableSheetButtons();
}

// The flag is set before the base class acts, so it also holds for a cancel that had no mouse
// press, such as one from the keyboard.
void CKsPropertySheetBase::OnCancel() {
    cancelPressed = true;
    forms::CPropertySheet::OnCancel();
}

// Gives null for an index outside the list, and callers rely on that. The pointer goes into the
// document's vector, so it must not be kept across loading or unloading a grid.
GridLayer *CKsPropertySheetBase::Grid(int index) const {
    return index >= 0 && size_t(index) < doc_.grids.size() ? &doc_.grids[size_t(index)] : nullptr;
}

SceneProperties *CKsPropertySheetBase::Scene() const {
    return doc_.scene.get();
}

ViewerSettings *CKsPropertySheetBase::Settings() const {
    return doc_.settings.get();
}

CKsPropertyPageBase *CKsPropertySheetBase::ActiveScenePage() const {
    return dynamic_cast<CKsPropertyPageBase *>(GetActivePage());
}

// The low 16 bits hold the grid index, the next 16 the drape index or kGridRowKey for the grid's
// own row. 0x00010002, for example, is drape 1 of grid 2.
void CKsPropertySheetBase::GetItemKeys(int item, int *grid, int *drape) const {
    const intptr_t data = GridList->ItemData(item);
    *grid = int(data & 0xFFFF);
    *drape = int((data >> 16) & 0xFFFF);
}

// Returns false and leaves both outputs untouched when no row is selected; RefreshGridList counts
// on its -1 values surviving that.
bool CKsPropertySheetBase::GetSelection(int *grid, int *drape) const {
    const int item = GridList->ItemIndex();
    if (item < 0)
        return false;
    GetItemKeys(item, grid, drape);
    return true;
}

void CKsPropertySheetBase::SelectItem(int item) {
    if (item >= 0 && item < GridList->Count())
        GridList->SetItemIndex(item);
}

void CKsPropertySheetBase::InvalidatePreview() {
    Preview->update();
}

// Rebuilds all rows from the document and selects again the row with the same keys as before. The
// old selection has to be read before Clear. If no row has those keys, none is selected here.
void CKsPropertySheetBase::RefreshGridList() {
    int selectedGrid = -1, selectedDrape = -1;
    GetSelection(&selectedGrid, &selectedDrape);
    // The former value is put back at the end instead of false, so a call made while syncing_ is
    // already set does not clear it too early.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    GridList->Clear();
    const ViewerSettings *settings = Settings();
    int select = -1;
    const std::vector<int> order = doc_.OrderGrids();
    // Goes through OrderGrids from the back, so the last grid in that order heads the list. Each
    // grid's drapes are listed above it, indented by one.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int g = *it;
        const GridLayer &grid = doc_.grids[size_t(g)];
        for (size_t d = 0; d < grid.drapes.size(); ++d) {
            const int item = GridList->AddItem({QString::fromStdString(grid.drapes[d].BaseName())},
                                               intptr_t(d) << 16 | g);
            GridList->SetItemImage(item, 2);
            GridList->SetIndent(item, 1);
            GridList->SetChecked(item, grid.drapes[d].Visible);
            if (g == selectedGrid && int(d) == selectedDrape)
                select = item;
        }
        // Height is kept in the model's units; the list shows it converted to world units, as
        // HeightEdit does.
        const QString height = QString::fromStdString(
            HeightText(grid.ModelToWorldLength(grid.Height), settings));
        const int item = GridList->AddItem({QString::fromStdString(grid.BaseName()), height},
                                           intptr_t(kGridRowKey) << 16 | g);
        GridList->SetItemImage(item, g == 0 ? 0 : 1);
        GridList->SetIndent(item, 0);
        GridList->SetChecked(item, grid.Visible);
        if (g == selectedGrid && selectedDrape == kGridRowKey && select < 0)
            select = item;
    }
    SelectItem(select);
    syncing_ = wasSyncing;
}

// Sets the check boxes from the layers' Visible flags without rebuilding the rows, so selection
// and scroll position stay. The syncing_ guard stops a call that arrives during a rebuild or
// another sync.
void CKsPropertySheetBase::SyncVisibilityChecks() {
    if (syncing_)
        return;
    syncing_ = true;
    for (int i = 0; i < GridList->Count(); ++i) {
        int g = 0, d = 0;
        GetItemKeys(i, &g, &d);
        const GridLayer *grid = Grid(g);
        if (!grid)
            continue;
        // Rows whose grid or drape index is no longer valid are passed over.
        if (d == kGridRowKey)
            GridList->SetChecked(i, grid->Visible);
        else if (size_t(d) < grid->drapes.size())
            GridList->SetChecked(i, grid->drapes[size_t(d)].Visible);
    }
    syncing_ = false;
}

// Extents exist for grids only, so a selected drape row leaves that button disabled. Load works
// without a selection, for grids.
void CKsPropertySheetBase::EnableSheetButtons() {
    int g = 0, d = 0;
    const bool selected = GetSelection(&g, &d);
    UnloadButton->setEnabled(selected);
    ExtentsButton->setEnabled(selected && d == kGridRowKey);
    LoadButton->setEnabled(true);
}

void CKsPropertySheetBase::PageReads() {
    if (CKsPropertyPageBase *page = ActiveScenePage(); page && page->Initialised()) {
        page->UpdateControls();
        page->ReadValues();
    }
}

// Writes the active page's edits to the scene at once instead of waiting for the timer. Invalid
// entries are left in the page unapplied. While busy_ is set OnRefreshTimer is already applying,
// so the call does nothing. ReadValues follows the apply, so the page shows what the scene now
// holds.
void CKsPropertySheetBase::ApplyPendingChanges() {
    CKsPropertyPageBase *page = ActiveScenePage();
    if (!page || !page->Initialised() || busy_ || !page->HasChanges())
        return;
    if (page->DataValid()) {
        page->ApplyToScene();
        page->ReadValues();
        InvalidatePreview();
    }
}

// A click on the check box, or Enter or Space, toggles the layer. A click on a grid's height cell
// opens HeightEdit over it. Any other click only makes the page and the buttons follow the
// selection.
void CKsPropertySheetBase::OnListClick(int item, const QPoint &point) {
    if (item < 0 || item >= GridList->Count())
        return;
    int g = 0, d = 0;
    GetItemKeys(item, &g, &d);
    GridLayer *grid = Grid(g);
    if (!grid)
        return;
    const forms::TListView::HitInfo hit = GridList->HitTest(point);
    // Enter and Space come with the point (0, 0): left of every row's label.
    const bool onCheck = point == QPoint(0, 0) || (hit.item == item && hit.onStateIcon);
    if (onCheck) {
        // State image 2 is the ticked box. The box still shows the state before the click;
        // SyncVisibilityChecks changes it once the layer's flag is set.
        const bool becomesVisible = GridList->StateImage(item) != 2;
        if (d == kGridRowKey) {
            grid->Visible = becomesVisible;
        } else if (size_t(d) < grid->drapes.size()) {
            // The drape becomes the active one even when the click hides it.
            grid->ActiveDrape = d;
            grid->drapes[size_t(d)].Visible = becomesVisible;
            // At most one drape of a grid is left showing: ticking drape 1 of three hides 0 and 2.
            // Unticking a drape does not show another in its place.
            if (becomesVisible && grid->drapes.size() > 1)
                for (size_t other = 0; other < grid->drapes.size(); ++other)
                    if (int(other) != d)
                        grid->drapes[other].Visible = false;
        }
        // A toggle also selects its row. Edits for the row selected so far are applied first.
        if (!GridList->Selected(item)) {
            ApplyPendingChanges();
            SelectItem(item);
        }
        SyncVisibilityChecks();
        InvalidatePreview();
    } else if (hit.item == item && hit.column == 1 && d == kGridRowKey) {
        if (!GridList->Selected(item)) {
            ApplyPendingChanges();
            SelectItem(item);
        }
        // Remembered because the edit reports its end by message later, when another row may be
        // selected. OnHeightEdited writes to this grid, not to the selected one.
        editedGrid_ = g;
        HeightEdit->decimals = Settings() ? Settings()->precision : 6;
        HeightEdit->value = grid->ModelToWorldLength(grid->Height);
        const QRect cell = GridList->CellRect(item, 1);
        HeightEdit->Place(&cell);
        HeightEdit->show();
    }
    PageReads();
    EnableSheetButtons();
}

// The focus goes to the list before the edit is hidden, since Qt would otherwise choose the next
// focus widget itself.
void CKsPropertySheetBase::EndHeightEdit() {
    if (HeightEdit->isVisible())
        GridList->setFocus(Qt::OtherFocusReason);
    HeightEdit->hide();
}

void CKsPropertySheetBase::OnHeightEdited() {
    GridLayer *grid = Grid(editedGrid_);
    if (!grid)
        return;
    // The edit holds world units, so the value is converted back, the reverse of the step in
    // OnListClick.
    grid->Height = grid->WorldToModelLength(HeightEdit->value);
    if (CKsPropertyPageBase *page = ActiveScenePage(); page && page->Initialised()) {
        // ReadValues comes before ApplyToScene here, the reverse of ApplyPendingChanges, because
        // this change starts in the grid and not in the page.
        page->ReadValues();
        if (page->DataValid()) {
            page->ApplyToScene();
            InvalidatePreview();
        }
    }
    RefreshGridList();
    InvalidatePreview();
}

// Applies page edits a little after they are made. The first tick that finds a change sets
// pendingCount_ to 1 and uses it up; the next tick applies the values if they are valid. With a
// refresh delay of 500 ms, an edit therefore reaches the preview between half a second and a
// second later.
void CKsPropertySheetBase::OnRefreshTimer() {
    CKsPropertyPageBase *page = ActiveScenePage();
    if (!page || !page->Initialised())
        return;
    if (page->HasChanges() && !busy_ && !pending_ && Settings()) {
        pending_ = true;
        pendingCount_ = 1;
    }
    if (page->HasChanges() && !busy_ && clock() >= nextRefresh_) {
        busy_ = true;
        if (pendingCount_ > 0) {
            --pendingCount_; // one tick of delay after a change
        } else {
            pendingCount_ = 0;
            pending_ = false;
            if (page->DataValid()) {
                page->ApplyToScene();
                page->ReadValues();
                InvalidatePreview();
            } else {
                // Invalid input is tried again only after four seconds, not on each tick, which
                // leaves time to finish typing.
                nextRefresh_ = clock() + 4;
            }
        }
        busy_ = false;
    }
}

void CKsPropertySheetBase::OnLoadLayer() {
    int g = 0, d = 0;
    // The key of a drape row also names its grid, so with a drape selected the new drapes go to
    // the grid beneath it.
    const bool selected = GetSelection(&g, &d);
    forms::TOpenDialog dialog(this);
    dialog.Filter = selected ? kGridAndDrapeFilter : kGridFilter;
    dialog.Title = selected ? "Load Grid File or Drape File" : "Load Grid File";
    dialog.Options = forms::ofHideReadOnly | forms::ofOverwritePrompt | forms::ofAllowMultiSelect;
    dialog.InitialDir = QString::fromStdString(std::filesystem::current_path().string());
    if (!dialog.Execute())
        return;
    QStringList files = dialog.Files.isEmpty() ? QStringList{dialog.FileName} : dialog.Files;
    if (files.isEmpty())
        return;
    // The first file's extension decides how all chosen files are loaded. "Hill.GRD" gives ".GRD",
    // which loses its dot and becomes "grd".
    std::string extension = std::filesystem::path(files.front().toStdString()).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (char &c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    auto show = [this](const std::string &text) {
        win::MessageBox(this, text, "Kestrane", win::MB_ICONWARNING);
    };
    if (extension == "grd") {
        for (const QString &file : files) {
            try {
                // The loader returns 0 on success, otherwise the id of the message to show. Errors
                // are caught inside the loop, so one bad file does not keep the rest from loading.
                if (int id = doc_.LoadGridFromPath(file.toStdString()); id != 0)
                    show(LoadString(id));
            } catch (const CFileException &) {
                show("Cannot open the file " + file.toStdString() + ".");
            }
        }
    } else if (extension == "drp") {
        for (const QString &file : files) {
            GridLayer *grid = selected ? Grid(g) : nullptr;
            if (!grid)
                break;
            try {
                if (int id = doc_.LoadDrape(file.toStdString(), grid); id != 0)
                    show(LoadString(id));
            } catch (const CFileException &) {
                show("Cannot open the file " + file.toStdString() + ".");
            }
        }
    } else {
        return;
    }
    if (doc_.onChanged)
        doc_.onChanged();
    RefreshGridList();
    PageReads();
    EnableSheetButtons();
    InvalidatePreview();
}

void CKsPropertySheetBase::OnUnloadLayer() {
    int g = 0, d = 0;
    if (!GetSelection(&g, &d))
        return;
    // Grid 0 is the master grid and has to stay, but its drapes may be unloaded.
    if (g == 0 && d == kGridRowKey) {
        win::MessageBox(this, "The master grid cannot be unloaded.", "Kestrane",
                        win::MB_ICONINFORMATION);
        return;
    }
    const int item = GridList->ItemIndex();
    if (d == kGridRowKey) {
        GridList->Delete(item);
        // Every later grid moves down by one index, so the row keys no longer match until
        // RefreshGridList below rebuilds them.
        doc_.grids.erase(doc_.grids.begin() + g);
    } else {
        doc_.grids[size_t(g)].RemoveDrape(d);
        GridList->Delete(item);
    }
    SelectItem(std::max(item - 1, 0));
    if (doc_.onChanged)
        doc_.onChanged();
    RefreshGridList();
    PageReads();
    EnableSheetButtons();
    InvalidatePreview();
}

void CKsPropertySheetBase::OnGridExtents() {
    int g = 0, d = 0;
    // The dialog needs a valid grid and the display precision, so nothing opens without both.
    if (!GetSelection(&g, &d) || !Grid(g) || !Settings())
        return;
    CKsGridExtentsDlg dialog(*Grid(g), Settings()->precision, this);
    dialog.DoModal();
}

// Receives the messages of the sheet's own controls, where wParam names the control concerned. All
// of them are answered with 0.
intptr_t CKsPropertySheetBase::MessageReceived(unsigned message, intptr_t wParam,
                                               intptr_t lParam) {
    (void)lParam;
    switch (message) {
    case KS_BUTTON_DOWN:
        // Noted at the press, before the click is complete, so that the flag is already set if the
        // button is released on Cancel.
        if (wParam == forms::IDCANCEL_RESULT)
            cancelPressed = true;
        return 0;
    case KS_BUTTON_UP_OUTSIDE:
        if (wParam == forms::IDCANCEL_RESULT) {
            // Letting go outside the button withdraws the cancel, so the active page now makes up
            // for the check that was held back.
            cancelPressed = false;
            if (CKsPropertyPageBase *page = ActiveScenePage(); page && page->Initialised())
                page->ValidateAll();
        }
        return 0;
    case KS_EDIT_INVALID:
        if (CKsPropertyPageBase *page = ActiveScenePage(); page && page->Initialised())
            page->OnEditInvalid(int(wParam));
        return 0;
    case KS_NOTIFY_EDIT_DONE:
        OnHeightEdited();
        return 0;
    case KS_LIST_NAVIGATED:
        PageReads();
        EnableSheetButtons();
        return 0;
    default:
        return 0;
    }
}

void CKsPropertySheetBase::Layout() {
    // The preview keeps the screen's aspect, centred at the top of the new part; the list's
    // label and the list reach down to the bottom of the pages.
    const int w = rightPart_->width(), h = rightPart_->height();
    int screenW = 0, screenH = 0;
    FullScreenClientSize(&screenW, &screenH);
    const double aspect = screenH > 0 ? double(screenW) / screenH : 4.0 / 3.0;
    const int labelHeight = GridListLabel->sizeHint().height();
    // The preview gets half the height unless that makes it too wide. In a part 450 by 600 at
    // aspect 16:9, height 300 would need width 533, so it becomes 450 by 253.
    int previewHeight = std::max(h / 2, 1);
    int previewWidth = int(previewHeight * aspect);
    if (previewWidth > w) {
        previewWidth = w;
        previewHeight = std::max(int(w / aspect), 1);
    }
    // Lines the preview up with the top of the page control, whose position is turned into
    // coordinates of the right part.
    const int top = PageControl()->y() - rightPart_->y() + 2;
    Preview->setGeometry((w - previewWidth) / 2, std::max(top, 0), previewWidth, previewHeight);
    const int labelTop = Preview->geometry().bottom() + 8;
    GridListLabel->setGeometry(0, labelTop, w, labelHeight);
    GridList->setGeometry(0, labelTop + labelHeight + 2, w, std::max(h - labelTop - labelHeight - 2, 40));
    // Each column gets half of what the frame and a vertical scroll bar leave, so no horizontal
    // scroll bar is needed when rows overflow. The bar's width is set aside even while it is
    // hidden.
    const int columnWidth =
        (GridList->width() - 2 * GridList->frameWidth() -
         GridList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 1) / 2;
    for (int c = 0; c < 2; ++c)
        GridList->setColumnWidth(c, std::max(columnWidth, 40));
}

// Handles events of the watched children: it ends a height edit, lays out the resized parts and
// drives the preview's tooltip. Except for Enter in HeightEdit, events go on to the base class
// afterwards.
bool CKsPropertySheetBase::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && HeightEdit->isVisible() &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The sheet sees every press: one on a part of the sheet that takes no focus (the
        // preview, a label, the page) must end the edit as a press on the list does.
        auto *target = qobject_cast<QWidget *>(watched);
        // Presses inside the edit itself are left alone, and so are those on widgets outside this
        // sheet.
        if (target && target != HeightEdit && !HeightEdit->isAncestorOf(target) &&
            isAncestorOf(target))
            EndHeightEdit();
    }
    if (watched == rightPart_ && event->type() == QEvent::Resize) {
        Layout();
    } else if (watched == buttonRow_ && event->type() == QEvent::Resize) {
        const int w = buttonRow_->width(), h = buttonRow_->height();
        forms::TButton *row[] = {ExtentsButton, UnloadButton, LoadButton};
        for (int i = 0; i < 3; ++i) {
            // The row is divided into 39 units: an empty space of 10, then three buttons of 9 with
            // gaps of 1. At width 390 they span 100 to 190, 200 to 290 and 300 to 390.
            const int left = w * (10 + 10 * i) / 39, right = w * (19 + 10 * i) / 39;
            row[i]->setGeometry(left, 0, right - left, h);
        }
    } else if (watched == HeightEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Ends the edit without pressing the default button.
            EndHeightEdit();
            return true;
        }
    } else if (watched == Preview) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // The tip belongs to the point that was picked, so it is hidden as soon as the pointer
            // is anywhere else.
            if (at != lastPick_ && !tipText_.isEmpty()) {
                tipText_.clear();
                QToolTip::hideText();
            }
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            ShowPreviewTip(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        }
    }
    return forms::CPropertySheet::eventFilter(watched, event);
}

// Picks only when the point differs from the last one. An empty text means nothing was hit, and
// then no tip appears; otherwise it stays for up to 12 seconds.
void CKsPropertySheetBase::ShowPreviewTip(const QPoint &at) {
    if (at == lastPick_)
        return;
    lastPick_ = at;
    tipText_ = QString::fromStdString(Preview->PickAt(at.x(), at.y()));
    if (!tipText_.isEmpty())
        QToolTip::showText(at, tipText_, Preview, QRect(), 12000);
}

void CKsPropertySheetBase::contextMenuEvent(QContextMenuEvent *event) {
    // Climbs from the widget under the pointer through its parents, so a click on an inner part
    // such as the list's viewport counts for the list. The controls named here swallow the event;
    // elsewhere the base class handles it.
    for (QWidget *w = childAt(event->pos()); w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (w == Preview || w == GridList || w == LoadButton || w == UnloadButton ||
            w == ExtentsButton || name == "KsOpenGLClass") {
            event->accept();
            return;
        }
    }
    forms::CPropertySheet::contextMenuEvent(event);
}

// Qt calls this for Tab and Shift+Tab. CycleFocus settles the jumps between the sheet's parts, and
// moves it does not know follow the default order.
bool CKsPropertySheetBase::focusNextPrevChild(bool next) {
    if (CycleFocus(next))
        return true;
    return forms::CPropertySheet::focusNextPrevChild(next);
}

// Joins the parts into one ring: tabs, page controls, list, OK to Help, then Extents to Load and
// back to the tabs. Only the crossings between parts are listed, because the steps within a part
// are left to Qt.
bool CKsPropertySheetBase::CycleFocus(bool forward) {
    QWidget *focus = focusWidget();
    QTabBar *tabs = PageControl()->findChild<QTabBar *>();
    CKsPropertyPageBase *page = ActiveScenePage();
    QWidget *first = page ? page->FirstControl() : nullptr;
    QWidget *last = page ? page->LastControl() : nullptr;
    QWidget *target = nullptr;
    if (forward) {
        if (focus == GridList)
            target = OkButton();
        else if (focus == HelpButton)
            target = ExtentsButton;
        else if (focus == LoadButton)
            target = tabs;
        else if (last && focus == last)
            target = GridList;
        else if (tabs && focus == tabs)
            target = first;
    } else {
        if (focus == ExtentsButton)
            target = HelpButton;
        else if (focus == OkButton())
            target = GridList;
        else if (first && focus == first)
            target = tabs;
        else if (tabs && focus == tabs)
            target = LoadButton;
        else if (focus == GridList)
            target = page ? page->LastEnabledControl() : nullptr;
    }
    // A target that cannot take the focus leaves the move to the default order.
    for (int i = 0; target && !(target->isEnabled() && target->isVisible()) && i < 3; ++i) {
        // Disabled buttons are skipped along the row. With nothing selected, Tab from Help tries
        // Extents, then Unload, and lands on Load; Shift+Tab goes back to Help.
        if (target == ExtentsButton)
            target = forward ? UnloadButton : HelpButton;
        else if (target == UnloadButton)
            target = forward ? LoadButton : HelpButton;
        else
            target = nullptr;
    }
    if (!target)
        return false;
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Returns what Run returns: the dialog result, or 3 when the document has no scene. The sheet
// lives only for this call, while the document must outlive it.
int RunScenePropertiesSheet(CKsDoc &doc) {
    CKsPropertySheetBase sheet(doc, IDS_SCENE_PROPERTIES, forms::ApplicationOwner());
    return sheet.Run();
}

} // namespace kestrane
