// The region and line information map tools with the real spatial library: a click of tool
// 1122 or 1123 on a map window and the report it shows.
#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <fstream>
#include <string>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovwin/message_box.h"

namespace {

// The cell functions below return this for a node that has no value; the report must then print a
// null word where a number would stand.
constexpr double kNull = -1e38;

// Each test queues what the driver is to do with the coming dialog, then makes the click that
// opens it, and at the end checks that nothing queued is left over. The host gets the macro
// program as its event handler here, since the reports are started by tool events and not by a
// menu call.
class InfoRun : public desktest::DeskRun {
protected:
    void SetUp() override {
        // The base class goes first because host_ and program_ are tested right after it; if
        // either is null no handler is set.
        DeskRun::SetUp();
        if (host_ && program_)
            host_->SetMacroHandlers(program_.get());
    }
    void TearDown() override {
        // The host was given a bare pointer to the program, so it has to let go of it before the
        // base class takes both down.
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    // The grid mapped and chosen in the Grid Manager; then the table of the objects given
    // (MIF object texts) as a layer above it.
    template <class Fn>
    void MapGridAndTable(Fn value, const std::vector<std::string> &objects, bool layer = true) {
        MakeGrid("dem", value);
        Do("Map From dem");
        auto *list = desktest::TopLevel("GridManager")->findChild<forms::TCheckNListBox *>(
            "CheckNListBox1");
        ASSERT_NE(list, nullptr);
        QString error;
        // "#0" picks the first row by its index, and the report is then made from this grid. A
        // failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(list->ScriptSet("#0", &error)) << error.toStdString();
        std::ofstream mif(Out("R.mif")), mid(Out("R.mid"));
        mif << "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
            << desktest::kUtm << "\r\nColumns 1\r\n  Name Char(10)\r\nData\r\n";
        // MIF objects and MID records are matched by their order, so each object needs exactly one
        // record, here with the single Name column filled.
        for (const std::string &object : objects) {
            mif << object << "\r\n";
            mid << "\"o\"\r\n";
        }
        // Both streams are closed before the import, as text still in their buffers would be
        // missing from the files it reads.
        mif.close();
        mid.close();
        Do("Import \"" + Out("R.mif") + "\" Type \"MIF\"");
        if (layer)
            Do("Add Map Layer R");
    }
    // The report shown by a click of the tool at (x, y), closed with "&Close"; empty when none.
    QStringList ReportOfClick(int tool, double x, double y, QString *caption = nullptr) {
        Do("run menu command id " + std::to_string(tool));
        QStringList lines;
        // The lambda is only queued here and runs while the click further down has the form open.
        // It writes into locals of this method by reference, which holds because the click returns
        // before the method does. If no form opens, lines stays empty.
        driver().Run([&](forms::TForm &form) {
            lines = form.findChild<forms::TMemo *>("Memo1")->Lines();
            if (caption)
                *caption = form.windowTitle();
            EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
                << forms::LayoutFaults(form).join("\n").toStdString();
        });
        // Queued after the reading step, so the memo is copied before the form closes.
        driver().Click("Button1");
        std::string error;
        EXPECT_TRUE(host_->Click(x, y, &error)) << error;
        // An error inside the macro program is kept apart from the result of the click, so both
        // are checked.
        EXPECT_EQ(program_->LastFailure(), "");
        return lines;
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        // A step still waiting means that a dialog or message the test counted on did not appear.
        EXPECT_EQ(driver().Pending(), 0u);
    }
};

// A report line "<label><number>", the number within the grid's 2-byte steps of value.
void ExpectLine(const QString &line, const char *label, double value) {
    ASSERT_TRUE(line.startsWith(label)) << line.toStdString();
    // What follows the label is parsed as a number. Text such as "NULL" parses as 0, so it fails
    // for the values used here, which are 10 or more.
    EXPECT_NEAR(line.mid(int(strlen(label))).toDouble(), value, 0.01) << line.toStdString();
}

// A closed ring of five points, the last repeating the first. Its sides run halfway between nodes
// 100 m apart, so no node lies on the border: x from 500050 to 500250 holds the nodes 500100 and
// 500200, y from 4000050 to 4000450 holds four, which makes 8 nodes.
const char *kSquare = "Region 1\r\n5\r\n500050 4000050\r\n500250 4000050\r\n500250 4000450\r\n"
                      "500050 4000450\r\n500050 4000050";

TEST_F(InfoRun, RegionOverNullCellsOnlyReportsNullAndNoPoint) {
    MapGridAndTable([](int c, int r) { return c >= 1 && c <= 2 && r >= 1 && r <= 4 ? kNull : 5.0; },
                    {kSquare});
    driver().TakeLog();
    QString caption;
    const QStringList lines = ReportOfClick(1122, 500150, 4000250, &caption);
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(caption.toStdString(), "Region Info");
    // This has to stop the test on a mismatch, since lines are read by index up to 23 below.
    ASSERT_EQ(lines.size(), 24) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0].toStdString(), "Grid file:   \tdem.grd");
    EXPECT_EQ(lines[4].toStdString(), "Cell size:   \t100.0000");
    EXPECT_EQ(lines[6].toStdString(), "Minimum value:\tNULL");
    EXPECT_EQ(lines[9].toStdString(), "Maximum value:\tNULL");
    // Null nodes do not count as cells: all 8 are null, so the count is 0 and the null share 100
    // percent.
    EXPECT_EQ(lines[11].toStdString(), "# of cells:   \t0.0000");
    EXPECT_EQ(lines[12].toStdString(), "% null:       \t100.0000");
    EXPECT_EQ(lines[18].toStdString(), "Coefficient of variation:\tNULL");
    EXPECT_EQ(lines[21].toStdString(), "Location of minimum point:\tNo point");
    EXPECT_EQ(lines[23].toStdString(), "Location of maximum point:\tNo point");
}

TEST_F(InfoRun, AQueryRegionIsReportedFromATemporaryCopyThatIsGoneAfter) {
    // Only the query is mapped.
    MapGridAndTable([](int c, int) { return 10.0 * c; }, {kSquare}, false);
    Do("Select * From R Into Query1 noselect");
    Do("Add Map Layer Query1");
    // The host's temporary names go into a folder of this test's own.
    const QString temp = QString::fromStdString(Out("temp"));
    // The folder must exist before TMPDIR points to it.
    ASSERT_TRUE(QDir().mkpath(temp));
    // The variable belongs to the whole process, so its old value is kept and put back for the
    // tests that follow.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    const QStringList before = QDir(temp).entryList(QDir::Files);
    driver().TakeLog();
    const QStringList lines = ReportOfClick(1122, 500150, 4000250);
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    ASSERT_EQ(lines.size(), 24);
    EXPECT_EQ(Eval("TableInfo(ovCos,1)"), "ovCos");
    // The square covers columns 1 and 2, and the value is 10 times the column, hence 10 and 20.
    ExpectLine(lines[6], "Minimum value:\t", 10);
    ExpectLine(lines[9], "Maximum value:\t", 20);
    // Two columns by four rows, none of them null.
    EXPECT_EQ(lines[11].toStdString(), "# of cells:   \t8.0000");
    const QStringList after = QDir(temp).entryList(QDir::Files);
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed again in that case.
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    // Without a file in the folder the loop below would have nothing to check and would pass even
    // if the copy had been made elsewhere.
    EXPECT_FALSE(after.isEmpty()) << "no temporary name was made";
    for (const QString &name : after) {
        if (before.contains(name))
            continue;
        // Only the files that make up a table count as a leftover copy; other files may stay.
        const QString suffix = QFileInfo(name).suffix().toLower();
        EXPECT_FALSE(suffix == "tab" || suffix == "dat" || suffix == "map" || suffix == "id" ||
                     suffix == "ind")
            << name.toStdString();
    }
}

TEST_F(InfoRun, NoRegionAtTheClickAndABrowserInFront) {
    MapGridAndTable([](int c, int) { return 10.0 * c; }, {"Point 500150 4000250"});
    driver().TakeLog();
    Do("run menu command id 1122");
    // The object under the click is a point, so a message is expected in place of the report. The
    // answer is queued before the click, and the pending check proves that the message came.
    driver().Answer(win::IDOK, "Please select a Region object.");
    std::string error;
    EXPECT_TRUE(host_->Click(500150, 4000250, &error)) << error;
    ExpectNoFailures();
    // A browser in front: nothing at all.
    Do("Browse * From R");
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "2");
    driver().TakeLog();
    std::string failure;
    std::vector<ovhost::ExportArgument> none;
    int32_t unused = 0;
    // The handler is called by name, without a click. It must return without an error and show
    // nothing, and no answer is queued for it.
    EXPECT_TRUE(program_->Call("callRegionInfo", &none, false, &unused, &failure)) << failure;
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
}

// The line runs 300 m from column 1, which is null, to column 4, whose value is 40. That puts the
// null at the start and the maximum at the end.
TEST_F(InfoRun, LineInfoSamplesThePreferenceCountAlongThePolyline) {
    // Null nodes where the line starts.
    MapGridAndTable([](int c, int) { return c == 1 ? kNull : 10.0 * c; },
                    {"Pline 2\r\n500100 4000200\r\n500400 4000200"});
    driver().TakeLog();
    QString caption;
    const QStringList lines = ReportOfClick(1123, 500300, 4000200, &caption);
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(caption.toStdString(), "Line Info");
    ASSERT_EQ(lines.size(), 19) << lines.join("\n").toStdString();
    ExpectLine(lines[8], "Maximum value:\t", 40);
    // The line report writes "Null" here, while the region report writes "NULL"; the comparison is
    // exact.
    EXPECT_EQ(lines[12].toStdString(), "Start value:\tNull");
    ExpectLine(lines[14], "End value:\t", 40);
    // 100 samples by default: the minimum lies on a sample beside the null node.
    EXPECT_TRUE(lines[16].startsWith("Location of minimum point:\t")) << lines[16].toStdString();
}

} // namespace
