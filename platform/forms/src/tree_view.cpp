/*
 * Implements a one-column tree with pictures, label editing, drag and drop and text commands,
 * built on QTreeWidget. Nodes hold picture indices, and the tree turns these into one composed
 * icon per node, which has to be rebuilt whenever an index, an image list or the current node
 * changes. User input and script commands end in the same callbacks, so a script exercises the
 * program's handlers as a user would. Two pieces of state tie this together: lastSelected_, which
 * decides whether a selection change is reported, and the process-wide dragSource, which is set
 * just while a real drag runs.
 */
#include "ovforms/tree_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

#include "ovforms/modal_driver.h"

namespace forms {

namespace {

// The tree a drag of this process started from; drops come only from such trees.
QPointer<TTreeView> dragSource;

// The payload is the node's path, but the drop side checks just that this format is present and
// takes the source tree from dragSource.
constexpr const char *kDragFormat = "application/x-ovrelle-tree-node";

} // namespace

// The label editor of a tree: the characters typed into it pass the tree's OnKeyPress, the
// text it leaves the tree's OnEdited.
class LabelDelegate : public QStyledItemDelegate {
public:
    // The tree is also the QObject parent, so it deletes the delegate and tree_ stays valid for
    // the delegate's life.
    explicit LabelDelegate(TTreeView *tree) : QStyledItemDelegate(tree), tree_(tree) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Sends the editor's key presses through TTreeView::eventFilter, where OnKeyPress can
        // refuse a character before the editor sees it.
        if (editor)
            editor->installEventFilter(tree_);
        return editor;
    }
    // Nothing is written to the model here. The text goes to LabelEdited, so that OnEdited runs
    // before the node takes its new label.
    void setModelData(QWidget *editor, QAbstractItemModel *,
                      const QModelIndex &index) const override {
        auto *line = qobject_cast<QLineEdit *>(editor);
        auto *node = static_cast<TTreeNode *>(tree_->itemFromIndex(index));
        if (line && node)
            tree_->LabelEdited(node, line->text());
    }

private:
    TTreeView *tree_;
};

// ---- TImageList ----

int TImageList::Add(const QImage &image) {
    // Pictures are stored as kSize squares. Others are stretched without keeping their
    // proportions, which lets IconOf draw them at fixed offsets.
    QImage sized = image.size() == QSize(kSize, kSize)
                       ? image
                       : image.scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    images_.push_back(sized.convertToFormat(QImage::Format_ARGB32));
    if (OnChange)
        OnChange();
    return Count() - 1;
}

// An index outside the list is refused without a call to OnChange; Replace does not append.
bool TImageList::Replace(int index, const QImage &image) {
    if (index < 0 || index >= Count())
        return false;
    QImage sized = image.size() == QSize(kSize, kSize)
                       ? image
                       : image.scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    images_[static_cast<size_t>(index)] = sized.convertToFormat(QImage::Format_ARGB32);
    if (OnChange)
        OnChange();
    return true;
}

// Drops the picture at index and all after it: DeleteFrom(2) on five pictures keeps 0 and 1. A
// negative index empties the list, and an index past the end changes nothing and reports nothing.
void TImageList::DeleteFrom(int index) {
    if (index < 0)
        index = 0;
    if (index < Count()) {
        images_.resize(static_cast<size_t>(index));
        if (OnChange)
            OnChange();
    }
}

// A null image stands for "no picture", so callers can pass -1 or a stale index without checking
// it first.
QImage TImageList::Image(int index) const {
    return index >= 0 && index < Count() ? images_[static_cast<size_t>(index)] : QImage();
}

// Returns an invalid QColor when the picture is missing or the point lies outside it.
QColor TImageList::Pixel(int index, int x, int y) const {
    const QImage image = Image(index);
    if (image.isNull() || !image.valid(x, y))
        return QColor();
    return image.pixelColor(x, y);
}

// ---- TTreeNode ----

void TTreeNode::SetText(const QString &text) { setText(0, text); }

void TTreeNode::SetImageIndex(int index) {
    image_ = index;
    Redraw();
}

void TTreeNode::SetSelectedIndex(int index) {
    selectedImage_ = index;
    Redraw();
}

void TTreeNode::SetStateIndex(int index) {
    stateImage_ = index;
    Redraw();
}

// The item keeps a finished icon, so a changed index shows only after this call. A node that is
// not in a tree yet is left alone.
void TTreeNode::Redraw() {
    if (TTreeView *tree = TreeView())
        setIcon(0, tree->IconOf(*this));
}

// The cast relies on the tree's items being TTreeNode objects, as those made by AddChild and
// AddChildFirst are.
TTreeNode *TTreeNode::Parent() const { return static_cast<TTreeNode *>(parent()); }

TTreeNode *TTreeNode::GetFirstChild() const {
    return childCount() ? static_cast<TTreeNode *>(child(0)) : nullptr;
}

// Qt reports no parent for a top-level item, so its siblings have to be looked up through the
// tree. A node outside any tree has none.
TTreeNode *TTreeNode::GetNextSibling() const {
    if (QTreeWidgetItem *p = parent()) {
        const int i = p->indexOfChild(const_cast<TTreeNode *>(this));
        return i + 1 < p->childCount() ? static_cast<TTreeNode *>(p->child(i + 1)) : nullptr;
    }
    QTreeWidget *tree = treeWidget();
    if (!tree)
        return nullptr;
    const int i = tree->indexOfTopLevelItem(const_cast<TTreeNode *>(this));
    return i + 1 < tree->topLevelItemCount() ? static_cast<TTreeNode *>(tree->topLevelItem(i + 1))
                                             : nullptr;
}

TTreeNode *TTreeNode::GetPrevSibling() const {
    if (QTreeWidgetItem *p = parent()) {
        const int i = p->indexOfChild(const_cast<TTreeNode *>(this));
        return i > 0 ? static_cast<TTreeNode *>(p->child(i - 1)) : nullptr;
    }
    QTreeWidget *tree = treeWidget();
    if (!tree)
        return nullptr;
    const int i = tree->indexOfTopLevelItem(const_cast<TTreeNode *>(this));
    return i > 0 ? static_cast<TTreeNode *>(tree->topLevelItem(i - 1)) : nullptr;
}

// Walks depth first, parents before children, whether or not branches are expanded. With A holding
// B and C, C holding D, and E after A, the order is A, B, C, D, E: from D the loop climbs through
// C to A, whose next sibling is E.
TTreeNode *TTreeNode::GetNext() const {
    if (TTreeNode *first = GetFirstChild())
        return first;
    for (const TTreeNode *n = this; n; n = n->Parent())
        if (TTreeNode *next = n->GetNextSibling())
            return next;
    return nullptr;
}

// Counts the ancestors, so a top-level node is at level 0.
int TTreeNode::Level() const {
    int level = 0;
    for (const QTreeWidgetItem *p = parent(); p; p = p->parent())
        ++level;
    return level;
}

void TTreeNode::Expand(bool recursive) {
    setExpanded(true);
    if (recursive)
        for (int i = 0; i < childCount(); ++i)
            static_cast<TTreeNode *>(child(i))->Expand(true);
}

TTreeView *TTreeNode::TreeView() const { return qobject_cast<TTreeView *>(treeWidget()); }

// ---- TTreeView ----

TTreeView::TTreeView(QWidget *parent, const QString &name) : QTreeWidget(parent) {
    setObjectName(name);
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Twice as wide as one picture, because IconOf may put a state picture to the left of the
    // normal one.
    setIconSize(QSize(2 * TImageList::kSize, TImageList::kSize));
    setItemDelegate(new LabelDelegate(this));
    SetReadOnly(false);
    setAcceptDrops(true);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *, int) {
        if (OnClick)
            OnClick(this);
    });
}

TTreeView::~TTreeView() {
    // The owner's handlers may be gone by now (a form clears its trees in its own destructor).
    OnDeletion = nullptr;
    OnChange = nullptr;
    // Removing nodes can change the selection; with signals blocked, that does not run
    // SelectionChanged during destruction.
    blockSignals(true);
    Clear();
}

TTreeNode *TTreeView::AddChild(TTreeNode *parent, const QString &text) {
    auto *node = new TTreeNode;
    node->setText(0, text);
    // Whether a label may be edited is the tree's (its edit triggers).
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    // Has to follow the insertion, since Redraw finds its tree through the node and does nothing
    // on a detached one.
    node->Redraw();
    return node;
}

TTreeNode *TTreeView::AddChildFirst(TTreeNode *parent, const QString &text) {
    auto *node = new TTreeNode;
    node->setText(0, text);
    // Whether a label may be edited is the tree's (its edit triggers).
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (parent)
        parent->insertChild(0, node);
    else
        insertTopLevelItem(0, node);
    node->Redraw();
    return node;
}

// Announces the end of a node and its whole subtree, deepest nodes first. Children are deleted
// here, but the node itself is left for the caller. OnDeletion therefore gets a node that is still
// alive but has no children left.
void TTreeView::Released(TTreeNode *node) {
    while (TTreeNode *child = node->GetFirstChild()) {
        Released(child);
        node->removeChild(child);
        delete child;
    }
    // Cleared before the node goes, or SelectionChanged would later call Redraw on a deleted node.
    if (node == lastSelected_)
        lastSelected_ = nullptr;
    if (OnDeletion)
        OnDeletion(this, node);
}

// Ignores null and nodes of another tree. Deleting a QTreeWidgetItem also takes it out of its
// tree.
void TTreeView::Delete(TTreeNode *node) {
    if (!node || node->treeWidget() != this)
        return;
    Released(node);
    delete node;
}

// Goes through Delete rather than QTreeWidget::clear, so that OnDeletion is called for the nodes.
void TTreeView::Clear() {
    while (TTreeNode *top = TopItem())
        Delete(top);
    lastSelected_ = nullptr;
}

// Makes node the first or last child of target, taking its subtree along. Both must belong to this
// tree. The climb starts at target itself, so a move into the node itself or into one of its
// descendants is refused; it would cut the branch off from the tree.
bool TTreeView::MoveTo(TTreeNode *node, TTreeNode *target, bool asFirstChild) {
    if (!node || !target || node->treeWidget() != this || target->treeWidget() != this)
        return false;
    for (const TTreeNode *p = target; p; p = p->Parent())
        if (p == node)
            return false;
    // Read before the node is taken out, because taking the current node makes another one
    // current. The selection is put back after the insertion.
    const bool wasSelected = Selected() == node;
    QTreeWidgetItem *taken = node->parent()
                                 ? node->parent()->takeChild(node->parent()->indexOfChild(node))
                                 : takeTopLevelItem(indexOfTopLevelItem(node));
    if (asFirstChild)
        target->insertChild(0, taken);
    else
        target->addChild(taken);
    if (wasSelected)
        SetSelected(node);
    return true;
}

// Places node directly before sibling, at the sibling's level. A move before itself succeeds
// without change, and a move into its own subtree is refused.
bool TTreeView::MoveBefore(TTreeNode *node, TTreeNode *sibling) {
    if (!node || !sibling || node->treeWidget() != this || sibling->treeWidget() != this)
        return false;
    if (node == sibling)
        return true;
    for (const TTreeNode *p = sibling; p; p = p->Parent())
        if (p == node)
            return false;
    const bool wasSelected = Selected() == node;
    QTreeWidgetItem *taken = node->parent()
                                 ? node->parent()->takeChild(node->parent()->indexOfChild(node))
                                 : takeTopLevelItem(indexOfTopLevelItem(node));
    // The sibling's index is looked up after the node was taken out. Moving a before c in a, b, c
    // leaves b, c, so c is at 1 and the result is b, a, c; the earlier index 2 would have put a
    // last.
    if (QTreeWidgetItem *parent = sibling->parent())
        parent->insertChild(parent->indexOfChild(sibling), taken);
    else
        insertTopLevelItem(indexOfTopLevelItem(sibling), taken);
    if (wasSelected)
        SetSelected(node);
    return true;
}

TTreeNode *TTreeView::TopItem() const {
    return topLevelItemCount() ? static_cast<TTreeNode *>(topLevelItem(0)) : nullptr;
}

int TTreeView::NodeCount() const {
    int n = 0;
    for (TTreeNode *node = GetFirst(); node; node = node->GetNext())
        ++n;
    return n;
}

// Counts in the order of GetNext, collapsed branches included, starting at 0. A negative index or
// one past the last node gives null. Each call walks from the start.
TTreeNode *TTreeView::NodeAt(int index) const {
    TTreeNode *node = GetFirst();
    for (int i = 0; node && i < index; ++i)
        node = node->GetNext();
    return index < 0 ? nullptr : node;
}

// Matches one label per level, exactly and with case. Among siblings with equal labels the first
// one is followed, and there is no return to a later one if the rest of the path fails below it.
TTreeNode *TTreeView::FindPath(const QString &path) const {
    const QStringList parts = path.split(QLatin1Char('/'));
    TTreeNode *node = nullptr;
    for (int k = 0; k < parts.size(); ++k) {
        TTreeNode *child = k == 0 ? TopItem() : node->GetFirstChild();
        while (child && child->Text() != parts[k])
            child = child->GetNextSibling();
        if (!child)
            return nullptr;
        node = child;
    }
    return node;
}

// Builds the form FindPath reads, such as "root/child"; null gives an empty string.
QString TTreeView::PathOf(const TTreeNode *node) const {
    QStringList parts;
    for (; node; node = node->Parent())
        parts.prepend(node->Text());
    return parts.join(QLatin1Char('/'));
}

TTreeNode *TTreeView::Selected() const { return static_cast<TTreeNode *>(currentItem()); }

// Null clears the current node, and a node of another tree is ignored.
void TTreeView::SetSelected(TTreeNode *node) {
    if (node && node->treeWidget() != this)
        return;
    setCurrentItem(node);
    if (node)
        node->setSelected(true);
    // Called directly as well, since Qt's signal may not come or may come before the current item
    // has moved. If the change was already reported, the comparison with lastSelected_ ends the
    // call at once.
    SelectionChanged();
}

void TTreeView::FullExpand() {
    for (int i = 0; i < topLevelItemCount(); ++i)
        static_cast<TTreeNode *>(topLevelItem(i))->Expand(true);
}

void TTreeView::FullCollapse() { collapseAll(); }

// During a scripted drop the handler gets the node the script named, whatever the coordinates,
// since that node may be scrolled away or inside a collapsed branch.
TTreeNode *TTreeView::GetNodeAt(int x, int y) const {
    if (scriptedDrop_)
        return scriptedDrop_;
    return static_cast<TTreeNode *>(itemAt(x, y));
}

void TTreeView::SetReadOnly(bool on) {
    readOnly_ = on;
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TTreeView::SetAutoDrag(bool on) { autoDrag_ = on; }

void TTreeView::SetImages(TImageList *images) {
    images_ = images;
    RedrawPictures();
}

void TTreeView::SetStateImages(TImageList *images) {
    stateImages_ = images;
    RedrawPictures();
}

void TTreeView::RedrawPictures() {
    for (TTreeNode *node = GetFirst(); node; node = node->GetNext())
        node->Redraw();
}

// The selected picture is used just for the current node and just if it has one; otherwise the
// normal picture is used. Without a state picture the icon is one square wide. With one, the state
// fills the left half and the right half holds the picture or stays transparent.
QIcon TTreeView::IconOf(const TTreeNode &node) const {
    const int index = &node == currentItem() && node.selectedImage_ >= 0 ? node.selectedImage_
                                                                          : node.image_;
    const QImage picture = images_ ? images_->Image(index) : QImage();
    const QImage state = stateImages_ ? stateImages_->Image(node.stateImage_) : QImage();
    if (picture.isNull() && state.isNull())
        return QIcon();
    if (state.isNull())
        return QIcon(QPixmap::fromImage(picture));
    QImage both(2 * TImageList::kSize, TImageList::kSize, QImage::Format_ARGB32);
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(0, 0, state);
    if (!picture.isNull())
        painter.drawImage(TImageList::kSize, 0, picture);
    // Painting has to end before the image is converted to a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(both));
}

// Reports a change of the current node once, however many signals arrive for it.
void TTreeView::SelectionChanged() {
    TTreeNode *now = Selected();
    if (now == lastSelected_)
        return;
    TTreeNode *before = lastSelected_;
    // Updated before the callback, so a handler that selects the same node again does not start
    // another round.
    lastSelected_ = now;
    // Both nodes may show a different picture now, because IconOf depends on which node is
    // current.
    if (before)
        before->Redraw();
    if (now)
        now->Redraw();
    if (OnChange)
        OnChange(this, now);
}

// Accepts "#3" for the fourth node in GetNext order, or a path of labels. The message is set when
// nothing matches, so callers can simply return false.
TTreeNode *TTreeView::Resolve(const QString &item, QString *error) const {
    TTreeNode *node = nullptr;
    if (item.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const int index = item.mid(1).toInt(&ok);
        node = ok ? NodeAt(index) : nullptr;
    } else {
        node = FindPath(item);
    }
    if (!node && error)
        *error = QStringLiteral("no node \"%1\"").arg(item);
    return node;
}

// Returns whether an editor really opened. The read-only check is needed here because editItem
// opens an editor regardless of the edit triggers.
bool TTreeView::EditLabel(TTreeNode *node) {
    if (readOnly_ || !node || node->treeWidget() != this)
        return false;
    SetSelected(node);
    editItem(node, 0);
    return indexWidget(indexFromItem(node)) != nullptr;
}

// Returns true if the key should go on to the widget. Keys without printable text, such as arrows
// or Backspace, are not offered to OnKeyPress. The handler swallows a key by setting it to null.
bool TTreeView::KeyTyped(QKeyEvent *event) {
    const QString text = event->text();
    if (!OnKeyPress || text.isEmpty() || !text.at(0).isPrint())
        return true;
    QChar key = text.at(0);
    OnKeyPress(this, key);
    return !key.isNull();
}

// The node takes whatever text holds after OnEdited has run.
void TTreeView::LabelEdited(TTreeNode *node, QString text) {
    if (OnEdited)
        OnEdited(this, node, text);
    node->SetText(text);
}

bool TTreeView::ScriptRename(const QString &value, QString *error) {
    // Split at the last bar, so the node part may contain bars: "a|b|c" gives node "a|b" the label
    // "c".
    const int bar = value.lastIndexOf(QLatin1Char('|'));
    if (bar < 0) {
        if (error)
            *error = QStringLiteral("rename needs <node>|<text>");
        return false;
    }
    TTreeNode *node = Resolve(value.left(bar), error);
    if (!node)
        return false;
    if (readOnly_) {
        if (error)
            *error = QStringLiteral("%1 is read-only").arg(objectName());
        return false;
    }
    Enter();
    if (!EditLabel(node)) {
        if (error)
            *error = QStringLiteral("no label editor opened on \"%1\"").arg(node->Text());
        return false;
    }
    auto *line = qobject_cast<QLineEdit *>(indexWidget(indexFromItem(node)));
    if (!line) {
        if (error)
            *error = QStringLiteral("the label editor takes no text");
        return false;
    }
    // Typed over the old label, then left as Enter leaves it.
    line->selectAll();
    // Sent as single key presses so that each passes OnKeyPress; a refused character is missing
    // from the label, just as when typed.
    for (const QChar c : value.mid(bar + 1)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(line, &press);
    }
    // Writes the text through LabelDelegate::setModelData into LabelEdited. This must come before
    // closeEditor, which gives up the editor.
    commitData(line);
    closeEditor(line, QAbstractItemDelegate::NoHint);
    return true;
}

// Understands "rename <node>|<text>", "popup <node>" and "dblclick <node>"; a plain node is a
// click. The numbers given to mid are the lengths of the prefixes with their space. A double click
// calls OnClick first and then OnDblClick.
bool TTreeView::ScriptSet(const QString &value, QString *error) {
    if (value.startsWith(QLatin1String("rename ")))
        return ScriptRename(value.mid(7), error);
    if (value.startsWith(QLatin1String("popup "))) {
        TTreeNode *node = Resolve(value.mid(6), error);
        if (!node)
            return false;
        if (!PopupMenu) {
            if (error)
                *error = QStringLiteral("%1 has no popup menu").arg(objectName());
            return false;
        }
        Enter();
        SetSelected(node);
        ModalDriver::Instance().PopupMenu(*PopupMenu,
                                          viewport()->mapToGlobal(visualItemRect(node).center()));
        return true;
    }
    const bool twice = value.startsWith(QLatin1String("dblclick "));
    TTreeNode *node = Resolve(twice ? value.mid(9) : value, error);
    if (!node)
        return false;
    Enter();
    SetSelected(node);
    if (OnClick)
        OnClick(this);
    if (twice && OnDblClick)
        OnDblClick(this);
    return true;
}

// Plays a drag without QDrag or mouse events. Both nodes are resolved before the selection moves,
// so a wrong name leaves it unchanged and calls no drop handler.
bool TTreeView::ScriptDrag(const QString &item, QWidget *target, const QString &targetItem,
                           QString *error) {
    auto *tree = qobject_cast<TTreeView *>(target);
    if (!tree) {
        if (error)
            *error = QStringLiteral("the drop target is no tree");
        return false;
    }
    // The press that starts a drag enters the tree first.
    Enter();
    if (!autoDrag_) {
        if (error)
            *error = QStringLiteral("%1 does not drag").arg(objectName());
        return false;
    }
    TTreeNode *node = Resolve(item, error);
    if (!node)
        return false;
    TTreeNode *at = tree->Resolve(targetItem, error);
    if (!at)
        return false;
    SetSelected(node);
    tree->DropFrom(this, at);
    return true;
}

// Asks OnDragOver once and drops if it still accepts; without that handler the drop is accepted. A
// node with no visible place gets the point (-1, -1), and GetNodeAt still finds it through
// scriptedDrop_.
void TTreeView::DropFrom(TTreeView *source, TTreeNode *at) {
    const QRect place = at ? visualItemRect(at) : QRect();
    const QPoint point = place.isValid() ? place.center() : QPoint(-1, -1);
    scriptedDrop_ = at;
    bool accept = true;
    if (OnDragOver)
        OnDragOver(this, source, point.x(), point.y(), accept);
    if (accept && OnDragDrop)
        OnDragDrop(this, source, point.x(), point.y());
    // Reset so that later calls of GetNodeAt go by the real coordinates again.
    scriptedDrop_ = nullptr;
}

void TTreeView::keyPressEvent(QKeyEvent *event) {
    if (!KeyTyped(event)) {
        // Accepted although refused, so the key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TTreeView::contextMenuEvent(QContextMenuEvent *event) {
    if (!PopupMenu) {
        QTreeWidget::contextMenuEvent(event);
        return;
    }
    ModalDriver::Instance().PopupMenu(*PopupMenu, event->globalPos());
    event->accept();
}

// LabelDelegate installs the tree as filter on its editors. Returning true keeps a refused
// character out of the editor.
bool TTreeView::eventFilter(QObject *watched, QEvent *event) {
    // The label editor's keys.
    if (watched != this && event->type() == QEvent::KeyPress &&
        !KeyTyped(static_cast<QKeyEvent *>(event)))
        return true;
    return QTreeWidget::eventFilter(watched, event);
}

// Gives the tree the focus as a click would. If the focus arrives at once, focusInEvent calls
// OnEnter; otherwise it is called here. A tree that already has the focus reports nothing.
void TTreeView::Enter() {
    if (QApplication::focusWidget() == this)
        return;
    setFocus(Qt::MouseFocusReason);
    // A window that is not active takes the focus only when it becomes active: the entry
    // happens now all the same.
    if (QApplication::focusWidget() != this && OnEnter)
        OnEnter(this);
}

void TTreeView::focusInEvent(QFocusEvent *event) {
    QTreeWidget::focusInEvent(event);
    if (OnEnter)
        OnEnter(this);
}

void TTreeView::mousePressEvent(QMouseEvent *event) {
    pressPoint_ = event->position().toPoint();
    QTreeWidget::mousePressEvent(event);
}

// Starts a drag once the left button is held and the pointer has moved far enough from the press.
// Across and down are added: with a start distance of 10, 6 across and 4 down is enough. Until
// then the event goes to the base class.
void TTreeView::mouseMoveEvent(QMouseEvent *event) {
    if (!autoDrag_ || !(event->buttons() & Qt::LeftButton) || !Selected() ||
        (event->position().toPoint() - pressPoint_).manhattanLength() <
            QApplication::startDragDistance()) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    dragSource = this;
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kDragFormat), PathOf(Selected()).toUtf8());
    drag->setMimeData(data);
    // Blocks until the drag ends, so the drag handlers of the target tree run inside this call and
    // find dragSource set.
    drag->exec(Qt::MoveAction);
    dragSource.clear();
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent *event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

// The format alone is not enough: data from another process may carry it, but dragSource is null
// here then.
void TTreeView::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)) && dragSource)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Accepts by default while a tree of this process is being dragged; OnDragOver may turn that down
// for each position.
void TTreeView::dragMoveEvent(QDragMoveEvent *event) {
    bool accept = dragSource != nullptr;
    const QPoint point = event->position().toPoint();
    if (accept && OnDragOver)
        OnDragOver(this, dragSource.data(), point.x(), point.y(), accept);
    accept ? event->acceptProposedAction() : event->ignore();
}

void TTreeView::dropEvent(QDropEvent *event) {
    if (!dragSource) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    // The handler decides what moves; the view's own drop would move items itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (OnDragDrop)
        OnDragDrop(this, dragSource.data(), point.x(), point.y());
}

} // namespace forms
