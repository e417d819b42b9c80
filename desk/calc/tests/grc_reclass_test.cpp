// The classified reclassification dialog in-process: a classified grid made and opened through
// ovdesk's own grid library, the trees worked through their handlers and the modal driver,
// the new grid read back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dialog_openers.h"
#include "grc_reclass_form.h"
#include "isoline_desk.h"
#include "legend_tree.h"
#include "library_binding.h"

using namespace desktest;
using ovdesk::TGRCReclass;
namespace lib = ovdesk::lib;

namespace {

class GrcReclass : public IsolineDesk {
protected:
    // Handles of all grids opened through OpenCurrent, source and result alike, kept so that
    // TearDown can close them.
    std::vector<intptr_t> opened;

    // The order matters: the dialog works on the open grid, so it goes first, then the grids are
    // closed, and the base class tidies up last.
    void TearDown() override {
        dialog.reset();
        for (intptr_t g : opened)
            lib::ovCloseGrid(g);
        IsolineDesk::TearDown();
    }

    // A classified grid of one row per class: cells[r][c] = class r % n + 1.
    GridHeader *Classes(const std::string &name, const std::vector<std::string> &labels) {
        // The grid has one row more than there are labels, and the last one wraps round to class
        // 1: three labels give rows of class 1, 2, 3 and 1. With 3 columns over 0 to 20 and a
        // height of 10 * (rows - 1), the nodes are 10 apart both ways.
        const std::string tab = dir / (name + ".tab");
        GridHeader *out = nullptr;
        const int rows = static_cast<int>(labels.size()) + 1;
        EXPECT_EQ(lib::ovCreateGrid(&out, tab.c_str(), "CoordSys NonEarth Units \"m\"", 0, 20, 0,
                                    10.0 * (rows - 1), 3, uint16_t(rows), OV_GRID_CLASSIFIED, 0,
                                    "cover"),
                  0u);
        // The colours are multiples of 0x10, so each class can be told by its colour: the second
        // label gets 0x20.
        for (size_t i = 0; i < labels.size(); ++i) {
            uint16_t index = 0;
            EXPECT_EQ(lib::ovAddGRCDictItem(out, &index, labels[i].c_str(), 0,
                                            uint32_t(0x10 * (i + 1))),
                      0u);
        }
        for (int r = 0; r < rows; ++r) {
            std::vector<uint16_t> row(3, uint16_t(r % labels.size() + 1));
            EXPECT_EQ(lib::ovWriteGRCRow(out, uint16_t(r), 0, 3, row.data()), 0u);
        }
        // The grid must be finished before it is opened again. It was created under the ".tab"
        // name, while the cells are opened through the ".grc" file.
        EXPECT_EQ(lib::ovFinishGridCreate(out), 0u);
        return OpenCurrent(dir / (name + ".grc"));
    }
    // Opens a grid, notes it for closing and makes it the desk's current grid, which a dialog made
    // afterwards works on. Opening a result therefore also moves the current grid away from the
    // source.
    GridHeader *OpenCurrent(const std::string &path) {
        intptr_t g = lib::ovOpenGrid(path.c_str(), nullptr);
        EXPECT_NE(g, 0) << path;
        opened.push_back(g);
        auto *grid = reinterpret_cast<GridHeader *>(g);
        ovdesk::Desk().OpenGridList.push_back(grid);
        ovdesk::Desk().CurrentGrid = grid;
        return grid;
    }
    // A second call replaces the dialog, so a reference returned by an earlier call must not be
    // used any more.
    TGRCReclass &Shown() {
        dialog = std::make_unique<TGRCReclass>(nullptr);
        dialog->Show();
        return *dialog;
    }
    // Adds a class (or group) under the node chosen in the new tree.
    void Add(const std::string &under, const std::string &name, bool group = false) {
        // Chooses the parent node first, since the new entry goes under the selected one. The
        // answers are queued before Button5Click opens its modal dialog. A failed assertion leaves
        // only this helper, not the test that called it.
        ASSERT_TRUE(dialog->TreeView2->ScriptSet(QString::fromStdString(under), nullptr)) << under;
        if (group)
            driver.Set("RadioGroup1", "#1");
        driver.Set("Edit1", QString::fromStdString(name));
        driver.Click("Button1");
        dialog->Button5Click(nullptr);
        EXPECT_EQ(DriverFailures(), "");
    }
    // Assigns by a drag from the old tree to the new one. Success means only that the drag was
    // carried out; whether the class was really taken has to be checked separately.
    void Assign(const std::string &oldClass, const std::string &newClass) {
        QString error;
        EXPECT_TRUE(dialog->TreeView1->ScriptDrag(QString::fromStdString(oldClass),
                                                  dialog->TreeView2,
                                                  QString::fromStdString(newClass), &error))
            << error.toStdString();
    }
    // Writes the tree in display order, one dot per level and a star for a node with state index
    // 1, the mark of an assigned class. Each node is followed by a space, the last one too:
    // "cover.grc .A* .B .C ".
    std::string Outline(const forms::TTreeView &tree) {
        std::string out;
        for (forms::TTreeNode *n = tree.GetFirst(); n; n = n->GetNext())
            out += std::string(size_t(n->Level()), '.') + n->Text().toStdString() +
                   (n->StateIndex() == 1 ? "*" : "") + " ";
        return out;
    }
    // Returns the class numbers as cells[row][column], so two grids of one size can be compared
    // cell by cell.
    std::vector<std::vector<uint16_t>> Cells(GridHeader *grid) {
        std::vector<std::vector<uint16_t>> cells(grid->nrows, std::vector<uint16_t>(grid->ncols));
        for (uint16_t r = 0; r < grid->nrows; ++r)
            EXPECT_EQ(lib::ovReadGRCRow(grid, r, 0, grid->ncols, cells[r].data()), 0u);
        return cells;
    }

    std::unique_ptr<TGRCReclass> dialog;
};

TEST_F(GrcReclass, ShowsTheOldClassesAndACopyWithTheNullClass) {
    Classes("cover", {"A", "B", "C"});
    TGRCReclass &d = Shown();
    EXPECT_EQ(Outline(*d.TreeView1), "cover.grc .A .B .C ");
    // The new tree starts as a copy of the old one, and only it has the NULL Class.
    EXPECT_EQ(Outline(*d.TreeView2), "cover.grc .A .B .C .NULL Class ");
    EXPECT_EQ(d.Edit7->Text().toStdString(), dir / "cover_Reclass.tab");
    // A class's swatch carries its colour at (5, 5).
    EXPECT_EQ(d.ClassColour(d.TreeView1->FindPath("cover.grc/B")), 0x20u);
    // Only the old tree starts drags by itself; the new one is the target.
    EXPECT_TRUE(d.TreeView1->AutoDrag());
    EXPECT_FALSE(d.TreeView2->AutoDrag());
}

TEST_F(GrcReclass, AssignedClassesMakeTheNewGrid) {
    GridHeader *source = Classes("cover", {"A", "B", "C"});
    TGRCReclass &d = Shown();
    Add("cover.grc", "X");
    // A new class is placed before the classes already there.
    EXPECT_EQ(Outline(*d.TreeView2), "cover.grc .X .A .B .C .NULL Class ");
    Assign("cover.grc/A", "cover.grc/X");
    Assign("cover.grc/B", "cover.grc/X");
    // An assigned class is not assigned twice.
    Assign("cover.grc/A", "cover.grc/C");
    // The third drag changed nothing: A still belongs to X.
    EXPECT_EQ(d.ListBox1->Items(), (QStringList{"A", "B"}));
    messages.Clear();
    // While C has no new class the dialog names it and stays open, hence mrNone.
    d.Button11Click(nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Unassigned Classes: \n\nC\n"});
    EXPECT_EQ(d.ModalResult(), forms::mrNone);
    // The NULL Class counts as an assignment, so nothing is left open after this.
    Assign("cover.grc/C", "cover.grc/NULL Class");
    messages.Clear();
    d.Button13Click(nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"All Classes have been re-assigned"});
    // Removes the copies of A, B and C, which got no old class. X and the NULL Class remain.
    d.Button14Click(nullptr);
    EXPECT_EQ(Outline(*d.TreeView2), "cover.grc .X .NULL Class ");
    messages.Clear();
    d.Button11Click(nullptr);
    EXPECT_EQ(d.ModalResult(), forms::mrOk);
    ASSERT_GE(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0], "Open Table \"" + dir / "cover_Reclass.tab" + "\"");
    GridHeader *out = OpenCurrent(dir / "cover_Reclass.grc");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(int{out->dataKind}, 2);
    // The dictionary ends at 1 for X; the NULL Class takes no entry.
    EXPECT_EQ(int{out->classDictionary->highestIndex}, 1);
    EXPECT_EQ(ovdesk::ClassLabel(*out->classDictionary->entries[1]), "X");
    // The source rows of class 1, 2, 3 and 1 must become 1, 1, 0 and 1, since 0 is the cell value
    // of the NULL Class.
    const auto before = Cells(source), after = Cells(out);
    for (size_t r = 0; r < before.size(); ++r)
        for (size_t c = 0; c < before[r].size(); ++c)
            EXPECT_EQ(after[r][c], before[r][c] == 3 ? 0 : 1) << r << "," << c;
}

TEST_F(GrcReclass, ProfilesKeepGroupsClassesAndAssignments) {
    Classes("cover", {"A", "B", "C"});
    TGRCReclass &d = Shown();
    messages.Clear();
    // Without a single assignment the profile is refused, and the reason is shown.
    EXPECT_FALSE(d.SaveProfile(QString::fromStdString(dir / "none.pfr")));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"No classes assigned. Save profile cancelled"});
    Add("cover.grc", "Group", true);
    Add("cover.grc/Group", "X");
    Assign("cover.grc/A", "cover.grc/Group/X");
    ASSERT_TRUE(d.SaveProfile(QString::fromStdString(dir / "p.pfr")));
    std::ifstream in(dir / "p.pfr");
    std::stringstream text;
    text << in.rdbuf();
    // A section is named after the path of its class without the root. The old classes assigned to
    // it follow by name, numbered from 0.
    EXPECT_NE(text.str().find("[Group/X]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Class Color=16777215"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("0=A"), std::string::npos) << text.str();

    // A fresh dialog loads it back: the group, its class and the mark of A.
    TGRCReclass &again = Shown();
    ASSERT_TRUE(again.LoadProfile(QString::fromStdString(dir / "p.pfr")));
    // The loaded tree has "New Grid" as its root instead of the grid's name, so paths into it
    // start differently from here on.
    EXPECT_EQ(Outline(*again.TreeView2), "New Grid .Group ..X .NULL Class ");
    EXPECT_EQ(Outline(*again.TreeView1), "cover.grc .A* .B .C ");
    forms::TTreeNode *x = again.TreeView2->FindPath("New Grid/Group/X");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(TGRCReclass::AssignedTo(x), nullptr);
    EXPECT_EQ(*TGRCReclass::AssignedTo(x), QStringList{"A"});
    EXPECT_TRUE(TGRCReclass::IsGroup(x->Parent()));

    // Deleting the root empties the new tree, clears every mark and brings back NULL Class.
    again.TreeView2->SetSelected(again.TreeView2->TopItem());
    again.Button16Click(nullptr);
    EXPECT_EQ(Outline(*again.TreeView2), "cover.grc .NULL Class ");
    EXPECT_EQ(Outline(*again.TreeView1), "cover.grc .A .B .C ");
    EXPECT_EQ(again.ListBox1->Count(), 0);
}

TEST_F(GrcReclass, ReduceDropsUnassignedClassesThenEmptyGroups) {
    Classes("cover", {"A", "B"});
    TGRCReclass &d = Shown();
    Add("cover.grc", "Outer", true);
    Add("cover.grc/Outer", "Inner", true);
    Add("cover.grc/Outer/Inner", "Y");
    Add("cover.grc", "Kept", true);
    Add("cover.grc/Kept", "Z");
    Assign("cover.grc/A", "cover.grc/Kept/Z");
    // Y has no old class and is dropped. That leaves Inner empty, and without Inner also Outer, so
    // empty groups must go after the classes and from the inside out. Kept stays because Z holds
    // A.
    d.Button14Click(nullptr);
    EXPECT_EQ(Outline(*d.TreeView2), "cover.grc .Kept ..Z .NULL Class ");
    // Unassigning puts the mark away again.
    d.TreeView2->SetSelected(d.TreeView2->FindPath("cover.grc/Kept/Z"));
    // The click handler is called directly to list the old classes of Z. Entry 0 is A, which
    // Button1 then takes away from Z.
    d.TreeView2Click(nullptr);
    d.ListBox1->SetSelected(0, true);
    d.Button1Click(nullptr);
    EXPECT_EQ(Outline(*d.TreeView1), "cover.grc .A .B ");
    EXPECT_EQ(d.ListBox1->Count(), 0);
}

TEST_F(GrcReclass, MoreThan254NewClassesTakeSixteenBitCells) {
    // 254 and 255 lie on the two sides of the limit, so a shift by one in either direction shows.
    for (int classes : {254, 255}) {
        SCOPED_TRACE(classes);
        std::vector<std::string> labels;
        for (int i = 1; i <= classes; ++i)
            labels.push_back("c" + std::to_string(i));
        // Both passes use the same folder, so each grid and its result need names of their own.
        const std::string name = "many" + std::to_string(classes);
        Classes(name, labels);
        TGRCReclass &d = Shown();
        // Every old class onto its copy in the new tree.
        for (const std::string &label : labels) {
            d.TreeView1->SetSelected(d.TreeView1->FindPath(QString::fromStdString(name + ".grc/" + label)));
            d.TreeView2->SetSelected(d.TreeView2->FindPath(QString::fromStdString(name + ".grc/" + label)));
            // Button3 assigns the selected old class to the selected new one, the same step as a
            // drag but without the script.
            d.Button3Click(nullptr);
        }
        d.Button11Click(nullptr);
        ASSERT_EQ(d.ModalResult(), forms::mrOk) << messages.Joined();
        GridHeader *out = OpenCurrent(dir / (name + "_Reclass.grc"));
        ASSERT_NE(out, nullptr);
        // Up to 254 classes the data kind is 2; one more switches it to 0, and all the classes
        // must still be in the dictionary.
        EXPECT_EQ(int{out->dataKind}, classes == 254 ? 2 : 0);
        EXPECT_EQ(int{out->classDictionary->highestIndex}, classes);
    }
}

TEST_F(GrcReclass, TheGridManagerOpensItByItsName) {
    Classes("cover", {"A"});
    bool seen = false;
    // The function runs while the dialog is open and has to set a modal result, or the dialog
    // would not close. Cancelling does not matter to OpenDialog, which still returns true because
    // it found the dialog by its name.
    driver.Run([&](forms::TForm &form) {
        seen = form.objectName() == "GRCReclass";
        form.SetModalResult(forms::mrCancel);
    });
    EXPECT_TRUE(ovdesk::OpenDialog("TGRCReclass"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(DriverFailures(), "");
}

} // namespace
