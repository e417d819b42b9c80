// The grid query dialog in-process: conditions, connectors and groups, verification, the
// extents page, and the 23 arguments handed to the recording spatial library.
#include <gtest/gtest.h>

#include "calc_desk.h"
#include "grid_select_form.h"
#include "ovforms/layout_check.h"

using namespace desktest;
using ovdesk::TGridSelect;

namespace {

// Builds queries in the real dialog and compares the rows it shows with the codes it hands to the
// recording spatial library. NewCondition and Select work the two lists, and the shared modal
// driver answers the condition editor that opens on top. A condition lives in a numbered slot,
// which the logic codes name as 10 plus the slot, so rows and slots can differ in order after a
// removal. Driver steps must be queued before the click that opens the editor or menu.
class GridQuery : public CalcDesk {
protected:
    forms::ModalDriver &driver = forms::ModalDriver::Instance();

    // A condition on the grid at row `grid` of "Grids:", the editor's steps given by the test.
    void NewCondition(TGridSelect &dialog, int grid,
                      const std::vector<std::pair<QString, QString>> &sets = {}) {
        // The grid row is chosen first because the new condition is made for the selected grid.
        dialog.GridsView->SetItemIndex(grid);
        for (const auto &[control, value] : sets)
            driver.Set(control, value);
        // Queued after the settings and before NewBtn, whose click returns once the editor has
        // closed. With no settings the editor's own start values are accepted, giving a row such
        // as "a.grd = 0.0000".
        driver.Click("OKBtn");
        dialog.NewBtn->Click();
    }
    void Select(TGridSelect &dialog, std::initializer_list<int> rows) {
        // Clearing first makes the selection exactly the rows given; an empty list selects
        // nothing.
        dialog.ConditionsView->clearSelection();
        for (int row : rows)
            dialog.ConditionsView->SetSelected(row, true);
    }
    QString RowText(TGridSelect &dialog, int row) { return dialog.ConditionsView->SubItem(row, 0); }
};

TEST_F(GridQuery, GroupsMakeAMixedExpressionValidAndFinishPassesItsCodes) {
    AddGrid("a.grd", 1);
    AddGrid("b.grd", 2);
    AddGrid("c.grd", 3);
    TGridSelect dialog(nullptr);
    dialog.Show();
    EXPECT_EQ(dialog.GridsView->Count(), 3);
    for (int g = 0; g < 3; ++g)
        NewCondition(dialog, g, {{"OperatorCombo", ">"}, {"ValueEdit", QString::number(g + 5)}});
    ASSERT_EQ(dialog.ConditionsView->Count(), 3);
    EXPECT_EQ(RowText(dialog, 0), "a.grd > 5.0000");
    EXPECT_EQ(dialog.ConditionsView->SubItem(0, 1), "AND");
    // A connector joins a row to the one after it, so the last row has none.
    EXPECT_EQ(dialog.ConditionsView->SubItem(2, 1), "");
    // The connector toggled from the list's pop-up menu, whose entry follows it.
    Select(dialog, {1});
    EXPECT_EQ(dialog.ChangetoOR1->text(), "Change to OR");
    // The menu choice is queued first, then the signal is emitted by hand in place of a right
    // click.
    driver.ChooseMenu("Change to OR");
    emit dialog.ConditionsView->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(dialog.ConditionsView->SubItem(1, 1), "OR");
    EXPECT_EQ(dialog.ChangetoOR1->text(), "Change to AND");
    // The rows now read a AND b OR c. Mixing connectors on one level is an error, and this check
    // yields the first of the two messages compared below.
    dialog.VerifyBtn->Click();
    Select(dialog, {0, 1});
    ASSERT_TRUE(dialog.BracketBtn->isEnabled());
    dialog.BracketBtn->Click();
    ASSERT_EQ(dialog.ConditionsView->Count(), 2);
    // The two rows merge into one, which keeps the OR that joined the second of them to c.grd.
    EXPECT_EQ(RowText(dialog, 0), "( a.grd > 5.0000 AND b.grd > 6.0000 )");
    EXPECT_EQ(dialog.ConditionsView->SubItem(0, 1), "OR");
    dialog.VerifyBtn->Click();
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Error evaluating substring", "No Errors"}));

    dialog.NextBtn->Click();
    dialog.TrueValueEdit->ScriptSet("0.1", nullptr);
    dialog.FileEdit->SetText(QString::fromStdString(dir / "query.tab"));
    dialog.FinishBtn->Click();
    EXPECT_EQ(DriverFailures(), "");
    // The codes 2 2 10 4 11 3 5 12 3 7 read as: open, open, slot 0, AND, slot 1, close, OR, slot
    // 2, close, end. The three clauses carry the values 5, 6 and 7. The 0.1 typed as the true
    // value arrives as 0.100000001490116 because it has passed through single precision.
    EXPECT_EQ(Calls(), "ovGridQuery(" + dir / "query.tab" +
                           "|Test Conditional Select|10,0,1000,0,500|2 2 10 4 11 3 5 12 3 7|3|"
                           "{1,3,5,0}{2,3,6,0}{3,3,7,0}|0,1|0,0.100000001490116,null,True,255|"
                           "0,0,null,False,16711680)");
    ASSERT_GE(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0], "Open Table \"" + dir / "query.tab" + "\"");
}

TEST_F(GridQuery, OneRowRemovalReuseOfSlotsAndTheCancelledRun) {
    AddGrid("a.grd", 1);
    AddGrid("b.grd", 2);
    TGridSelect dialog(nullptr);
    dialog.Show();
    NewCondition(dialog, 0, {{"OperatorCombo", "Any Value"}});
    EXPECT_EQ(RowText(dialog, 0), "a.grd Any Value");
    // The smallest query: slot 0 as code 10 between the outer brackets 2 and 3, closed by 7.
    EXPECT_EQ(dialog.LogicCodes(), (std::vector<uint16_t>{2, 10, 3, 7}));
    NewCondition(dialog, 1);
    NewCondition(dialog, 0);
    Select(dialog, {1});
    dialog.RemoveBtn->Click();
    NewCondition(dialog, 1);
    // The freed slot 1 is taken again: the last row names it.
    EXPECT_EQ(dialog.LogicCodes(), (std::vector<uint16_t>{2, 10, 4, 12, 4, 11, 3, 7}));
    Select(dialog, {2});
    dialog.RemoveBtn->Click();
    // Removing the last row also clears the connector of the row before it, which would otherwise
    // join it to nothing.
    EXPECT_EQ(dialog.ConditionsView->SubItem(1, 1), "");
    // A cancelled run shows nothing and keeps the dialog with its rows.
    SetEngineResult(0x28000100);
    dialog.NextBtn->Click();
    dialog.FileEdit->SetText(QString::fromStdString(dir / "q.tab"));
    dialog.FinishBtn->Click();
    // The engine was really called, so the quiet end below comes from its cancel result and not
    // from a check made earlier.
    EXPECT_NE(Calls(), "");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.ConditionsView->Count(), 2);
    EXPECT_EQ(DriverFailures(), "");
}

TEST_F(GridQuery, ConditionChecks) {
    AddGrid("a.grd", 1);
    AddGrid("far.grd", 2, 0, 100, "CoordSys Earth Projection 1, 104");
    TGridSelect dialog(nullptr);
    dialog.Show();
    // Outside the grid's z range: refused with the bound in DEC decimals.
    dialog.GridsView->SetItemIndex(0);
    // The value 150 is above the grid's limit of 100. The entry is refused, but OK still adds the
    // condition with the earlier value, so the row reads "a.grd = 0.0000".
    driver.Set("ValueEdit", "150");
    driver.Click("OKBtn");
    dialog.NewBtn->Click();
    // The first condition has to exist already: the second grid is refused because its coordinate
    // system differs.
    NewCondition(dialog, 1);
    EXPECT_EQ(dialog.ConditionsView->Count(), 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{
                                    "Value must be less than or equal to 100.0000",
                                    "Grid has a different Coordsys, cannot add this condition"}));
    EXPECT_EQ(RowText(dialog, 0), "a.grd = 0.0000");
    EXPECT_EQ(DriverFailures(), "");
}

TEST_F(GridQuery, EditTakesTheClauseNotTheRowText) {
    // The space in the name matters: cutting the row text at spaces would give the wrong grid and
    // operator when the condition is edited.
    AddGrid("two words.grd", 1);
    AddGrid("b.grd", 2);
    TGridSelect dialog(nullptr);
    dialog.Show();
    NewCondition(dialog, 0, {{"OperatorCombo", "<="}, {"ValueEdit", "42"}});
    Select(dialog, {0});
    QString grid, op, value;
    // Runs before the operator is changed, so it sees the editor as it was filled from the stored
    // clause. The cast relies on EditBtn opening this type of form.
    driver.Run([&](forms::TForm &form) {
        auto &editor = static_cast<ovdesk::TSelectCondition &>(form);
        grid = editor.GridCombo->Text();
        op = editor.OperatorCombo->Text();
        value = editor.ValueEdit->Text();
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty());
    });
    driver.Set("OperatorCombo", "!=");
    driver.Click("OKBtn");
    dialog.EditBtn->Click();
    EXPECT_EQ(grid, "two words.grd");
    EXPECT_EQ(op, "<=");
    EXPECT_EQ(value, "42.0000");
    EXPECT_EQ(RowText(dialog, 0), "two words.grd != 42.0000");
    const GridQueryClause clause = dialog.Clause(0); // a copy: the record is packed
    // EXPECT_EQ takes its arguments by reference, which a packed field does not allow; the casts
    // give it temporaries.
    EXPECT_EQ(int(clause.operatorCode), 1);
    EXPECT_EQ(double(clause.value), 42);
    EXPECT_EQ(DriverFailures(), "");
}

TEST_F(GridQuery, ExtentsPageDimensionsAndCellSizeLimits) {
    AddGrid("a.grd", 1);
    TGridSelect dialog(nullptr);
    dialog.Show();
    NewCondition(dialog, 0);
    dialog.ExtentsBtn1->Click();
    EXPECT_EQ(dialog.Caption(), "Extents");
    EXPECT_EQ(dialog.DimensionsPanel->Text(), "100 x 50");
    // Both sizes agree with two bytes a cell: 100 x 50 cells make 10000 bytes, shown as 10 k, and
    // 51 x 26 make 2652, shown as 3 k.
    EXPECT_EQ(dialog.FileSizePanel->Text(), "10 k");
    dialog.CellSizeEdit->ScriptSet("20", nullptr);
    // The grid spans 1000 by 500, so a cell size of 20 gives 1000 / 20 + 1 = 51 and 500 / 20 + 1 =
    // 26.
    EXPECT_EQ(dialog.DimensionsPanel->Text(), "51 x 26");
    EXPECT_EQ(dialog.FileSizePanel->Text(), "3 k");
    // One size is too large and the next too small. Both are refused with the same message, and
    // the dimensions stay those of the accepted 20.
    dialog.CellSizeEdit->ScriptSet("1000", nullptr);
    dialog.CellSizeEdit->ScriptSet("0.03", nullptr);
    EXPECT_EQ(dialog.DimensionsPanel->Text(), "51 x 26");
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>(2, "Changing this value results in an illegal cell size")));
    EXPECT_TRUE(forms::LayoutFaults(dialog).isEmpty())
        << forms::LayoutFaults(dialog).join("\n").toStdString();
    // Cancel restores the cell size; closing on this page acts as Ok and keeps the dialog.
    dialog.ExtCancelBtn->Click();
    EXPECT_EQ(dialog.Caption(), "Enter Query Conditions");
    dialog.ExtentsBtn1->Click();
    // The accepted 20 is dropped as well: Cancel goes back to the size the page was opened with.
    EXPECT_EQ(dialog.CellSizeEdit->Value(), 10);
    EXPECT_EQ(dialog.DimensionsPanel->Text(), "100 x 50");
}

TEST_F(GridQuery, The247thConditionIsRefused) {
    AddGrid("a.grd", 1);
    TGridSelect dialog(nullptr);
    dialog.Show();
    for (int i = 0; i < 246; ++i)
        NewCondition(dialog, 0);
    EXPECT_EQ(dialog.SlotCount(), 246);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    // Pressed without queued driver steps, as the refusal comes in place of the editor.
    dialog.NewBtn->Click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"A query takes at most 246 conditions"});
    // The slot codes stand at the odd positions, with row i at 2 * i + 1. The last row, 245, is at
    // 491 and holds 10 + 245 = 255.
    EXPECT_EQ(dialog.LogicCodes()[246 * 2 - 1], 255); // the last row's code
    EXPECT_EQ(DriverFailures(), "");
}

} // namespace
