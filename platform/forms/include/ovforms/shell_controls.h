// The folder tree and the folder combo and file list bound to it, over the file system (Qt's
// model).
// The tree reports a change of its selected folder, gives and takes the selected folder's
// path, can be refilled, can select its base folder (the user's home, standing for the
// desktop) and can make a folder; the combo shows the selected folder's path from the root
// and goes up one level.
#pragma once
#include "ovforms/vcl.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QTreeView>

class QFileSystemModel;

namespace forms {

class TPTShellCombo;
class TPTShellList;

class OVFORMS_API TPTShellTree : public QTreeView, public Scriptable {
    Q_OBJECT
public:
    TPTShellTree(QWidget *parent, const QString &name);

    QString SelectedPath() const { return path_; }
    // false when the folder does not exist (the selection stays).
    bool SetSelectedPath(const QString &path);
    void Refresh();
    QString BaseFolder() const;
    void SelectBase() { SetSelectedPath(BaseFolder()); }
    // Makes "New Folder" (or "New Folder (2)", ...) under the selected folder and selects
    // it; the new folder's path, empty when it could not be made.
    QString CreateNewFolder();

    bool ScriptSet(const QString &value, QString *error) override; // a folder path
    TNotifyEvent OnChange;

private:
    friend class TPTShellCombo;
    friend class TPTShellList;
    void Selected(const QModelIndex &index);
    QFileSystemModel *model_;
    QString path_;
    TPTShellCombo *combo_ = nullptr;
    TPTShellList *list_ = nullptr;
};

class OVFORMS_API TPTShellCombo : public QComboBox, public Scriptable {
    Q_OBJECT
public:
    TPTShellCombo(QWidget *parent, const QString &name);
    void SetShellTree(TPTShellTree *tree);
    TPTShellTree *ShellTree() const { return tree_; }
    void UpOneLevel();
    // Refills the entries from the tree's folder: the folder and each folder above it.
    void Follow();
    bool ScriptSet(const QString &value, QString *error) override; // an entry's path

private:
    TPTShellTree *tree_ = nullptr;
    bool following_ = false;
};

// The files of the tree's selected folder that match the filter ("*.grd;": patterns
// separated by ";"), sorted by name; refilled whenever the tree's folder changes. One file or,
// with MultiSelect, several can be selected; OnClick follows every change of the selection.
class OVFORMS_API TPTShellList : public QListWidget, public Scriptable {
    Q_OBJECT
public:
    TPTShellList(QWidget *parent, const QString &name);
    ~TPTShellList() override;
    void SetShellTree(TPTShellTree *tree);
    TPTShellTree *ShellTree() const { return tree_; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString &filter);
    bool MultiSelect() const;
    void SetMultiSelect(bool on);
    void Refresh();
    // The tree's folder ("" without a tree or folder).
    QString Folder() const;
    // The names (without folder) of the selected files, in list order.
    QStringList SelectedFiles() const;
    int SelCount() const { return int(selectedItems().size()); }
    // File names separated by "|" ("a.grd|b.grd"), each listed in the folder.
    bool ScriptSet(const QString &value, QString *error) override;
    TNotifyEvent OnClick;

private:
    QPointer<TPTShellTree> tree_; // the tree may go first among siblings
    QString filter_;
    bool programChange_ = false;
};

} // namespace forms
