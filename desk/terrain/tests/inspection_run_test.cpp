// "Point Inspection", "Line Inspection" and "Region Inspection" from the Grid Manager's menu
// with the real spatial library: the columns they add, what the library writes into them,
// and what they refuse.
#include <fstream>
#include <string>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovwin/message_box.h"

namespace {

// 10 per 100 m eastward: 0 at x 500000, 50 at x 500500.
double East(int c, int) {
    return 10.0 * c;
}

// Each test builds its grids and tables, queues the dialog's steps on the driver and only then
// calls Choose, which opens the dialog and lets the steps run inside it. A modal dialog does not
// return to the test until a step closes it, so steps queued after Choose would come too late.
// ExpectNoFailures then shows that the whole queue was used, and the new columns are read back
// through the host's own expressions.
class InspectionRun : public desktest::DeskRun {
protected:
    // A table of the objects given (MIF object texts) in the grids' system, opened in the host.
    void MakeTable(const std::string &name, const std::vector<std::string> &objects) {
        std::ofstream mif(Out(name + ".mif")), mid(Out(name + ".mid"));
        mif << "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
            << desktest::kUtm << "\r\nColumns 1\r\n  Name Char(10)\r\nData\r\n";
        // Objects and attribute rows are paired by position, so both are written in the same pass:
        // the first object is o1, the second o2.
        for (size_t k = 0; k < objects.size(); ++k) {
            mif << objects[k] << "\r\n";
            mid << "\"o" << k + 1 << "\"\r\n";
        }
        // Both files are closed before the import, or the host could read them while text still
        // sits in the stream buffers.
        mif.close();
        mid.close();
        Do("Import \"" + Out(name + ".mif") + "\" Type \"MIF\"");
    }
    std::string Columns(const std::string &table) {
        std::string names;
        // Attribute 4 of TableInfo is the number of columns, and columns count from 1. A space
        // follows each name, the last one too, so a table with one column gives "Name ".
        const int count = std::stoi(Eval("TableInfo(" + table + ",4)"));
        for (int k = 1; k <= count; ++k)
            names += Eval("ColumnInfo(" + table + ",\"Col" + std::to_string(k) + "\",1)") + " ";
        return names;
    }
    std::string Value(const std::string &table, int row, const std::string &column) {
        // The expression table.column reads the table's current row, so the fetch has to come
        // first.
        Do("Fetch Rec " + std::to_string(row) + " From " + table);
        return Eval(table + "." + column);
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        EXPECT_EQ(driver().Pending(), 0u);
    }
    void SetActive(int entry, bool on) {
        auto *list = desktest::TopLevel("GridManager")->findChild<forms::TCheckNListBox *>(
            "CheckNListBox1");
        ASSERT_NE(list, nullptr);
        // The script text names an entry and a check column, such as "#0:1", but not the wanted
        // state, so it is sent only when the mark differs.
        if (list->Checked(entry, 1) == on)
            return;
        QString error;
        ASSERT_TRUE(list->ScriptSet("#" + QString::number(entry) + ":1", &error))
            << error.toStdString();
    }
};

const std::vector<std::string> kTwoLines = {
    // Along y 4000250 from value 5 to 45; then east and north, 10 to 30 and level after.
    "Pline 2\r\n500050 4000250\r\n500450 4000250",
    "Pline 3\r\n500100 4000100\r\n500300 4000100\r\n500300 4000400"};

TEST_F(InspectionRun, LineInspectionAddsTheDefaultColumnsAndTheLibraryFillsThem) {
    // The name starts with a digit, and the columns made from it get an underscore in front:
    // _2005dem_Min_Value_1.
    MakeGrid("2005dem", East);
    MakeTable("T", kTwoLines);
    driver().TakeLog();
    QStringList boxes;
    // The step runs later, inside Choose, while the form exists. It fills boxes by reference, so
    // the list is of use only after Choose has returned.
    driver().Run([&](forms::TForm &form) {
        for (forms::TCheckBox *box : form.findChildren<forms::TCheckBox *>())
            if (box->Checked())
                boxes << box->objectName();
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
        EXPECT_EQ(form.findChild<forms::TListBox *>("ListBox1")->ItemIndex(), 0);
    });
    driver().Click("Button1");
    Choose("&Line Inspection");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    boxes.sort();
    EXPECT_EQ(boxes.join(" ").toStdString(),
              "CheckBox1 CheckBox2 CheckBox3 CheckBoxdMax CheckBoxdMean CheckBoxdMin");
    EXPECT_EQ(Columns("T"), "Name _2005dem_Min_Value_1 _2005dem_Max_Value_1 "
                            "_2005dem_Mean_Value_1 _2005dem_Start_Value_1 "
                            "_2005dem_Middle_Value_1 _2005dem_End_Value_1 ");
    EXPECT_EQ(Eval("ColumnInfo(T,\"_2005dem_Min_Value_1\",3)"),
              Eval("ColumnInfo(T,\"_2005dem_End_Value_1\",3)"));
    // The table came back and is browsed.
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "2");
    // x 500050 lies halfway between columns 0 and 1, so the interpolated value is 5, and x 500450
    // gives 45. The values rise evenly between them, which puts mean and middle both at 25.
    EXPECT_NEAR(std::stod(Value("T", 1, "_2005dem_Min_Value_1")), 5, 1e-3);
    EXPECT_NEAR(std::stod(Value("T", 1, "_2005dem_Max_Value_1")), 45, 1e-3);
    EXPECT_NEAR(std::stod(Value("T", 1, "_2005dem_Mean_Value_1")), 25, 1e-3);
    EXPECT_NEAR(std::stod(Value("T", 1, "_2005dem_Middle_Value_1")), 25, 1e-3);
    EXPECT_NEAR(std::stod(Value("T", 2, "_2005dem_Start_Value_1")), 10, 1e-3);
    // The second line runs 200 m east and 300 m north, 500 m in all. Its middle, at 250 m, is 50 m
    // up the northward leg at x 500300 and reads 30, like the end.
    EXPECT_NEAR(std::stod(Value("T", 2, "_2005dem_Middle_Value_1")), 30, 1e-3);
    EXPECT_NEAR(std::stod(Value("T", 2, "_2005dem_End_Value_1")), 30, 1e-3);

    // Again, with only the middle value: the next free name.
    driver().Set("CheckBoxdMin", "0");
    driver().Set("CheckBoxdMax", "0");
    driver().Set("CheckBoxdMean", "0");
    driver().Set("CheckBox1", "0");
    driver().Set("CheckBox3", "0");
    driver().Click("Button1");
    Choose("&Line Inspection");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    const std::string columns = Columns("T");
    // The expected name with its space is 24 characters long. The first run's columns are still
    // there, so the new one stands last and takes the number 2.
    EXPECT_EQ(columns.substr(columns.size() - 24), "_2005dem_Middle_Value_2 ");
}

TEST_F(InspectionRun, LineAndRegionInspectionRefusals) {
    MakeGrid("dem", East);
    MakeTable("T", kTwoLines);
    driver().TakeLog();
    // No statistic: the dialog stays; Cancel leaves.
    for (const char *box : {"CheckBoxdMin", "CheckBoxdMax", "CheckBoxdMean", "CheckBox1",
                            "CheckBox2", "CheckBox3"})
        driver().Set(box, "0");
    driver().Click("Button1");
    driver().Answer(win::IDOK, "No information selected for Update!");
    // This click needs the dialog to be open still. Had Button1 closed it, the step would stay in
    // the queue and ExpectNoFailures would report it.
    driver().Click("Button2");
    Choose("&Line Inspection");
    ExpectNoFailures();
    // No active numeric grid: the dialog closes and the table is as it was.
    SetActive(0, false);
    driver().Click("Button1");
    driver().Answer(win::IDOK, "No Active Grids");
    Choose("&Region Inspection");
    ExpectNoFailures();
    EXPECT_EQ(Columns("T"), "Name ");
    // Unsaved edits and Cancel: nothing is done.
    SetActive(0, true);
    Do("Insert Into T (Name) Values (\"new\")");
    driver().Click("Button1");
    driver().Answer(win::IDCANCEL, "Table has unsaved Edits.  Select OK to save and continue");
    Choose("&Line Inspection");
    ExpectNoFailures();
    EXPECT_EQ(Columns("T"), "Name ");
    EXPECT_EQ(Eval("TableInfo(T,9)"), "T");
    // OK saves the edits first; the new row has no line and gets nothing.
    driver().Click("Button1");
    driver().Answer(win::IDOK, "Table has unsaved Edits.");
    Choose("&Line Inspection");
    ExpectNoFailures();
    EXPECT_EQ(Eval("TableInfo(T,9)"), "F");
    EXPECT_EQ(Eval("TableInfo(T,8)"), "3");
    // Name plus six statistics: the boxes cleared before the cancelled round are ticked again.
    EXPECT_EQ(Eval("TableInfo(T,4)"), "7");
}

TEST_F(InspectionRun, RegionInspectionWritesTheCheckedStatistics) {
    MakeGrid("dem", East);
    // A square over columns 1 to 3 (values 10 to 30) and rows 1 to 3.
    MakeTable("R", {"Region 1\r\n5\r\n500050 4000050\r\n500350 4000050\r\n500350 4000350\r\n"
                    "500050 4000350\r\n500050 4000050"});
    driver().TakeLog();
    QStringList faults;
    driver().Run([&](forms::TForm &form) { faults = forms::LayoutFaults(form); });
    driver().Set("CheckBoxdMedian", "1");
    driver().Click("Button1");
    Choose("&Region Inspection");
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Columns("R"), "Name dem_Min_Value_1 dem_Max_Value_1 dem_Mean_Value_1 "
                            "dem_Median_Value_1 dem_NumCells_Value_1 ");
    EXPECT_NEAR(std::stod(Value("R", 1, "dem_Min_Value_1")), 10, 1e-3);
    EXPECT_NEAR(std::stod(Value("R", 1, "dem_Max_Value_1")), 30, 1e-3);
    EXPECT_NEAR(std::stod(Value("R", 1, "dem_Median_Value_1")), 20, 1e-3);
    // The square's sides run halfway between nodes, so none lies on the border. Inside are the
    // nodes at x 500100, 500200 and 500300 in three rows: 3 x 3 = 9 cells, three each of 10, 20
    // and 30, hence the median 20.
    EXPECT_EQ(Value("R", 1, "dem_NumCells_Value_1"), "9");
}

TEST_F(InspectionRun, PointInspectionWritesValuesAndTheNullValueOffTheGrid) {
    MakeGrid("dem", East);
    // A classified grid over the same lattice, all "Forest".
    const std::string landuse = Out("landuse.tab");
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, landuse.c_str(), desktest::kUtm, 500000, 500500, 4000000,
                           4000500, desktest::kSide, desktest::kSide, OV_GRID_CLASSIFIED, 0,
                           "landuse"),
              0u);
    uint16_t forest = 0;
    ASSERT_EQ(ovAddGRCDictItem(grid, &forest, "Forest", 0, 0x008000), 0u);
    // The library writes the class's code into forest when the item is added, so the row can be
    // filled only after that call.
    const std::vector<uint16_t> row(desktest::kSide, forest);
    for (int r = 0; r < desktest::kSide; ++r)
        ASSERT_EQ(ovWriteGRCRow(grid, uint16_t(r), 0, desktest::kSide, row.data()), 0u);
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    Do("Open Table \"" + landuse + "\"");
    MakeTable("P", {"Point 500200 4000200", "Point 600000 4000200"});
    driver().TakeLog();
    double nullValue = 0;
    driver().Run([&](forms::TForm &form) {
        nullValue = form.findChild<forms::TDoubleEdit *>("DoubleEdit1")->Value();
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
    });
    driver().Click("ButtonOk");
    Choose("&Point Inspection");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(nullValue, -9999.0);
    EXPECT_EQ(Columns("P"), "Name dem_1 landuse_1 ");
    EXPECT_EQ(Eval("ColumnInfo(P,\"landuse_1\",4)"), "100");
    // Attribute 3 is the column type. The classified grid's column has the type of the character
    // column Name, as it holds class names, and the numeric grid's column has another.
    EXPECT_EQ(Eval("ColumnInfo(P,\"landuse_1\",3)"), Eval("ColumnInfo(P,\"Name\",3)"));
    EXPECT_NE(Eval("ColumnInfo(P,\"dem_1\",3)"), Eval("ColumnInfo(P,\"Name\",3)"));
    EXPECT_NEAR(std::stod(Value("P", 1, "dem_1")), 20, 1e-3);
    EXPECT_EQ(Value("P", 1, "landuse_1"), "Forest");
    EXPECT_EQ(Value("P", 2, "dem_1"), "-9999");
    EXPECT_EQ(Value("P", 2, "landuse_1"), "Off Grid");
}

} // namespace

namespace {

TEST_F(InspectionRun, ColumnNamesKeepLettersDigitsAndUnderscoresWithinTwentyEightBytes) {
    MakeGrid("my dem-2", East);
    MakeGrid("abcdefghijklmnopqrstuvwxyz0123456789", East);
    MakeTable("T", kTwoLines);
    MakeTable("P", {"Point 500200 4000200"});
    driver().TakeLog();
    driver().Set("ListBox1", "P");
    driver().Click("ButtonOk");
    Choose("&Point Inspection");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // The space and the hyphen become underscores. The long name keeps 28 characters, the alphabet
    // and "01", and the number comes on top of these: with "_1" the column name has 30.
    EXPECT_EQ(Columns("P"), "Name my_dem_2_1 abcdefghijklmnopqrstuvwxyz01_1 ");
    // The grid's part gives way to the statistic's suffix.
    for (const char *box : {"CheckBoxdMax", "CheckBoxdMean", "CheckBox1", "CheckBox2", "CheckBox3"})
        driver().Set(box, "0");
    driver().Set("ListBox1", "T");
    driver().Click("Button1");
    Choose("&Line Inspection");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // Here "_Min_Value" takes 10 of the 28 characters and leaves 18 for the grid's name, a to r.
    // The number again comes after the 28.
    EXPECT_EQ(Columns("T"), "Name my_dem_2_Min_Value_1 abcdefghijklmnopqr_Min_Value_1 ");
}

} // namespace
