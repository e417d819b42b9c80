/*
 * Builds the window that lists the displayed grids and handles its layout, menus, keys and mouse.
 * The constructor creates the controls, and Stack then computes their positions and the window's
 * size from listHeight_ and pagesShown_; code that changes either must call Stack again. Menu
 * entries go to RunEntry by caption, a drag in the list ends in MoveEntry and a drag of the
 * splitter in DragSplitter. Closing only hides the window. It also frees several other windows
 * when their messages arrive. The grids in the shared list are borrowed: the window forgets them
 * but does not free them.
 */
#include "grid_manager_form.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

#include "desk_state.h"
#include "dialog_openers.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovforms/modal_driver.h"
#include "quick_legend_form.h"

namespace ovdesk {

namespace {

QString QTr(const char *english) {
    return QString::fromStdString(Tr(english));
}

constexpr int kSplitterHeight = 7;
constexpr int kSmallButton = 24;
constexpr int kLargeButtonWidth = 56;
constexpr int kLargeButtonHeight = 44;
constexpr int kPagesWidth = 424;
constexpr int kPagesHeight = 240;
constexpr int kMinimumListHeight = 33;

// A dialog-bordered window keeps a fixed size once shown; the Grid Manager sizes itself.
void ResizeClient(QWidget *form, int width, int height) {
    // The old limits must go first, or resize would be held to the size fixed by the previous
    // call.
    form->setMinimumSize(0, 0);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form->resize(width, height);
    if (form->isVisible())
        form->setFixedSize(form->size());
}

// The host's menu item of the Grid Manager; the host may refuse, which changes nothing.
void RelabelHostMenuItem(const char *english) {
    try {
        HostDo("Alter Menu Item ID 120997 Text " + Quote(Tr(english)));
    } catch (...) {
    }
}

} // namespace

TGridManager::TGridManager(QWidget *owner) : TForm(owner, "GridManager") {
    // Forms and components of the forms layer show their captions through this dictionary.
    forms::SetActiveDictionary(&Dictionary);
    SetCaption("Grid Manager");
    SetBorderStyle(forms::bsDialog);
    SetHelpContext(12000);
    SetKeyPreview(true);
    QFont tahoma("Tahoma");
    tahoma.setPointSize(8);
    setFont(tahoma);
    // Every window starts with an empty list: grids shown before belong to the last start.
    Desk().OpenGridList.clear();
    Desk().CurrentGrid = nullptr;

    // Stack comes last because it uses the list, the buttons and the page control, which must all
    // exist by then.
    BuildLayout();
    BuildMenus();
    BuildPages();
    Stack();
}

TGridManager::~TGridManager() {
    // The children go after this body; their last events must not reach the filter.
    CheckNListBox1->viewport()->removeEventFilter(this);
    Splitter1->removeEventFilter(this);
    // With these null, the tests at the head of eventFilter fail and a late event goes straight to
    // the base class.
    CheckNListBox1 = nullptr;
    Splitter1 = nullptr;
    // Withdrawn only if this dictionary is still the active one; another set in the meantime stays
    // in force.
    if (&forms::ActiveDictionary() == &Dictionary)
        forms::SetActiveDictionary(nullptr);
    // The list goes with the window; the grids themselves belong to the grid library.
    Desk().OpenGridList.clear();
    Desk().CurrentGrid = nullptr;
}

void TGridManager::SetDictionaryLanguage() {
    Dictionary.SetLanguage(forms::LANG_ENGLISH);
}

// Creates the controls and connects their handlers. Apart from the four small buttons nothing is
// placed here; Stack does that, because the other sizes depend on the client width and the list
// height.
void TGridManager::BuildLayout() {
    HeaderPanel = new forms::TPanel(this, "HeaderPanel");
    ActiveImage = new forms::TLabel(HeaderPanel, "ActiveImage");
    ColourImage = new forms::TLabel(HeaderPanel, "ColourImage");
    ShadingImage = new forms::TLabel(HeaderPanel, "ShadingImage");
    ActiveImage->setToolTip(QTr("Active"));
    ColourImage->setToolTip(QTr("Colour Gradient"));
    ShadingImage->setToolTip(QTr("Relief Shading"));
    ActiveImage->setStyleSheet("background: #40a040");
    ColourImage->setStyleSheet("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                               "stop:0 blue, stop:0.5 yellow, stop:1 red)");
    ShadingImage->setStyleSheet("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                "stop:0 white, stop:1 #404040)");

    CheckNListBox1 = new forms::TCheckNListBox(this, "CheckNListBox1");
    CheckNListBox1->SetNumChecks(3);
    // True marks a click by the user; the calls made after adding, removing or moving a grid pass
    // false.
    CheckNListBox1->OnClick = [this](forms::TObject *) { CheckNListBox1Click(true); };
    CheckNListBox1->OnClickCheck = [this](forms::TObject *sender, int index, int column) {
        CheckNListBox1ClickCheck(sender, index, column);
    };
    // An item view gets its mouse events on its viewport, so a filter on the list itself would
    // miss the drags.
    CheckNListBox1->viewport()->installEventFilter(this);

    Splitter1 = new QWidget(this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setCursor(Qt::SizeVerCursor);
    // A plain widget has no dragging of its own; eventFilter turns a press and release on it into
    // a new list height.
    Splitter1->installEventFilter(this);

    ToolBarPanel = new forms::TPanel(this, "ToolBarPanel");
    SmallButtons = new forms::TPanel(ToolBarPanel, "SmallButtons");
    LargeButtons = new forms::TPanel(ToolBarPanel, "LargeButtons");
    // Two columns of 24 pixels with one pixel between them make 49, the width Stack computes for
    // this panel.
    auto small = [this](const char *name, const char *hint, int x, int y) {
        auto *button = new forms::TButton(SmallButtons, name);
        button->setToolTip(QTr(hint));
        button->setGeometry(x, y, kSmallButton, kSmallButton);
        return button;
    };
    OpenGridButton = small("OpenGridButton", "Open Grid", 0, 0);
    CloseGridButton = small("CloseGridButton", "Close Grid", kSmallButton + 1, 0);
    CopyGridButton = small("CopyGridButton", "Copy Grid As...", 0, kSmallButton);
    DeleteGridButton = small("DeleteGridButton", "Delete Grid", kSmallButton + 1, kSmallButton);
    auto large = [this](const char *name, const char *caption, const char *hint) {
        auto *button = new forms::TButton(LargeButtons, name, caption);
        button->setToolTip(QTr(hint));
        return button;
    };
    InfoButton = large("InfoButton", "&Info", "Grid Info");
    // A checkable button flips itself when clicked, so its state has to be set back to match
    // pagesShown_ wherever the click is not accepted.
    InfoButton->setCheckable(true);
    ColourButton = large("ColourButton", "&Colour", "Grid Colour Tool");
    View3DButton = large("View3DButton", "&3D View", "Kestrane");
    ContourButton = large("ContourButton", "Co&ntour", "Contour Grid");
    AnalysisButton = large("AnalysisButton", "&Analysis", "Analyse Grid");
    ToolsButton = large("ToolsButton", "&Tools", "Grid Tools");
    InfoButton->OnClick = Bind(&TGridManager::InfoButtonClick);
    View3DButton->OnClick = [this](forms::TObject *) { PopUp(View3DMenu, View3DButton); };
    AnalysisButton->OnClick = [this](forms::TObject *) { PopUp(AnalysisMenu, AnalysisButton); };
    ToolsButton->OnClick = [this](forms::TObject *) { PopUp(ToolsMenu, ToolsButton); };
    OpenGridButton->OnClick = [](forms::TObject *) { OpenDialog("TGridFiles"); };
    CloseGridButton->OnClick = Bind(&TGridManager::CloseGridClick);
    CopyGridButton->OnClick = Bind(&TGridManager::CopyGridClick);
    DeleteGridButton->OnClick = Bind(&TGridManager::DeleteGridClick);
    ColourButton->OnClick = Bind(&TGridManager::ColourClick);
    ContourButton->OnClick = Bind(&TGridManager::ContourClick);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
}

// An empty string in a list of entries stands for a separator. Entries start disabled and stay so
// until UpdateMenuStates finds grids that suit them.
void TGridManager::BuildMenus() {
    auto menu = [this](const char *title, std::initializer_list<const char *> entries) {
        auto *m = new QMenu(QString::fromUtf8(title), this);
        for (const char *entry : entries) {
            if (!*entry) {
                m->addSeparator();
                continue;
            }
            QString caption = QString::fromUtf8(entry);
            QAction *action = m->addAction(caption);
            action->setEnabled(false);
            // The caption is captured by value, so RunEntry receives the text given here even if
            // the action's text is changed later.
            connect(action, &QAction::triggered, this, [this, caption] { RunEntry(caption); });
        }
        return m;
    };
    AnalysisMenu =
        menu("&Analysis", {"&Calculator", "Grid &Query", "", "Point-to-Point Visi&bility",
                           "&Viewshed Analysis", "", "Create &Slope && Aspect", "Cr&oss Section",
                           "", "&Point Inspection", "&Line Inspection", "&Region Inspection"});
    ToolsMenu =
        menu("&Tools", {"&Alter Meta Data", "&Classified Grid Filter", "&Export", "&Grid Legends",
                        "&Reclass", "Re&project", "Resi&zer", "&Splicer", "&Trimmer"});
    View3DMenu = menu("&3D View", {"&Make 3D Drape File", "&Run 3D Viewer"});
}

// Compares the whole text, ampersands included, and returns null if nothing matches.
// UpdateMenuStates uses the result without a test, so each caption it names must match an entry
// exactly.
QAction *TGridManager::MenuEntry(const QString &caption) const {
    for (QMenu *menu : {AnalysisMenu, ToolsMenu, View3DMenu})
        for (QAction *action : menu->actions())
            if (action->text() == caption)
                return action;
    return nullptr;
}

// The row height used for the header. Stack and DragSplitter both take it from here, so that their
// sums agree.
int ItemHeightOf(const forms::TCheckNListBox &list) {
    return list.CheckWidth() + 2;
}

// Lays the parts out from top to bottom, with y as the running upper edge: header, list, splitter,
// tool bar, then the pages if they are shown. The final y is the window's height.
void TGridManager::Stack() {
    int item = ItemHeightOf(*CheckNListBox1);
    int smallWidth = 2 * kSmallButton + 1;
    int toolBarHeight = kLargeButtonHeight + 1;
    int panelHeight = toolBarHeight + 4;
    // Six buttons of 56 and the small ones of 49 need 385, so the page width of 424 wins. Each
    // large button then gets (424 - 49) / 6 = 62, the bar is 49 + 372 = 421 wide, and the rest
    // leaves a left margin of 1.
    int clientWidth = std::max(6 * kLargeButtonWidth + smallWidth, kPagesWidth);
    int largeWidth = (clientWidth - smallWidth) / 6;

    HeaderPanel->setGeometry(0, 0, clientWidth, item);
    int square = item - 2;
    ActiveImage->setGeometry(3, 1, square, square);
    ColourImage->setGeometry(3 + square, 1, square, square);
    ShadingImage->setGeometry(3 + 2 * square, 1, square, square);
    int y = item;
    CheckNListBox1->setGeometry(0, y, clientWidth, listHeight_);
    y += listHeight_;
    Splitter1->setGeometry(0, y, clientWidth, kSplitterHeight);
    y += kSplitterHeight;
    ToolBarPanel->setGeometry(0, y, clientWidth, panelHeight);
    int barWidth = smallWidth + 6 * largeWidth;
    int left = (clientWidth - barWidth) / 2;
    SmallButtons->setGeometry(left, 2, smallWidth, 2 * kSmallButton);
    LargeButtons->setGeometry(left + smallWidth, 2, 6 * largeWidth, toolBarHeight);
    int x = 0;
    for (forms::TButton *button :
         {InfoButton, ColourButton, View3DButton, ContourButton, AnalysisButton, ToolsButton}) {
        button->setGeometry(x, 0, largeWidth, kLargeButtonHeight);
        x += largeWidth;
    }
    y += panelHeight;
    PageControl1->setGeometry(0, y, clientWidth, kPagesHeight);
    // Hidden pages are still given a position but add nothing to the height.
    PageControl1->setVisible(pagesShown_);
    if (pagesShown_)
        y += kPagesHeight;
    ResizeClient(this, clientWidth, y);
}

// Unlike ToggleManager this never hides the window, so adding a grid can call it whether or not
// the window is open.
void TGridManager::ShowManager() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    Show();
}

void TGridManager::ToggleManager() {
    if (isVisible())
        Hide();
    else
        Show();
}

void TGridManager::FormShow() {
    // Each showing starts with the pages closed. This must be set before Stack, which reads it for
    // the height.
    pagesShown_ = false;
    InfoButton->setChecked(false);
    SortState = 0;
    Stack();
    Retranslate();
    // The host's menu item names what choosing it will do next, so it offers hiding while the
    // window is shown; FormHide turns it back.
    RelabelHostMenuItem("H&ide Grid Manager");
    SetCaption("Grid Manager");
    SaveDialog1->Title = "Save Contours As";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    PrepareGraph();
}

void TGridManager::FormHide() {
    RelabelHostMenuItem("&Show Grid Manager");
    InfoButton->setChecked(false);
}

void TGridManager::FormClose(forms::TCloseAction &action) {
    // Hiding keeps the window and its list for the next showing; the destructor would empty the
    // list of grids.
    action = forms::caHide;
}

void TGridManager::InfoButtonClick(forms::TObject *) {
    if (CheckNListBox1->ItemIndex() < 0) {
        // Without a selected grid the pages stay as they are. The click has already flipped the
        // button, so it is set back to the real state.
        InfoButton->setChecked(pagesShown_);
        return;
    }
    pagesShown_ = !pagesShown_;
    InfoButton->setChecked(pagesShown_);
    Stack();
    update();
}

// RemoveGrid calls this when the last grid goes. With the pages already closed there is no new
// layout.
void TGridManager::ClosePages() {
    if (!pagesShown_)
        return;
    pagesShown_ = false;
    InfoButton->setChecked(false);
    Stack();
    update();
}

// Solves Stack's sum for the list height: the window's height plus the drag, less all the other
// parts. Dragging down by 20 makes the list 20 higher, and dragging far up stops at 33.
void TGridManager::DragSplitter(int dy) {
    int item = ItemHeightOf(*CheckNListBox1);
    // The same 49 as the panel height in Stack; a change to one must be made in the other, or each
    // drag would shift the list by the difference.
    int panelHeight = kLargeButtonHeight + 1 + 4;
    int pages = pagesShown_ ? kPagesHeight : 0;
    int clientHeight = height() + dy;
    int list = clientHeight - item - kSplitterHeight - panelHeight - pages;
    listHeight_ = std::max(list, kMinimumListHeight);
    Stack();
    update();
}

// Answers Alt with the letter underlined on a large button as a click on it. Contour uses N
// because Colour has C. Setting the key to 0 marks it as used; other keys pass on unchanged.
void TGridManager::FormKeyDown(uint16_t &key, forms::TShiftState shift) {
    if (!(shift & forms::ssAlt))
        return;
    // The menu-character message: an Alt key no menu takes is answered here and goes no
    // further.
    QChar c = QChar(key).toUpper();
    forms::TButton *button = nullptr;
    switch (c.unicode()) {
    case 'I':
        button = InfoButton;
        break;
    case 'C':
        button = ColourButton;
        break;
    case '3':
        button = View3DButton;
        break;
    case 'N':
        button = ContourButton;
        break;
    case 'A':
        button = AnalysisButton;
        break;
    case 'T':
        button = ToolsButton;
        break;
    // Alt+Space is used up without any action.
    case ' ':
        key = 0;
        return;
    default:
        return;
    }
    // Cleared before the click, which may open a menu or a dialog and return only later.
    key = 0;
    button->Click();
}

// The button sits at the top of its panel, so its x and height give its lower left corner, where
// the menu opens.
void TGridManager::PopUp(QMenu *menu, forms::TButton *button) {
    QPoint corner = LargeButtons->mapToGlobal(QPoint(button->x(), button->height()));
    forms::ModalDriver::Instance().PopupMenu(*menu, corner);
}

// Frees the window named by each message from here, not from inside that window's own handlers.
// All messages, these included, still go on to the base class.
intptr_t TGridManager::MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) {
    DeskState &d = Desk();
    switch (message) {
    case kFreeGridInfo:
        d.GridInfo.Free();
        break;
    case kFreeCrossSection:
        d.CrossSection.Free();
        break;
    case kFreeViewShed:
        d.ViewShed.Free();
        break;
    case kFreePointToPoint:
        d.PointToPoint.Free();
        break;
    case kFreePointToPointSolution:
        d.PointToPointSolution.Free();
        break;
    default:
        break;
    }
    return TForm::MessageReceived(message, wParam, lParam);
}

// Watches the list for a drag of an entry and the splitter for a change of height. It keeps no
// event to itself: the base class decides, so the list still sees its normal clicks.
bool TGridManager::eventFilter(QObject *watched, QEvent *event) {
    if (CheckNListBox1 && watched == CheckNListBox1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press on empty space gives -1, which also means no drag, so the release that
            // follows is ignored.
            DragStart = EntryAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease && DragStart != -1) {
            int target = EntryAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            // The form's key preview may show this filter the same event twice.
            int start = std::exchange(DragStart, -1);
            // Releasing on the same entry is a plain click, and releasing outside the entries
            // cancels the move.
            if (target != -1 && target != start)
                MoveEntry(start, target);
        }
    } else if (Splitter1 && watched == Splitter1) {
        auto y = [event] {
            // Screen coordinates make the difference independent of the widget's place. A press at
            // 400 and a release at 430 give a drag of 30; the layout changes once, at the release.
            return static_cast<QMouseEvent *>(event)->globalPosition().toPoint().y();
        };
        if (event->type() == QEvent::MouseButtonPress) {
            splitterStart_ = y();
            splitterDown_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease && splitterDown_) {
            splitterDown_ = false;
            DragSplitter(y() - splitterStart_);
        }
    }
    return TForm::eventFilter(watched, event);
}

int TGridManager::EntryAt(const QPoint &point) const {
    QListWidgetItem *item = CheckNListBox1->itemAt(point);
    return item ? CheckNListBox1->row(item) : -1;
}

// Enables entries by the kinds of grid in the list, so it must run after the list has changed.
// With one classified grid alone, Reclass and the classified filter are enabled while the
// calculator and the 3D entries are not.
void TGridManager::UpdateMenuStates() {
    bool numeric = false, classified = false;
    for (GridHeader *grid : Desk().OpenGridList) {
        if (!grid)
            continue;
        numeric = numeric || grid->gridType == OV_GRID_NUMERIC;
        classified = classified || grid->gridType == OV_GRID_CLASSIFIED;
        // Once both kinds have been seen, further grids cannot change the result.
        if (numeric && classified)
            break;
    }
    bool any = !Desk().OpenGridList.empty();
    for (const char *entry :
         {"&Alter Meta Data", "&Export", "&Grid Legends", "&Reclass", "Re&project", "Resi&zer",
          "&Splicer", "&Trimmer", "Grid &Query", "&Point Inspection"})
        MenuEntry(entry)->setEnabled(any);
    MenuEntry("&Classified Grid Filter")->setEnabled(classified);
    for (const char *entry : {"&Calculator", "Point-to-Point Visi&bility", "&Viewshed Analysis",
                              "Create &Slope && Aspect", "Cr&oss Section", "&Line Inspection",
                              "&Region Inspection", "&Make 3D Drape File", "&Run 3D Viewer"})
        MenuEntry(entry)->setEnabled(numeric);
}

} // namespace ovdesk
