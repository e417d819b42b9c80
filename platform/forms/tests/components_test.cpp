// The system's own list, button and grid components.
#include "ovforms/brv_bit_btn.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovforms/list_view.h"
#include "ovforms/modal_driver.h"
#include "ovforms/spread.h"
#include "ovforms/string_grid.h"
#include "ovforms/track_bar.h"

#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using forms::ModalDriver;

// The driver is one shared instance, so each test starts with it emptied and must leave it empty.
// A step that was queued but not used, or a failure the driver noted, fails the test in TearDown.
class ComponentsTest : public testing::Test {
protected:
    void SetUp() override {
        driver.SetMode(ModalDriver::Mode::Scripted);
        driver.ClearSteps();
        driver.TakeFailures();
    }
    void TearDown() override {
        EXPECT_EQ(driver.Pending(), 0u);
        EXPECT_TRUE(driver.TakeFailures().isEmpty());
    }
    ModalDriver &driver = ModalDriver::Instance();
    // Parent of the controls. Tests make them as locals, which are destroyed before this member,
    // so the window does not delete them a second time.
    QWidget window;
};

TEST_F(ComponentsTest, CheckListRecordsAreLazyAndKeepOneSpare) {
    forms::TCheckNListBox list(&window, QStringLiteral("CheckNListBox1"));
    list.SetNumChecks(3);
    for (const char *name : {"a.grd", "b.grd", "c.grd", "d.grd"})
        list.AddItem(QString::fromLatin1(name));
    // A new item reads enabled and unchecked without getting a record.
    EXPECT_FALSE(list.Checked(0, 1));
    // Arguments are item, then column; items count from 0 and check columns from 1.
    EXPECT_TRUE(list.ItemEnabled(0, 2));
    EXPECT_EQ(list.State(0, 3), 0);
    EXPECT_FALSE(list.HasRecord(0));
    // Four items were added, so index 9 has no item to ask about.
    EXPECT_THROW(list.HasRecord(9), forms::EListError);

    // A disabled box ignores Checked; State is set regardless.
    list.SetItemEnabled(1, 2, false);
    list.SetChecked(1, 2, true);
    EXPECT_FALSE(list.Checked(1, 2));
    // States in these tests are 0 for unchecked, 1 for checked and 2 for grayed.
    list.SetState(1, 2, 1);
    EXPECT_TRUE(list.Checked(1, 2));
    list.SetChecked(1, 0, true); // column 0 is no column
    EXPECT_FALSE(list.Checked(1, 0));

    // The deleted item's states go to the next item that asks for its checks.
    list.SetState(3, 1, 2);
    list.SetItemData(3, 77);
    list.Delete(3);
    // The returned index is used below, so the test does not depend on where the new item lands.
    int added = list.AddItem(QStringLiteral("e.grd"));
    EXPECT_EQ(list.State(added, 1), 2);
    EXPECT_EQ(list.ItemData(added), 77);

    // At least one check column is expected to remain.
    list.SetNumChecks(0);
    EXPECT_EQ(list.NumChecks(), 1);
}

TEST_F(ComponentsTest, CheckListClicksByColumn) {
    forms::TCheckNListBox list(&window, QStringLiteral("CheckNListBox1"));
    list.SetNumChecks(3);
    list.AddItem(QStringLiteral("a.grd"));
    std::vector<std::pair<int, int>> clicks;
    list.OnClickCheck = [&](forms::TObject *, int index, int column) {
        clicks.push_back({index, column});
    };
    // Points are built from the measured width, so the test holds for any style. With three
    // columns of width w, w + 1 falls in column 2, 2 * w + 1 in column 3, and 3 * w + 5 lies
    // beyond the boxes.
    int w = list.CheckWidth();
    ASSERT_GT(w, 0);
    list.ClickAt(0, w + 1);     // column 2
    list.ClickAt(0, 0);         // the left edge counts as column 1
    list.ClickAt(0, 3 * w + 5); // on the text: nothing
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], std::make_pair(0, 2));
    EXPECT_EQ(clicks[1], std::make_pair(0, 1));
    EXPECT_TRUE(list.Checked(0, 2));
    list.SetState(0, 3, 2);
    list.ClickAt(0, 2 * w + 1); // grayed becomes checked
    EXPECT_EQ(list.State(0, 3), 1);
    list.SetItemEnabled(0, 1, false);
    list.ClickAt(0, 1);
    // The third click is the grayed box; the click on the disabled one must add none.
    EXPECT_EQ(clicks.size(), 3u);

    QString error;
    // "#0:2" names item 0, column 2. That box was checked by the first click, so the step unchecks
    // it.
    EXPECT_TRUE(list.ScriptSet(QStringLiteral("#0:2"), &error));
    EXPECT_FALSE(list.Checked(0, 2));
    EXPECT_FALSE(list.ScriptSet(QStringLiteral("#0:1"), &error)); // disabled
}

TEST_F(ComponentsTest, BitButtonBitmapsMarginAndMenu) {
    forms::TBRVBitBtn button(&window, QStringLiteral("BRVBitBtn1"), QStringLiteral("Colour"));
    // A count above 4 is expected to be held at 4.
    button.SetNumBitmaps(6);
    EXPECT_EQ(button.NumBitmaps(), 4);
    button.SetNumBitmaps(1);
    // A strip 64 wide and 16 high holds four squares, and the count is expected to follow from
    // that even though 1 was set before.
    button.SetBitmap(QPixmap(64, 16));
    EXPECT_EQ(button.NumBitmaps(), 4);
    forms::TBRVBitBtn other(&window, QStringLiteral("BRVBitBtn2"));
    // 80 by 16 would be five squares, which is more than 4, so the count is expected to stay at 1.
    other.SetBitmap(QPixmap(80, 16));
    EXPECT_EQ(other.NumBitmaps(), 1);
    // -1 is a valid setting of its own and is kept, while a lower value becomes 0.
    button.SetMargin(-2);
    EXPECT_EQ(button.Margin(), 0);
    button.SetMargin(-1);
    EXPECT_EQ(button.Margin(), -1);
    button.SetColor(QColor(255, 0, 0));
    button.resize(80, 30);
    QImage face = button.grab().toImage();
    EXPECT_EQ(face.pixelColor(40, 3), QColor(255, 0, 0)); // the face colour shows

    QMenu menu;
    QAction *red = menu.addAction(QStringLiteral("&Red"));
    int triggered = 0, clicks = 0, dropped = 0;
    QObject::connect(red, &QAction::triggered, [&] { ++triggered; });
    button.OnClick = [&](forms::TObject *) { ++clicks; };
    button.SetDropDownMenu(&menu);
    bool downWhileOpen = false;
    button.OnDropDown = [&](forms::TObject *, int, int) { ++dropped; };
    // A second handler on the same action, because the button's state while the menu is open can
    // be seen only from inside it.
    QObject::connect(red, &QAction::triggered, [&] { downWhileOpen = button.Down(); });
    // Queued before the click, since the menu opens and closes within click(). The step names the
    // entry without its "&".
    driver.ChooseMenu(QStringLiteral("Red"));
    button.click();
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(downWhileOpen);  // shown pressed while the menu is open
    EXPECT_FALSE(button.Down()); // and as before afterwards
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(clicks, 0); // the press opened the menu instead of clicking

    button.OnDropping = [](forms::TObject *, bool &allow) { allow = false; };
    // No choice is queued for this call. OnDropDown must not run either, so the count stays at 1.
    button.OpenMenu(); // refused: no menu, no step taken
    EXPECT_EQ(dropped, 1);

    button.SetDown(true);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_TRUE(button.Down()); // held down stays sunken after the pointer leaves
}

TEST_F(ComponentsTest, AdvStringGridRowOperations) {
    forms::TAdvStringGrid grid(&window, QStringLiteral("AdvStringGrid1"));
    grid.SetColCount(1);
    grid.SetRowCount(3);
    // Without fixed rows and columns, row 0 is an ordinary row and can be removed below.
    grid.SetFixedRows(0);
    grid.SetFixedCols(0);
    // Shows the whole column as one string, so the order and the number of rows are checked
    // together.
    auto rows = [&] {
        QStringList texts;
        for (int r = 0; r < grid.RowCount(); ++r)
            texts << grid.Cells(0, r);
        return texts.join(QLatin1Char(' '));
    };
    // Brings the grid back to a, b, c, whatever number of rows the previous step left.
    auto reset = [&] {
        grid.SetRowCount(3);
        grid.SetCells(0, 0, "a");
        grid.SetCells(0, 1, "b");
        grid.SetCells(0, 2, "c");
    };
    reset();
    // The arguments are position and count. The new row 2 is expected to hold the text of the row
    // above it, hence the second b.
    grid.InsertRows(2, 1);
    EXPECT_EQ(rows(), "a b b c");
    reset();
    grid.RemoveRows(0, 1);
    EXPECT_EQ(rows(), "b c");
    reset();
    // A count of zero must leave the rows as they are.
    grid.InsertRows(1, 0);
    EXPECT_EQ(rows(), "a b c");

    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetCells(2, 3, "x");
    // Clears the texts but is expected to keep the size of the grid.
    grid.ClearAll();
    EXPECT_EQ(grid.ColCount(), 3);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cells(2, 3), "");
}

TEST_F(ComponentsTest, StringGridEditingThroughTheDriver) {
    forms::TStringGrid grid(&window, QStringLiteral("StringGrid1"));
    grid.SetColCount(3);
    grid.SetRowCount(3);
    std::vector<QString> edits;
    grid.OnSetEditText = [&](forms::TObject *, int col, int row, const QString &text) {
        edits.push_back(QStringLiteral("%1,%2=%3").arg(col).arg(row).arg(text));
    };
    QString error;
    // Steps have the form "column,row=text".
    EXPECT_FALSE(grid.ScriptSet(QStringLiteral("1,1=5"), &error)); // not editable yet
    grid.SetOptions(forms::goEditing);
    // No fixed counts are set in this test, so column 0 is fixed by default.
    EXPECT_FALSE(grid.ScriptSet(QStringLiteral("0,1=5"), &error)); // a fixed cell
    EXPECT_TRUE(grid.ScriptSet(QStringLiteral("2,1=5"), &error));
    EXPECT_EQ(grid.Cells(2, 1), "5");
    // Editing a cell is also expected to make it the selected one.
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 1);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], "2,1=5");
    // Refuses column 1. A step without "=" just selects, so "1,2" must fail and leave the
    // selection in column 2.
    grid.OnSelectCell = [](forms::TObject *, int col, int, bool &canSelect) {
        canSelect = col != 1;
    };
    EXPECT_FALSE(grid.ScriptSet(QStringLiteral("1,2"), &error));
    EXPECT_EQ(grid.Col(), 2);
}

TEST_F(ComponentsTest, SpreadSheetCellsColoursAndEvents) {
    forms::TvaSpread sheet(&window, QStringLiteral("vaSpread1"));
    sheet.SetMaxCols(3);
    sheet.SetMaxRows(2);
    sheet.SetColHeader(1, QStringLiteral(">= Value"));
    // SetCol and SetRow choose the cell that SetText and Text work on; GetText names its cell
    // directly, column first.
    sheet.SetCol(1);
    sheet.SetRow(2);
    sheet.SetText(QStringLiteral("10"));
    EXPECT_EQ(sheet.GetText(1, 2), "10");
    EXPECT_EQ(sheet.Text(), "10");
    sheet.SetCellBackColor(3, 1, QColor(0, 128, 0));
    EXPECT_EQ(sheet.CellBackColor(3, 1), QColor(0, 128, 0));
    sheet.SetColHidden(2, true);
    EXPECT_TRUE(sheet.ColHidden(2));

    std::vector<QString> events;
    // Each entry reads "column,row mode changed". One edit should give "1,1 1 0" when it starts
    // and "1,1 0 1" when it ends with a new text.
    sheet.OnEditMode = [&](forms::TObject *, int col, int row, int mode, bool changed) {
        events.push_back(QStringLiteral("%1,%2 %3 %4").arg(col).arg(row).arg(mode).arg(changed));
    };
    sheet.OnDblClick = [&](forms::TObject *, int col, int row) {
        events.push_back(QStringLiteral("dbl %1,%2").arg(col).arg(row));
    };
    int drawn = 0;
    sheet.OnDrawItem = [&](forms::TObject *, int col, int, QPainter &painter, const QRect &rect) {
        ++drawn;
        // The fill is one pixel smaller on each side than the cell rectangle.
        painter.fillRect(rect.adjusted(1, 1, -1, -1), sheet.CellBackColor(col, 1));
    };
    sheet.SetColOwnerDrawn(3, true);
    QString error;
    EXPECT_TRUE(sheet.ScriptSet(QStringLiteral("1,1=20"), &error));
    EXPECT_TRUE(sheet.ScriptSet(QStringLiteral("dblclick 3,1"), &error));
    EXPECT_FALSE(sheet.ScriptSet(QStringLiteral("3,1=x"), &error)); // drawn by the owner
    EXPECT_FALSE(sheet.ScriptSet(QStringLiteral("2,1"), &error));   // hidden column
    // Two events from the edit and one from the double click; the two refused steps must add none.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "1,1 1 0");
    EXPECT_EQ(events[1], "1,1 0 1");
    EXPECT_EQ(events[2], "dbl 3,1");
    sheet.resize(400, 200);
    // Rendering into a pixmap makes the sheet paint, so the owner's drawing can be counted.
    sheet.grab();
    EXPECT_GT(drawn, 0);
}

} // namespace

namespace {

TEST(LabelCaptions, AcceleratorMarksShowAsThePlatformShowsThem) {
    QWidget window;
    forms::TEdit edit(&window, QStringLiteral("Edit1"));
    // A single "&" marks the next letter and is not shown, "&&" shows as one "&", and a mark at
    // the end vanishes. Angle brackets must appear as typed, although the label uses markup for
    // its underline.
    struct Case {
        const char *caption;
        bool focusControl;
        const char *shown;
    } cases[] = {
        {"&X column:", false, "X column:"},
        {"&X column:", true, "X column:"},
        {"Enter &data description:", false, "Enter data description:"},
        {"A&verage of min && max <values>", false, "Average of min & max <values>"},
        {"A&verage of min && max", true, "Average of min & max"},
        {"No mark at all", false, "No mark at all"},
        {"Trailing &", false, "Trailing "},
    };
    for (const Case &c : cases) {
        forms::TLabel label(&window, QStringLiteral("Label1"), QString::fromLatin1(c.caption));
        // Both ways are covered because a label with a focus control handles the mark differently
        // from one without.
        if (c.focusControl)
            label.SetFocusControl(&edit);
        EXPECT_EQ(forms::ShownText(label).toStdString(), c.shown) << c.caption;
        // The caption must come back with its marks, whatever is shown.
        EXPECT_EQ(label.Caption(), QString::fromLatin1(c.caption));
    }
    // The marked letter is underlined where no focus control takes the mark.
    forms::TLabel marked(&window, QStringLiteral("Label2"), QStringLiteral("File &name:"));
    EXPECT_TRUE(marked.text().contains(QStringLiteral("<u>n</u>"))) << marked.text().toStdString();
}

TEST(LayoutCheck, FindsOverlapsAndControlsOutsideTheirParentOnEveryPage) {
    QWidget form;
    form.resize(200, 100);
    forms::TPageControl pages(&form, QStringLiteral("Pages"));
    pages.setGeometry(0, 0, 200, 100);
    // The pages and the controls on them are created with new and deleted by their parents.
    auto *first = new forms::TTabSheet(&pages, QStringLiteral("First"));
    auto *second = new forms::TTabSheet(&pages, QStringLiteral("Second"));
    auto *label = new forms::TLabel(first, QStringLiteral("SizeLabel"), QStringLiteral("Size:"));
    // Ends at x = 68, two pixels before the edit at 70, so this first layout has no overlap.
    label->setGeometry(8, 8, 60, 16);
    auto *edit = new forms::TEdit(first, QStringLiteral("SizeEdit"));
    edit->setGeometry(70, 8, 60, 22);
    auto *button = new forms::TButton(second, QStringLiteral("OkButton"), QStringLiteral("OK"));
    button->setGeometry(8, 8, 75, 25);
    form.show();
    pages.SetActivePage(first);
    ASSERT_TRUE(forms::LayoutFaults(form).isEmpty())
        << forms::LayoutFaults(form).join("\n").toStdString();

    // The page not shown is walked as well.
    auto *over = new forms::TLabel(second, QStringLiteral("OverLabel"), QStringLiteral("Over"));
    // Covers x 40 to 100 and y 20 to 36, and so cuts into OkButton, which reaches x = 83 and y =
    // 33.
    over->setGeometry(40, 20, 60, 16);
    auto *out = new forms::TPanel(first, QStringLiteral("OutPanel"));
    // Starts at 150 and is 140 wide, so it ends at 290 on a page at most 200 wide.
    out->setGeometry(150, 8, 140, 22);
    over->show(); // made after their parents were shown
    out->show();
    // The first page is still the active one here, while one of the two faults is on the second.
    QStringList faults = forms::LayoutFaults(form);
    EXPECT_TRUE(faults.contains(QStringLiteral("Second: OkButton overlaps OverLabel")))
        << faults.join("\n").toStdString();
    EXPECT_TRUE(faults.contains(QStringLiteral("First: OutPanel leaves it")))
        << faults.join("\n").toStdString();

    // Hidden controls are not seen by a user.
    over->hide();
    out->hide();
    EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
        << forms::LayoutFaults(form).join("\n").toStdString();
}

// A caption or value wider than the room its control gives it, in the control's own font, is
// a fault of each kind of control that shows one; the same controls made roomy have none.
TEST(LayoutCheck, FindsCaptionsAndValuesThatDoNotFit) {
    QWidget form;
    form.resize(600, 400);
    const QString longText = QStringLiteral("Select attributes to ADD for all active grids");
    auto *label = new forms::TLabel(&form, QStringLiteral("Label1"), longText);
    auto *panel =
        new forms::TPanel(&form, QStringLiteral("Panel1"), QStringLiteral("5,400,017.496"));
    auto *button =
        new forms::TButton(&form, QStringLiteral("Button1"), QStringLiteral("&Browse..."));
    auto *check = new forms::TCheckBox(&form, QStringLiteral("CheckBox1"), longText);
    auto *combo = new forms::TComboBox(&form, QStringLiteral("ComboBox1"));
    combo->AddItem(QStringLiteral("Simultaneous Calls / sq km"));
    auto *group = new forms::TGroupBox(&form, QStringLiteral("GroupBox1"), longText);
    auto *radios = new forms::TRadioGroup(&form, QStringLiteral("RadioGroup1"),
                                          QStringLiteral("Output format"));
    radios->SetColumns(2);
    radios->SetItems({QStringLiteral("Numeric (GR&D)"), QStringLiteral("Classified (GR&C)")});
    // Both rectangles of a control share their corner and height and differ in width. The rows
    // never touch and the roomy widths stay inside the 600 wide form, so the faults found come
    // from texts that are cut.
    struct Place {
        QWidget *control;
        QRect cut, roomy;
    };
    const Place places[] = {
        {label, {8, 8, 60, 16}, {8, 8, 400, 16}},      {panel, {8, 30, 40, 22}, {8, 30, 140, 22}},
        {button, {8, 56, 30, 25}, {8, 56, 90, 25}},    {check, {8, 84, 80, 20}, {8, 84, 400, 20}},
        {combo, {8, 108, 60, 22}, {8, 108, 300, 22}},  {group, {8, 134, 80, 40}, {8, 134, 400, 40}},
        {radios, {8, 180, 80, 44}, {8, 180, 400, 44}},
    };
    for (const Place &p : places)
        p.control->setGeometry(p.cut);
    form.show();
    // Delivers the pending layout requests at once, because the test runs no event loop that would
    // do it before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QStringList faults = forms::LayoutFaults(form);
    // The radio group is expected under the name of one of its buttons, RadioGroup1_1, since it is
    // a button's caption that gets cut.
    for (const char *name :
         {"Label1", "Panel1", "Button1", "CheckBox1", "ComboBox1", "GroupBox1", "RadioGroup1_1"}) {
        bool found = false;
        // The name must be followed by the words of this kind of fault, so another fault on the
        // same control does not count.
        for (const QString &fault : faults)
            found = found || fault.contains(QString::fromLatin1(name) + QStringLiteral(" cuts \""));
        EXPECT_TRUE(found) << name << " in:\n" << faults.join("\n").toStdString();
    }
    // The caption is named as the user reads it.
    EXPECT_TRUE(faults.filter(QStringLiteral("Button1 cuts \"Browse...\"")).size() == 1)
        << faults.join("\n").toStdString();

    for (const Place &p : places)
        p.control->setGeometry(p.roomy);
    // The new sizes have to reach the inner layouts, such as that of the radio group, before the
    // second check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
        << forms::LayoutFaults(form).join("\n").toStdString();
}

} // namespace

namespace {

TEST_F(ComponentsTest, ListViewRowsSelectionAndScriptSteps) {
    forms::TListView list(&window, QStringLiteral("ListView1"));
    list.AddColumn(QStringLiteral("Where"), 120);
    list.AddColumn(QStringLiteral("And / Or"), 50);
    list.AddItem({QStringLiteral("a.grd > 5"), QStringLiteral("AND")}, 11);
    // Has no text for the second column; reading that cell below must give an empty string and not
    // throw.
    list.AddItem({QStringLiteral("b.grd = 2")}, 12);
    // Inserted at the top, so the rows now carry the data 13, 11, 12.
    list.Insert(0, {QStringLiteral("c.grd != 1"), QStringLiteral("OR")}, 13);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Caption(0), "c.grd != 1");
    EXPECT_EQ(list.SubItem(1, 1), "AND");
    EXPECT_EQ(list.SubItem(2, 1), "");
    EXPECT_EQ(list.ItemData(2), 12);
    EXPECT_EQ(list.ItemIndex(), -1);
    // A row that does not exist throws, unlike a missing cell in an existing row.
    EXPECT_THROW(list.SubItem(3, 0), forms::EListError);

    int selections = 0, doubleClicks = 0;
    list.OnSelectItem = [&](forms::TObject *) { ++selections; };
    list.OnDblClick = [&](forms::TObject *) { ++doubleClicks; };
    QString error;
    // One row at a time until several are allowed.
    EXPECT_TRUE(list.ScriptSet(QStringLiteral("#2"), &error)) << error.toStdString();
    EXPECT_EQ(list.ItemIndex(), 2);
    // A bar separates several rows in one step, which is refused while just one may be selected.
    EXPECT_FALSE(list.ScriptSet(QStringLiteral("#0|#1"), &error));
    list.SetMultiSelect(true);
    // Rows can be named by their text or by "#index", also mixed in one step.
    EXPECT_TRUE(list.ScriptSet(QStringLiteral("a.grd > 5|#2"), &error)) << error.toStdString();
    EXPECT_EQ(list.SelCount(), 2);
    EXPECT_TRUE(list.Selected(1) && list.Selected(2) && !list.Selected(0));
    // With several rows selected, the index is that of the first one.
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_TRUE(list.ScriptSet(QStringLiteral("dblclick #0"), &error));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(list.ItemIndex(), 0);
    // Not tied to an exact number, because one step may change the selection more than once.
    EXPECT_GT(selections, 0);
    EXPECT_FALSE(list.ScriptSet(QStringLiteral("no such row"), &error));
    // Removes the row with data 13, so 11 moves up to row 0.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ItemData(0), 11);
}

} // namespace

namespace {

// Check boxes, icons and indentation of a report list; a click on the box is no selection
// and the list leaves the box to the program.
TEST_F(ComponentsTest, ListViewCheckBoxesIconsIndentsAndCellClicks) {
    window.resize(300, 200);
    forms::TListView list(&window, QStringLiteral("ListView1"));
    list.setGeometry(0, 0, 300, 200);
    list.SetCheckBoxes(true);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // Two images, so that the indices 0 and 1 used below both exist.
    list.SetImages({QIcon(red), QIcon(red)});
    list.AddColumn(QStringLiteral("Layer"), 140);
    list.AddColumn(QStringLiteral("Grid Height"), 140);
    list.AddItem({QStringLiteral("drape"), QString()}, 7);
    list.AddItem({QStringLiteral("grid"), QStringLiteral("1.00")}, 8);
    list.SetChecked(0, false);
    list.SetChecked(1, true);
    list.SetIndent(0, 1);
    list.SetItemImage(0, 1);
    list.SetItemImage(1, 0);
    window.show();
    // The state picture follows the check: 1 for unchecked, 2 for checked.
    EXPECT_EQ(list.StateImage(0), 1);
    EXPECT_EQ(list.StateImage(1), 2);
    EXPECT_EQ(list.Indent(0), 1);
    EXPECT_EQ(list.ItemImage(0), 1);
    EXPECT_FALSE(list.topLevelItem(0)->icon(0).isNull());

    std::vector<forms::TListView::HitInfo> clicks;
    int changing = 0;
    // Turns each click position back into a row, a column and whether it hit the box, so the
    // position itself is tested too.
    list.OnItemClick = [&](forms::TObject *, const QPoint &at) { clicks.push_back(list.HitTest(at)); };
    list.OnSelChanging = [&](forms::TObject *) { ++changing; };
    QString error;
    // A scripted click on the box must reach the program as a click but neither toggle the box nor
    // select the row.
    ASSERT_TRUE(list.ScriptSet(QStringLiteral("check #0"), &error)) << error.toStdString();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].item, 0);
    EXPECT_TRUE(clicks[0].onStateIcon);
    EXPECT_EQ(list.StateImage(0), 1); // the program decides
    EXPECT_EQ(list.ItemIndex(), -1);
    // "click #1 1" is row 1, column 1, and this one does select its row.
    ASSERT_TRUE(list.ScriptSet(QStringLiteral("click #1 1"), &error)) << error.toStdString();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].item, 1);
    EXPECT_EQ(clicks[1].column, 1);
    EXPECT_FALSE(clicks[1].onStateIcon);
    EXPECT_EQ(list.ItemIndex(), 1);
    // Only the click on the cell may count; the earlier one on the box must not have announced a
    // change.
    EXPECT_EQ(changing, 1);
    // A real press on the box keeps the selection.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      QPoint(4, list.CellRect(0, 0).center().y()));
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_TRUE(clicks[2].onStateIcon);
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_FALSE(list.ScriptSet(QStringLiteral("check #5"), &error));
    // There are two columns, 0 and 1, so column 2 is refused.
    EXPECT_FALSE(list.ScriptSet(QStringLiteral("click #0 2"), &error));
}

TEST_F(ComponentsTest, TrackBarAndUpDownAnswerTheDriver) {
    forms::TTrackBar slider(&window, QStringLiteral("Slider1"));
    slider.SetRange(0, 100);
    int scrolls = 0;
    slider.OnScroll = [&](forms::TObject *) { ++scrolls; };
    // Set by the program, so OnScroll must stay silent; the scripted move to 70 below counts as
    // the user's and is reported.
    slider.SetPosition(40);
    EXPECT_EQ(scrolls, 0);
    QString error;
    EXPECT_TRUE(slider.ScriptSet(QStringLiteral("70"), &error));
    EXPECT_EQ(slider.Position(), 70);
    EXPECT_EQ(scrolls, 1);
    // One above the maximum of 100, which is refused and not clamped.
    EXPECT_FALSE(slider.ScriptSet(QStringLiteral("101"), &error));

    forms::TEdit buddy(&window, QStringLiteral("Edit1"));
    forms::TUpDown spin(&window, QStringLiteral("Spin1"));
    spin.SetRange(0, 10);
    spin.SetBuddy(&buddy);
    // Without this, a step would leave the buddy's text alone.
    spin.SetBuddyInt(true);
    buddy.SetText(QStringLiteral("9"));
    // The steps give 10, 10 and 10: the first goes from 9 to the limit and the other two stay
    // there, and the command still succeeds.
    EXPECT_TRUE(spin.ScriptSet(QStringLiteral("up 3"), &error));
    EXPECT_EQ(buddy.Text(), "10"); // held at the top of the range
    std::vector<std::pair<int, int>> asked;
    spin.OnDeltaPos = [&](forms::TObject *, int position, int delta, bool &allow) {
        asked.emplace_back(position, delta);
        allow = false;
    };
    buddy.SetText(QStringLiteral("4.7"));
    // The key goes to the edit, not to the arrows. It is caught by the event filter that SetBuddy
    // installed, and "4.7" is read as 4.
    QTest::keyClick(&buddy, Qt::Key_Down);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(4, -1));
    // A refused step must not even tidy the text into a whole number.
    EXPECT_EQ(buddy.Text(), "4.7"); // refused
    EXPECT_FALSE(spin.ScriptSet(QStringLiteral("sideways"), &error));
}

TEST_F(ComponentsTest, ComboItemsMoveAndLeaveWithTheChoiceOnTheSameItem) {
    forms::TComboBox combo(&window, QStringLiteral("ComboBox1"));
    EXPECT_FALSE(combo.isEditable()); // a drop-down list unless asked otherwise
    // The data of each item is the code of its letter, so the loop below can tell whether data and
    // text moved together.
    for (const char *text : {"a", "b", "c", "d"})
        combo.AddItem(QString::fromLatin1(text), intptr_t(text[0]));
    int changes = 0;
    combo.OnChange = [&](forms::TObject *) { ++changes; };
    // In each case a, b, c, d is rebuilt, chosen is selected and the item at from is moved to
    // index to. For {2, 0, 3}, c is chosen at 2 and a goes to the end, which gives b, c, d, a and
    // leaves c at 1.
    struct Case {
        int chosen, from, to;
        const char *order;
        int chosenAfter;
    } cases[] = {
        {1, 1, 3, "acdb", 3}, // the chosen item itself, downwards
        {3, 3, 0, "dabc", 0}, // and upwards
        {2, 0, 3, "bcda", 1}, // one from above passes below it
        {1, 3, 0, "dabc", 2}, // one from below passes above it
        {0, 2, 3, "abdc", 0}, // a move elsewhere leaves it where it is
        {-1, 0, 2, "bcad", -1},
    };
    for (const Case &c : cases) {
        while (combo.Count() > 0)
            combo.Delete(0);
        for (const char *text : {"a", "b", "c", "d"})
            combo.AddItem(QString::fromLatin1(text), intptr_t(text[0]));
        // Setting the choice from the program must not call OnChange, which is checked after the
        // loop.
        combo.SetItemIndex(c.chosen);
        combo.Move(c.from, c.to);
        EXPECT_EQ(combo.Items().join(QString()).toStdString(), c.order) << c.from << ">" << c.to;
        EXPECT_EQ(combo.ItemIndex(), c.chosenAfter) << c.from << ">" << c.to;
        for (int i = 0; i < combo.Count(); ++i)
            EXPECT_EQ(combo.ItemData(i), intptr_t(combo.Item(i).at(0).toLatin1()));
    }
    EXPECT_EQ(changes, 0); // the program's changes are not the user's choice
    // Four items allow the indices 0 to 3, for the target as well as for the source.
    EXPECT_THROW(combo.Move(0, 4), forms::EListError);
    EXPECT_THROW(combo.Move(-1, 0), forms::EListError);
    EXPECT_THROW(combo.Delete(4), forms::EListError);
    // The list must still be as the last case left it, so the failed calls changed nothing.
    EXPECT_EQ(combo.Items().join(QString()).toStdString(), "bcad");
    QString error;
    // A scripted choice counts as the user's and is reported once.
    EXPECT_TRUE(combo.ScriptSet(QStringLiteral("#2"), &error));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(combo.ScriptSet(QStringLiteral("e"), &error));
}

} // namespace
