// The tree view and its picture list: nodes and their walks, owned data released, pictures,
// and the modal driver's choosing, double-clicking and dragging between trees.
#include "ovforms/form.h"
#include "ovforms/modal_driver.h"
#include "ovforms/tree_view.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <map>
#include <string>
#include <vector>

namespace {

using forms::ModalDriver;
using forms::TTreeNode;
using forms::TTreeView;

// A picture of one colour can be recognised from any single pixel, which is how the tests tell
// which one is shown.
QImage Filled(QColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The texts in tree order, each indented by its level.
std::string Outline(const TTreeView &tree) {
    std::string out;
    // GetNext goes down to a node's children before its next sibling, so the text follows the tree
    // from top to bottom. A node "x" at level 2 gives "..x ", with the space kept after the last
    // one too.
    for (TTreeNode *n = tree.GetFirst(); n; n = n->GetNext())
        out += std::string(size_t(n->Level()), '.') + n->Text().toStdString() + " ";
    return out;
}

TEST(ImageList, KeepsSixteenSquarePicturesByIndex) {
    forms::TImageList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    EXPECT_EQ(list.Add(Filled(Qt::red)), 0);
    // This picture has another size and shape, to show that the list brings what it is given to 16
    // by 16.
    QImage big(32, 8, QImage::Format_RGB32);
    big.fill(Qt::blue);
    EXPECT_EQ(list.Add(big), 1);
    EXPECT_EQ(list.Image(1).size(), QSize(16, 16));
    EXPECT_EQ(list.Pixel(0, 5, 5), QColor(Qt::red));
    EXPECT_TRUE(list.Replace(0, Filled(Qt::green)));
    EXPECT_EQ(list.Pixel(0, 5, 5), QColor(Qt::green));
    // Only indexes 0 and 1 exist. A refused replacement leaves the list as it is and reports no
    // change.
    EXPECT_FALSE(list.Replace(2, Filled(Qt::green)));
    // Pixels run from 0 to 15, so 16 is just outside and gives an invalid colour, as does an index
    // without a picture.
    EXPECT_FALSE(list.Pixel(0, 16, 0).isValid());
    EXPECT_FALSE(list.Pixel(7, 0, 0).isValid());
    list.Add(Filled(Qt::white));
    // Removes the picture at index 1 and those after it, leaving one of three.
    list.DeleteFrom(1);
    EXPECT_EQ(list.Count(), 1);
    // Three additions, one replacement that succeeded and one deletion make five.
    EXPECT_EQ(changes, 5);
}

TEST(TreeView, NodesAreAddedMovedWalkedAndReleasedWithTheirData) {
    QWidget window;
    TTreeView tree(&window, "Tree");
    std::map<std::string, int> released;
    // Called for each node that goes, while its text and data can still be read. The test counts
    // the calls by text to find nodes released twice or not at all.
    tree.OnDeletion = [&](QObject *, TTreeNode *node) {
        ++released[node->Text().toStdString()];
        // The cast must match the type stored in Data, a std::string for "x". Deleting the null
        // pointer of a node without data does nothing.
        delete static_cast<std::string *>(node->Data);
        node->Data = nullptr;
    };
    TTreeNode *root = tree.AddChild(nullptr, "root");
    TTreeNode *b = tree.AddChild(root, "b");
    // Added after "b" but placed before it, so creation order and tree order differ.
    TTreeNode *a = tree.AddChildFirst(root, "a");
    TTreeNode *group = tree.AddChild(root, "group");
    TTreeNode *x = tree.AddChild(group, "x");
    x->Data = new std::string("owned");
    tree.AddChild(group, "y");
    EXPECT_EQ(Outline(tree), "root .a .b .group ..x ..y ");
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(b->GetPrevSibling(), a);
    EXPECT_EQ(a->GetPrevSibling(), nullptr);
    EXPECT_EQ(x->Parent(), group);
    EXPECT_EQ(group->GetFirstChild(), x);
    EXPECT_EQ(tree.NodeCount(), 6);
    // Positions count from 0 in tree order: root, a, b, group, x.
    EXPECT_EQ(tree.NodeAt(4), x);
    EXPECT_EQ(tree.FindPath("root/group/x"), x);
    EXPECT_EQ(tree.FindPath("root/group/z"), nullptr);
    EXPECT_EQ(tree.PathOf(x), "root/group/x");

    // A branch moves whole; never into itself.
    EXPECT_TRUE(tree.MoveTo(group, a, true));
    // The children came along with the group, one level deeper than before.
    EXPECT_EQ(Outline(tree), "root .a ..group ...x ...y .b ");
    // "x" now lies under "a", so this move would cut the branch off from the tree.
    EXPECT_FALSE(tree.MoveTo(a, x, true));
    // With false the node goes behind the children already there, so "b" follows "y".
    EXPECT_TRUE(tree.MoveTo(b, group, false));
    EXPECT_EQ(Outline(tree), "root .a ..group ...x ...y ...b ");

    // The chosen node lies inside the branch about to be deleted, so the tree has to find another
    // choice.
    tree.SetSelected(x);
    // From here on the pointers to group, x and b are dead; only root and a may still be used.
    tree.Delete(group);
    EXPECT_EQ(Outline(tree), "root .a ");
    // "b" is released too because it was moved into the group. Each of the four nodes is reported
    // once, and "x" frees its string on the way.
    EXPECT_EQ((released), (std::map<std::string, int>{{"b", 1}, {"group", 1}, {"x", 1}, {"y", 1}}));
    // The choice passes to a node that stays.
    EXPECT_TRUE(tree.Selected() == root || tree.Selected() == a);
    // The map of counts is declared after the tree and so is destroyed before it. Clearing here
    // leaves no node for the tree to report once the map is gone.
    tree.Clear();
    EXPECT_EQ(tree.NodeCount(), 0);
    EXPECT_EQ(released["root"], 1);
    EXPECT_EQ(released["a"], 1);
}

TEST(TreeView, ExpandsOneLevelOrAll) {
    QWidget window;
    TTreeView tree(&window, "Tree");
    TTreeNode *root = tree.AddChild(nullptr, "root");
    TTreeNode *g = tree.AddChild(root, "g");
    TTreeNode *h = tree.AddChild(g, "h");
    tree.AddChild(h, "i");
    // With false only this node opens; "g" becomes visible but stays closed itself.
    root->Expand(false);
    EXPECT_TRUE(root->Expanded());
    EXPECT_FALSE(g->Expanded());
    tree.FullExpand();
    EXPECT_TRUE(g->Expanded());
    EXPECT_TRUE(h->Expanded());
    tree.FullCollapse();
    EXPECT_FALSE(root->Expanded());
}

TEST(TreeView, TheChosenNodeShowsItsSelectedPictureAndReportsTheChange) {
    QWidget window;
    TTreeView tree(&window, "Tree");
    forms::TImageList images, states;
    images.Add(Filled(Qt::red));
    images.Add(Filled(Qt::green));
    states.Add(Filled(Qt::black));
    tree.SetImages(&images);
    tree.SetStateImages(&states);
    TTreeNode *root = tree.AddChild(nullptr, "root");
    TTreeNode *leaf = tree.AddChild(root, "leaf");
    // Green is the picture for the normal state and red the one for the chosen state, so the pixel
    // tells which state is drawn.
    leaf->SetImageIndex(1);
    leaf->SetSelectedIndex(0);
    EXPECT_EQ(leaf->icon(0).pixmap(16, 16).toImage().pixelColor(5, 5), QColor(Qt::green));
    std::vector<TTreeNode *> changes;
    tree.OnChange = [&](QObject *, TTreeNode *node) { changes.push_back(node); };
    tree.SetSelected(leaf);
    // Choosing the same node again is no change, so the handler is expected to have run once.
    tree.SetSelected(leaf);
    EXPECT_EQ(changes, std::vector<TTreeNode *>{leaf});
    EXPECT_EQ(leaf->icon(0).pixmap(16, 16).toImage().pixelColor(5, 5), QColor(Qt::red));
    // A state picture goes before the node's own.
    leaf->SetStateIndex(0);
    // The icon is now two pictures wide. Column 5 falls in the state picture, and column 21, that
    // is 16 + 5, in the node's own picture, which is still the chosen one.
    const QImage both = leaf->icon(0).pixmap(32, 16).toImage();
    EXPECT_EQ(both.width(), 32);
    EXPECT_EQ(both.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(both.pixelColor(21, 5), QColor(Qt::red));
}

// Two trees of the same shape side by side, with one log for the drops and double clicks that
// reach the right one.
class Trees : public forms::TForm {
public:
    Trees() : TForm(nullptr, "Trees") {
        SetClientSize(300, 200);
        left = new TTreeView(this, "Left");
        left->setGeometry(0, 0, 150, 200);
        right = new TTreeView(this, "Right");
        right->setGeometry(150, 0, 150, 200);
        for (TTreeView *t : {left, right}) {
            TTreeNode *root = t->AddChild(nullptr, t == left ? "Old" : "New");
            t->AddChild(root, "A");
            t->AddChild(t->AddChild(root, "Group"), "NULL Class");
            // The drop handler finds its node from a point, so the inner nodes must be open and
            // have a place on screen.
            t->FullExpand();
        }
        // Only the left tree may start a drag; the test counts on the right one refusing.
        left->SetAutoDrag(true);
        // The dragged node is not passed in. The handler takes it from the selection of the left
        // tree, so the drag must have chosen it there first.
        right->OnDragDrop = [this](QObject *, QObject *source, int x, int y) {
            TTreeNode *at = right->GetNodeAt(x, y);
            drops.push_back(std::string(source == left ? "left:" : "?:") +
                            left->Selected()->Text().toStdString() + "->" +
                            (at ? at->Text().toStdString() : "none"));
        };
        right->OnDblClick = [this](QObject *) {
            drops.push_back("dbl:" + right->Selected()->Text().toStdString());
        };
    }
    TTreeView *left, *right;
    std::vector<std::string> drops;
};

TEST(TreeView, TheDriverChoosesDoubleClicksAndDragsNodes) {
    ModalDriver &driver = ModalDriver::Instance();
    driver.SetMode(ModalDriver::Mode::Scripted);
    driver.ClearSteps();
    driver.TakeFailures();
    Trees form;
    QString error;
    ASSERT_TRUE(driver.AddScriptLine("set Right New/Group", &error)) << error.toStdString();
    // "#1" is the position in tree order: "New" is 0 and its first child "A" is 1.
    ASSERT_TRUE(driver.AddScriptLine("set Right dblclick #1", &error)) << error.toStdString();
    // The bar separates the dragged node from the target, so a space inside a node's text, as in
    // "NULL Class", does no harm.
    ASSERT_TRUE(driver.AddScriptLine("drag Left Old/A|Right New/Group/NULL Class", &error))
        << error.toStdString();
    driver.Drag("Right", "New/A", "Left", "Old");  // Right does not drag
    driver.Set("Right", "New/Nothing");            // no such node
    // The form has no buttons, so this last step sets the modal result that ends ShowModal.
    driver.Run([](forms::TForm &f) { f.SetModalResult(forms::mrOk); });
    // A drag without a target is refused while the line is read, so it adds no step and no failure
    // to those counted below.
    EXPECT_FALSE(driver.AddScriptLine("drag Left Old/A", &error));
    form.ShowModal();
    EXPECT_EQ(form.drops, (std::vector<std::string>{"dbl:A", "left:A->NULL Class"}));
    EXPECT_EQ(form.left->Selected()->Text(), "A");
    // The failures are kept in the order of the steps, and neither of them stopped the steps after
    // it.
    const QStringList failures = driver.TakeFailures();
    ASSERT_EQ(failures.size(), 2) << failures.join("\n").toStdString();
    EXPECT_TRUE(failures[0].contains("does not drag")) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].contains("no node")) << failures[1].toStdString();
}

} // namespace

namespace {

// One tree whose labels may be edited, with a popup menu and drops onto its own nodes.
class EditableTree : public forms::TForm {
public:
    EditableTree() : TForm(nullptr, "EditableTree") {
        tree = new TTreeView(this, "Tree");
        tree->SetAutoDrag(true);
        TTreeNode *top = tree->AddChild(nullptr, "Top");
        tree->AddChild(top, "A");
        tree->AddChild(top, "B");
        // A null character drops the key, so a quotation mark cannot be typed into a label.
        tree->OnKeyPress = [](QObject *, QChar &key) {
            if (key == QLatin1Char('"'))
                key = QChar();
        };
        // Runs before the new text is stored, so the node still has the old one. The text comes by
        // reference, and what the handler leaves in it becomes the label.
        tree->OnEdited = [this](QObject *, TTreeNode *node, QString &text) {
            edits.push_back(node->Text().toStdString() + "->" + text.toStdString());
            text = text.trimmed();
        };
        // The tree is both source and target here, so the selection names the dragged node and the
        // point names the one it is dropped on.
        tree->OnDragDrop = [this](QObject *, QObject *source, int x, int y) {
            TTreeNode *at = tree->GetNodeAt(x, y);
            drops.push_back((source == tree ? "self:" : "other:") +
                            tree->Selected()->Text().toStdString() + "->" +
                            (at ? at->Text().toStdString() : "none"));
        };
        tree->PopupMenu = new QMenu(this);
        QAction *expand = tree->PopupMenu->addAction("&Expand All");
        // The handler relies on the selection, so opening the menu on a node must choose that node
        // first.
        connect(expand, &QAction::triggered, this,
                [this] { menus.push_back(tree->Selected()->Text().toStdString()); });
    }
    TTreeView *tree;
    std::vector<std::string> edits, drops, menus;
};

TEST(TreeView, LabelsAreEditedInPlaceThroughTheKeyFilterAndTheEditedHandler) {
    ModalDriver &driver = ModalDriver::Instance();
    driver.SetMode(ModalDriver::Mode::Scripted);
    driver.ClearSteps();
    driver.TakeFailures();
    EditableTree form;
    // The quotation marks are filtered out as they are typed, which leaves "Z" and a space. The
    // handler logs that text and then trims it, so the label becomes "Z".
    driver.Set("Tree", "rename Top/A|\"Z\" ");
    // The target path uses the new label, so this step also fails if the renaming did not take
    // place.
    driver.Drag("Tree", "Top/B", "Tree", "Top/Z");
    // Opening the menu and choosing from it are two steps; the choice has to follow directly. The
    // entry is named without its "&".
    driver.Set("Tree", "popup Top/B");
    driver.ChooseMenu("Expand All");
    driver.Run([](forms::TForm &f) { f.SetModalResult(forms::mrOk); });
    form.ShowModal();
    EXPECT_EQ(driver.TakeFailures(), QStringList());
    EXPECT_EQ(form.edits, (std::vector<std::string>{"A->Z "}));
    EXPECT_NE(form.tree->FindPath("Top/Z"), nullptr);
    EXPECT_EQ(form.drops, (std::vector<std::string>{"self:B->Z"}));
    EXPECT_EQ(form.menus, (std::vector<std::string>{"B"}));

    // Moves before a sibling, never into the node's own branch.
    TTreeNode *top = form.tree->FindPath("Top");
    TTreeNode *b = form.tree->FindPath("Top/B");
    EXPECT_TRUE(form.tree->MoveBefore(b, form.tree->FindPath("Top/Z")));
    EXPECT_EQ(Outline(*form.tree), "Top .B .Z ");
    // "B" is a child of "Top", so placing "Top" before it would put the node inside its own
    // branch.
    EXPECT_FALSE(form.tree->MoveBefore(top, b));
    EXPECT_TRUE(form.tree->MoveTo(form.tree->FindPath("Top/Z"), b, false));
    // "Z" has just become a child of "B", so the move that was allowed above is now refused.
    EXPECT_TRUE(form.tree->MoveBefore(b, form.tree->FindPath("Top/B/Z")) == false);
    EXPECT_EQ(Outline(*form.tree), "Top .B ..Z ");

    // A read-only tree edits no label.
    form.tree->SetReadOnly(true);
    QString error;
    // Both ways of editing are tried: the script step has to give a reason, while the direct call
    // simply returns false.
    EXPECT_FALSE(form.tree->ScriptSet("rename Top/B|Y", &error));
    EXPECT_TRUE(error.contains("read-only")) << error.toStdString();
    EXPECT_FALSE(form.tree->EditLabel(form.tree->FindPath("Top/B/Z")));
}

} // namespace
