// The Grid Import dialog through callGridImport, in-process, with the host stand-in as the host
// and the forms layer's modal driver as the user.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "desk_test_support.h"
#include "grid_import_form.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/layout_check.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"

namespace {

namespace fs = std::filesystem;
using namespace desktest;

// The default content of Data. Its own nodata_value differs from the -1 and -2 that the tests
// answer, so the null value shown can be traced to the answer and not to the file.
constexpr const char kATxt[] = "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                               "nodata_value -9999\n1 2 3\n4 -9999 6\n";
// The clause expected for UTM zone 31, whose central meridian is 31 * 6 - 183 = 3. It is compared
// character by character with the dialog's label and searched for in the written table, so its
// uneven spacing matters.
constexpr const char kUtm31[] = "CoordSys Earth Projection 8, 104,\"m\", 3,0,0.9996,500000,0";

// Binary mode keeps the CR LF pairs that one test looks for. A file that can't be opened gives an
// empty string, so a search in it fails instead of crashing.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives null when no child has both this name and this type. The callers use the result at once,
// so a renamed control has to be renamed here too.
template <typename T> T *Control(forms::TForm &form, const char *name) {
    return form.findChild<T *>(name);
}

// What the import dialog shows for its selected row.
struct Shown {
    QString fileCell, typeCell, dimensions, xmin, clause, nullValue, zUnits, output;
    int rows = 0;
};

// Copies the texts while the form is up, because the tests check them after callGridImport has
// returned.
Shown Read(forms::TForm &form) {
    Shown s;
    auto *grid = Control<forms::TAdvStringGrid>(form, "AdvStringGrid1");
    int row = grid->Row();
    // Counts the heading row too: two files give 3. An emptied list still has 2, the heading and
    // one blank row.
    s.rows = grid->RowCount();
    s.fileCell = grid->Cells(0, row);
    s.typeCell = grid->Cells(1, row);
    s.dimensions = Control<forms::TPanel>(form, "DimensionsPanel")->Text();
    s.xmin = Control<forms::TPanel>(form, "XMinPanel")->Text();
    s.clause = Control<forms::TLabel>(form, "ProjectionLabel")->text();
    s.nullValue = Control<forms::TPanel>(form, "NullValuePanel")->Text();
    s.zUnits = Control<forms::TPanel>(form, "ZUnitsPanel")->Text();
    s.output = Control<forms::TEdit>(form, "Edit1")->Text();
    return s;
}

// A test calls Start first to choose the fixture folder and load the host, then queues the user's
// steps, and then runs callGridImport, which works through them. What the callbacks and the
// recorders caught is checked last.
class GridImportTest : public testing::Test {
protected:
    void Start(const std::string &fixture) {
        // The order matters: the recording host is built on the host's application, and initDll is
        // handed the recording host.
        host_ = MakeHost(Fixture(fixture));
        recording_ = std::make_unique<RecordingHost>(host_->Application());
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, recording_.get()), 0) << messages_.Joined();
        // Start-up may leave messages, statements and driver entries behind. They are cleared so
        // that the tests can count exactly what the dialog causes.
        messages_.Clear();
        recording_->statements.clear();
        driver().TakeFailures();
        driver().TakeLog();
    }
    void SetUp() override {
        // Process id and test name together keep the folders of parallel runs and of neighbouring
        // tests apart.
        dir_ = fs::temp_directory_path() /
               ("ovdesk_import_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Without Start there was no initDll to undo. This runs before the members are destroyed,
        // so recording_ still exists while the library shuts down.
        if (host_)
            clearDll();
        fs::remove_all(dir_);
    }
    static forms::ModalDriver &driver() { return forms::ModalDriver::Instance(); }
    // Written in binary and by the string's length, so the zero bytes of a CRC sheet reach the
    // file unchanged.
    std::string Data(const std::string &name, const std::string &text = kATxt) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Adds a file whose three questions are answered, "Use for all" as given.
    void AddAnswering(const std::string &path, bool useForAll, const char *nullValue = "-1",
                      const char *units = "Meters") {
        // This just queues steps; nothing happens until callGridImport. The order has to follow
        // the dialogs: file, projection, null value, units, with the check box set before the
        // Button1 that closes its question.
        driver().Click("Button2");
        driver().ChooseFile(QString::fromStdString(path));
        driver().Set("Category", "Universal Transverse Mercator (WGS 84)");
        driver().Set("Members", "UTM Zone 31 (WGS 84)");
        driver().Set("CheckBox1", useForAll ? "1" : "0");
        driver().Click("Button1");
        driver().Set("DoubleEdit1", nullValue);
        driver().Set("CheckBox1", useForAll ? "1" : "0");
        driver().Click("Button1");
        driver().Set("Combobox1", units);
        driver().Set("CheckBox1", useForAll ? "1" : "0");
        driver().Click("Button1");
    }
    // For a file that raises no questions, either because "Use for all" was given for its type or
    // because its type asks nothing. Answers queued for it would be left for the wrong dialog.
    void AddWithoutQuestion(const std::string &path) {
        driver().Click("Button2");
        driver().ChooseFile(QString::fromStdString(path));
    }
    // Takes the log, so a second call returns just the forms shown since the first. The 6 is the
    // length of "form: ".
    QStringList FormsShown() {
        QStringList shown;
        for (const QString &line : driver().TakeLog())
            if (line.startsWith("form: "))
                shown << line.mid(6);
        return shown;
    }
    std::vector<std::string> Opened() const {
        std::vector<std::string> opened;
        // rfind with position 0 tests the start of the statement, so "Open Table" further inside
        // another statement doesn't count.
        for (const std::string &s : recording_->statements)
            if (s.rfind("Open Table", 0) == 0)
                opened.push_back(s);
        return opened;
    }

    // Members are destroyed in reverse order, so recording_ goes before the host it was built on,
    // and registry_ goes last.
    FreshRegistry registry_;
    MessageLog messages_;
    std::unique_ptr<ovhost::Host> host_;
    std::unique_ptr<RecordingHost> recording_;
    fs::path dir_;
};

// The first file is answered for all, so b.txt of the same type raises no question. Once both rows
// are removed the answers are forgotten, and c.txt is asked about again.
TEST_F(GridImportTest, AnswersAreAskedOnceAndRememberedPerType) {
    Start("import_real");
    const std::string a = Data("a.txt"), b = Data("b.txt"), c = Data("c.txt");
    Shown first, second, afterRemove, third;
    AddAnswering(a, true, "-1", "dBuV/m");
    driver().Run([&](forms::TForm &form) { first = Read(form); });
    AddWithoutQuestion(b);
    driver().Run([&](forms::TForm &form) { second = Read(form); });
    // Two clicks, one for each row, empty the list.
    driver().Click("Button3");
    driver().Click("Button3");
    driver().Run([&](forms::TForm &form) { afterRemove = Read(form); });
    AddAnswering(c, false, "-2", "Feet");
    driver().Run([&](forms::TForm &form) { third = Read(form); });
    driver().Click("Button4");
    callGridImport();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(
        FormsShown(),
        (QStringList{"Grid Import", "Choose Projection for: a.txt", "Enter Null Value for: a.txt",
                     "Enter Z Value for: a.txt", "Choose Projection for: c.txt",
                     "Enter Null Value for: c.txt", "Enter Z Value for: c.txt"}));
    EXPECT_TRUE(messages_.Texts().empty()) << messages_.Joined();

    EXPECT_EQ(first.fileCell, "a.txt");
    EXPECT_EQ(first.typeCell, "ASCII Grid");
    EXPECT_EQ(first.dimensions, "3 x 2");
    // The panel shows the centre of the first column: the corner at 100 plus half the cell size of
    // 10 gives 105.
    EXPECT_EQ(first.xmin, "105.0000");
    EXPECT_EQ(first.clause, kUtm31);
    EXPECT_EQ(first.nullValue, "-1.0000");
    // Chosen as dBuV/m above, but shown with a capital first letter.
    EXPECT_EQ(first.zUnits, "DBuV/m");
    EXPECT_EQ(first.output, QString::fromStdString((dir_ / "a.tab").string()));
    EXPECT_EQ(second.rows, 3);
    EXPECT_EQ(second.fileCell, "b.txt");
    EXPECT_EQ(second.clause, first.clause);
    EXPECT_EQ(second.nullValue, first.nullValue);
    EXPECT_EQ(second.zUnits, first.zUnits);
    EXPECT_EQ(afterRemove.rows, 2);
    EXPECT_EQ(afterRemove.fileCell, "");
    EXPECT_EQ(afterRemove.xmin, "");
    EXPECT_EQ(third.fileCell, "c.txt");
    EXPECT_EQ(third.nullValue, "-2.0000");
    EXPECT_EQ(third.zUnits, "Feet");
    EXPECT_TRUE(Opened().empty());
}

TEST_F(GridImportTest, ATakenNameIsRefusedUntilAFreeOneIsGiven) {
    Start("import_real");
    const std::string a = Data("a.txt");
    // One name is taken by its table and the other by its grid, since either file alone must be
    // enough for a refusal.
    std::ofstream((dir_ / "a.tab").string()) << "taken";
    std::ofstream((dir_ / "b.grd").string()) << "taken";
    Shown shown;
    AddAnswering(a, false);
    // The name dialog: its proposal is taken, then a name whose grid is taken, then a free one.
    driver().Click("Button1");
    driver().Set("Edit1", QString::fromStdString((dir_ / "b.tab").string()));
    driver().Click("Button1");
    driver().Set("Edit1", QString::fromStdString((dir_ / "free.tab").string()));
    driver().Click("Button1");
    driver().Run([&](forms::TForm &form) { shown = Read(form); });
    driver().Click("Button4");
    callGridImport();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_TRUE(FormsShown().contains("File Exists!  Choose new name:"));
    // Two refusals, one for the proposed name and one for b.tab; free.tab passes in silence.
    EXPECT_EQ(messages_.Texts().size(), 2u) << messages_.Joined();
    EXPECT_NE(messages_.Joined().find("Cannot overwrite existing file (.tab or .grd)"),
              std::string::npos);
    EXPECT_EQ(shown.output, QString::fromStdString((dir_ / "free.tab").string()));
}

TEST_F(GridImportTest, OkImportsAndMapsTheGridWithTheChosenClause) {
    Start("import_real");
    const std::string a = Data("a.txt");
    AddAnswering(a, false);
    driver().Click("Button1");
    callGridImport();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_TRUE(messages_.Texts().empty()) << messages_.Joined();
    const std::string tab = ReadFile(dir_ / "a.tab");
    // The clause has to stand in the table exactly as chosen, with the units line right after it.
    EXPECT_NE(tab.find(std::string(kUtm31) + "\r\nUNITS \"m\""), std::string::npos) << tab;
    EXPECT_TRUE(fs::exists(dir_ / "a.grd"));
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_NE(Opened()[0].find("a.tab"), std::string::npos);
    // The map comes after the table is opened. The ASSERT above makes sure that there is a
    // statement for back() to return.
    EXPECT_EQ(recording_->statements.back(), "Map from TableInfo(0,1)");
}

TEST_F(GridImportTest, OkRefusesAnOutputThatAppearedOrRepeats) {
    Start("import_real");
    const std::string a = Data("a.txt"), b = Data("b.txt");
    AddAnswering(a, true);
    AddWithoutQuestion(b);
    // Both rows get one output name; OK refuses, selects the second row and stays open.
    driver().Set("Edit1", QString::fromStdString((dir_ / "a.tab").string()));
    Shown shown;
    driver().Click("Button1");
    driver().Run([&](forms::TForm &form) { shown = Read(form); });
    driver().Click("Button4");
    callGridImport();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_NE(messages_.Joined().find("Cannot overwrite existing file (.tab or .grd)"),
              std::string::npos);
    EXPECT_EQ(shown.fileCell, "b.txt");
    // The first row was in order by itself, yet it wasn't imported either: the names are checked
    // for all rows before any import starts.
    EXPECT_FALSE(fs::exists(dir_ / "a.grd"));
    EXPECT_TRUE(Opened().empty());
}

TEST_F(GridImportTest, EditsStayWithTheirRowAndAZeroCellSizeKeepsDimensions) {
    Start("import_real");
    AddAnswering(Data("a.txt"), true);
    AddWithoutQuestion(Data("b.txt"));
    // The zero cell size is the point of this file; its counts are the same as in the others.
    AddWithoutQuestion(Data("flat.txt", "ncols 3\nnrows 2\nxllcorner 1\nyllcorner 2\n"
                                        "cellsize 0\n1 2 3 4 5 6\n"));
    QString flatCell, flatDimensions, flatPath, bDescription, aDescription, aOutput;
    driver().Run([&](forms::TForm &form) {
        flatCell = Control<forms::TPanel>(form, "CellSizePanel")->Text();
        flatDimensions = Control<forms::TPanel>(form, "DimensionsPanel")->Text();
        flatPath = Control<forms::TPanel>(form, "PathnamePanel")->Text();
    });
    // Column and row, where row 0 is the heading, so this selects a.txt.
    driver().Set("AdvStringGrid1", "0,1");
    driver().Set("PageControl1", "Meta Data");
    driver().Set("Edit2", "First");
    driver().Set("Edit1", QString::fromStdString((dir_ / "first.tab").string()));
    // Leaving the row and coming back shows that the edits are kept with the row; text that merely
    // stayed in the controls would turn up for b.txt.
    driver().Set("AdvStringGrid1", "0,2");
    driver().Run(
        [&](forms::TForm &form) { bDescription = Control<forms::TEdit>(form, "Edit2")->Text(); });
    driver().Set("AdvStringGrid1", "0,1");
    driver().Run([&](forms::TForm &form) {
        aDescription = Control<forms::TEdit>(form, "Edit2")->Text();
        aOutput = Control<forms::TEdit>(form, "Edit1")->Text();
    });
    driver().Click("Button4");
    callGridImport();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(flatPath, QString::fromStdString((dir_ / "flat.txt").string()));
    EXPECT_EQ(flatCell, "0.00000000");
    EXPECT_EQ(flatDimensions, "3 x 2") << "the row shown before";
    // The description a row has until the user changes it.
    EXPECT_EQ(bDescription, "Converted from b.txt");
    EXPECT_EQ(aDescription, "First");
    EXPECT_EQ(aOutput, QString::fromStdString((dir_ / "first.tab").string()));
}

TEST_F(GridImportTest, AFailedImportIsReportedAndTheNextGridStillOpens) {
    Start("import_recording");
    AddAnswering(Data("a.txt"), true);
    AddWithoutQuestion(Data("b.txt"));
    driver().Click("Button1");
    callGridImport();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    // One message for a.txt and, below, one table opened for b.txt: a failure ends the work on its
    // own row but not the loop over the others.
    ASSERT_EQ(messages_.Texts().size(), 1u) << messages_.Joined();
    EXPECT_NE(messages_.Texts()[0].find("The import failed: a.txt"), std::string::npos);
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_NE(Opened()[0].find("b.tab"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "a.tab"));
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process,
    // so null proves that it was unloaded.
    void *fake =
        dlopen((Fixture("import_recording") + "ovingest.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_EQ(fake, nullptr) << "the importer is unloaded with the dialog";
}

TEST_F(GridImportTest, WithoutTheImporterNothingCanBeAdded) {
    Start("full");
    // No answers to the three questions are queued, because the file doesn't get as far as being
    // asked about. Button1 then closes a dialog with nothing to import.
    driver().Click("Button2");
    driver().ChooseFile(QString::fromStdString(Data("a.txt")));
    driver().Click("Button1");
    callGridImport();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    ASSERT_EQ(messages_.Texts().size(), 2u) << messages_.Joined();
    EXPECT_NE(messages_.Texts()[0].find("Error loading ovingest.dll"), std::string::npos);
    EXPECT_NE(messages_.Texts()[1].find("Error finding ovImportVarA"), std::string::npos);
}

// A CRC 500-metre sheet of one tile (index entry (0, 0) = record 7): big-endian words, the
// record count in the header's last word, heights in the low 13 bits and classes above.
std::string CrcSheet() {
    // Seven records of 1024 bytes, or 512 words: six for the header and one for the tile.
    std::string s(7 * 1024, '\0');
    // Takes a word index, so word n lies in bytes 2n and 2n + 1, high byte first.
    auto put = [&](size_t word, unsigned v) {
        s[2 * word] = char(v >> 8);
        s[2 * word + 1] = char(v & 0xFF);
    };
    // The header's last word is 6 * 512 - 1 = 3071. Records are numbered from 1, so record 7
    // starts at word 6 * 512, where the loop below writes.
    put(3071, 7);
    put(4, 7);
    for (unsigned j = 0; j < 32; ++j)
        for (unsigned i = 0; i < 16; ++i)
            put(6 * 512 + j * 16 + i, (1u + i % 7) << 13 | (100 + j * 16 + i));
    return s;
}

TEST_F(GridImportTest, ACrcSheetImportsItsTwoGridsAndMapsTheHeights) {
    Start("import_real");
    Shown shown;
    // The sheet brings its own projection and units, so no answers are queued for it.
    AddWithoutQuestion(Data("nk17.hgt", CrcSheet()));
    driver().Run([&](forms::TForm &form) { shown = Read(form); });
    driver().Click("Button1");
    callGridImport();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(FormsShown(), QStringList{"Grid Import"}) << "the sheet asks for nothing";
    EXPECT_TRUE(messages_.Texts().empty()) << messages_.Joined();
    EXPECT_EQ(shown.typeCell, "CRC 500");
    EXPECT_EQ(shown.dimensions, "16 x 32");
    EXPECT_EQ(shown.xmin, "162500.0000");
    // The meridian is that of UTM zone 17: 17 * 6 - 183 = -81.
    EXPECT_EQ(shown.clause, "CoordSys Earth Projection 8, 66, \"m\", -81, 0, 0.9996, 500000, 0");
    EXPECT_EQ(shown.zUnits, "metres");
    EXPECT_EQ(shown.output, QString::fromStdString((dir_ / "nk17.tab").string()));
    // The heights go to the numeric grid and the classes to the classified one, whose name gets
    // "-st" added; each has a table of its own.
    for (const char *file : {"nk17.grd", "nk17.tab", "nk17-st.grc", "nk17-st.tab"})
        EXPECT_TRUE(fs::exists(dir_ / file)) << file;
    EXPECT_NE(ReadFile(dir_ / "nk17-st.tab").find("\"\\Ov\\Grid\" = \"Character\""),
              std::string::npos);
    // Both tables exist, but just the one for the heights is opened.
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_NE(Opened()[0].find("nk17.tab"), std::string::npos);
}

TEST_F(GridImportTest, TheFormsKeepTheirControlsApart) {
    Start("import_real");
    QStringList faults;
    // Appends to one list, so a single check at the end reports the faults of all the forms.
    auto check = [&](forms::TForm &form) { faults << forms::LayoutFaults(form); };
    // Built directly instead of through callGridImport, because the test needs its two inner
    // forms. It is destroyed when the test body ends, before TearDown calls clearDll.
    ovdesk::TImport dialog(nullptr);
    driver().Run(check);
    driver().Click("Button4");
    dialog.ShowModal();
    driver().Run(check);
    driver().CloseForm();
    dialog.ImportFileName->ShowModal();
    for (int mode : {0, 1}) {
        // One form serves both modes, so the mode is set before it is shown and the layout is
        // checked once for each.
        dialog.ImportInfo->Mode = mode;
        driver().Run(check);
        driver().Click("Button1");
        dialog.ImportInfo->ShowModal();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
}

} // namespace
