/*
 * Shows the file system as a folder tree, a combo of parent folders and a file list that follow
 * one path, held by the tree in path_. A change of folder goes through the tree's Selected, which
 * stores the path, then updates the combo, the list and the OnChange handler in that order. The
 * combo and list keep no path of their own; a choice in the combo goes back to the tree through
 * SetSelectedPath. SetShellTree makes the links in both directions.
 */
#include "ovforms/shell_controls.h"

#include "ovforms/dictionary.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

namespace forms {
namespace {
bool Refuse(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}
} // namespace

TPTShellTree::TPTShellTree(QWidget *parent, const QString &name)
    : QTreeView(parent), model_(new QFileSystemModel(this)) {
    setObjectName(name);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | QDir::Hidden);
    model_->setRootPath(QDir::rootPath());
    setModel(model_);
    // Column 0 holds the name; the size, type and date columns are hidden.
    for (int c = 1; c < model_->columnCount(); ++c)
        hideColumn(c);
    header()->hide();
    setRootIndex(model_->index(QDir::rootPath()));
    // This must follow setModel, which installs a new selection model; a connection made earlier
    // would listen to the old one.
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
    // path_ is set before the followers run, because they read it back from the tree. The test
    // above stops a repeated path from being announced twice.
    path_ = QDir::cleanPath(path);
    if (combo_)
        combo_->Follow();
    if (list_)
        list_->Refresh();
    if (OnChange)
        OnChange(this);
}

bool TPTShellTree::SetSelectedPath(const QString &path) {
    QFileInfo info(path);
    if (!info.isDir())
        return false;
    // Made absolute and clean so that it compares equal to path_: with /usr as the working
    // directory, "lib/../share" becomes "/usr/share".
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
    // If the index was already current, no change is signalled, so the path is announced by hand.
    // This can happen after Refresh has cleared path_.
    if (path_ != clean)
        Selected(index);
    return true;
}

void TPTShellTree::Refresh() {
    QString keep = path_;
    // The model ignores a root path equal to the one it has, so it is switched to an empty path
    // and back.
    model_->setRootPath(QString());
    model_->setRootPath(QDir::rootPath());
    setRootIndex(model_->index(QDir::rootPath()));
    if (!keep.isEmpty() && QFileInfo(keep).isDir()) {
        // Without this, SetSelectedPath would find the path unchanged and return before the combo,
        // list and OnChange heard of the refresh.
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
    // Takes the first free name: "New Folder", then "New Folder (2)", then "New Folder (3)".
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
        // The path is taken out as a string first, because SetSelectedPath comes back through
        // Follow, which clears these items.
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
        // cdUp fails at the root and ends the loop. Prepending puts the root first and the
        // selected folder last, which is why the last entry becomes current.
        while (dir.cdUp())
            chain.prepend(dir.absolutePath());
        for (int i = 0; i < chain.size(); ++i) {
            // The root has no file name, so its full path is shown. For /usr/share the entries
            // read "/", "usr" and "share", indented by 0, 2 and 4 spaces, with the full path as
            // item data.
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
            // setCurrentIndex does not emit activated, so it is emitted here to take the same
            // route as a user's choice. That can rebuild the entries, hence the immediate return.
            emit activated(i);
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("no entry %1").arg(value);
    return false;
}

// --- TPTShellList ---

TPTShellList::TPTShellList(QWidget *parent, const QString &name) : QListWidget(parent) {
    setObjectName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!programChange_ && OnClick)
            OnClick(this);
    });
}

TPTShellList::~TPTShellList() {
    // The tree holds a plain link to its list; it is cleared only if another list has not taken
    // the place since.
    if (tree_ && tree_->list_ == this)
        tree_->list_ = nullptr;
}

void TPTShellList::SetShellTree(TPTShellTree *tree) {
    if (tree_ && tree_->list_ == this)
        tree_->list_ = nullptr;
    tree_ = tree;
    if (tree)
        tree->list_ = this;
    Refresh();
}

void TPTShellList::SetFilter(const QString &filter) {
    filter_ = filter;
    Refresh();
}

bool TPTShellList::MultiSelect() const {
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TPTShellList::SetMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                        : QAbstractItemView::SingleSelection);
}

QString TPTShellList::Folder() const {
    return tree_ ? tree_->SelectedPath() : QString();
}

void TPTShellList::Refresh() {
    // clear() can change the selection, and the flag keeps that from reaching OnClick as if the
    // user had clicked.
    programChange_ = true;
    clear();
    const QString folder = Folder();
    if (!folder.isEmpty()) {
        QStringList patterns;
        // A filter of "*.cpp; *.h" gives the patterns "*.cpp" and "*.h". An empty filter gives no
        // patterns, which entryList takes as no restriction.
        for (const QString &pattern : filter_.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << pattern.trimmed();
        QDir dir(folder);
        for (const QString &file :
             dir.entryList(patterns, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase))
            addItem(file);
    }
    programChange_ = false;
}

QStringList TPTShellList::SelectedFiles() const {
    QStringList files;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            files << item(i)->text();
    return files;
}

bool TPTShellList::ScriptSet(const QString &value, QString *error) {
    const QStringList wanted = value.split(QLatin1Char('|'));
    if (wanted.size() > 1 && !MultiSelect())
        return Refuse(error, QStringLiteral("one file only in \"%1\"").arg(objectName()));
    // Names are resolved to rows before the selection is touched, so an unknown name leaves it as
    // it was. Matching ignores case.
    std::vector<int> rows;
    for (const QString &one : wanted) {
        const auto found = findItems(one, Qt::MatchFixedString);
        if (found.isEmpty())
            return Refuse(error, QStringLiteral("no file \"%1\"").arg(one));
        rows.push_back(row(found.first()));
    }
    programChange_ = true;
    clearSelection();
    for (int r : rows)
        item(r)->setSelected(true);
    // Moves the current row without selecting or clearing, so the rows picked above stay selected.
    // split returns at least one piece, so rows is not empty here.
    setCurrentRow(rows.back(), QItemSelectionModel::Current);
    programChange_ = false;
    if (OnClick)
        OnClick(this);
    return true;
}

} // namespace forms
