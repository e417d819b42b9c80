// The folder tree and the folder combo bound to it, over the file system (Qt's model).
// The tree reports a change of its selected folder, gives and takes the selected folder's
// path, can be refilled, can select its base folder (the user's home, standing for the
// desktop) and can make a folder; the combo shows the selected folder's path from the root
// and goes up one level.
#pragma once
#include "ovforms/vcl.h"

#include <QComboBox>
#include <QTreeView>

class QFileSystemModel;

namespace forms {

class TPTShellCombo;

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
    void Selected(const QModelIndex &index);
    QFileSystemModel *model_;
    QString path_;
    TPTShellCombo *combo_ = nullptr;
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

} // namespace forms
