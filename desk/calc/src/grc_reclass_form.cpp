/*
 * Regroups the classes of the current grid: the left tree shows the old classes, the right one
 * starts with the same classes and is rearranged by the user. Assigning an old class stores its
 * path in a QStringList owned by the new node's Data and ticks the old node, and the two have to
 * change together. A node's kind is read from its parent and picture index: no parent is the root,
 * 2 or 3 a group, 4 and up a class. The four fixed pictures must therefore keep their places.
 * ListBox1 mirrors the list of the selected new node and is refreshed through TreeView2Click.
 */
#include "grc_reclass_form.h"

#include <QPainter>

#include <functional>

#include "desk_state.h"
#include "dialog_openers.h"
#include "legend_tree.h"
#include "messages.h"
#include "result_display.h"

namespace ovdesk {

namespace {

constexpr int kNameCapacity = 260;

// Untranslated, in an information box.
void Inform(const std::string &text) {
    ShowInfo(text);
}

QImage Framed(const QColor &fill) {
    return ClassSwatch(fill);
}

QImage Tick() {
    QImage mark(16, 16, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setPen(QPen(QColor(0, 128, 0), 2));
    painter.drawLine(3, 8, 6, 12);
    painter.drawLine(6, 12, 13, 3);
    return mark;
}

// The four fixed pictures of a tree's list.
void StartPictures(forms::TImageList &images) {
    // The order carries meaning: Chosen overwrites slot 0 with the picture of the chosen node, 1
    // is the root's, 2 and 3 mean a group, and class swatches are added from 4 on.
    images.Clear();
    images.Add(Framed(Qt::white));
    images.Add(Framed(QColor(0, 128, 0)));
    images.Add(Framed(QColor(255, 255, 192)));
    images.Add(Framed(QColor(255, 224, 128)));
}

// Red sits in the lowest byte, so 0x1E140A becomes red 10, green 20, blue 30; ClassColour packs in
// the same order.
QColor ToQColor(forms::TColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

TGRCReclass::TGRCReclass(QWidget *owner) : TForm(owner, "GRCReclass") {
    SetCaption("Classified Grid Reclassification Tool");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(579, 439);
    SetHelpContext(2910);
    StartPictures(ImageList1);
    StartPictures(ImageList2);
    // State pictures of the left tree: index 0 is blank and index 1 the tick, which is the value
    // Assigned tests for.
    QImage none(16, 16, QImage::Format_ARGB32);
    none.fill(Qt::transparent);
    ImageList3.Add(none);
    ImageList3.Add(Tick());

    Label1 = new forms::TLabel(this, "Label1", "&Original classes:");
    Label1->setGeometry(8, 8, 200, 16);
    TreeView1 = new forms::TTreeView(this, "TreeView1");
    TreeView1->setGeometry(8, 26, 230, 330);
    TreeView1->SetReadOnly(true);
    TreeView1->SetHideSelection(false);
    TreeView1->SetImages(&ImageList1);
    TreeView1->SetStateImages(&ImageList3);
    Label1->SetFocusControl(TreeView1);
    TreeView1->OnChange = [this](forms::TObject *, forms::TTreeNode *node) {
        Chosen(TreeView1, ImageList1, node);
    };
    TreeView1->OnEnter = [this](forms::TObject *) { Entered(TreeView1); };

    Button3 = new forms::TButton(this, "Button3", "&>");
    Button3->setGeometry(244, 150, 30, 25);
    Button3->OnClick = Bind(&TGRCReclass::Button3Click);
    Button1 = new forms::TButton(this, "Button1", "&<");
    Button1->setGeometry(244, 180, 30, 25);
    Button1->OnClick = Bind(&TGRCReclass::Button1Click);

    Label2 = new forms::TLabel(this, "Label2", "&New classes:");
    Label2->setGeometry(280, 8, 200, 16);
    TreeView2 = new forms::TTreeView(this, "TreeView2");
    TreeView2->setGeometry(280, 26, 200, 200);
    TreeView2->SetReadOnly(true);
    TreeView2->SetHideSelection(false);
    TreeView2->SetImages(&ImageList2);
    Label2->SetFocusControl(TreeView2);
    // A change of selection by keyboard or by code has to refresh the assigned list as well, not
    // just a mouse click.
    TreeView2->OnChange = [this](forms::TObject *, forms::TTreeNode *node) {
        Chosen(TreeView2, ImageList2, node);
        TreeView2Click(TreeView2);
    };
    TreeView2->OnClick = Bind(&TGRCReclass::TreeView2Click);
    TreeView2->OnDblClick = Bind(&TGRCReclass::TreeView2DblClick);
    // The node owns its path list, and it is released here. Code that deletes nodes therefore must
    // not free Data itself.
    TreeView2->OnDeletion = [](forms::TObject *, forms::TTreeNode *node) {
        delete static_cast<QStringList *>(node->Data);
        node->Data = nullptr;
    };
    // Every drag is accepted while it hovers; Drop decides at release whether the source and
    // target fit together.
    TreeView2->OnDragOver = [](forms::TObject *, forms::TObject *, int, int, bool &accept) {
        accept = true;
    };
    TreeView2->OnDragDrop = [this](forms::TObject *sender, forms::TObject *source, int x, int y) {
        TreeView2DragDrop(sender, source, x, y);
    };
    TreeView2->OnEnter = [this](forms::TObject *) { Entered(TreeView2); };

    Label3 = new forms::TLabel(this, "Label3", "Assigned &class(es):");
    Label3->setGeometry(280, 232, 200, 16);
    ListBox1 = new forms::TListBox(this, "ListBox1");
    ListBox1->setGeometry(280, 250, 200, 106);
    ListBox1->SetMultiSelect(true);
    Label3->SetFocusControl(ListBox1);

    int y = 26;
    // Places one button of the right-hand column and moves y on by 31, so the order of the calls
    // is the order on screen: the first sits at 26, the sixth at 26 + 5 * 31 = 181.
    auto side = [&](const char *name, const char *caption, void (TGRCReclass::*handler)(forms::TObject *)) {
        auto *b = new forms::TButton(this, name, caption);
        b->setGeometry(490, y, 81, 25);
        b->OnClick = Bind(handler);
        y += 31;
        return b;
    };
    Button5 = side("Button5", "&Add...", &TGRCReclass::Button5Click);
    Button16 = side("Button16", "&Delete", &TGRCReclass::Button16Click);
    Button13 = side("Button13", "&Verify", &TGRCReclass::Button13Click);
    Button14 = side("Button14", "&Reduce", &TGRCReclass::Button14Click);
    Button9 = side("Button9", "&Load...", &TGRCReclass::Button9Click);
    Button10 = side("Button10", "&Save...", &TGRCReclass::Button10Click);

    Label7 = new forms::TLabel(this, "Label7", "&File name:");
    Label7->setGeometry(8, 370, 60, 16);
    Edit7 = new forms::TEdit(this, "Edit7");
    Edit7->setGeometry(70, 366, 410, 22);
    Edit7->SetMaxLength(kNameCapacity);
    Label7->SetFocusControl(Edit7);
    Button15 = new forms::TButton(this, "Button15", "&Browse...");
    Button15->setGeometry(490, 365, 81, 25);
    Button15->OnClick = [this](forms::TObject *) { BrowseOutputTable(*SaveDialog1, *Edit7); };
    Button11 = new forms::TButton(this, "Button11", "OK");
    Button11->setGeometry(410, 406, 75, 25);
    Button11->SetDefault(true);
    Button11->OnClick = Bind(&TGRCReclass::Button11Click);
    Button12 = new forms::TButton(this, "Button12", "Cancel");
    Button12->setGeometry(496, 406, 75, 25);
    Button12->ModalResult = forms::mrCancel;
    Button12->SetCancel(true);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->Title = "Save Table As";
    SaveDialog1->DefaultExt = "tab";
    SaveDialog2 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog2->Title = "Save Reclass Profile";
    SaveDialog2->DefaultExt = "pfr";
    SaveDialog2->FileName = "*.pfr";
    SaveDialog2->Options |= forms::ofOverwritePrompt;
    OpenDialog1 = std::make_unique<forms::TOpenDialog>(this);
    OpenDialog1->Title = "Load Saved Profile";
    OpenDialog1->DefaultExt = "pfr";
    OpenDialog1->Filter = "Reclass Profiles (*.pfr)|*.pfr";
    OpenDialog1->Options |= forms::ofFileMustExist | forms::ofPathMustExist;
}

// The trees are emptied in the destructor's body, while the image lists and other members they
// refer to still exist.
TGRCReclass::~TGRCReclass() {
    TreeView1->Clear();
    TreeView2->Clear();
    ListBox1->Clear();
}

bool TGRCReclass::IsRoot(const forms::TTreeNode *node) { return node && !node->Parent(); }
// Both group pictures count, although new groups are given 2. A null node or the root is never a
// group, so callers may pass a missing drop target.
bool TGRCReclass::IsGroup(const forms::TTreeNode *node) {
    return node && node->Parent() && (node->ImageIndex() == 2 || node->ImageIndex() == 3);
}
bool TGRCReclass::IsClass(const forms::TTreeNode *node) {
    return node && node->Parent() && node->ImageIndex() >= 4;
}
// Recognised by its text and its place directly below the root; the same text inside a group is an
// ordinary class. Drop, TreeView2DblClick, DeleteNewNode and Reduce all leave this node alone.
bool TGRCReclass::IsNullClass(const forms::TTreeNode *node) {
    return IsClass(node) && node->Text() == kNullClass && IsRoot(node->Parent());
}

// The root's own text is left out: a class "Pine" in a group "Forest" gives "Forest/Pine", and the
// root itself gives an empty string. WalkOldTree turns such a path back into a node.
QString TGRCReclass::ClassPath(const forms::TTreeNode *node) {
    QStringList parts;
    for (; node && node->Parent(); node = node->Parent())
        parts.prepend(node->Text());
    return parts.join('/');
}

// The swatch is where this form keeps a class's colour, so it is read back from a pixel inside the
// picture. Red 10, green 20, blue 30 gives 10 + 20 * 256 + 30 * 65536 = 1971210.
forms::TColor TGRCReclass::ClassColour(const forms::TTreeNode *node) const {
    const forms::TImageList &images = node->TreeView() == TreeView1 ? ImageList1 : ImageList2;
    const QColor c = images.Pixel(node->ImageIndex(), 5, 5);
    return forms::TColor(c.red()) | forms::TColor(c.green()) << 8 | forms::TColor(c.blue()) << 16;
}

// Null for a missing node and for one that has had nothing assigned yet; a list that exists can
// also be empty, after its paths were removed one by one. Callers have to handle both.
QStringList *TGRCReclass::AssignedTo(const forms::TTreeNode *node) {
    return node ? static_cast<QStringList *>(node->Data) : nullptr;
}

bool TGRCReclass::Assigned(const forms::TTreeNode *oldClass) {
    return oldClass && oldClass->StateIndex() == 1;
}

int TGRCReclass::AddSwatch(forms::TImageList &images, forms::TColor colour) {
    return images.Add(ClassSwatch(ToQColor(colour)));
}

forms::TTreeNode *TGRCReclass::NewRoot(const QString &text) {
    forms::TTreeNode *root = TreeView2->AddChild(nullptr, text);
    root->SetImageIndex(1);
    return root;
}

// The node goes below the tree's TopItem, so the root must have been added first. Its own white
// swatch puts its picture index at 4 or above, which makes it a class that can receive
// assignments.
void TGRCReclass::AddNullClass() {
    forms::TTreeNode *node = TreeView2->AddChild(TreeView2->TopItem(), kNullClass);
    node->SetImageIndex(ImageList2.Add(ClassSwatch(Qt::white)));
}

void TGRCReclass::FormShow() {
    GridHeader *grid = Desk().CurrentGrid;
    TreeView1->Clear();
    TreeView2->Clear();
    // Only the class swatches of an earlier show are dropped; the four fixed pictures stay. The
    // trees are cleared first, so no node still refers to a removed picture.
    ImageList1.DeleteFrom(4);
    ImageList2.DeleteFrom(4);
    const QString file = QString::fromStdString(FilePart(grid && grid->path ? grid->path : ""));
    forms::TTreeNode *oldRoot = TreeView1->AddChild(nullptr, file);
    oldRoot->SetImageIndex(1);
    forms::TTreeNode *newRoot = NewRoot("New Grid");
    if (grid) {
        FillClassTree(*TreeView1, oldRoot, *grid, ImageList1);
        // Both trees are filled from the same grid, but no assignment comes with it: the new
        // classes start without path lists.
        FillClassTree(*TreeView2, newRoot, *grid, ImageList2);
    }
    AddNullClass();
    TreeView1->FullExpand();
    TreeView2->FullExpand();
    TreeView1->SetSelected(oldRoot);
    TreeView2->SetSelected(newRoot);
    TreeView1->setFocus();
    Entered(TreeView1);
    std::string path = grid && grid->path ? grid->path : "";
    // The last four characters are cut as the extension: "/maps/dem.grc" proposes
    // "/maps/dem_Reclass.tab". With no grid, or a path under four characters, the proposal is just
    // "_Reclass.tab".
    path = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
    Edit7->SetText(QString::fromStdString(path + "_Reclass.tab"));
    Edit7->SetMaxLength(kNameCapacity);
}

// Automatic dragging is on for the tree that was entered last and off for the other.
void TGRCReclass::Entered(forms::TTreeView *tree) {
    TreeView1->SetAutoDrag(tree == TreeView1);
    TreeView2->SetAutoDrag(tree == TreeView2);
}

// Copies the chosen node's picture into slot 0. A group is shown there with picture 3, whatever
// its own index is, and the redraw makes the replaced picture visible.
void TGRCReclass::Chosen(forms::TTreeView *tree, forms::TImageList &images,
                         forms::TTreeNode *node) {
    if (!node)
        return;
    const int own = IsGroup(node) ? 3 : node->ImageIndex();
    images.Replace(0, images.Image(own));
    tree->RedrawPictures();
}

// Rebuilds the list box from the selected node. The root, a group or a class without assignments
// leaves it empty.
void TGRCReclass::TreeView2Click(forms::TObject *) {
    ListBox1->Clear();
    if (QStringList *list = AssignedTo(TreeView2->Selected()))
        for (const QString &path : *list)
            ListBox1->AddItem(path);
}

// The null target makes Drop fall back on the class selected in the right tree.
void TGRCReclass::Button3Click(forms::TObject *) { Drop(TreeView1, nullptr); }

void TGRCReclass::TreeView2DragDrop(forms::TObject *, forms::TObject *source, int x, int y) {
    auto *tree = qobject_cast<forms::TTreeView *>(source);
    if (tree)
        Drop(tree, TreeView2->GetNodeAt(x, y));
}

// Handles two different gestures. A drag within the right tree moves the selected node into a
// group or the root; a drag or button press from the left tree assigns the selected old class to a
// new class.
void TGRCReclass::Drop(forms::TTreeView *source, forms::TTreeNode *target) {
    if (source == TreeView2) {
        forms::TTreeNode *moved = TreeView2->Selected();
        // The null class stays where it is, and a drop on empty space is refused because both
        // target tests are false for null.
        if (!moved || IsNullClass(moved) || !(IsGroup(target) || IsRoot(target)))
            return;
        if (TreeView2->MoveTo(moved, target, true))
            moved->Expand(true);
        return;
    }
    if (source != TreeView1)
        return;
    forms::TTreeNode *oldClass = TreeView1->Selected();
    // A ticked class is refused, so an old class belongs to at most one new class until it is
    // unassigned.
    if (!IsClass(oldClass) || Assigned(oldClass))
        return;
    if (!target)
        target = TreeView2->Selected();
    // Only a class can hold assignments; the null class counts as one.
    if (!target || IsRoot(target) || IsGroup(target))
        return;
    // Tick and path are set together, and the list is created with the first path. Doing one
    // without the other would make Verify and the assigned list disagree.
    oldClass->SetStateIndex(1);
    if (!target->Data)
        target->Data = new QStringList;
    AssignedTo(target)->append(ClassPath(oldClass));
    TreeView2->SetSelected(target);
    // Called directly so that the new path also appears when the target was already selected.
    TreeView2Click(TreeView2);
}

// Goes down one level per path part, comparing the texts of the siblings; the first match wins
// among equal names. Any part that is not found gives null, never the node reached so far.
forms::TTreeNode *TGRCReclass::WalkOldTree(const QString &path) const {
    forms::TTreeNode *node = TreeView1->TopItem();
    for (const QString &part : path.split('/')) {
        forms::TTreeNode *child = node ? node->GetFirstChild() : nullptr;
        while (child && child->Text() != part)
            child = child->GetNextSibling();
        if (!child)
            return nullptr;
        node = child;
    }
    return node;
}

// Clears the tick of the old class and, with updateLists, takes the path out of the new node's
// list and the list box. DeleteNewNode passes false because it is iterating over that very list.
// If the path cannot be found, a message is shown and nothing changes, the lists included.
void TGRCReclass::UnassignClass(forms::TTreeNode *newClass, const QString &path,
                                bool updateLists) {
    forms::TTreeNode *oldClass = WalkOldTree(path);
    if (!oldClass) {
        Inform("Error finding node");
        return;
    }
    if (updateLists) {
        if (QStringList *list = AssignedTo(newClass))
            list->removeOne(path);
        const int at = ListBox1->IndexOf(path);
        if (at >= 0)
            ListBox1->Delete(at);
    }
    oldClass->SetStateIndex(-1);
}

forms::TTreeNode *TGRCReclass::FindOldClass(const QString &path) {
    forms::TTreeNode *node = WalkOldTree(path);
    if (!node)
        Inform("Class not found:" + path.toStdString());
    return node;
}

void TGRCReclass::Button1Click(forms::TObject *) {
    forms::TTreeNode *newClass = TreeView2->Selected();
    // Runs backwards because UnassignClass deletes the row from the box; going forwards would skip
    // the row after each deletion.
    for (int i = ListBox1->Count() - 1; i >= 0; --i)
        if (ListBox1->Selected(i))
            UnassignClass(newClass, ListBox1->Item(i), true);
}

void TGRCReclass::Button5Click(forms::TObject *) {
    forms::TTreeNode *selected = TreeView2->Selected();
    if (!selected)
        return;
    auto edit = std::make_unique<TgrcReclassEdit>(this);
    edit->EditMode = false;
    if (edit->ShowModal() != forms::mrOk)
        return;
    // With a class selected, the new node goes into that class's parent, as classes take no
    // children here. The root is tested before Parent() is used, so parent is never null.
    forms::TTreeNode *parent = IsRoot(selected) || IsGroup(selected) ? selected : selected->Parent();
    forms::TTreeNode *node = TreeView2->AddChildFirst(parent, edit->Edit1->Text());
    if (edit->RadioGroup1->ItemIndex() == 1) {
        // The picture index alone makes this node a group; a class gets a swatch of its own below,
        // at index 4 or above.
        node->SetImageIndex(2);
    } else {
        const QColor c = edit->BRVBitBtn1->Color();
        node->SetImageIndex(ImageList2.Add(ClassSwatch(c)));
    }
    parent->Expand(false);
}

void TGRCReclass::TreeView2DblClick(forms::TObject *) {
    forms::TTreeNode *node = TreeView2->Selected();
    if (!node || IsRoot(node) || IsNullClass(node))
        return;
    auto edit = std::make_unique<TgrcReclassEdit>(this);
    edit->EditMode = true;
    edit->Edit1->SetText(node->Text());
    if (IsGroup(node)) {
        edit->RadioGroup1->SetItemIndex(1);
        edit->RadioGroup1Click(edit->RadioGroup1);
        if (edit->ShowModal() == forms::mrOk)
            node->SetText(edit->Edit1->Text());
        // The group's expanded state is flipped whether or not the new name was accepted.
        node->Expanded() ? node->Collapse() : node->Expand(false);
        return;
    }
    edit->RadioGroup1->SetItemIndex(0);
    // Must come before the colour is set, since this handler turns the button white.
    edit->RadioGroup1Click(edit->RadioGroup1);
    edit->Picked = ClassColour(node);
    edit->BRVBitBtn1->SetColor(ToQColor(edit->Picked));
    if (edit->ShowModal() != forms::mrOk)
        return;
    // The swatch is replaced in place, so the node keeps its index and remains a class.
    ImageList2.Replace(node->ImageIndex(), ClassSwatch(edit->BRVBitBtn1->Color()));
    TreeView2->RedrawPictures();
    node->SetText(edit->Edit1->Text());
}

// The next selection is settled before the node goes: its previous sibling, else its parent. The
// null class is not deleted and stays selected. For the root there is neither, and DeleteNewNode
// selects the fresh root itself.
void TGRCReclass::Button16Click(forms::TObject *) {
    forms::TTreeNode *node = TreeView2->Selected();
    if (!node)
        return;
    forms::TTreeNode *next = node->GetPrevSibling() ? node->GetPrevSibling() : node->Parent();
    if (IsNullClass(node))
        next = node;
    DeleteNewNode(node);
    if (next) {
        TreeView2->SetSelected(next);
        TreeView2Click(TreeView2);
    }
}

// Deletes a class, a group with all its contents, or, for the root, everything. Old classes whose
// assignments disappear lose their ticks, so they can be assigned again.
void TGRCReclass::DeleteNewNode(forms::TTreeNode *node) {
    if (!node || IsNullClass(node))
        return;
    // The root is replaced instead of removed: the tree starts over with a new root and null
    // class, and every tick in the left tree is cleared in one walk.
    if (IsRoot(node)) {
        TreeView2->Clear();
        ImageList2.DeleteFrom(4);
        GridHeader *grid = Desk().CurrentGrid;
        forms::TTreeNode *root =
            NewRoot(QString::fromStdString(FilePart(grid && grid->path ? grid->path : "")));
        for (forms::TTreeNode *n = TreeView1->GetFirst(); n; n = n->GetNext())
            if (n->Parent())
                n->SetStateIndex(-1);
        ListBox1->Clear();
        AddNullClass();
        TreeView2->FullExpand();
        TreeView2->SetSelected(root);
        return;
    }
    if (IsGroup(node)) {
        // The loop ends only because each call removes its child. The null class, which is refused
        // above, is recognised only directly below the root, so it cannot turn up here.
        while (forms::TTreeNode *child = node->GetFirstChild())
            DeleteNewNode(child);
        forms::TTreeNode *parent = node->Parent();
        TreeView2->SetSelected(parent);
        TreeView2->Delete(node);
        TreeView2Click(TreeView2);
        return;
    }
    // The ticks must go before the node does, because deleting it frees the list of paths needed
    // to find the old classes.
    if (QStringList *list = AssignedTo(node)) {
        for (const QString &path : *list)
            UnassignClass(node, path, false);
        list->clear();
    }
    TreeView2->Delete(node);
}

// True when every old class is ticked; groups and the root are not counted, so a tree without
// classes passes. Open classes are listed in a message in either case, while beforeRun suppresses
// only the message of success.
bool TGRCReclass::VerifyAssignment(bool beforeRun) {
    QStringList open;
    for (forms::TTreeNode *n = TreeView1->GetFirst(); n; n = n->GetNext())
        if (IsClass(n) && !Assigned(n))
            open.append(n->Text());
    if (open.isEmpty()) {
        if (!beforeRun)
            Inform("All Classes have been re-assigned");
        return true;
    }
    std::string text = "Unassigned Classes: \n\n";
    for (const QString &name : open)
        text += name.toStdString() + "\n";
    Inform(text);
    return false;
}

void TGRCReclass::Button13Click(forms::TObject *) { VerifyAssignment(false); }

void TGRCReclass::Button14Click(forms::TObject *) {
    auto lastToSecond = [this](const std::function<bool(forms::TTreeNode *)> &drop) {
        // Goes from the last node to the second, so deletions do not shift the positions still to
        // be visited and the root at 0 is kept.
        for (int i = TreeView2->NodeCount() - 1; i >= 1; --i) {
            forms::TTreeNode *n = TreeView2->NodeAt(i);
            if (n && drop(n))
                TreeView2->Delete(n);
        }
    };
    // Classes without assignments go first, the null class excepted, since their removal is what
    // leaves groups empty.
    lastToSecond([](forms::TTreeNode *n) {
        const QStringList *list = AssignedTo(n);
        return IsClass(n) && !IsNullClass(n) && (!list || list->isEmpty());
    });
    // Walking backwards reaches an inner group before the one around it, so nested empty groups
    // disappear in a single pass.
    lastToSecond([](forms::TTreeNode *n) { return IsGroup(n) && !n->HasChildren(); });
    TreeView2Click(TreeView2);
}

void OpenGRCReclass() {
    TGRCReclass dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// The initialiser exists for its side effect: the opener is registered when this module's static
// objects are set up, and the comma expression yields the value to store.
const bool registered = (RegisterDialogOpener("TGRCReclass", &OpenGRCReclass), true);
} // namespace

} // namespace ovdesk
