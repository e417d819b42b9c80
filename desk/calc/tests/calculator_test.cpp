// The grid calculator's windows in-process: numbers evaluated at once, grid expressions sent
// to the recording spatial library node by node, variables, keypad and expression files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc_desk.h"
#include "grid_math_form.h"
#include "ovforms/layout_check.h"

using namespace desktest;
using ovdesk::TGridMath;

namespace {

// Fixture for driving the calculator window directly. Answers to modal dialogs are queued in the
// driver before the action that opens the dialog, since that action does not return until the
// dialog is closed. Every test therefore calls SaveAs before Run.
class Calculator : public CalcDesk {
protected:
    forms::ModalDriver &driver = forms::ModalDriver::Instance();

    // Replaces the whole expression and presses Execute, as a user would after typing it.
    void Run(TGridMath &calc, const std::string &expression) {
        calc.Expression->SetText(QString::fromStdString(expression));
        calc.Execute->Click();
    }
    // Answers the save dialog: the proposed name and description are kept.
    void SaveAs(const std::string &output, std::string *proposed = nullptr,
                std::string *description = nullptr) {
        // This step is queued ahead of the Set below, so it reads the proposed name before it is
        // overwritten. The pointers are captured by value and used only when the dialog opens, so
        // the strings must live until then.
        driver.Run([=](forms::TForm &form) {
            auto &dialog = static_cast<ovdesk::TGridMathDlg &>(form);
            if (proposed)
                *proposed = dialog.GridFileName->Text().toStdString();
            if (description)
                *description = dialog.GridDesc->Text().toStdString();
        });
        driver.Set("GridFileName", QString::fromStdString(output));
        driver.Click("OKBtn");
    }
    // Binary mode keeps each \r\n as it is in the file, so line ends can be compared exactly.
    static std::string ReadFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Numbers need no grid and no save dialog: each Execute gives one message and no call to the
// spatial library. An assignment such as R = 2*3 shows the value of its right side, 6.
TEST_F(Calculator, NumbersAreEvaluatedAndShownAndTheWindowStays) {
    TGridMath calc(nullptr);
    calc.Show();
    Run(calc, "2+3");
    Run(calc, "R = 2*3");
    Run(calc, "A+-B");
    EXPECT_TRUE(calc.isVisible());
    ASSERT_EQ(messages.Texts().size(), 3u) << messages.Joined();
    EXPECT_EQ(messages.Texts()[0], "The result is: 5.000");
    EXPECT_EQ(messages.Texts()[1], "The result is: 6.000");
    // The message breaks the expression at the place where parsing failed, so A+ and B stand on
    // separate lines.
    EXPECT_EQ(messages.Texts()[2], "Error parsing expression:\rA+\rB");
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(forms::LayoutFaults(calc).isEmpty())
        << forms::LayoutFaults(calc).join("\n").toStdString();
}

// Row 0 is the grid, Grid1, and row 1 the new number X. X+1 gives 1001 while X is 1000, and 6 once
// Modify has set it to 5, so the value must be looked up at each Execute and not kept from the
// first.
TEST_F(Calculator, NumberVariablesKeepTheirValueAndFollowModify) {
    AddGrid("g.grd", 1);
    TGridMath calc(nullptr);
    calc.Show();
    QStringList faults;
    // A layout check queued as the first step, so that it looks at the variable dialog before the
    // fields are filled in and OK closes it.
    driver.Run([&](forms::TForm &form) { faults << forms::LayoutFaults(form); });
    driver.Set("Edit3", "X");
    driver.Set("DoubleEdit1", "1000");
    driver.Click("OKBtn");
    calc.NewItem2->Click();
    ASSERT_EQ(calc.ListView1->Count(), 2);
    EXPECT_EQ(calc.ListView1->SubItem(1, 0), "1,000.0000"); // shown with grouping
    EXPECT_EQ(calc.ListView1->SubItem(1, 1), "NUM");
    Run(calc, "X+1");
    // Selects X, the row that Modify works on.
    calc.ListView1->SetItemIndex(1);
    driver.Set("DoubleEdit1", "5");
    driver.Click("OKBtn");
    calc.Modify2->Click();
    calc.Execute->Click(); // the expression is unchanged
    // Refused aliases: a duplicate in another case, and a name that is no identifier.
    for (const char *alias : {"grid1", "1x"}) {
        driver.Set("Edit3", alias);
        driver.Click("OKBtn");
        calc.NewItem2->Click();
    }
    // Both refused aliases left the table as it was: still the grid and X.
    EXPECT_EQ(calc.ListView1->Count(), 2);
    EXPECT_EQ(DriverFailures(), "");
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"The result is: 1001.000", "The result is: 6.000",
                                        "There is already a variable with the same name",
                                        "\"1x\" is an invalid alias."}));
    EXPECT_EQ(Calls(), "");
}

// The bracket key picks its bracket from the text so far: an opening one in an empty field, a
// closing one after the number 2, and none after the letter A.
TEST_F(Calculator, KeypadBracketAndAliasInsertion) {
    // The id is 3, yet the alias inserted below is Grid1: aliases do not follow grid ids.
    AddGrid("g.grd", 3);
    TGridMath calc(nullptr);
    calc.Show();
    calc.BracketBtn->Click();
    EXPECT_EQ(calc.Expression->Text(), "(");
    calc.Expression->SetText("2");
    calc.BracketBtn->Click();
    EXPECT_EQ(calc.Expression->Text(), "2)");
    calc.Expression->SetText("A");
    calc.BracketBtn->Click();
    EXPECT_EQ(calc.Expression->Text(), "A");
    calc.Expression->SetText("1+");
    // The function key leaves the cursor between its brackets, which is what lets the alias land
    // inside them.
    calc.findChild<forms::TButton *>("SqrtBtn")->Click();
    calc.Alias->Click(); // between the brackets
    EXPECT_EQ(calc.Expression->Text(), "1+Sqrt(Grid1)");
    calc.InvBtn->Click();
    EXPECT_EQ(calc.SinBtn->Caption(), "ArcSin");
}

// Follows one grid expression through cancel, success and an engine failure in the same window.
TEST_F(Calculator, OneGridTimesTwoSendsOneProductNode) {
    GridHeader *g = AddGrid("g.grd", 7);
    TGridMath calc(nullptr);
    calc.Show();
    // Cancel in the save dialog: no message and no call.
    driver.Click("CancelBtn");
    Run(calc, "Grid1*2");
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();

    std::string proposed, description;
    QStringList faults;
    // Queued before SaveAs, so the layout is checked in the same save dialog that SaveAs then
    // answers.
    driver.Run([&](forms::TForm &form) { faults << forms::LayoutFaults(form); });
    SaveAs(dir / "doubled.tab", &proposed, &description);
    Run(calc, "Grid1*2");
    EXPECT_EQ(DriverFailures(), "");
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_EQ(proposed, dir / "GridMath_Result.tab");
    EXPECT_EQ(description, "From: Grid1*2");
    // The grid is sent by its id, 7, in aGrid, and the factor 2 goes in b. The description
    // proposed in the dialog is passed along unchanged.
    EXPECT_EQ(Calls(), "ovGridCalculator(" + dir / "doubled.tab" +
                           "|From: Grid1*2||65|{a=-999,aGrid=7,b=2,bGrid=0,op=103})");
    ASSERT_FALSE(recording.statements.empty());
    // The first host statement after a successful run opens the new table.
    EXPECT_EQ(recording.statements[0], "open table \"" + dir / "doubled.tab" + "\"");
    (void)g;

    // A failure of the engine is shown and the calculator stays.
    ClearCalls();
    messages.Clear();
    // Any code other than 0 counts as a failure. The calls were cleared just before, so a call
    // found afterwards shows that the engine was reached this time.
    SetEngineResult(0x20000158);
    SaveAs(dir / "again.tab");
    Run(calc, "Grid1*2");
    EXPECT_NE(Calls(), "");
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
    EXPECT_TRUE(calc.isVisible());
}

// No answers are queued here, so a save dialog that did open would turn up among the driver's
// failures. Each of the four expressions must bring its own message.
TEST_F(Calculator, StepsWithoutAGridCodeAreRefusedBeforeTheSaveDialog) {
    AddGrid("g.grd", 2);
    TGridMath calc(nullptr);
    calc.Show();
    for (const char *expression :
         {"Grid1 MOD 2", "Grid1 DIV 2", "COTAN(Grid1)", "GRIDMATH(Grid1,1)"})
        Run(calc, expression);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(messages.Texts().size(), 4u) << messages.Joined();
    EXPECT_EQ(messages.Texts()[0], "MOD, DIV, COTAN and GRIDMATH cannot be used with grids");
    EXPECT_EQ(DriverFailures(), ""); // no save dialog was opened
}

// Each step the parser can make of a grid gets the evaluator's code for what the parser
// computes for a number.
TEST_F(Calculator, GridNodeCodes) {
    // Ids 4 and 5 differ from the aliases Grid1 and Grid2, so a mix-up of the two would show. A
    // square has its own code, 113, without a second operand, while the other powers share 112
    // with the exponent in b. Grid1-Grid2/2 takes two nodes: the division on id 5 comes first and
    // is marked as feeding the next, then the subtraction on id 4.
    struct Case {
        const char *expression, *nodes;
    } cases[] = {
        {"-Grid1", "{a=-999,aGrid=4,b=null,bGrid=0,op=119}"},
        {"Grid1^2", "{a=-999,aGrid=4,b=null,bGrid=0,op=113}"},
        {"Grid1^3", "{a=-999,aGrid=4,b=3,bGrid=0,op=112}"},
        {"Grid1^4", "{a=-999,aGrid=4,b=4,bGrid=0,op=112}"},
        {"Grid1^-2", "{a=-999,aGrid=4,b=-2,bGrid=0,op=112}"},
        {"Grid1^0.5", "{a=-999,aGrid=4,b=0.5,bGrid=0,op=112}"},
        {"DEGTORAD(Grid1)", "{a=-999,aGrid=4,b=null,bGrid=0,op=116}"},
        {"RADTODEG(Grid1)", "{a=-999,aGrid=4,b=null,bGrid=0,op=115}"},
        {"Grid1", "{a=-999,aGrid=4,b=null,bGrid=0,op=120}"},
        {"Grid1-Grid2/2", "{a=-999,aGrid=5,b=2,bGrid=0,op=104,feeds}"
                          "{a=-999,aGrid=4,b=-99999.9,bGrid=0,op=102}"},
    };
    AddGrid("g.grd", 4);
    AddGrid("h.grd", 5);
    TGridMath calc(nullptr);
    calc.Show();
    for (const Case &c : cases) {
        // The comparison is with the full record of calls, so those of the previous case must be
        // gone.
        ClearCalls();
        SaveAs(dir / "out.tab");
        Run(calc, c.expression);
        EXPECT_EQ(Calls(), "ovGridCalculator(" + dir / "out.tab" + "|From: " + c.expression +
                               "||65|" + c.nodes + ")")
            << c.expression;
    }
    EXPECT_EQ(DriverFailures(), "");
}

// Deleting a row must also drop its variable from the check for unresolved ones, even after an
// expression has used it.
TEST_F(Calculator, ADeletedGridRowNoLongerCountsAsUnresolved) {
    AddGrid("a.grd", 1);
    AddGrid("b.grd", 2);
    TGridMath calc(nullptr);
    calc.Show();
    // Cancelling the save dialog lets Grid1+Grid2 be parsed, and both names be used, without an
    // engine call.
    driver.Click("CancelBtn");
    Run(calc, "Grid1+Grid2");
    calc.ListView1->SetItemIndex(1);
    // The choice is queued before the signal below, which stands in for the right click that opens
    // the menu.
    driver.ChooseMenu("Delete"); // from the table's pop-up menu
    emit calc.ListView1->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(calc.ListView1->Count(), 1);
    SaveAs(dir / "out.tab");
    Run(calc, "Grid1*2");
    EXPECT_EQ(DriverFailures(), "");
    EXPECT_EQ(Calls(), "ovGridCalculator(" + dir / "out.tab" +
                           "|From: Grid1*2||65|{a=-999,aGrid=1,b=2,bGrid=0,op=103})");
    // A row whose grid has left the Grid Manager is reported after the save dialog.
    ovdesk::Desk().OpenGridList.erase(ovdesk::Desk().OpenGridList.begin());
    ClearCalls();
    messages.Clear();
    SaveAs(dir / "out2.tab");
    Run(calc, "Grid1*3");
    // No failure here means that the queued answers were used, so the save dialog did open before
    // the message came.
    EXPECT_EQ(DriverFailures(), "");
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"There are unresolved variables"});
}

// Both rows show the same file name, so only the row can tell the grids apart. Grid2 must be sent
// as id 2. A lookup by name could find the first grid, id 1, instead.
TEST_F(Calculator, TwoGridsOfOneFileNameAreEachBoundByTheirOwnRow) {
    std::filesystem::create_directory(dir / "other");
    AddGrid("g.grd", 1);
    AddGrid("other/g.grd", 2);
    TGridMath calc(nullptr);
    calc.Show();
    ASSERT_EQ(calc.ListView1->Count(), 2);
    EXPECT_EQ(calc.ListView1->SubItem(1, 0), "g.grd");
    SaveAs(dir / "out.tab");
    Run(calc, "Grid2");
    EXPECT_EQ(Calls(), "ovGridCalculator(" + dir / "out.tab" +
                           "|From: Grid2||65|{a=-999,aGrid=2,b=null,bGrid=0,op=120})");
    // Other messages are tolerated; the first one just must not speak of unresolved variables.
    EXPECT_TRUE(messages.Texts().empty() ||
                messages.Texts()[0].find("unresolved") == std::string::npos)
        << messages.Joined();
}

// Expressions are saved and loaded as plain text, so Grid1*2 works here although no grid is
// listed.
TEST_F(Calculator, ExpressionFilesAppendAndLoadEveryLine) {
    TGridMath calc(nullptr);
    calc.Show();
    calc.SaveExpression->Click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"There is no expression"});

    std::string file = dir / "list.exp";
    // The file starts with an expression and a blank line, to show that saving appends and that
    // loading keeps the blank line as a row of its own.
    WriteText(file, "1+2\r\n\r\n");
    calc.Expression->SetText("Grid1*2");
    driver.ChooseFile(QString::fromStdString(dir / "list.txt")); // the extension is replaced
    calc.SaveExpression->Click();
    EXPECT_EQ(ReadFile(file), "1+2\r\n\r\nGrid1*2\r\n");

    driver.ChooseFile(QString::fromStdString(file));
    calc.LoadExp->Click();
    EXPECT_EQ(DriverFailures(), "");
    ovdesk::TMathExpressionViewer *viewer = calc.Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    // The three rows are 1+2, the blank line and the appended Grid1*2; the final line end adds no
    // fourth.
    ASSERT_EQ(viewer->ListView1->Count(), 3);
    EXPECT_EQ(viewer->ListView1->Caption(1), "");
    EXPECT_EQ(viewer->ListView1->ItemIndex(), 0);
    // The viewer opens against the right edge of the calculator, frame included.
    EXPECT_EQ(viewer->x(), calc.x() + calc.frameGeometry().width());
    // Insert as a complete expression, then at the cursor.
    viewer->InsertBtn->Click();
    EXPECT_EQ(calc.Expression->Text(), "1+2");
    viewer->rbtnPart->SetChecked(true);
    viewer->ListView1->SetItemIndex(2);
    // With the cursor after the first character of 1+2, inserting Grid1*2 as a part gives
    // 1Grid1*2+2. The text goes in as it is, whether or not the result can be parsed.
    calc.Expression->setCursorPosition(1);
    viewer->InsertBtn->Click();
    EXPECT_EQ(calc.Expression->Text(), "1Grid1*2+2");
    EXPECT_TRUE(forms::LayoutFaults(*viewer).isEmpty())
        << forms::LayoutFaults(*viewer).join("\n").toStdString();
}

} // namespace
