/*
 * Shows the classes of a grid as a tree, lets the user regroup, rename and recolour them, and
 * writes the outcome back. EditClassDictionary drives the run: it records the colours, builds the
 * tree, shows the form modally and, after OK, passes on changed colours. A label such as
 * "Water/Lake" becomes nested nodes, which WriteBack joins again. Each node's Data points to a
 * heap record that the form frees through OnDeletion or FreeTreeData. previous_ holds the node
 * whose path is highlighted, and building_ silences the change handler while code alters the tree.
 */
#include "dictionary_editor.h"

#include <QApplication>
#include <QPainter>

#include <stdexcept>

#include "desk_state.h"
#include "legend_tree.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/dialogs.h"
#include "ovwin/module.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

QImage Blank() {
    QImage image(forms::TImageList::kSize, forms::TImageList::kSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// The grid file: a many-coloured ball.
QImage Ball() {
    QImage image = Blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre matches that of the ellipse below, 1 + 13 / 2 = 7.5, and the ramp starts and ends
    // in red so that no seam shows.
    QConicalGradient colours(7.5, 7.5, 0);
    colours.setColorAt(0.0, Qt::red);
    colours.setColorAt(0.33, Qt::yellow);
    colours.setColorAt(0.5, Qt::green);
    colours.setColorAt(0.75, Qt::blue);
    colours.setColorAt(1.0, Qt::red);
    painter.setPen(Qt::black);
    painter.setBrush(colours);
    painter.drawEllipse(QRectF(1, 1, 13, 13));
    return image;
}

// A group: an empty circle, with a blue dot while on the path to the chosen node.
QImage Circle(bool dot) {
    QImage image = Blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(QRectF(2, 2, 11, 11));
    if (dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::blue);
        painter.drawEllipse(QRectF(5, 5, 5, 5));
    }
    return image;
}

// Red sits in the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255.
QColor Colour(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Packs the bytes in the order Colour unpacks them, so the results can be compared with the stored
// snapshot and with record colours.
uint32_t EntryColour(const ClassEntry &entry) {
    return uint32_t(entry.red) | uint32_t(entry.green) << 8 | uint32_t(entry.blue) << 16;
}

// A class of a value dictionary is shown by its value.
QString EntryText(const ClassDictionary &dictionary, const ClassEntry &entry) {
    if (dictionary.valueFlag)
        return QString::number(entry.value, 'g', 15);
    return ClassLabel(entry);
}

} // namespace

Tdic_Form::Tdic_Form(QWidget *owner) : TForm(owner, "dic_Form") {
    SetCaption("Dictionary Editor");
    SetHelpContext(5000);
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    QFont tahoma("Tahoma");
    tahoma.setPointSize(8);
    setFont(tahoma);
    SetClientSize(425 + 8, 311 + 8);

    Label1 = new forms::TLabel(this, "Label1", "Dictionary: ");
    Label1->setGeometry(4, 4, 425, 16);
    TreeView1 = new forms::TTreeView(this, "TreeView1");
    TreeView1->setGeometry(4, 22, 425, 209);
    TreeView1->SetAutoDrag(true);
    TreeView1->SetHideSelection(false);
    TreeView1->SetReadOnly(false);
    TreeView1->SetImages(&ImageList1);
    TreeView1->SetStateImages(&ImageList1);
    // Recolouring a class replaces a picture without touching its node, so the tree has to be told
    // to repaint.
    ImageList1.OnChange = [this] { TreeView1->RedrawPictures(); };
    TreeView1->OnChange = [this](forms::TObject *sender, forms::TTreeNode *node) {
        TreeView1Change(sender, node);
    };
    TreeView1->OnDblClick = Bind(&Tdic_Form::TreeView1DblClick);
    TreeView1->OnDragOver = [this](forms::TObject *s, forms::TObject *source, int x, int y,
                                   bool &accept) { TreeView1DragOver(s, source, x, y, accept); };
    TreeView1->OnDragDrop = [this](forms::TObject *s, forms::TObject *source, int x, int y) {
        TreeView1DragDrop(s, source, x, y);
    };
    TreeView1->OnKeyPress = [this](forms::TObject *s, QChar &key) { TreeView1KeyPress(s, key); };
    // Frees the record of any node the tree drops. Data may already be null after FreeTreeData, in
    // which case the delete does nothing. previous_ is forgotten too, since TreeView1Change would
    // otherwise walk up from a deleted node.
    TreeView1->OnDeletion = [this](forms::TObject *, forms::TTreeNode *node) {
        delete Record(node);
        node->Data = nullptr;
        if (node == previous_)
            previous_ = nullptr;
    };
    Label1->SetFocusControl(TreeView1);

    PopupMenu1 = new QMenu(this);
    // Menu entries share the handlers of the buttons; the form itself is passed as the sender.
    auto entry = [this](const char *caption, void (Tdic_Form::*handler)(forms::TObject *)) {
        QAction *action = PopupMenu1->addAction(QString::fromStdString(Tr(caption)));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(this); });
        return action;
    };
    ExpandAll1 = entry("&Expand All", &Tdic_Form::ExpandAll1Click);
    CollapseAll1 = entry("&Collapse All", &Tdic_Form::CollapseAll1Click);
    PopupMenu1->addSeparator();
    NewClass1 = entry("New Group", &Tdic_Form::NewClasseClick);
    RemoveClass1 = entry("Remove Group", &Tdic_Form::RemoveButtonClick);
    TreeView1->PopupMenu = PopupMenu1;

    NewClasse = new forms::TButton(this, "NewClasse", "&New Group");
    NewClasse->setGeometry(4, 238, 96, 25);
    NewClasse->OnClick = Bind(&Tdic_Form::NewClasseClick);
    RemoveButton = new forms::TButton(this, "RemoveButton", "&Remove Group");
    RemoveButton->setGeometry(106, 238, 96, 25);
    RemoveButton->OnClick = Bind(&Tdic_Form::RemoveButtonClick);
    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "&Pack on Exit");
    CheckBox1->setGeometry(212, 242, 110, 17);
    Button1 = new forms::TButton(this, "Button1", "&Legend...");
    Button1->setGeometry(333, 238, 96, 25);
    Button1->OnClick = Bind(&Tdic_Form::Button1Click);
    Button_Exit = new forms::TButton(this, "Button_Exit", "OK");
    Button_Exit->setGeometry(250, 282, 85, 25);
    Button_Exit->SetDefault(true);
    // OK normally ends the dialog with mrOk, but Button_ExitClick can change that to mrCancel when
    // writing fails with an exception.
    Button_Exit->ModalResult = forms::mrOk;
    Button_Exit->OnClick = Bind(&Tdic_Form::Button_ExitClick);
    SaveButton = new forms::TButton(this, "SaveButton", "Cancel");
    SaveButton->setGeometry(344, 282, 85, 25);
    SaveButton->SetCancel(true);
    SaveButton->ModalResult = forms::mrCancel;
}

Tdic_Form::~Tdic_Form() {
    // The records go with the nodes while this form's handler is still there.
    TreeView1->Clear();
    TreeView1->OnDeletion = nullptr;
}

// Gives null for a null node as well as for a node whose record has been freed, so callers need
// just one test.
TTreeData *Tdic_Form::Record(const forms::TTreeNode *node) {
    return node ? static_cast<TTreeData *>(node->Data) : nullptr;
}

void Tdic_Form::FormShow() {
    SetCaption("Dictionary Editor");
    TreeView1->setFocus();
}

// An index out of range or an empty slot gives 0, which is also the value of black; callers that
// must tell these apart have to look at the entry itself.
uint32_t Tdic_Form::ColourOf(int index) const {
    const ClassDictionary *d = grid_ ? grid_->classDictionary : nullptr;
    if (!d || index < 0 || index > d->highestIndex || !d->entries[index])
        return 0;
    return EntryColour(*d->entries[index]);
}

// The snapshot has to be taken before the form is shown, because OK writes into the same
// dictionary. A grid without class entries returns mrCancel and shows no form.
int32_t Tdic_Form::EditClassDictionary(GridHeader *grid) {
    grid_ = grid;
    const ClassDictionary *dictionary = grid ? grid->classDictionary : nullptr;
    if (!dictionary || !dictionary->entries)
        return forms::mrCancel;
    // highestIndex is itself a valid index, so a value of 4 needs five slots.
    snapshot_.assign(size_t(dictionary->highestIndex) + 1, 0);
    for (int i = 0; i <= dictionary->highestIndex; ++i)
        snapshot_[size_t(i)] = ColourOf(i);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        BuildDictionaryTree(*dictionary,
                            QString::fromStdString(FilePart(grid->path ? grid->path : "")));
    } catch (...) {
        // Override cursors are stacked, so the one set above must be removed on this path as well
        // as on the normal one.
        QApplication::restoreOverrideCursor();
        return forms::mrCancel;
    }
    QApplication::restoreOverrideCursor();
    forms::TTreeNode *top = TreeView1->TopItem();
    top->Expand(false);
    // This is null for a dictionary without classes, and the change handler then has no old path
    // to restore.
    previous_ = top->GetFirstChild();

    const int result = ShowModal();
    if (result != forms::mrOk) {
        // After a cancel the records are still attached and are released here; after OK,
        // Button_ExitClick has already done it.
        FreeTreeData(TreeView1->TopItem());
        return forms::mrCancel;
    }
    // The display hears of every colour that changed; the module is held by its whole name.
    const std::string raster = Desk().ProgramDirectory + "ovraster.rhl";
    // The module is loaded only by an absolute path; with an empty or relative program directory
    // the pointer stays null and the message below appears.
    win::Module module =
        !raster.empty() && raster.front() == '/' ? win::LoadLibrary(raster) : nullptr;
    if (!module) {
        ShowInfo("Error Finding ovraster.rhl");
        // The result remains mrOk, because Button_ExitClick has already written the edits to the
        // dictionary.
        return result;
    }
    // Both limits matter: the dictionary's highest index is read again after the edit, and the
    // snapshot covers only the indices that existed before it.
    for (int i = 0; i <= dictionary->highestIndex && i < int(snapshot_.size()); ++i) {
        const ClassEntry *entry = dictionary->entries[i];
        if (!entry || EntryColour(*entry) == snapshot_[size_t(i)])
            continue;
        // The first failure ends the loop, so the user sees one message and not one for each
        // class.
        if (RunLibraryCall([&] {
                return lib::ovUpdateClassColor(grid, uint16_t(i), entry->red, entry->green,
                                               entry->blue);
            }) != 0) {
            ShowApiError();
            break;
        }
    }
    win::FreeLibrary(module);
    return result;
}

void Tdic_Form::BuildDictionaryTree(const ClassDictionary &dictionary, const QString &fileName) {
    // Adding nodes may trigger TreeView1Change, which must not run on a half-built tree. The guard
    // resets the flag even when building throws, and EditClassDictionary catches that exception.
    building_ = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{building_};
    TreeView1->Clear();
    ImageList1.Clear();
    // The order of these seven pictures matters, because the picture constants address them by
    // position. Class swatches are appended behind them and remember the index they receive.
    ImageList1.Add(Ball()); // the chosen node's picture, rewritten at every choice
    ImageList1.Add(Ball());
    ImageList1.Add(Blank());
    ImageList1.Add(Circle(true));
    ImageList1.Add(Blank());
    ImageList1.Add(Circle(false));
    ImageList1.Add(Blank());
    TTreeData file;
    file.kind = 'F';
    file.imageIndex = kFilePicture;
    file.text = fileName;
    forms::TTreeNode *top = NewNode(nullptr, file);
    // Unused slots of the dictionary are skipped. The index i is kept in the class record, so a
    // class can still be written back to its own slot after it has been moved.
    for (int i = 0; i <= dictionary.highestIndex; ++i)
        if (const ClassEntry *entry = dictionary.entries[i])
            AddClassPath(EntryText(dictionary, *entry), top, i, *entry);
}

// The node gets its own heap copy of data, so callers may pass a local record. All nodes share one
// selected picture, which is why TreeView1Change rewrites that picture at each choice.
forms::TTreeNode *Tdic_Form::NewNode(forms::TTreeNode *parent, const TTreeData &data) {
    forms::TTreeNode *node = TreeView1->AddChild(parent, data.text);
    node->Data = new TTreeData(data);
    node->SetImageIndex(data.imageIndex);
    node->SetSelectedIndex(kSelectedPicture);
    return node;
}

int32_t Tdic_Form::AddSwatch(uint32_t colour) {
    return ImageList1.Add(ClassSwatch(Colour(colour)));
}

// Peels off one path part per call. "Water/Lake/Deep" finds or creates the group "Water",
// continues with "Lake/Deep" inside it, and ends with the class "Deep" under "Lake". A label with
// nothing after its slash, such as "Water/", becomes a plain class "Water".
void Tdic_Form::AddClassPath(const QString &label, forms::TTreeNode *parent, int32_t index,
                             const ClassEntry &entry) {
    const int slash = label.indexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? label : label.left(slash);
    const QString rest = slash < 0 ? QString() : label.mid(slash + 1);
    if (!rest.isEmpty()) {
        // Only a group takes the rest of a path: a class of the same name keeps its own node.
        forms::TTreeNode *group = nullptr;
        for (forms::TTreeNode *child = parent->GetFirstChild(); child && !group;
             child = child->GetNextSibling())
            if (child->Text() == head && Record(child) && Record(child)->kind == 'D')
                group = child;
        if (!group) {
            TTreeData data;
            data.kind = 'D';
            data.imageIndex = kGroupPicture;
            data.text = head;
            group = NewNode(parent, data);
        }
        AddClassPath(rest, group, index, entry);
        return;
    }
    // Every class has a node of its own, also when two labels are equal.
    TTreeData data;
    data.kind = 'L';
    data.text = head;
    data.colour = EntryColour(entry);
    data.classIndex = index;
    // Each class has a swatch of its own, even when colours are equal, so recolouring one leaves
    // the others as they are.
    data.imageIndex = AddSwatch(data.colour);
    NewNode(parent, data);
}

// Releases the records of a whole branch but leaves the nodes in the tree. Setting Data to null
// keeps OnDeletion from deleting the same record when the nodes go later.
void Tdic_Form::FreeTreeData(forms::TTreeNode *node) {
    if (!node)
        return;
    for (forms::TTreeNode *child = node->GetFirstChild(); child; child = child->GetNextSibling())
        FreeTreeData(child);
    delete Record(node);
    node->Data = nullptr;
}

// Moves the highlight from the old path to the new one: it first restores the pictures from
// previous_ upwards, then marks the ancestors of the new choice. Calls made while building_ is set
// are ignored, so code that sets the flag has to refresh the tree itself afterwards.
void Tdic_Form::TreeView1Change(forms::TObject *, forms::TTreeNode *node) {
    if (!node || building_)
        return;
    forms::TTreeNode *top = TreeView1->TopItem();
    if (previous_ == top && top) {
        top->SetImageIndex(kFilePicture);
    } else {
        // The walk stops below the top node, which keeps its file picture throughout.
        for (forms::TTreeNode *n = previous_; n && n != top; n = n->Parent())
            if (TTreeData *r = Record(n))
                n->SetImageIndex(r->imageIndex);
    }
    previous_ = node;
    TTreeData *record = Record(node);
    if (!record)
        return;
    // Choosing the file node passes the choice on to its first direct class, if there is one;
    // groups are not searched.
    if (record->kind == 'F') {
        for (forms::TTreeNode *child = node->GetFirstChild(); child;
             child = child->GetNextSibling())
            if (Record(child) && Record(child)->kind == 'L') {
                TreeView1->SetSelected(child);
                // If selecting the child has already come back through this handler, previous_ is
                // the child and no second refresh is needed.
                if (previous_ != child)
                    Refresh(child);
                return;
            }
        return;
    }
    forms::TTreeNode *shown = node;
    if (record->kind == 'D') {
        node->SetImageIndex(kOpenGroupPicture);
        // A group whose first child is also a group borrows that child's picture and has itself
        // marked as part of the path.
        forms::TTreeNode *first = node->GetFirstChild();
        if (first && Record(first) && Record(first)->kind == 'D')
            shown = first;
    }
    // Copies the picture of the shown node into the shared slot. This has to follow the change at
    // kOpenGroupPicture above, because a chosen group may show its own new picture.
    ImageList1.Replace(kSelectedPicture, ImageList1.Image(shown->ImageIndex()));
    for (forms::TTreeNode *a = shown->Parent(); a; a = a->Parent())
        a->SetImageIndex(a->Parent() ? kOpenGroupPicture : kFilePicture);
}

// Works on classes only; groups and the file node have no colour. The new colour stays in the
// record until OK writes it, so a cancel of the form drops it.
void Tdic_Form::TreeView1DblClick(forms::TObject *) {
    forms::TTreeNode *node = TreeView1->Selected();
    TTreeData *record = Record(node);
    if (!record || record->kind != 'L')
        return;
    forms::TColorDialog dialog(this);
    forms::LoadCustomColours(dialog);
    dialog.Color = record->colour;
    if (!dialog.Execute())
        return;
    forms::StoreCustomColours(dialog);
    // Keeps the three colour bytes and drops anything the dialog may hold above them.
    record->colour = uint32_t(dialog.Color) & 0xFFFFFF;
    ImageList1.Replace(record->imageIndex, ClassSwatch(Colour(record->colour)));
    // The shared selected picture is a copy and still shows the old colour until the choice is
    // processed again.
    Refresh(node);
}

void Tdic_Form::TreeView1KeyPress(forms::TObject *, QChar &key) {
    // A label may not hold a double quote.
    if (key == QLatin1Char('"'))
        key = QChar();
}

// Moving a node changes its sibling links, so the children are collected before the first move.
// The target is left out because it can itself be a child of from, as when NewClasseClick creates
// a group beside the nodes it will take in.
void Tdic_Form::MoveChildren(forms::TTreeNode *from, forms::TTreeNode *to) {
    std::vector<forms::TTreeNode *> children;
    for (forms::TTreeNode *child = from->GetFirstChild(); child; child = child->GetNextSibling())
        if (child != to)
            children.push_back(child);
    for (forms::TTreeNode *child : children)
        TreeView1->MoveTo(child, to, false);
}

// Wraps nodes in a new group. A selected group is put alone into a new group that takes its place;
// a selected class takes all its siblings along, so a parent holding a, b and c ends up with one
// group holding a, b and c. With the file node selected no group is made.
void Tdic_Form::NewClasseClick(forms::TObject *) {
    forms::TTreeNode *selected = TreeView1->Selected();
    TTreeData *record = Record(selected);
    if (!record)
        return;
    if (record->kind != 'F') {
        TTreeData data;
        data.kind = 'D';
        data.imageIndex = kGroupPicture;
        // The count is taken before the new node exists: a tree of 7 nodes gives "Class 8".
        data.text = "Class " + QString::number(TreeView1->NodeCount() + 1);
        building_ = true;
        if (record->kind == 'D') {
            forms::TTreeNode *group = NewNode(selected->Parent(), data);
            TreeView1->MoveBefore(group, selected);
            TreeView1->MoveTo(selected, group, false);
        } else {
            forms::TTreeNode *parent = selected->Parent();
            forms::TTreeNode *group = NewNode(parent, data);
            MoveChildren(parent, group);
        }
        TreeView1->SetSelected(selected);
        building_ = false;
    }
    Refresh(selected);
}

// Dissolves a group by handing its children to its parent; classes and the file node are left as
// they are.
void Tdic_Form::RemoveButtonClick(forms::TObject *) {
    forms::TTreeNode *selected = TreeView1->Selected();
    TTreeData *record = Record(selected);
    if (!record || record->kind != 'D') {
        Refresh(selected);
        return;
    }
    forms::TTreeNode *parent = selected->Parent();
    building_ = true;
    // The children have to leave before Delete, so that just the group goes and not the classes
    // below it.
    MoveChildren(selected, parent);
    // Redirecting previous_ first lets the next refresh restore the path above the group; left
    // alone, it would be set to null by OnDeletion.
    if (previous_ == selected)
        previous_ = parent;
    TreeView1->Delete(selected);
    TreeView1->SetSelected(parent);
    building_ = false;
    Refresh(parent);
}

void Tdic_Form::TreeView1DragOver(forms::TObject *, forms::TObject *, int, int, bool &accept) {
    accept = true;
}

// Applies the drop according to the kinds of both nodes. The choice of place keeps a group from
// being put among classes: it goes into an empty group, before a group that starts with a class,
// or ahead of the first subgroup. A class dropped on another class lands before it, and
// combinations not handled below move nothing.
void Tdic_Form::TreeView1DragDrop(forms::TObject *, forms::TObject *, int x, int y) {
    forms::TTreeNode *s = TreeView1->Selected();
    forms::TTreeNode *t = TreeView1->GetNodeAt(x, y);
    TTreeData *sr = Record(s), *tr = Record(t);
    if (!sr || !tr || sr->kind == 'F')
        return;
    forms::TTreeNode *first = t->GetFirstChild();
    // Zero stands for a target without children.
    const char firstKind = first && Record(first) ? Record(first)->kind : 0;
    bool below = false;
    // Walks from the target up to the root; meeting the dragged node means the target is that node
    // or lies inside it, and a group moved there would become its own descendant.
    for (forms::TTreeNode *p = t; p; p = p->Parent())
        below = below || p == s;
    // The path the node leaves is refreshed from its former parent.
    auto leave = [&](forms::TTreeNode *from) { previous_ = from; };
    building_ = true;
    if (sr->kind == 'D') {
        if (tr->kind == 'D' && !below) {
            leave(s->Parent());
            if (!first)
                TreeView1->MoveTo(s, t, false);
            else if (firstKind == 'L')
                TreeView1->MoveBefore(s, t);
            else
                TreeView1->MoveBefore(s, first);
        } else if (tr->kind == 'F') {
            leave(s);
            TreeView1->MoveTo(s, t, true);
        }
    } else if (tr->kind == 'D') {
        // A class may enter a group that is empty or starts with a class; a group that starts with
        // a subgroup does not take it.
        if (firstKind != 'D') {
            leave(s->Parent());
            TreeView1->MoveTo(s, t, false);
        }
    } else if (tr->kind == 'F') {
        leave(s->Parent());
        TreeView1->MoveTo(s, t, false);
    } else if (t != s) {
        leave(s->Parent());
        TreeView1->MoveBefore(s, t);
    }
    // Runs for refused drops too, so selection and path pictures agree again in every case.
    TreeView1->SetSelected(s);
    building_ = false;
    Refresh(s);
}

void Tdic_Form::ExpandAll1Click(forms::TObject *) {
    TreeView1->FullExpand();
}

void Tdic_Form::CollapseAll1Click(forms::TObject *) {
    TreeView1->FullCollapse();
    if (forms::TTreeNode *top = TreeView1->TopItem())
        top->SetImageIndex(kFilePicture);
}

void Tdic_Form::Button1Click(forms::TObject *) {
    OvDrawLegend();
}

// Rebuilds the label from the node texts, the reverse of AddClassPath: "Deep" below the path
// "Water/Lake" gives "Water/Lake/Deep". It reads the node's text and not the one in the record,
// because the user can rename nodes in the tree. Groups have no dictionary entry and act just as
// path parts, so an empty group leaves no trace.
void Tdic_Form::WriteBack(forms::TTreeNode *node, const QString &parentPath) {
    const QString path = parentPath.isEmpty() ? node->Text() : parentPath + "/" + node->Text();
    TTreeData *record = Record(node);
    if (!record)
        return;
    if (record->kind == 'D') {
        for (forms::TTreeNode *child = node->GetFirstChild(); child;
             child = child->GetNextSibling())
            WriteBack(child, path);
        return;
    }
    // The slot comes from the record and not from the place in the tree, so moving a class changes
    // its label but not its index.
    const uint16_t index = uint16_t(record->classIndex);
    // The classes of a value dictionary keep their values: only their colours are written.
    if (!grid_->classDictionary->valueFlag) {
        // The bytes are held in a local variable because the library call receives a bare pointer
        // into them.
        const QByteArray label = path.toLocal8Bit();
        if (RunLibraryCall(
                [&] { return lib::ovUpdateClassString(grid_, index, label.constData()); }) != 0) {
            // The colour of this class is then skipped as well, while the caller goes on with the
            // next node.
            ShowApiError();
            return;
        }
    }
    const uint32_t c = record->colour;
    if (RunLibraryCall([&] {
            return lib::ovUpdateClassColor(grid_, index, uint8_t(c & 0xFF),
                                           uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF));
        }) != 0)
        ShowApiError();
}

void Tdic_Form::Button_ExitClick(forms::TObject *) {
    try {
        forms::TTreeNode *top = TreeView1->TopItem();
        // A missing grid, dictionary or tree is thrown into the handler below, so it ends as a
        // cancel like any other exception here.
        if (!grid_ || !grid_->classDictionary || !top)
            throw std::runtime_error("no dictionary");
        // The class count stays as the library keeps it: a label that could not be written
        // leaves its class in the dictionary.
        for (forms::TTreeNode *child = top->GetFirstChild(); child; child = child->GetNextSibling())
            WriteBack(child, QString());
        // EditClassDictionary frees the records only after a cancel, so on success they have to go
        // here, once every node has been written.
        FreeTreeData(top);
    } catch (...) {
        SetModalResult(forms::mrCancel);
    }
}

} // namespace ovdesk
