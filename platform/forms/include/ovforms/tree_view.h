// TTreeView and TImageList: a tree of nodes with pictures from a list of 16 x 16 images, the
// chosen node, owned node data released through OnDeletion, and dragging between trees.
//
// A node shows its text and the picture ImageIndex of the tree's Images (SelectedIndex while
// it is the chosen node), with the picture StateIndex of StateImages before it when both are
// set (negative: none). Nodes are made and removed through the tree only, so that OnDeletion
// sees every node that goes, children first. A form that hangs data on nodes clears its trees
// in its own destructor: the tree's destructor no longer calls the form's handlers.
//
// Dragging: with AutoDrag on, a press and move on a node starts a drag; over another tree
// OnDragOver says whether a drop is taken and OnDragDrop(sender, source, x, y) receives it,
// with the point in the target's viewport coordinates (GetNodeAt gives the node there). The
// tree's own nodes are never moved by a drop: the handler decides.
//
// Labels: a tree that is not ReadOnly lets the user edit a node's text in place (a click on
// the chosen node or F2). OnKeyPress sees every character typed into the tree or its label
// editor and may discard it (key set to 0); OnEdited receives the new text before the node
// takes it and may change it.
//
// PopupMenu, when set, is shown by a right click through the modal driver.
//
// Scripts (the modal driver): "set <tree> <node>" chooses a node, given as its path of texts
// from the top node joined with "/" ("New Grid/Group/X") or as "#<index>" in tree order from 0;
// "set <tree> dblclick <node>" chooses and double-clicks it; "set <tree> rename <node>|<text>"
// chooses it and types the text into its label editor over the old one, then leaves it;
// "set <tree> popup <node>" chooses it and right-clicks it (a "menu" step answers the menu);
// "drag <tree> <node>|<tree> <node>" drops the first tree's node on the second tree's node,
// which may be a node of the same tree.
#pragma once
#include "ovforms/controls.h"
#include "ovforms/vcl.h"

#include <QImage>
#include <QTreeWidget>

class QMenu;

#include <functional>
#include <vector>

namespace forms {

class TTreeView;

class OVFORMS_API TImageList {
public:
    static constexpr int kSize = 16;

    TImageList() = default;
    int Count() const { return static_cast<int>(images_.size()); }
    // The image scaled to 16 x 16 when it is not; its index.
    int Add(const QImage &image);
    // False for an index outside the list.
    bool Replace(int index, const QImage &image);
    // Removes the images from index on.
    void DeleteFrom(int index);
    void Clear() { images_.clear(); }
    // A null image outside the list.
    QImage Image(int index) const;
    // The colour of pixel (x, y) of an image; an invalid colour outside the list or image.
    QColor Pixel(int index, int x, int y) const;
    // Called after every change (a tree showing the list redraws through RedrawPictures).
    std::function<void()> OnChange;

private:
    std::vector<QImage> images_;
};

class OVFORMS_API TTreeNode : public QTreeWidgetItem {
public:
    QString Text() const { return text(0); }
    void SetText(const QString &text);
    int ImageIndex() const { return image_; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return selectedImage_; }
    void SetSelectedIndex(int index);
    int StateIndex() const { return stateImage_; }
    void SetStateIndex(int index);
    // What the program hangs on the node; the tree never frees it (see OnDeletion).
    void *Data = nullptr;

    TTreeNode *Parent() const;
    TTreeNode *GetFirstChild() const;
    TTreeNode *GetNextSibling() const;
    TTreeNode *GetPrevSibling() const;
    // The next node in tree order (children before siblings), or null after the last.
    TTreeNode *GetNext() const;
    int Level() const;
    int Count() const { return childCount(); }
    bool HasChildren() const { return childCount() > 0; }
    // One level, or the whole branch.
    void Expand(bool recursive);
    void Collapse() { setExpanded(false); }
    bool Expanded() const { return isExpanded(); }
    TTreeView *TreeView() const;

private:
    friend class TTreeView;
    TTreeNode() = default;
    void Redraw();
    int image_ = -1, selectedImage_ = -1, stateImage_ = -1;
};

// (Sender, node).
using TTVChangedEvent = std::function<void(TObject *Sender, TTreeNode *node)>;
// (Sender, Source, x, y, var Accept): Accept starts true.
using TDragOverEvent =
    std::function<void(TObject *Sender, TObject *Source, int x, int y, bool &accept)>;
using TDragDropEvent = std::function<void(TObject *Sender, TObject *Source, int x, int y)>;
// (Sender, node, var S): the edited label, which the handler may change.
using TTVEditedEvent = std::function<void(TObject *Sender, TTreeNode *node, QString &text)>;

class OVFORMS_API TTreeView : public QTreeWidget, public Scriptable, public ScriptDragSource {
    Q_OBJECT
public:
    TTreeView(QWidget *parent, const QString &name);
    ~TTreeView() override;

    // A new node as the last (or first) child of parent; a top node when parent is null.
    TTreeNode *AddChild(TTreeNode *parent, const QString &text);
    TTreeNode *AddChildFirst(TTreeNode *parent, const QString &text);
    // The node and everything below it go (OnDeletion for each, children first).
    void Delete(TTreeNode *node);
    void Clear();
    // The node with its branch becomes the first (or last) child of target; a move into its
    // own branch is refused (false).
    bool MoveTo(TTreeNode *node, TTreeNode *target, bool asFirstChild);
    // The node with its branch goes just before sibling, under sibling's parent; refused
    // (false) into its own branch.
    bool MoveBefore(TTreeNode *node, TTreeNode *sibling);

    TTreeNode *TopItem() const;
    // The first node in tree order (the first top node).
    TTreeNode *GetFirst() const { return TopItem(); }
    int NodeCount() const;
    // The node of index i in tree order, or null.
    TTreeNode *NodeAt(int index) const;
    // The node of a path of texts from a top node, "a/b/c", or null.
    TTreeNode *FindPath(const QString &path) const;
    QString PathOf(const TTreeNode *node) const;
    TTreeNode *Selected() const;
    void SetSelected(TTreeNode *node);
    void FullExpand();
    void FullCollapse();
    // The node at a point of the viewport, or null.
    TTreeNode *GetNodeAt(int x, int y) const;

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool on) { hideSelection_ = on; }
    bool AutoDrag() const { return autoDrag_; }
    void SetAutoDrag(bool on);
    TImageList *Images() const { return images_; }
    void SetImages(TImageList *images);
    TImageList *StateImages() const { return stateImages_; }
    void SetStateImages(TImageList *images);
    // Redraws every node's pictures (after a change of an image list).
    void RedrawPictures();

    // Opens the node's label editor (nothing for a ReadOnly tree); false when none opened.
    bool EditLabel(TTreeNode *node);
    QMenu *PopupMenu = nullptr;

    TTVChangedEvent OnChange, OnDeletion;
    TTVEditedEvent OnEdited;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnClick, OnDblClick, OnEnter;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;

    bool ScriptSet(const QString &value, QString *error) override;
    bool ScriptDrag(const QString &item, QWidget *target, const QString &targetItem,
                    QString *error) override;

    // A drop of source's chosen node at the node given (what a user's drag over it does).
    void DropFrom(TTreeView *source, TTreeNode *at);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TTreeNode;
    friend class LabelDelegate;
    // A typed character through OnKeyPress: false when the handler discarded it.
    bool KeyTyped(QKeyEvent *event);
    void LabelEdited(TTreeNode *node, QString text);
    bool ScriptRename(const QString &value, QString *error);
    TTreeNode *Resolve(const QString &item, QString *error) const;
    // What a press does first: the tree takes the focus (OnEnter).
    void Enter();
    void Released(TTreeNode *node);
    QIcon IconOf(const TTreeNode &node) const;
    void SelectionChanged();

    TImageList *images_ = nullptr;
    TImageList *stateImages_ = nullptr;
    bool readOnly_ = false, hideSelection_ = true, autoDrag_ = false;
    TTreeNode *lastSelected_ = nullptr;
    QPoint pressPoint_;
    // During a drop that a script makes, the node it lands on.
    TTreeNode *scriptedDrop_ = nullptr;
};

} // namespace forms
