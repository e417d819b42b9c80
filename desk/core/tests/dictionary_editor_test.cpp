// The Dictionary Editor in-process on grids of the real grid library: the tree built from the
// labels, renaming, groups made and removed, drops, colours with the shared custom colours,
// and what OK and Cancel write.
#include <gtest/gtest.h>

#include <QDir>

#include <cstring>
#include <string>
#include <vector>

#include "desk_state.h"
#include "dictionary_editor.h"
#include "legend_desk.h"
#include "legend_tree.h"
#include "ovforms/dialogs.h"
#include "ovforms/layout_check.h"
#include "ovwin/registry.h"

namespace {

using forms::TTreeNode;

class DictionaryEditor : public desktest::LegendDesk {
protected:
    void SetUp() override {
        LegendDesk::SetUp();
        // The display module is held from the program directory of the build.
        savedProgram_ = ovdesk::Desk().ProgramDirectory;
        ovdesk::Desk().ProgramDirectory = desktest::BinDirectory();
    }
    void TearDown() override {
        ovdesk::Desk().ProgramDirectory = savedProgram_;
        LegendDesk::TearDown();
    }
    GridHeader *Grid(const std::vector<std::string> &labels) {
        std::vector<std::tuple<int, std::string, uint32_t>> classes;
        for (size_t i = 0; i < labels.size(); ++i)
            classes.emplace_back(int(i) + 1, labels[i], uint32_t(0x102030 * (i + 1)));
        return ClassifiedGrid("t.grc", classes);
    }
    // The labels of classes 1..n.
    static std::vector<std::string> Labels(const GridHeader &grid) {
        std::vector<std::string> labels;
        const ClassDictionary &d = *grid.classDictionary;
        for (int i = 1; i <= d.highestIndex; ++i)
            labels.push_back(d.entries[i] ? ovdesk::ClassLabel(*d.entries[i]).toStdString() : "-");
        return labels;
    }
    // The texts in tree order, each behind a dot per level.
    static std::string Outline(const forms::TTreeView &tree) {
        std::string out;
        for (TTreeNode *n = tree.GetFirst(); n; n = n->GetNext())
            out += std::string(size_t(n->Level()), '.') + n->Text().toStdString() + " ";
        return out;
    }
    // A step that checks the tree while the editor is shown.
    void ExpectTree(const std::string &outline) {
        driver.Run([outline](forms::TForm &form) {
            auto *tree = form.findChild<forms::TTreeView *>("TreeView1");
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(Outline(*tree), outline);
        });
    }
    int32_t Edit(GridHeader *grid) {
        ovdesk::Tdic_Form form(nullptr);
        const int32_t result = form.EditClassDictionary(grid);
        const QStringList failures = driver.TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        EXPECT_EQ(driver.Pending(), 0u);
        return result;
    }

    std::string savedProgram_;
};

TEST_F(DictionaryEditor, LabelsBecomePathsAndARenamedGroupRenamesItsClasses) {
    GridHeader *grid = Grid({"A/B", "A/C", "D"});
    ASSERT_NE(grid, nullptr);
    ExpectTree("t.grc .A ..B ..C .D ");
    driver.Run([](forms::TForm &form) {
        const QStringList faults = forms::LayoutFaults(form);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        EXPECT_EQ(form.windowTitle(), "Dictionary Editor");
    });
    driver.Set("TreeView1", "rename t.grc/A|Z");
    // A double quote typed into a label is dropped.
    driver.Set("TreeView1", "rename t.grc/D|\"E\"");
    driver.Click("Button_Exit");
    EXPECT_EQ(Edit(grid), 1);
    EXPECT_EQ(Labels(*grid), (std::vector<std::string>{"Z/B", "Z/C", "E"}));
    EXPECT_EQ(grid->classDictionary->classCount, 3);
    EXPECT_EQ(messages.Joined(), "");
}

TEST_F(DictionaryEditor, ANewGroupTakesTheClassesOfItsParentAndDropsFollowTheRules) {
    GridHeader *grid = Grid({"A/B", "A/C", "D"});
    ASSERT_NE(grid, nullptr);
    driver.Set("TreeView1", "t.grc/A/B");
    driver.Click("NewClasse");
    ExpectTree("t.grc .A ..Class 6 ...B ...C .D ");
    // A class dropped on a group whose first child is a group stays.
    driver.Drag("TreeView1", "t.grc/D", "TreeView1", "t.grc/A");
    ExpectTree("t.grc .A ..Class 6 ...B ...C .D ");
    // A group dropped on one of its own descendants stays.
    driver.Drag("TreeView1", "t.grc/A", "TreeView1", "t.grc/A/Class 6");
    ExpectTree("t.grc .A ..Class 6 ...B ...C .D ");
    // A class dropped on a class goes before it.
    driver.Drag("TreeView1", "t.grc/A/Class 6/C", "TreeView1", "t.grc/A/Class 6/B");
    ExpectTree("t.grc .A ..Class 6 ...C ...B .D ");
    driver.Click("Button_Exit");
    EXPECT_EQ(Edit(grid), 1);
    EXPECT_EQ(Labels(*grid), (std::vector<std::string>{"A/Class 6/B", "A/Class 6/C", "D"}));
}

TEST_F(DictionaryEditor, GroupsAreMadeAroundAGroupAndRemovedWithTheirClassesKept) {
    GridHeader *grid = Grid({"A/G/B", "A/G/C", "A/E", "D"});
    ASSERT_NE(grid, nullptr);
    ExpectTree("t.grc .A ..G ...B ...C ..E .D ");
    driver.Set("TreeView1", "t.grc/A/G");
    driver.Click("NewClasse");
    ExpectTree("t.grc .A ..Class 8 ...G ....B ....C ..E .D ");
    driver.Set("TreeView1", "t.grc/A/Class 8/G");
    driver.Click("RemoveButton");
    ExpectTree("t.grc .A ..Class 8 ...B ...C ..E .D ");
    driver.Set("TreeView1", "t.grc/A/Class 8");
    driver.Click("RemoveButton");
    ExpectTree("t.grc .A ..E ..B ..C .D ");
    // A group dropped on the top node becomes its first child; a class dropped on a group
    // whose first child is a class becomes its last child.
    driver.Drag("TreeView1", "t.grc/D", "TreeView1", "t.grc/A");
    driver.Drag("TreeView1", "t.grc/A", "TreeView1", "t.grc");
    ExpectTree("t.grc .A ..E ..B ..C ..D ");
    driver.Click("Button_Exit");
    EXPECT_EQ(Edit(grid), 1);
    EXPECT_EQ(Labels(*grid), (std::vector<std::string>{"A/B", "A/C", "A/E", "A/D"}));
}

TEST_F(DictionaryEditor, WithoutAClassBelowItTheTopNodeStaysChosenAndMakesNoGroup) {
    GridHeader *grid = Grid({"A/B"});
    ASSERT_NE(grid, nullptr);
    // No class right below the top node: it stays chosen, and a new group is not made.
    driver.Set("TreeView1", "t.grc");
    driver.Click("NewClasse");
    ExpectTree("t.grc .A ..B ");
    driver.Run([](forms::TForm &form) {
        auto *tree = form.findChild<forms::TTreeView *>("TreeView1");
        ASSERT_NE(tree->Selected(), nullptr);
        EXPECT_EQ(tree->Selected()->Text(), "t.grc");
    });
    driver.Click("Button_Exit");
    EXPECT_EQ(Edit(grid), 1);
    EXPECT_EQ(Labels(*grid), (std::vector<std::string>{"A/B"}));
}

TEST_F(DictionaryEditor, ChoosingTheTopNodeChoosesItsFirstClass) {
    GridHeader *grid = Grid({"A/B", "D"});
    ASSERT_NE(grid, nullptr);
    driver.Set("TreeView1", "t.grc");
    driver.Run([](forms::TForm &form) {
        auto *tree = form.findChild<forms::TTreeView *>("TreeView1");
        ASSERT_NE(tree->Selected(), nullptr);
        EXPECT_EQ(tree->Selected()->Text(), "D");
    });
    driver.Click("SaveButton");
    EXPECT_EQ(Edit(grid), 2);
}

TEST_F(DictionaryEditor, EqualLabelsAndAClassNamedLikeAGroupKeepNodesOfTheirOwn) {
    GridHeader *grid = Grid({"A", "A/B", "X", "X"});
    ASSERT_NE(grid, nullptr);
    ExpectTree("t.grc .A .A ..B .X .X ");
    driver.Click("Button_Exit");
    EXPECT_EQ(Edit(grid), 1);
    EXPECT_EQ(Labels(*grid), (std::vector<std::string>{"A", "A/B", "X", "X"}));
}

TEST_F(DictionaryEditor, TheChosenClassShowsItsSwatchAndItsPathIsMarked) {
    GridHeader *grid = Grid({"A/B", "D"});
    ASSERT_NE(grid, nullptr);
    driver.Set("TreeView1", "t.grc/A/B");
    driver.Run([](forms::TForm &form) {
        auto &editor = static_cast<ovdesk::Tdic_Form &>(form);
        TTreeNode *b = editor.TreeView1->FindPath("t.grc/A/B");
        EXPECT_EQ(editor.TreeView1->FindPath("t.grc/A")->ImageIndex(), ovdesk::kOpenGroupPicture);
        EXPECT_EQ(editor.TreeView1->TopItem()->ImageIndex(), ovdesk::kFilePicture);
        EXPECT_EQ(editor.ImageList1.Image(ovdesk::kSelectedPicture),
                  editor.ImageList1.Image(b->ImageIndex()));
        EXPECT_EQ(editor.ImageList1.Pixel(b->ImageIndex(), 8, 8), QColor(0x30, 0x20, 0x10));
    });
    driver.Set("TreeView1", "t.grc/D");
    driver.Run([](forms::TForm &form) {
        auto &editor = static_cast<ovdesk::Tdic_Form &>(form);
        EXPECT_EQ(editor.TreeView1->FindPath("t.grc/A")->ImageIndex(), ovdesk::kGroupPicture);
        EXPECT_EQ(editor.ImageList1.Pixel(ovdesk::kSelectedPicture, 8, 8),
                  QColor(0x60, 0x40, 0x20));
    });
    driver.Click("SaveButton");
    EXPECT_EQ(Edit(grid), 2);
}

TEST_F(DictionaryEditor, LegendOpensTheLegendGeneratorOverTheEditor) {
    GridHeader *grid = Grid({"A/B", "D"});
    ASSERT_NE(grid, nullptr);
    driver.TakeLog();
    driver.Click("Button1");
    driver.CloseForm(); // the legend generator
    driver.Click("SaveButton");
    EXPECT_EQ(Edit(grid), 2);
    bool shown = false;
    for (const QString &line : driver.TakeLog())
        shown = shown || line.startsWith("form: Legend Generator");
    EXPECT_TRUE(shown);
}

TEST_F(DictionaryEditor, CancelWritesNothing) {
    GridHeader *grid = Grid({"A/B", "A/C", "D"});
    ASSERT_NE(grid, nullptr);
    const uint8_t red = grid->classDictionary->entries[3]->red;
    driver.Set("TreeView1", "rename t.grc/A|Z");
    driver.Set("TreeView1", "dblclick t.grc/D");
    driver.ChooseColour(QColor(1, 2, 3));
    driver.Click("SaveButton");
    EXPECT_EQ(Edit(grid), 2);
    EXPECT_EQ(Labels(*grid), (std::vector<std::string>{"A/B", "A/C", "D"}));
    EXPECT_EQ(grid->classDictionary->entries[3]->red, red);
}

TEST_F(DictionaryEditor, AChosenColourIsTheClasssAndTheCustomColoursAreShared) {
    GridHeader *grid = Grid({"A/B", "D"});
    ASSERT_NE(grid, nullptr);
    std::vector<QColor> customs;
    for (int i = 0; i < 16; ++i)
        customs.emplace_back(i, 2 * i, 3 * i);
    // Without the stored value none is written.
    driver.Set("TreeView1", "dblclick t.grc/D");
    driver.ChooseColour(QColor(0x11, 0x22, 0x33), customs);
    driver.Click("Button_Exit");
    EXPECT_EQ(Edit(grid), 1);
    const ClassEntry &d = *grid->classDictionary->entries[2];
    EXPECT_EQ((std::vector<int>{d.red, d.green, d.blue}), (std::vector<int>{0x11, 0x22, 0x33}));
    EXPECT_FALSE(win::RegReadBinary(forms::kColourPickerKey, forms::kCustomColoursValue, nullptr));

    ASSERT_TRUE(win::RegWriteBinary(forms::kColourPickerKey, forms::kCustomColoursValue,
                                    std::vector<uint8_t>(64, 0)));
    driver.Set("TreeView1", "dblclick t.grc/A/B");
    driver.ChooseColour(QColor(0x44, 0x55, 0x66), customs);
    driver.Click("Button_Exit");
    EXPECT_EQ(Edit(grid), 1);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(win::RegReadBinary(forms::kColourPickerKey, forms::kCustomColoursValue, &stored));
    ASSERT_EQ(stored.size(), 64u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((std::vector<int>{stored[4 * i], stored[4 * i + 1], stored[4 * i + 2]}),
                  (std::vector<int>{i, 2 * i, 3 * i}))
            << i;
    EXPECT_EQ(grid->classDictionary->entries[1]->blue, 0x66);
    // The next dialog starts with the stored colours: left as they came, they are stored again.
    driver.Set("TreeView1", "dblclick t.grc/D");
    driver.ChooseColour(QColor(7, 8, 9));
    driver.Click("Button_Exit");
    EXPECT_EQ(Edit(grid), 1);
    std::vector<uint8_t> again;
    ASSERT_TRUE(win::RegReadBinary(forms::kColourPickerKey, forms::kCustomColoursValue, &again));
    EXPECT_EQ(again, stored);
    // A double click on a group opens no colour dialog.
    driver.Set("TreeView1", "dblclick t.grc/A");
    driver.Click("SaveButton");
    EXPECT_EQ(Edit(grid), 2);
}

// A grid the host does not show as a table: the packed copy is written and goes again, and
// nothing of the grid changes; a copy that cannot be made is reported.
TEST_F(DictionaryEditor, APackWithoutTheGridsTableChangesNothingAndAFailureIsShown) {
    GridHeader *grid = ClassifiedGrid("p.grc", {{1, "one", 0x0000FF}, {3, "three", 0x00FF00}});
    ASSERT_NE(grid, nullptr);
    const auto leftovers = [this] {
        return QDir(QString::fromStdString(dir / "")).entryList({"*~pack*"}, QDir::Files);
    };
    ovdesk::Tdic_Form form(nullptr);
    EXPECT_EQ(form.PackClassDictionary(grid), grid);
    EXPECT_EQ(messages.Joined(), "");
    EXPECT_EQ(grid->classDictionary->highestIndex, 3);
    EXPECT_EQ(leftovers(), QStringList());

    // A clause the grid library refuses for the copy.
    const std::string clause = grid->coordSys;
    std::strcpy(grid->coordSys, "CoordSys\nEarth");
    EXPECT_EQ(form.PackClassDictionary(grid), grid);
    std::strcpy(grid->coordSys, clause.c_str());
    EXPECT_NE(messages.Joined(), "");
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(grid->classDictionary->highestIndex, 3);
}

} // namespace
