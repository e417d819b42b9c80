#include "ovforms/shell_controls.h"

#include "ovforms/dictionary.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

namespace forms {

TPTShellTree::TPTShellTree(QWidget *parent, const QString &name)
    : QTreeView(parent), model_(new QFileSystemModel(this)) {
    setObjectName(name);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | QDir::Hidden);
    model_->setRootPath(QDir::rootPath());
    setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        hideColumn(c);
    header()->hide();
    setRootIndex(model_->index(QDir::rootPath()));
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) { Selected(index); });
}

QString TPTShellTree::BaseFolder() const {
    return QDir::homePath();
}

void TPTShellTree::Selected(const QModelIndex &index) {
    QString path = model_->filePath(index);
    if (path.isEmpty() || path == path_)
        return;
    path_ = QDir::cleanPath(path);
    if (combo_)
        combo_->Follow();
    if (OnChange)
        OnChange(this);
}

bool TPTShellTree::SetSelectedPath(const QString &path) {
    QFileInfo info(path);
    if (!info.isDir())
        return false;
    QString clean = QDir::cleanPath(info.absoluteFilePath());
    QModelIndex index = model_->index(clean);
    if (!index.isValid())
        return false;
    expand(index.parent());
    scrollTo(index);
    if (clean == path_)
        return true;
    // The selection model reports the change, which sets path_ and tells the owner.
    setCurrentIndex(index);
    if (path_ != clean)
        Selected(index);
    return true;
}

void TPTShellTree::Refresh() {
    QString keep = path_;
    model_->setRootPath(QString());
    model_->setRootPath(QDir::rootPath());
    setRootIndex(model_->index(QDir::rootPath()));
    if (!keep.isEmpty() && QFileInfo(keep).isDir()) {
        path_.clear();
        SetSelectedPath(keep);
    }
}

QString TPTShellTree::CreateNewFolder() {
    if (path_.isEmpty())
        return {};
    QDir parent(path_);
    QString base = Translate(QStringLiteral("New Folder"));
    QString name = base;
    for (int n = 2; parent.exists(name); ++n)
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    if (!parent.mkdir(name))
        return {};
    QString made = parent.filePath(name);
    SetSelectedPath(made);
    return made;
}

bool TPTShellTree::ScriptSet(const QString &value, QString *error) {
    if (SetSelectedPath(value))
        return true;
    if (error)
        *error = QStringLiteral("no folder %1").arg(value);
    return false;
}

TPTShellCombo::TPTShellCombo(QWidget *parent, const QString &name) : QComboBox(parent) {
    setObjectName(name);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (tree_ && !following_)
            tree_->SetSelectedPath(itemData(index).toString());
    });
}

void TPTShellCombo::SetShellTree(TPTShellTree *tree) {
    tree_ = tree;
    if (tree)
        tree->combo_ = this;
    Follow();
}

void TPTShellCombo::Follow() {
    following_ = true;
    clear();
    if (tree_ && !tree_->SelectedPath().isEmpty()) {
        QStringList chain;
        QDir dir(tree_->SelectedPath());
        chain << dir.absolutePath();
        while (dir.cdUp())
            chain.prepend(dir.absolutePath());
        for (int i = 0; i < chain.size(); ++i) {
            QString shown = i == 0 ? chain[i] : QFileInfo(chain[i]).fileName();
            addItem(QString(i * 2, QLatin1Char(' ')) + shown, chain[i]);
        }
        setCurrentIndex(count() - 1);
    }
    following_ = false;
}

void TPTShellCombo::UpOneLevel() {
    if (!tree_ || tree_->SelectedPath().isEmpty())
        return;
    QDir dir(tree_->SelectedPath());
    if (dir.cdUp())
        tree_->SetSelectedPath(dir.absolutePath());
}

bool TPTShellCombo::ScriptSet(const QString &value, QString *error) {
    for (int i = 0; i < count(); ++i) {
        if (itemData(i).toString() == QDir::cleanPath(value)) {
            setCurrentIndex(i);
            emit activated(i);
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("no entry %1").arg(value);
    return false;
}

} // namespace forms
