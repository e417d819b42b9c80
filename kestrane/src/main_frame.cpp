/*
 * Builds the viewer from the bottom up and turns menu, key and drop input into calls on one
 * document. CKsApp creates the document, then the template, then the frame, each holding
 * references to the ones before it, and takes them down in reverse. Files reach the document
 * through the template, whether they come from the command line, the Open dialog, the recent menu
 * or a drop. The frame keeps its commands as actions in a map by id, and the view triggers them
 * through that map. The document reports back through two callbacks set by the frame, which
 * refresh the title, the enabling and the recent list.
 */
#include "main_frame.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>

#include <filesystem>

#include "ks_doc.h"
#include "ks_view.h"
#include "ovforms/application.h"
#include "ovforms/dialogs.h"
#include "ovforms/help.h"
#include "ovforms/property_sheet.h"
#include "ovwin/message_box.h"
#include "ovwin/registry.h"
#include "small_dialogs.h"
#include "string_table.h"

namespace kestrane {

namespace {

const char *const kRecentFilesKey = "Software\\Kestrane\\Recent File List";
const char *const kHelpKey = "software\\brivane\\ovrelle";
constexpr int kRecentFileCount = 4;
constexpr int kHelpTopic = 38003;

// Follows the Linux link to the running executable and returns its folder with a trailing slash.
// When the link can't be read the result is empty, and a path built on it is then relative to the
// working directory.
std::string OwnFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string() + "/";
}

// Lets the splash window see every key and mouse press first.
class SplashFilter : public QObject {
protected:
    // The filter sits on the application object, so it runs before the receiver of the event.
    // Answering true stops the event there.
    bool eventFilter(QObject *, QEvent *event) override {
        return CKsSplashWnd::PreTranslateAppMessage(event);
    }
};

class CAboutDlg : public forms::CDialog {
public:
    explicit CAboutDlg(QWidget *owner) : forms::CDialog(owner, "CAboutDlg") {
        SetCaption("About Kestrane");
        SetBorderStyle(forms::bsDialog);
        SetPosition(forms::poScreenCenter);
        SetClientSize(300, 110);
        Version = new forms::TLabel(this, "Version", "Kestrane Version 3.0");
        Version->setGeometry(20, 14, 260, 20);
        Line = new forms::TLabel(this, "Line", "3-D surfaces of Ovrelle grids");
        Line->setGeometry(20, 40, 260, 20);
        OkButton = new forms::TButton(this, "OK", "OK");
        OkButton->setGeometry(110, 74, 80, 26);
        OkButton->SetDefault(true);
        BindOkCancel(OkButton, nullptr);
    }
    forms::TLabel *Version, *Line;
    forms::TButton *OkButton;
};

} // namespace

// --- Template ------------------------------------------------------------------------------

bool CKsDocTemplate::OpenDocumentFile(const std::string &path) {
    // A failed open does not bring back the earlier document: it leaves an empty, untitled one,
    // the same state as NewDocument.
    if (!doc_.OnOpenDocument(path)) {
        doc_.DeleteContents();
        doc_.SetPathName(std::string(), false);
        doc_.SetTitle(kUntitled);
        return false;
    }
    // The new path is set first and then replaced by the saved path and title if OnOpenDocument
    // left restorePathPending set. Clearing the flag matters: otherwise the next successful open
    // would get the old names again.
    doc_.SetPathName(path, false);
    if (doc_.restorePathPending) {
        doc_.SetPathName(doc_.savedPathName, true);
        doc_.SetTitle(doc_.savedTitle);
        doc_.restorePathPending = false;
    }
    return true;
}

// Contents, path and title are reset together, so that no old file name stays on an empty
// document.
void CKsDocTemplate::NewDocument() {
    doc_.DeleteContents();
    doc_.SetPathName(std::string(), false);
    doc_.SetTitle(kUntitled);
}

// --- Frame ---------------------------------------------------------------------------------

intptr_t CMainFrame::MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) {
    (void)wParam;
    // The id is 0 until it is registered, so without the second test a message 0 could match an
    // unset id.
    if (message != loadWorkspaceMessage_ || message == 0)
        return 0;
    // lParam is read as a pointer within this process and must stay valid during the call. A null
    // one loads nothing but is still answered with 1.
    if (lParam)
        doc_.LoadWorkspace(reinterpret_cast<const char *>(lParam));
    return 1;
}

// The order of the steps matters. All commands must be in the map before UpdateCommandUI runs,
// because it uses the actions without a null test; the recent menu must exist before
// LoadRecentFiles fills it; and the document's callbacks are set only when everything they touch
// is there.
CMainFrame::CMainFrame(CKsDoc &doc, CKsDocTemplate &docTemplate)
    : doc_(doc), template_(docTemplate) {
    setObjectName("CMainFrame");
    loadWorkspaceMessage_ = forms::RegisterWindowMessage("Load Kestrane Workspace");
    int width = 0, height = 0;
    FullScreenClientSize(&width, &height);
    setGeometry(0, 0, width, height);
    setAcceptDrops(true);

    QMenu *file = menuBar()->addMenu("&File");
    QAction *open = AddCommand(file, ID_FILE_OPEN, "&Open...", QKeySequence("Ctrl+O"));
    QObject::connect(open, &QAction::triggered, this, [this] { OnFileOpen(); });
    QAction *closeGrids = AddCommand(file, ID_FILE_CLOSE_GRIDS, "C&lose...");
    QObject::connect(closeGrids, &QAction::triggered, this, [this] { OnCloseGrids(); });
    QAction *closeAll = AddCommand(file, ID_FILE_CLOSE_ALL, "&Close All");
    QObject::connect(closeAll, &QAction::triggered, this, [this] {
        doc_.OnCloseAll();
        UpdateCommandUI();
    });
    file->addSeparator();
    QAction *exportPicture = AddCommand(file, ID_FILE_EXPORT, "&Export to bmp && tab...");
    file->addSeparator();
    QAction *openWorkspace = AddCommand(file, ID_FILE_OPEN_WORKSPACE, "Open &Workspace...");
    QObject::connect(openWorkspace, &QAction::triggered, this, [this] { doc_.OnOpenWorkspace(); });
    QAction *saveWorkspace = AddCommand(file, ID_FILE_SAVE_WORKSPACE, "&Save Workspace...");
    QObject::connect(saveWorkspace, &QAction::triggered, this, [this] { doc_.OnSaveWorkspace(); });
    file->addSeparator();
    QAction *print = AddCommand(file, ID_FILE_PRINT, "&Print...");
    AddCommand(file, ID_FILE_PRINT_SETUP, "P&rint Setup...");
    file->addSeparator();
    recentMenu_ = file->addMenu("Recent &File");
    file->addSeparator();
    QAction *exitCommand = AddCommand(file, ID_APP_EXIT, "E&xit");
    QObject::connect(exitCommand, &QAction::triggered, this, [this] { close(); });

    QMenu *viewMenu = menuBar()->addMenu("&View");
    QAction *sceneProperties =
        AddCommand(viewMenu, ID_VIEW_SCENE_PROPERTIES, "&Scene Properties...");
    QObject::connect(sceneProperties, &QAction::triggered, this,
                     [this] { doc_.OnSceneProperties(); });
    QAction *preferences = AddCommand(viewMenu, ID_PREFERENCES, "&Preferences...");
    QObject::connect(preferences, &QAction::triggered, this, [this] { OnPreferences(); });

    QMenu *help = menuBar()->addMenu("&Help");
    QAction *helpTopics = AddCommand(help, ID_HELP_FINDER, "&Help Topics");
    QAction *about = AddCommand(help, ID_APP_ABOUT, "&About Kestrane");
    QObject::connect(about, &QAction::triggered, this, [this] { OnAbout(); });
    QObject::connect(helpTopics, &QAction::triggered, this, [this] { OnHelp(); });
    // Keys without a menu item.
    for (auto [id, key] : {std::pair{ID_HELP, "F1"}, std::pair{ID_CONTEXT_HELP, "Shift+F1"}}) {
        // A shortcut works only if its action belongs to a widget, so these actions are added to
        // the frame itself, as no menu holds them.
        auto *action = new QAction(this);
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setShortcut(QKeySequence(key));
        addAction(action);
        commands_[id] = action;
        QObject::connect(action, &QAction::triggered, this, [this] { OnHelp(); });
    }
    // This action has neither a key nor a place in a widget, so it can be reached only through
    // Command(ID_DEFAULT_HELP).
    auto *defaultHelp = new QAction(this);
    defaultHelp->setObjectName(QStringLiteral("command%1").arg(ID_DEFAULT_HELP));
    commands_[ID_DEFAULT_HELP] = defaultHelp;
    QObject::connect(defaultHelp, &QAction::triggered, this, [this] { OnHelp(); });
    auto *newDocument = new QAction(this);
    newDocument->setObjectName(QStringLiteral("command%1").arg(ID_FILE_NEW));
    newDocument->setShortcut(QKeySequence("Ctrl+N"));
    addAction(newDocument);
    commands_[ID_FILE_NEW] = newDocument;
    QObject::connect(newDocument, &QAction::triggered, this, [this] { template_.NewDocument(); });

    view_ = new CKsView(doc_, this);
    setCentralWidget(view_);
    // The view asks for a command by id and gets the same handler as the menu. An unknown id or a
    // greyed command is dropped silently, so the view need not test for loaded grids itself.
    view_->sendCommand = [this](int id) {
        if (QAction *action = Command(id); action && action->isEnabled())
            action->trigger();
    };
    // Export and Print are connected down here because their handlers use view_, which has no
    // value until the view is made.
    QObject::connect(exportPicture, &QAction::triggered, this, [this] { view_->OnExport(); });
    QObject::connect(print, &QAction::triggered, this, [this] { view_->OnPrint(); });

    doc_.onChanged = [this] {
        UpdateTitle();
        UpdateCommandUI();
    };
    doc_.addToRecentFiles = [this](const std::string &path) { AddToRecentFiles(path); };
    LoadRecentFiles();
    UpdateTitle();
    UpdateCommandUI();
}

// The callbacks capture this frame and the document outlives it, so they are cleared first; a
// change reported while the view is being deleted then no longer reaches the frame. The view is
// deleted by hand because Qt would delete it as a child only in the base destructor, after the
// frame's own members are gone.
CMainFrame::~CMainFrame() {
    doc_.onChanged = nullptr;
    doc_.addToRecentFiles = nullptr;
    // The view writes the preferences while the document still exists.
    delete view_;
    view_ = nullptr;
}

void CMainFrame::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is hidden and shown, so the flag limits the
    // splash call to the first one.
    if (!splashShown_) {
        splashShown_ = true;
        CKsSplashWnd::ShowSplashScreen(this);
    }
}

// Registers the action under its id for Command() and names it after the id, for example
// "command57601" for ID_FILE_OPEN. Ids must be unique, since a second action with the same id
// would take the first one's place in the map.
QAction *CMainFrame::AddCommand(QMenu *menu, int id, const QString &text, const QKeySequence &key) {
    QAction *action = menu->addAction(text);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    if (!key.isEmpty())
        action->setShortcut(key);
    commands_[id] = action;
    return action;
}

// Gives null for an id that was not registered. The items of the recent menu are not in the map,
// so they aren't found here either.
QAction *CMainFrame::Command(int id) const {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

// Each id listed here must have been registered by the constructor, as the result of Command is
// used untested. With one grid loaded Close All is enabled and Close... stays grey; from two grids
// on both are enabled.
void CMainFrame::UpdateCommandUI() {
    const bool withGrids = !doc_.grids.empty();
    for (int id : {ID_FILE_CLOSE_ALL, ID_FILE_EXPORT, ID_FILE_SAVE_WORKSPACE, ID_FILE_PRINT,
                   ID_VIEW_SCENE_PROPERTIES})
        Command(id)->setEnabled(withGrids);
    Command(ID_FILE_CLOSE_GRIDS)->setEnabled(doc_.grids.size() > 1);
}

// A document titled "a.grd" gives "a.grd - Kestrane"; an empty title gives the program name alone.
void CMainFrame::UpdateTitle() {
    QString title = QString::fromStdString(doc_.GetTitle());
    setWindowTitle(title.isEmpty() ? QStringLiteral("Kestrane") : title + " - Kestrane");
}

void CMainFrame::OnFileOpen() {
    forms::TOpenDialog dialog(this);
    dialog.Filter = "Grid Files (*.grd)|*.grd|All Files (*.*)|*.*";
    dialog.DefaultExt = "grd";
    dialog.Options = forms::ofHideReadOnly | forms::ofFileMustExist;
    if (dialog.Execute())
        template_.OpenDocumentFile(dialog.FileName.toStdString());
    UpdateCommandUI();
}

void CMainFrame::OnCloseGrids() {
    CKsCloseGridsDlg dialog(doc_.grids, this);
    dialog.DoModal();
    // The number of grids may have changed in the dialog, and the enabling depends on it.
    UpdateCommandUI();
}

void CMainFrame::OnPreferences() {
    CKsPreferencesDlg dialog(doc_, this);
    dialog.DoModal();
}

void CMainFrame::OnAbout() {
    CAboutDlg dialog(this);
    dialog.DoModal();
}

// Looks the path up anew on each call, so changed registry values take effect without a restart.
// Without a usable path nothing is shown.
void CMainFrame::OnHelp() {
    std::string path = HelpFilePath(OwnFolder());
    if (path.empty())
        return;
    forms::SetHelpFile(path);
    forms::ShowHelpTopic(kHelpTopic, this);
}

// Joins the parts as plain text, so programFolder must bring its own trailing slash: "/opt/k/",
// "help" and "k.hlp" give "/opt/k/help/k.hlp". A result of 259 bytes is still returned, one of 260
// becomes empty.
std::string HelpFilePath(const std::string &programFolder) {
    std::string help, helpDir;
    if (!win::RegReadString(kHelpKey, "HELP", &help) ||
        !win::RegReadString(kHelpKey, "HELPDIR", &helpDir))
        return {};
    std::string path = programFolder + helpDir + "/" + help;
    return path.size() > 259 ? std::string() : path;
}

void CMainFrame::AddToRecentFiles(const std::string &path) {
    if (path.empty())
        return;
    // Made absolute so that the entry still opens when the program is later started from another
    // folder. Equal entries are found by their text only, so two spellings of one file stay two
    // entries.
    QString entry = QString::fromStdString(std::filesystem::absolute(path).string());
    // Removing before prepending moves a known file to the front instead of doubling it: a, b, c,
    // d becomes c, a, b, d after c is used again, and e, a, b, c after a new file e.
    recent_.removeAll(entry);
    recent_.prepend(entry);
    while (recent_.size() > kRecentFileCount)
        recent_.removeLast();
    SaveRecentFiles();
    RebuildRecentMenu();
}

// Builds all items anew, because the number and the id of an item follow from its place in the
// list. The first entry reads "&1 " and its path, so the digit is its menu key.
void CMainFrame::RebuildRecentMenu() {
    recentMenu_->clear();
    recentMenu_->setEnabled(!recent_.isEmpty());
    for (int i = 0; i < recent_.size(); ++i) {
        QAction *action =
            recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(recent_[i]));
        action->setObjectName(QStringLiteral("command%1").arg(ID_FILE_MRU_FILE1 + i));
        // The handler keeps its own copy of the path, so a later change of recent_ can't alter
        // what this item opens.
        QString path = recent_[i];
        QObject::connect(action, &QAction::triggered, this, [this, path] {
            template_.OpenDocumentFile(path.toStdString());
            UpdateCommandUI();
        });
    }
}

// Reads File1 to File4 and skips missing or empty values, so the list closes its gaps: File1 and
// File3 alone give entries 1 and 2. Nothing is written back here.
void CMainFrame::LoadRecentFiles() {
    recent_.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        std::string path;
        if (win::RegReadString(kRecentFilesKey, "File" + std::to_string(i), &path) && !path.empty())
            recent_ << QString::fromStdString(path);
    }
    RebuildRecentMenu();
}

// Writes all four values even for a shorter list. The unused ones become empty strings, which
// LoadRecentFiles skips; otherwise entries dropped from the list would return at the next start.
void CMainFrame::SaveRecentFiles() const {
    win::RegistryBatch batch;
    for (int i = 0; i < kRecentFileCount; ++i)
        win::RegWriteString(kRecentFilesKey, "File" + std::to_string(i + 1),
                            i < recent_.size() ? recent_[i].toStdString() : std::string());
}

// Accepts anything that carries URLs; whether the first is a local file is tested only on the
// drop.
void CMainFrame::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent *event) {
    // Only the first URL counts: further files are ignored, and nothing opens when the first one
    // is not local, even if a later one is.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    template_.OpenDocumentFile(urls.front().toLocalFile().toStdString());
    UpdateCommandUI();
}

// --- Program -------------------------------------------------------------------------------

CKsApp::CKsApp() = default;

// The filter goes first, so it sees no events while the windows are destroyed. It is missing when
// InitInstance stopped early, and qApp is null once the application object is gone. Frame,
// template and document follow in the reverse order of their references.
CKsApp::~CKsApp() {
    if (splashFilter_ && qApp)
        qApp->removeEventFilter(splashFilter_.get());
    frame_.reset();
    template_.reset();
    doc_.reset();
}

bool CKsApp::InitInstance(const std::vector<std::string> &arguments,
                          const std::string &programFolder) {
    // The first argument that isn't empty is the grid to open; the rest are ignored. The splash is
    // enabled only when there is none.
    std::string path;
    for (const std::string &a : arguments)
        if (!a.empty()) {
            path = a;
            break;
        }
    CKsSplashWnd::EnableSplashScreen(path.empty());
    forms::SetApplicationTitle("Kestrane");
    doc_ = std::make_unique<CKsDoc>(programFolder);
    // Tested before a frame exists, so the message box has no owner and Frame() stays null after
    // this failure.
    if (!doc_->OvgateLoaded()) {
        win::MessageBox(nullptr, "Could not load ovgate dll.", "Kestrane", win::MB_ICONERROR);
        return false;
    }
    template_ = std::make_unique<CKsDocTemplate>(*doc_);
    frame_ = std::make_unique<CMainFrame>(*doc_, *template_);
    forms::SetApplicationOwner(frame_.get());
    splashFilter_ = std::make_unique<SplashFilter>();
    qApp->installEventFilter(splashFilter_.get());
    if (path.empty()) {
        template_->NewDocument();
    } else if (!template_->OpenDocumentFile(path)) {
        // The owner is withdrawn before the frame is destroyed, so that the forms library keeps no
        // pointer to a deleted window.
        forms::SetApplicationOwner(nullptr);
        frame_.reset();
        return false;
    }
    return true;
}

} // namespace kestrane
