// The file scan over folders of the test's own: patterns, content matching across blocks,
// the match limit, the folders it enters and the date properties.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_scan.h"

namespace {

namespace fs = std::filesystem;
using ovdesk::TFileScan;

// Exercises the scan against real files in a temporary folder. Tests write files, set public
// properties on scan_, and call Scan, which runs the scan to its end and returns the result lines.
// Properties persist on scan_ from one call to the next, so a test changes only what differs and
// must reset what it no longer wants. The result lines carry matches as well as the limit notice
// and read errors, which is why whole lists are compared, order included.
class FileScanTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run in parallel apart; remove_all clears
        // what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() /
               ("ovdesk_scan_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        scan_.Directory = dir_.string();
        scan_.IncSubDir = false;
        scan_.IncDirName = false;
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string &name, const std::string &text) {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // The results are read straight after the start, so SetStartScan has to finish the scan before
    // it returns. Each call yields only its own lines.
    std::vector<std::string> Scan() {
        scan_.SetStartScan(true);
        return scan_.Results;
    }

    fs::path dir_;
    TFileScan scan_;
};

using Lines = std::vector<std::string>;

TEST_F(FileScanTest, PatternsAreListedEachInItsOwnPassAndHiddenNamesLeftOut) {
    for (const char *name : {"b.grd", "a.tab", "c.TAB", "a.grd", ".hidden.tab", "notes.txt"})
        Write(name, "x");
    fs::create_directories(dir_ / "folder.tab");
    scan_.FileSpecs = "*.tab;*.grd";
    // The two .tab names come before the .grd names although b.grd was written first. The pattern
    // ignores case (c.TAB), and the directory folder.tab is not listed as a file.
    EXPECT_EQ(Scan(), (Lines{"a.tab", "c.TAB", "a.grd", "b.grd"}));
    scan_.FileType |= ovdesk::ftHidden;
    scan_.FileSpecs = "*.tab";
    EXPECT_EQ(Scan(), (Lines{".hidden.tab", "a.tab", "c.TAB"}));
    // Folders walked, names with their folder in front.
    Write("sub/d.tab", "x");
    Write("data.old/e.tab", "x");
    // Plain assignment drops the ftHidden bit added above, so .hidden.tab disappears again.
    scan_.FileType = ovdesk::ftNormal;
    scan_.IncSubDir = true;
    scan_.IncDirName = true;
    std::vector<std::string> entered;
    scan_.OnFoundDirectory = [&](const std::string &, const ovdesk::TSearchRec &rec) {
        entered.push_back(rec.Name);
    };
    // A link back to the scanned folder: following it would list the same files again under up/.
    fs::create_directory_symlink(dir_, dir_ / "up");
    const std::string d = dir_.string() + "/";
    EXPECT_EQ(Scan(), (Lines{d + "a.tab", d + "c.TAB", d + "sub/d.tab"}));
    // Only sub is entered: the link up is passed over, and so are data.old and folder.tab, whose
    // names contain a dot.
    EXPECT_EQ(entered, Lines{"sub"});
}

TEST_F(FileScanTest, TheMatchLimitStopsTheWholeScan) {
    for (int i = 0; i < 8; ++i)
        Write("f" + std::to_string(i) + ".tab", "grid");
    scan_.MatchLimit = 5;
    scan_.SearchStrings = {"grid"};
    const Lines lines = Scan();
    // Five matches plus the notice line make six; f5 to f7 are never listed. FileSpecs keeps its
    // default here.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "f4.tab");
    EXPECT_EQ(lines[5], "  *** Search Match Limit has been meet!  Search Stopped.");
}

TEST_F(FileScanTest, ContentMatchesByKindAndCombination) {
    Write("grids.txt", "many grids here");
    Write("word.txt", "the grid.");
    Write("prefix.txt", "gridlock");
    Write("abc.txt", "only abc");
    Write("both.txt", "abc and xyz");
    Write("none.txt", "nothing");
    // The explicit length 7 (2 + 1 + 4) keeps the text behind the zero byte, where a plain literal
    // would end at "xx". The cases below expect the scan to read past that byte and to treat it as
    // a word boundary.
    Write("zero.txt", std::string("xx\0grid", 7));
    struct Case {
        ovdesk::TSearchStringType kind;
        ovdesk::TSearchType combination;
        std::vector<std::string> texts;
        bool caseSense;
        Lines expected;
    };
    // In word.txt the full stop ends the word, so "grid" matches there as word, prefix and suffix.
    // In "grids" and "gridlock" more letters follow, so only the normal and prefix kinds match.
    // The st_Not case lists the files without the text, which leaves out abc.txt and both.txt.
    const Case cases[] = {
        {ovdesk::sst_Normal, ovdesk::st_Or, {"GRID"}, false,
         {"grids.txt", "prefix.txt", "word.txt", "zero.txt"}},
        {ovdesk::sst_Normal, ovdesk::st_Or, {"GRID"}, true, {}},
        {ovdesk::sst_Word, ovdesk::st_Or, {"grid"}, false, {"word.txt", "zero.txt"}},
        {ovdesk::sst_Prefix, ovdesk::st_Or, {"grid"}, false,
         {"grids.txt", "prefix.txt", "word.txt", "zero.txt"}},
        {ovdesk::sst_Suffix, ovdesk::st_Or, {"grid"}, false, {"word.txt", "zero.txt"}},
        {ovdesk::sst_Normal, ovdesk::st_And, {"abc", "xyz"}, false, {"both.txt"}},
        {ovdesk::sst_Normal, ovdesk::st_Not, {"abc"}, false,
         {"grids.txt", "none.txt", "prefix.txt", "word.txt", "zero.txt"}},
    };
    scan_.FileSpecs = "*.txt";
    // Every case sets all four search properties, since scan_ still holds those of the case
    // before.
    for (const Case &c : cases) {
        scan_.SearchStringType = c.kind;
        scan_.SearchType = c.combination;
        scan_.SearchStrings = c.texts;
        scan_.CaseSense = c.caseSense;
        EXPECT_EQ(Scan(), c.expected) << c.texts[0] << " kind " << c.kind << " combination "
                                      << c.combination << " case " << c.caseSense;
    }
}

TEST_F(FileScanTest, ATextAcrossTheBlockBoundaryIsFoundAndUnreadableFilesReported) {
    const std::string marker = "\"\\Ov\\Grid\" = \"Numeric\"";
    // The marker is 22 characters long. From 29990 it runs to 30011 and so straddles 30000; from
    // 29999 a single character lies before the boundary; at 30000 it starts exactly on it; from
    // 59995 it straddles the second boundary at 60000.
    for (size_t before : {29990u, 29999u, 30000u, 59995u}) {
        std::string text(before, 'a');
        text += marker + std::string(100, 'b');
        Write("g" + std::to_string(before) + ".tab", text);
    }
    // A prefix text right behind the boundary, after a letter: not a prefix.
    Write("p.tab", std::string(29999, 'a') + "Zgrid");
    scan_.FileSpecs = "*.tab";
    scan_.SearchStrings = {marker};
    EXPECT_EQ(Scan(), (Lines{"g29990.tab", "g29999.tab", "g30000.tab", "g59995.tab"}));
    scan_.SearchStrings = {"grid"};
    scan_.SearchStringType = ovdesk::sst_Prefix;
    // Z is the last character of the first block, so the scan must remember it when it judges
    // "grid" at the start of the next. The g files must not match either, though their marker has
    // "Grid" after a backslash.
    EXPECT_EQ(Scan(), Lines{});
    scan_.SearchStrings = {"zgrid"};
    scan_.SearchStringType = ovdesk::sst_Normal;
    // Shows that p.tab is read across the boundary and without regard to case, so the empty result
    // above comes from the prefix rule.
    EXPECT_EQ(Scan(), Lines{"p.tab"});

    // Root can read a file whatever its permissions, so the check makes sense only for other
    // users.
    if (::geteuid() != 0) {
        Write("locked.tab", "grid");
        fs::permissions(dir_ / "locked.tab", fs::perms::none);
        scan_.SearchStringType = ovdesk::sst_Normal;
        scan_.SearchStrings = {"grid"};
        scan_.FileSpecs = "locked.tab";
        // The error line takes the place of a result and gives the full path even though
        // IncDirName is false.
        EXPECT_EQ(Scan(), Lines{"*** Error Scanning: " + dir_.string() + "/locked.tab"});
    }
}

TEST_F(FileScanTest, DatePropertiesAreCheckedAndAnEndDateAloneScans) {
    scan_.SetStartYear(2000);
    scan_.SetStartMonth(2);
    EXPECT_NO_THROW(scan_.SetStartDay(29));
    // 2000 is a leap year, so 29 was accepted; the day goes back to 0 before the year changes, and
    // only the next SetStartDay(29) is judged against 2001.
    scan_.SetStartDay(0);
    scan_.SetStartYear(2001);
    try {
        scan_.SetStartDay(29);
        ADD_FAILURE() << "29 February 2001 taken";
    } catch (const ovdesk::EInvalidStartEndDate &error) {
        EXPECT_STREQ(error.what(), "Invalid Start Day: Day Must be 0 > Day < (Max for Month)");
    }
    try {
        scan_.SetStartYear(1900);
        ADD_FAILURE() << "1900 taken";
    } catch (const ovdesk::EInvalidStartEndDate &error) {
        EXPECT_STREQ(error.what(), "Invalid Start Year: Year Must be > 1900 - Or Equal 0");
    }
    EXPECT_THROW(scan_.SetEndMonth(13), ovdesk::EInvalidStartEndDate);
    // The refused 1900 left the earlier year in place.
    EXPECT_EQ(scan_.StartYear(), 2001);

    // An end date alone: the start becomes 1 January 1900; a file of today is before the end.
    TFileScan endOnly;
    endOnly.Directory = dir_.string();
    endOnly.IncDirName = false;
    Write("today.tab", "x");
    endOnly.SetEndYear(9000);
    endOnly.SetEndMonth(1);
    endOnly.SetEndDay(1);
    endOnly.FileSpecs = "*.tab";
    EXPECT_NO_THROW(endOnly.SetStartScan(true));
    EXPECT_EQ(endOnly.Results, Lines{"today.tab"});
    // The scan itself fills in 1900, a year that SetStartYear refuses.
    EXPECT_EQ(endOnly.StartYear(), 1900);
    EXPECT_EQ(endOnly.StartDay(), 1);
    // The end day itself is outside the range.
    TFileScan past;
    past.Directory = dir_.string();
    past.SetStartYear(2000);
    past.SetStartMonth(1);
    past.SetStartDay(1);
    past.SetEndYear(2001);
    past.SetEndMonth(1);
    past.SetEndDay(1);
    past.SetStartScan(true);
    // today.tab was written just now, long after 1 January 2001, so the range leaves it out.
    EXPECT_TRUE(past.Results.empty());
}

TEST_F(FileScanTest, SizeAndAttributesInTheResultLines) {
    Write("big.tab", std::string(12345, 'x'));
    Write("small.tab", "x");
    scan_.FileSpecs = "*.tab";
    scan_.FileSize = 1000;
    scan_.FileSizeComp = ovdesk::fctGreaterThan;
    scan_.ShowSize = true;
    scan_.ShowAttr = true;
    scan_.FileAgeComp = ovdesk::fctLessThanOrEqual; // written today: age 0
    scan_.FileAge = 0;
    // small.tab with its 1 byte fails the size test. In the line for big.tab the name is followed
    // by eight spaces, the size with a thousands separator, and six dashes where no attribute is
    // set.
    EXPECT_EQ(Scan(), Lines{"big.tab" + std::string(8, ' ') + "12,345  ------"});
}

} // namespace
