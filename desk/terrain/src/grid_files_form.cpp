/*
 * Lets the user browse folders for grid tables and opens the picked ones in the host. A folder
 * change in the tree sets off FolderChange, which scans that folder's *.tab files for either grid
 * marker and puts the hits in the list; selecting rows there mirrors their names in the edit. OK
 * or a double click then sends two host statements for each selected row. The last folder is
 * shared with other dialogs through Desk().LastDirectory, read when the form is shown and written
 * back when it is destroyed.
 */
#include "grid_files_form.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include "desk_state.h"
#include "dialog_openers.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovforms/placement.h"

namespace ovdesk {

// Unescaped, the text sought is "\Ov\Grid" = "Numeric", with its quotes and the blanks around the
// equals sign. FormShow hands both markers to the scan, and a table that holds either one is
// listed.
const char *const TGridFiles::kNumericMarker = "\"\\Ov\\Grid\" = \"Numeric\"";
const char *const TGridFiles::kCharacterMarker = "\"\\Ov\\Grid\" = \"Character\"";

namespace {

constexpr int kHelpContext = 28456;
// Room for two rows of controls: the lower button starts at 33 and is 24 high, so it ends at 57,
// inside the 64.
constexpr int kBottomHeight = 64;

// Shared by the constructor, which restores the window's place, and FormClose, which saves it.
// Both have to use the same prefix, or the saved place would not be found again.
forms::WindowPlacement Placement() {
    forms::WindowPlacement placement;
    placement.prefix = "GF";
    placement.defaultWidth = 500;
    placement.defaultHeight = 300;
    return placement;
}

// A flat tool button that leaves the focus where it is, so that "new folder" still finds the
// tree focused.
forms::TButton *ToolButton(QWidget *parent, const char *name, const char *caption,
                           const char *hint) {
    auto *button = new forms::TButton(parent, name, caption);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(26, 24);
    button->setToolTip(QString::fromStdString(Tr(hint)));
    return button;
}

} // namespace

TGridFiles::TGridFiles(QWidget *owner) : TForm(owner, "GridFiles") {
    SetCaption("Open Grid");
    SetBorderStyle(forms::bsSizeToolWin);
    // Resized by its frame, as a tool window is: no grip in the corner over the buttons.
    setSizeGripEnabled(false);
    SetPosition(forms::poDesigned);
    SetHelpContext(kHelpContext);
    setMinimumSize(390, 240);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName("TopPanel");
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(4, 2, 4, 2);
    Label1 = new forms::TLabel(TopPanel, "Label1", "Look &in:");
    PTShellCombo1 = new forms::TPTShellCombo(TopPanel, "PTShellCombo1");
    Label1->SetFocusControl(PTShellCombo1);
    UpOneLevelBtn = ToolButton(TopPanel, "UpOneLevelBtn", "^", "Up One Level");
    ShowDesktopBtn = ToolButton(TopPanel, "ShowDesktopBtn", "~", "Show Desktop");
    CreateNewFolderBtn = ToolButton(TopPanel, "CreateNewFolderBtn", "+", "Create New Folder");
    ShowTreeBtn = ToolButton(TopPanel, "ShowTreeBtn", "T", "Show Tree");
    ShowTreeBtn->setCheckable(true);
    ShowTreeBtn->setChecked(true);
    top->addWidget(Label1);
    top->addWidget(PTShellCombo1, 1);
    for (QWidget *w : {UpOneLevelBtn, ShowDesktopBtn, CreateNewFolderBtn, ShowTreeBtn})
        top->addWidget(w);
    layout->addWidget(TopPanel);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    PTShellTree1 = new forms::TPTShellTree(Splitter1, "PTShellTree1");
    ListBox1 = new forms::TListBox(Splitter1, "ListBox1");
    ListBox1->SetSorted(true);
    ListBox1->SetMultiSelect(true);
    Splitter1->addWidget(PTShellTree1);
    Splitter1->addWidget(ListBox1);
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);
    // FolderChange is bound to the tree alone, so a folder chosen through the combo or the up
    // button reaches the file list by way of this link.
    PTShellCombo1->SetShellTree(PTShellTree1);

    BottomPanel = new forms::TPanel(this, "BottomPanel");
    BottomPanel->setFixedHeight(kBottomHeight);
    Label2 = new forms::TLabel(BottomPanel, "Label2", "File &name:");
    Edit1 = new forms::TEdit(BottomPanel, "Edit1");
    Label2->SetFocusControl(Edit1);
    Label3 = new forms::TLabel(BottomPanel, "Label3", "Files of &type:");
    FileTypesCbx = new forms::TComboBox(BottomPanel, "FileTypesCbx");
    FileTypesCbx->AddItem(QString::fromStdString(Tr("*.tab files for .grd and .grc grids")));
    Label3->SetFocusControl(FileTypesCbx);
    Button1 = new forms::TButton(BottomPanel, "Button1", "OK");
    Button1->SetDefault(true);
    Button2 = new forms::TButton(BottomPanel, "Button2", "Cancel");
    Button2->SetCancel(true);
    Button2->ModalResult = forms::mrCancel;
    // The scan shows the file it examines in a label nobody sees.
    InfoLabel = new forms::TLabel(BottomPanel, "InfoLabel");
    InfoLabel->hide();
    layout->addWidget(BottomPanel);

    FileScan1 = std::make_unique<TFileScan>(this);
    // Button1Click joins each listed line to the selected folder, so the scan stays in that one
    // folder and gives names without their directory. A hit from a subfolder would be joined to
    // the wrong path.
    FileScan1->FileSpecs = "*.tab";
    FileScan1->SearchType = st_Or;
    FileScan1->SearchStringType = sst_Normal;
    FileScan1->CaseSense = false;
    FileScan1->IncSubDir = false;
    FileScan1->IncDirName = false;
    FileScan1->MatchLimit = 0;
    FileScan1->CurrInfoLabel = InfoLabel;

    PTShellTree1->OnChange = Bind(&TGridFiles::FolderChange);
    UpOneLevelBtn->OnClick = [this](forms::TObject *) { PTShellCombo1->UpOneLevel(); };
    ShowDesktopBtn->OnClick = [this](forms::TObject *) { PTShellTree1->SelectBase(); };
    CreateNewFolderBtn->OnClick = [this](forms::TObject *) {
        if (PTShellTree1->hasFocus())
            PTShellTree1->CreateNewFolder();
    };
    ShowTreeBtn->OnClick = [this](forms::TObject *) {
        PTShellTree1->setVisible(ShowTreeBtn->isChecked());
    };
    QObject::connect(ListBox1, &QListWidget::itemSelectionChanged, this,
                     [this] { ListSelectionChange(); });
    ListBox1->OnDblClick = Bind(&TGridFiles::Button1Click);
    Button1->OnClick = Bind(&TGridFiles::Button1Click);

    // Restored once the controls exist: a change of size can lead to FormResize, which moves the
    // controls of the bottom panel.
    forms::RestorePlacement(*this, Placement());
    PlaceBottomPanel();
}

// The folder is kept however the dialog was closed, by OK or by Cancel. The tree is still alive
// here, since Qt deletes child widgets in a base class destructor, after this body has run.
TGridFiles::~TGridFiles() {
    Desk().LastDirectory = PTShellTree1->SelectedPath().toStdString();
    FileScan1->SearchStrings.clear();
    FileScan1->Results.clear();
    ListBox1->Clear();
}

void TGridFiles::PlaceBottomPanel() {
    // OK and Cancel 75 pixels left of the panel's right edge; the name edit 149 and the type
    // list 147 pixels narrower than the panel, less the room their labels take beyond the
    // designed 72.
    const int width = std::max(BottomPanel->width(), minimumWidth() - 8);
    constexpr int kLabelRoom = 24;
    Label2->setGeometry(6, 9, 88, 16);
    Edit1->setGeometry(72 + kLabelRoom, 6, width - 149 - kLabelRoom, 22);
    Label3->setGeometry(6, 37, 88, 16);
    FileTypesCbx->setGeometry(72 + kLabelRoom, 34, width - 147 - kLabelRoom, 22);
    Button1->setGeometry(width - 75, 5, 70, 24);
    Button2->setGeometry(width - 75, 33, 70, 24);
}

void TGridFiles::FormResize() {
    PlaceBottomPanel();
}

void TGridFiles::FormShow() {
    PTShellTree1->Refresh();
    // Set before the path below, because selecting a folder can start a scan through FolderChange.
    FileScan1->SearchStrings = {kNumericMarker, kCharacterMarker};
    const std::string &last = Desk().LastDirectory;
    // A remembered folder that has since gone is passed over, and the tree keeps its own
    // selection.
    if (!last.empty() && QFileInfo(QString::fromStdString(last)).isDir())
        PTShellTree1->SetSelectedPath(QString::fromStdString(last));
    FileTypesCbx->SetItemIndex(0);
    PTShellCombo1->setFocus();
    PlaceBottomPanel();
}

void TGridFiles::FormClose(forms::TCloseAction &action) {
    (void)action;
    forms::SavePlacement(*this, Placement());
}

void TGridFiles::FolderChange(forms::TObject *) {
    FileScan1->Directory = PTShellTree1->SelectedPath().toStdString();
    // Qt keeps override cursors on a stack, so both ways out of this method, the failing one
    // included, have to restore exactly once.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Emptied before the scan, so that a failure does not leave the previous folder's files on
    // view.
    ListBox1->Clear();
    try {
        // The results are read straight after this call, so the scan has to be finished when it
        // returns.
        FileScan1->SetStartScan(true);
    } catch (const std::exception &) {
        // An unreadable folder (or a date the scan cannot take) leaves the list empty.
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    for (const std::string &line : FileScan1->Results)
        ListBox1->AddItem(QString::fromStdString(line));
    QGuiApplication::restoreOverrideCursor();
}

// One selected row shows its bare name, several show as "a.tab" "b.tab" with a blank after each,
// and no selection clears the edit. Button1Click reads the list's selection, not this text.
void TGridFiles::ListSelectionChange() {
    QStringList chosen;
    for (int i = 0; i < ListBox1->Count(); ++i)
        if (ListBox1->Selected(i))
            chosen << ListBox1->Item(i);
    if (chosen.size() == 1) {
        Edit1->SetText(chosen.front());
        return;
    }
    QString names;
    for (const QString &name : chosen)
        names += '"' + name + "\" ";
    Edit1->SetText(names);
}

void TGridFiles::Button1Click(forms::TObject *) {
    QString folder = PTShellTree1->SelectedPath();
    // A root path already ends in a slash; other folders need one before the file name is
    // appended.
    if (!folder.endsWith('/'))
        folder += '/';
    try {
        for (int i = 0; i < ListBox1->Count(); ++i) {
            if (!ListBox1->Selected(i))
                continue;
            HostDo("Open Table " + Quote((folder + ListBox1->Item(i)).toStdString()));
            // In MapBasic, TableInfo(0,1) gives the name of the table opened last, so this
            // statement has to follow its own Open Table directly. Opening the whole selection
            // first would map the last table repeatedly.
            HostDo("Map from TableInfo(0,1)");
        }
    } catch (const HostError &error) {
        // The host's own refusal (a table it cannot open), as its message says it.
        ShowError(error.what());
        // Without a modal result the dialog stays open with its selection. Tables opened before
        // the refusal are not closed again here, and the rows after it are not tried.
        return;
    }
    SetModalResult(forms::mrOk);
}

void OpenGridFiles() {
    TGridFiles dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// Initialising this constant makes the registration run at program start; the comma expression
// only supplies a value for it.
const bool registered = (RegisterDialogOpener("TGridFiles", &OpenGridFiles), true);
} // namespace

} // namespace ovdesk
