// The Grid Legends window with the real libraries: shown through its export, the units line,
// the choice of grid, the "..." button's dictionary edit (never packed here) and the window's
// stored placement.
#include <QTreeWidget>

#include <cstring>
#include <string>
#include <vector>

#include "grid_commands_fixture.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/placement.h"
#include "ovwin/registry.h"

namespace {

using desktest::GridCommandsRun;
using desktest::TopLevel;

// The window and its three controls are looked up once by object name, so a control renamed in the
// form stops each test here in SetUp. The tests then reach the window only through these pointers,
// the modal driver and the host's menu.
class QuickLegendRun : public GridCommandsRun {
protected:
    void SetUp() override {
        GridCommandsRun::SetUp();
        // A fatal failure or a skip in the base SetUp ends only that function. Without this check
        // the lookups would go on with a desk that may not have started.
        if (HasFatalFailure() || IsSkipped())
            return;
        legends_ = TopLevel("quickLegend");
        ASSERT_NE(legends_, nullptr);
        tree_ = legends_->findChild<QTreeWidget *>("TreeView1");
        button_ = legends_->findChild<forms::TButton *>("LegendButton");
        units_ = legends_->findChild<forms::TLabel *>("UnitsLabel");
        // findChild gives null for an unknown name and also for a control of another class. The
        // check is fatal because the tests use the pointers without looking at them again.
        ASSERT_TRUE(tree_ && button_ && units_);
    }
    // The host's menu item of the window, as the user chooses it.
    void ShowLegends() {
        // Choosing the item through the macro program takes the route from menu entry to export,
        // so a wrong id or an unbound export shows up here.
        for (const ovhost::MenuItemDefinition &item : ovhost::Host::StandardMenuItems())
            if (item.exportName == "callQuickLegend") {
                // A fatal assertion in a helper returns from the helper only; the calling test
                // carries on with the window not shown.
                ASSERT_EQ(item.id, 121001);
                program_->MenuItemChosen(item);
                EXPECT_EQ(program_->LastFailure(), "");
                return;
            }
        FAIL() << "no menu item for callQuickLegend";
    }
    // The iterator walks depth first, parent before children, so the nested class "Wood/Oak" comes
    // out as "Wood" followed by "Oak". The depth itself is lost.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (QTreeWidgetItemIterator it(tree_); *it; ++it)
            texts.push_back((*it)->text(0).toStdString());
        return texts;
    }

    QWidget *legends_ = nullptr;
    QTreeWidget *tree_ = nullptr;
    forms::TButton *button_ = nullptr;
    forms::TLabel *units_ = nullptr;
};

TEST_F(QuickLegendRun, WithoutAGridTheWindowShowsNothingToEdit) {
    ShowLegends();
    ExpectNoFailures();
    EXPECT_TRUE(legends_->isVisible());
    EXPECT_EQ(tree_->topLevelItemCount(), 0);
    EXPECT_FALSE(button_->isEnabled());
    // Shown again: brought to the front, still empty.
    ShowLegends();
    EXPECT_TRUE(legends_->isVisible());
    EXPECT_EQ(MessagesShown(), "");
}

TEST_F(QuickLegendRun, TheUnitsLineNamesUserDefinedUnits) {
    const std::string tab = Out("soil.tab");
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 500300, 4000000, 4000300, 4,
                           4, OV_GRID_NUMERIC, 0, "soil"),
              0u);
    // Range and units are put into the header between ovCreateGrid and ovFinishGridCreate, and the
    // table is opened only after the finish. The units line therefore shows what went through the
    // file.
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 10;
    grid->numericInfo->zUnitsCode = 'A';
    std::strcpy(grid->numericInfo->zUnitsText, "ppm");
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    Do("Open Table \"" + tab + "\"");
    ShowLegends();
    ExpectNoFailures();
    EXPECT_EQ(units_->text().toStdString(), "Units: User Defined - ppm");
    EXPECT_TRUE(button_->isEnabled());
    ASSERT_GT(tree_->topLevelItemCount(), 0);
    EXPECT_EQ(tree_->currentItem(), tree_->topLevelItem(0));
}

TEST_F(QuickLegendRun, TheDictionaryEditedHereIsWrittenButNeverPacked) {
    const std::string tab = Out("land.tab");
    // Classes 1 and 3 are defined and 2 is left out. Columns 0 and 1 hold class 1, the other
    // columns class 3, so renumbering would be visible both in the labels and in the cells.
    ClassesWithGaps(tab, 2, {{1, "Wood/Oak", 0}, {3, "Water", 0}},
                    [](int c, int) { return c < 2 ? 1 : 3; });
    ShowLegends();
    EXPECT_EQ(units_->text().toStdString(), "classes");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"land.grc", "Wood", "Oak", "Water"}));
    // The driver gets its steps before the click, because the dialog they answer is opened and
    // closed inside button_->click().
    driver().Set("TreeView1", "rename land.grc/Wood|Forest");
    driver().Set("CheckBox1", "1");
    driver().Click("Button_Exit");
    button_->click();
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // Written to the file with the indices kept, and shown.
    const Classes kept = Read(Out("land.grc"));
    // The list starts at class 1, so "-" is the unused index 2. Had the dictionary been packed,
    // Water would have moved from 3 to 2 and the cell checked next would hold 2.
    EXPECT_EQ(kept.labels, (std::vector<std::string>{"Forest/Oak", "-", "Water"}));
    EXPECT_EQ(kept.cells[3], 3);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"land.grc", "Forest", "Oak", "Water"}));
    // Writing the dictionary must leave the one open grid listed once, neither dropped nor added a
    // second time.
    EXPECT_EQ(list_->Count(), 1);
}

TEST_F(QuickLegendRun, TheColourToolOfANumericGridOffersShadingByTheFilesAccess) {
    MakeGrid("dem", [](int c, int r) { return c + r; });
    ShowLegends();
    driver().Click("Ctl1"); // the colour tool confirmed
    button_->click();
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // Only this one call is searched for in the log, so other library calls may stand before or
    // after it.
    EXPECT_NE(std::string(calls_()).find("ovColorizeGRD(-1|-1);"), std::string::npos) << calls_();
    ASSERT_GT(tree_->topLevelItemCount(), 0);
    EXPECT_EQ(tree_->currentItem(), tree_->topLevelItem(0));
}

TEST_F(QuickLegendRun, TheGridIsChosenFromADropDownListOfTheDisplayedGrids) {
    MakeGrid("dem", [](int c, int r) { return c + r; });
    Classified("land");
    auto *grids = legends_->findChild<forms::TComboBox *>("GridList");
    ASSERT_NE(grids, nullptr);
    EXPECT_FALSE(grids->isEditable());
    // The list is compared before ShowLegends is called, so it has to follow the opened grids
    // without the menu item being chosen.
    EXPECT_EQ(grids->Items(), (QStringList{"dem.grd", "land.grc"}));
    ShowLegends();
    EXPECT_EQ(grids->Text().toStdString(), "dem.grd");
    // rfind with position 0 can match only at the start, which makes it a test for the prefix; the
    // units after it are left open.
    EXPECT_EQ(units_->text().toStdString().rfind("Units: ", 0), 0u) << units_->text().toStdString();
    // Chosen as the user chooses it.
    QString error;
    ASSERT_TRUE(grids->ScriptSet("land.grc", &error)) << error.toStdString();
    EXPECT_EQ(units_->text().toStdString(), "classes");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"land.grc", "Forest", "Water"}));
    // The chosen grid closed: the list follows the Grid Manager's selection.
    Do("Close Table land");
    ExpectNoFailures();
    EXPECT_EQ(grids->Items(), (QStringList{"dem.grd"}));
    // With land.grc gone the index must point at the remaining grid, and the units line must turn
    // from "classes" back to the numeric form.
    EXPECT_EQ(grids->ItemIndex(), 0);
    EXPECT_EQ(units_->text().toStdString().rfind("Units: ", 0), 0u) << units_->text().toStdString();
    EXPECT_EQ(MessagesShown(), "");
}

TEST_F(QuickLegendRun, HidingStoresThePlacement) {
    ShowLegends();
    legends_->setGeometry(40, 50, 180, 260);
    // Hiding is the step that writes the four registry values, so the geometry has to be set
    // before it.
    legends_->hide();
    uint32_t value = 0;
    for (const char *name : {"GLT", "GLL", "GLW", "GLH"})
        EXPECT_TRUE(win::RegReadDWord(forms::kProductKey, name, &value)) << name;
    // The prefix "GL" is the one the four value names start with. 140 and 200 differ from the 180
    // by 260 set above, so getting them back in place of the stored size would fail.
    const QRect stored = forms::ReadPlacement({"GL", true, 140, 200});
    // Compared with the window's own size and not with 180 and 260, since Qt keeps a window within
    // its minimum and maximum size.
    EXPECT_EQ(stored.width(), legends_->width());
    EXPECT_EQ(stored.height(), legends_->height());
}

} // namespace
