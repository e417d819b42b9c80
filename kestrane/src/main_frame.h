// The program, its document template and its main frame: start order, the commands with
// their texts, keys and enabling, the four recent files, dropped files and help.
#pragma once
#include <QMainWindow>

#include "ovforms/form.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace kestrane {

class CKsDoc;
class CKsView;

// Command ids of the menus and keys.
enum CommandId : int {
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE_GRIDS = 32795,
    ID_FILE_CLOSE_ALL = 32793,
    ID_FILE_EXPORT = 32783,
    ID_FILE_OPEN_WORKSPACE = 32790,
    ID_FILE_SAVE_WORKSPACE = 32791,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_MRU_FILE1 = 57616,
    ID_APP_EXIT = 57665,
    ID_VIEW_SCENE_PROPERTIES = 32787,
    ID_PREFERENCES = 32792,
    ID_HELP_FINDER = 57667,
    ID_HELP = 57670,
    ID_CONTEXT_HELP = 57669,
    ID_DEFAULT_HELP = 57671,
    ID_APP_ABOUT = 57664,
    ID_FILE_NEW = 57600,
};

// The single-document template: opens a file into the one document and, after a Cancel
// over loaded grids, puts back the earlier path name and title.
class CKsDocTemplate {
public:
    explicit CKsDocTemplate(CKsDoc &doc) : doc_(doc) {}
    bool OpenDocumentFile(const std::string &path);
    // File New: the document emptied and untitled.
    void NewDocument();

private:
    CKsDoc &doc_;
};

class CMainFrame : public QMainWindow, public forms::TMessageTarget {
public:
    CMainFrame(CKsDoc &doc, CKsDocTemplate &docTemplate);
    ~CMainFrame() override;

    // The registered message "Load Kestrane Workspace": lParam is the address of a
    // zero-terminated workspace path, loaded into the document; the answer is 1.
    intptr_t MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) override;
    unsigned LoadWorkspaceMessage() const { return loadWorkspaceMessage_; }

    CKsView *View() const { return view_; }
    QAction *Command(int id) const;
    // Greys the commands that need grids (or more than one grid).
    void UpdateCommandUI();
    void UpdateTitle();
    QStringList RecentFiles() const { return recent_; }
    void AddToRecentFiles(const std::string &path);
    void OnHelp();
    void OnAbout();
    void OnCloseGrids();
    void OnPreferences();
    void OnFileOpen();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QAction *AddCommand(QMenu *menu, int id, const QString &text, const QKeySequence &key = {});
    void RebuildRecentMenu();
    void LoadRecentFiles();
    void SaveRecentFiles() const;

    CKsDoc &doc_;
    CKsDocTemplate &template_;
    CKsView *view_;
    QMenu *recentMenu_ = nullptr;
    QStringList recent_;
    std::map<int, QAction *> commands_;
    bool splashShown_ = false;
    unsigned loadWorkspaceMessage_ = 0;
};

// The program object: the start order of the viewer over an existing QApplication.
class CKsApp {
public:
    CKsApp();
    ~CKsApp();
    // arguments without the program name. False: the program ends (exit code 1).
    bool InitInstance(const std::vector<std::string> &arguments,
                      const std::string &programFolder = {});
    CKsDoc *Document() const { return doc_.get(); }
    CMainFrame *Frame() const { return frame_.get(); }

private:
    std::unique_ptr<CKsDoc> doc_;
    std::unique_ptr<CKsDocTemplate> template_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<QObject> splashFilter_;
};

// The help file of the registry values "HELP" and "HELPDIR": the program folder, HELPDIR,
// "/" and HELP; empty when either is missing or the path is too long.
std::string HelpFilePath(const std::string &programFolder);

} // namespace kestrane
