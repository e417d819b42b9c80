// The classified-to-numeric converter headless: the modal driver answers its dialogs, a
// recording automation object stands for the host, the grid library of the process holds
// the classified grid.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "grc_convert_dialog.h"
#include "ovforms/modal_driver.h"
#include "ovhost/variant.h"
#include "ovisoline/ovisoline.h"

namespace {

namespace fs = std::filesystem;

// Statements on record; expressions answered from a table (anything else: "0").
class RecordingHost : public ovhost::AutomationObject {
public:
    std::vector<std::string> statements;
    std::map<std::string, std::string> answers;
    bool GetIdOfName(std::string_view, int32_t *) override { return false; }
    // The first argument carries the text. One id marks a statement, which is only recorded;
    // another id is taken as an expression and looked up if the caller wants a result.
    int32_t Invoke(int32_t id, std::span<const ovhost::Variant> args, ovhost::Variant *result,
                   std::string *) override {
        std::string text = args.empty() ? "" : args[0].Text();
        if (id == 0x6001000B) {
            statements.push_back(text);
        } else if (result) {
            // An unlisted expression yields "0" instead of an error, so a test that fills no
            // answers presents a host whose numTables() is "0".
            auto found = answers.find(text);
            *result = ovhost::Variant(found != answers.end() ? found->second : "0");
        }
        return 0;
    }
};

class GrcConvert : public testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("grc_convert_" + std::to_string(::getpid()));
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    RecordingHost host;
    intptr_t grid = 0;

    void SetUp() override {
        fs::create_directories(dir);
        setenv("OVRELLE_REGISTRY", (dir / "registry").c_str(), 1);
        // The driver is shared by the whole process, so whatever an earlier test left in its
        // failures and log is taken out before this one starts.
        driver.TakeFailures();
        driver.TakeLog();
    }
    void TearDown() override {
        // The grid is closed before its folder is deleted. A test that closes it itself must set
        // the member back to 0, or it would be closed twice.
        if (grid)
            ovCloseGrid(grid);
        driver.ClearSteps();
        fs::remove_all(dir);
    }

    // 3 x 2 cells of classes 1 "a" (red) and 2 "b" (green).
    void OpenClasses() {
        // The header is 1024 bytes and starts as zeros, so the fields not set below, the lower
        // bounds among them, stay 0. The fields are copied with memcpy because offsets such as 5
        // and 21 are not aligned for their types.
        std::string bytes(1024, '\0');
        std::memcpy(bytes.data(), "DOZE8", 5);
        float version = 2.0f;
        std::memcpy(bytes.data() + 5, &version, 4);
        uint16_t three = 3, two = 2;
        std::memcpy(bytes.data() + 9, &three, 2);
        std::memcpy(bytes.data() + 11, &two, 2);
        double xmax = 2, ymax = 1;
        std::memcpy(bytes.data() + 21, &xmax, 8);
        std::memcpy(bytes.data() + 37, &ymax, 8);
        auto append = [&](const void *p, size_t n) {
            bytes.append(static_cast<const char *>(p), n);
        };
        // The indices alternate through both rows: 1 2 1 in the first, 2 1 2 in the second.
        for (int i = 0; i < 6; ++i) {
            uint16_t c = uint16_t(1 + i % 2);
            append(&c, 2);
        }
        // The dictionary follows the cells: a 2-byte count, then for each class its index, five
        // colour bytes, the label length and the label.
        append(&two, 2);
        for (uint16_t index : {uint16_t{1}, uint16_t{2}}) {
            append(&index, 2);
            const char colour[5] = {0, char(index == 1 ? 255 : 0), char(index == 2 ? 255 : 0), 0,
                                    0};
            append(colour, 5);
            uint16_t one = 1;
            append(&one, 2);
            bytes.push_back(index == 1 ? 'a' : 'b');
        }
        uint32_t end = 0;
        append(&end, 4);
        // The stream is a temporary that dies at the end of this statement, so the file is flushed
        // and closed before the next line opens it.
        std::ofstream((dir / "land.grc").string(), std::ios::binary) << bytes;
        grid = ovOpenGrid((dir / "land.grc").c_str(), nullptr);
        ASSERT_NE(grid, 0);
    }
    std::string Shown() { return driver.TakeLog().join("\n").toStdString(); }
};

TEST_F(GrcConvert, EqualValuesShareOneInflectionAndTheRunOpensTheTable) {
    OpenClasses();
    isoline::HostDispatch dispatch(&host);
    isoline::CGrcToGrdDlg dialog(nullptr, dispatch);
    dialog.DoModal(); // no steps: cancelled by the driver, filled by its start
    driver.TakeFailures();
    // The sheet has one row per class. GetText and SetText take the column first: column 1 holds
    // the label and column 2 the value.
    ASSERT_EQ(dialog.m_Sheet->MaxRows(), 2);
    EXPECT_EQ(dialog.m_Sheet->GetText(1, 2), "b");
    // The proposed name comes from the open grid: land.grc gives land_Numeric.tab in the same
    // folder.
    EXPECT_EQ(dialog.m_FileName->Text().toStdString(), (dir / "land_Numeric.tab").string());
    dialog.m_Sheet->SetText(2, 1, "7");
    dialog.m_Sheet->SetText(2, 2, "7");
    std::vector<float> values;
    std::vector<ColourInflection> ramp;
    dialog.Collect(values, ramp);
    // Both classes now have the value 7, so the ramp gets a single entry, and it keeps the red of
    // the first class.
    ASSERT_EQ(ramp.size(), 1u);
    EXPECT_EQ(int(ramp[0].red), 255);
    // The values are indexed by class, with slot 0 in front of the first class and holding 0.
    EXPECT_EQ(values, (std::vector<float>{0, 7, 7}));

    // Through the export: "x.grc" becomes "x.tab"; the result is opened and mapped.
    driver.Set("m_FileName", QString::fromStdString((dir / "x.grc").string()));
    // The step reads "column,row=value": class 2 gets 9, while class 1 keeps the value the dialog
    // gave it.
    driver.Set("m_Sheet", "2,2=9");
    driver.Click("m_OK");
    EXPECT_EQ(callGRCtoGRD(&host), 0);
    EXPECT_EQ(driver.TakeFailures().join("\n").toStdString(), "");
    EXPECT_TRUE(fs::exists(dir / "x.grd"));
    // The order counts: the table has to be open before the host can map it.
    EXPECT_EQ(host.statements,
              (std::vector<std::string>{"Open Table \"" + (dir / "x.tab").string() + "\"",
                                        "Map from TableInfo(0,1)"}));
}

TEST_F(GrcConvert, BadNamesAndAMissingGridRunNothing) {
    OpenClasses();
    // The path starts with a double quote, which is the character the dialog must reject.
    driver.Set("m_FileName", QString::fromStdString("\"" + (dir / "q.tab").string()));
    driver.Click("m_OK");
    // The answer is queued before the call, because the message box comes up inside callGRCtoGRD
    // and nothing could reply to it later.
    driver.Answer(1, "Illegal character in filename");
    EXPECT_EQ(callGRCtoGRD(&host), 0);
    EXPECT_NE(Shown().find("Illegal character in filename"), std::string::npos);
    // callGRCtoGRD returns 0 for a refused run as well as for a good one, so the empty statement
    // list is what shows that nothing ran.
    EXPECT_TRUE(host.statements.empty());
    driver.TakeFailures();

    ovCloseGrid(grid);
    // TearDown closes any grid that is not 0, so the handle is cleared after being closed here.
    grid = 0;
    driver.Set("m_FileName", QString::fromStdString((dir / "r.tab").string()));
    driver.Click("m_OK");
    driver.Answer(1, "No classified grid chosen");
    EXPECT_EQ(callGRCtoGRD(&host), 0);
    EXPECT_NE(Shown().find("No classified grid chosen"), std::string::npos);
    EXPECT_TRUE(host.statements.empty());
    EXPECT_FALSE(fs::exists(dir / "r.grd"));
    driver.TakeFailures();
}

TEST_F(GrcConvert, ValuesFromATableMatchLabelsWithoutRegardToCase) {
    OpenClasses();
    std::string tab = (dir / "values.tab").string();
    ColumnDescriptor columns[2] = {};
    std::strcpy(columns[0].name, "Name");
    columns[0].type = kColumnChar;
    columns[0].width = 20;
    std::strcpy(columns[1].name, "Value");
    columns[1].type = kColumnDecimal;
    columns[1].width = 10;
    columns[1].decimals = 2;
    TableHandle table = TableCreate(tab.c_str(), columns, 2, nullptr, kTableCreateOption);
    ASSERT_NE(table, 0);
    int32_t counter = 0;
    // The fields are separated by a tab and the text is quoted. The capital "B" has to find the
    // class "b", and "none" in the next row matches no class.
    ASSERT_NE(TableAppendRow(table, "\"B\"\t42.5", nullptr, &counter), 0);
    ASSERT_NE(TableAppendRow(table, "\"none\"\t1", nullptr, &counter), 0);
    // The table is closed before the dialog gets to it through the path that the host answers
    // below.
    ASSERT_NE(TableClose(table), 0);
    // The keys must equal the dialog's expressions to the character, including the blank before
    // the parenthesis; one that differs is answered "0" and the table or column would not be
    // offered as meant.
    host.answers = {{"numTables()", "1"},
                    {"TableInfo (1,4)", "2"},
                    {"TableInfo (1,1)", "values"},
                    {"ColumnInfo (1,col1,3)", "1"},
                    {"ColumnInfo (1,col2,3)", "2"},
                    {"TableInfo (values,4)", "2"},
                    {"ColumnInfo (values,col1,1)", "Name"},
                    {"ColumnInfo (values,col1,3)", "1"},
                    {"ColumnInfo (values,col2,1)", "Value"},
                    {"ColumnInfo (values,col2,3)", "2"},
                    {"TableInfo (values,19)", tab},
                    {"ColumnInfo (values,Name,2)", "1"},
                    {"ColumnInfo (values,Value,2)", "2"}};
    isoline::HostDispatch dispatch(&host);
    isoline::CGrcToGrdDlg dialog(nullptr, dispatch);
    dialog.DoModal();
    driver.TakeFailures();
    // This click is for the dialog that SetFromTable opens, so it has to be queued first.
    driver.Click("m_OK");
    dialog.SetFromTable();
    EXPECT_EQ(driver.TakeFailures().join("\n").toStdString(), "");
    // No table row names class "a", so its value stays at 1; only class "b" takes a value from the
    // table.
    EXPECT_EQ(dialog.m_Sheet->GetText(2, 1), "1");
    EXPECT_EQ(dialog.m_Sheet->GetText(2, 2), "42.5");
}

} // namespace
