// ovdemo as a program: whatever way its run ends, no temporary file of it is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ovwin/process.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own directory tree and points TMPDIR into it while the test runs, so a
// leftover temporary file shows up as an entry in temp. Program output goes to log.txt beside the
// three subdirectories, where it disturbs neither the check on temp nor the one on out.
class OvdemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        // temp_directory_path consults TMPDIR itself, so this must come before the redirection
        // below. mkdtemp overwrites the X's in place, which is why the pattern is a mutable string
        // and dir_ is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "ovdemo-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (const char *sub : {"samples", "out", "temp"})
            fs::create_directory(dir_ / sub);
        // The old value is copied into a string before setenv, since the pointer from getenv may
        // not survive a change to the variable.
        const char *old = std::getenv("TMPDIR");
        hadTemp_ = old != nullptr;
        if (hadTemp_)
            oldTemp_ = old;
        // The program's temporary files go where the test can see them.
        setenv("TMPDIR", (dir_ / "temp").c_str(), 1);
    }
    void TearDown() override {
        if (hadTemp_)
            setenv("TMPDIR", oldTemp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Runs ovdemo on the given spot heights; its exit code, *output its output.
    int Run(const std::string &csv, std::string *output) {
        // The unnamed stream is destroyed at the end of this statement, so the table is flushed
        // and closed before the program starts.
        std::ofstream(dir_ / "samples" / "spot_heights.csv", std::ios::binary) << csv;
        win::ProcessOptions options;
        options.stdoutPath = (dir_ / "log.txt").string();
        options.stderrPath = "=stdout";
        int rc = win::RunProcess(std::string(OV_BIN_DIR) + "/ovdemo",
                                 {(dir_ / "samples").string(), (dir_ / "out").string()}, options);
        std::ifstream in(dir_ / "log.txt");
        std::stringstream text;
        text << in.rdbuf();
        *output = text.str();
        return rc;
    }
    // Runs ovdemo with the given arguments; its exit code, *output its output.
    int RunWith(const std::vector<std::string> &arguments, std::string *output) {
        win::ProcessOptions options;
        options.stdoutPath = (dir_ / "log.txt").string();
        options.stderrPath = "=stdout";
        int rc = win::RunProcess(std::string(OV_BIN_DIR) + "/ovdemo", arguments, options);
        std::ifstream in(dir_ / "log.txt");
        std::stringstream text;
        text << in.rdbuf();
        *output = text.str();
        return rc;
    }
    // Returns names instead of a count, so that a failed comparison with the empty vector prints
    // what was left. A subdirectory counts as one entry; its contents are not listed.
    std::vector<std::string> LeftInTemp() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_ / "temp"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
    // Tells an unset TMPDIR from one set to an empty string, so that teardown can restore either
    // state.
    bool hadTemp_ = false;
    std::string oldTemp_;
};

std::string Samples() {
    std::ifstream in(std::string(OV_SOURCE_DIR) + "/samples/spot_heights.csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(OvdemoRun, NoTemporaryFileIsLeftWhetherTheGriddingsSucceedOrFail) {
    struct Case {
        const char *what;
        std::string csv;
        int rc;
        const char *said;
    } cases[] = {
        {"the bundled samples", Samples(), 0, "Triangulation, linear:"},
        // One point is a point file, but no grid can be laid over it.
        {"one point", "x,y,z\n509707.31,5204354.79,444.82\n", 1,
         "inverse distance weighting failed"},
    };
    // Both cases share one directory, and temp is checked after each run, so a leftover is first
    // reported under the case that produced it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_EQ(Run(c.csv, &output), c.rc) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_EQ(LeftInTemp(), std::vector<std::string>()) << output;
    }
}

// A user's own points: 2,000 in longitude and latitude, fields separated by semicolons, the
// columns named as the user named them.
TEST_F(OvdemoRun, GridsAUsersOwnTextTableAndRefusesAFieldThatIsNoNumber) {
    std::ostringstream csv;
    csv << "id;lat;lon;height m\n";
    for (int i = 0; i < 2000; ++i) {
        // 37 and 2000 have no common factor, so the 2,000 longitudes are all different, in steps
        // of 0.00005 from 2.0 to just under 2.1. For i = 1 that is 2.00185, which still fits the
        // stream's default six significant digits. Latitudes form 50 rows 0.002 apart, each
        // shifted by less than 0.001, so rows never overlap.
        double lon = 2.0 + 0.1 * ((i * 37) % 2000) / 2000.0,
               lat = 48.0 + 0.1 * (i % 50) / 50.0 + 0.001 * ((i * 7) % 13) / 13.0;
        // Latitude is written before longitude, so the columns have to be found by name, not by
        // position. The heights lie on a plane: the first point gets 100 + 100 - 960 = -760.
        csv << "P" << i << ";" << lat << ";" << lon << ";" << 100 + 50 * lon - 20 * lat << "\n";
    }
    const std::string file = (dir_ / "samples" / "heights.csv").string();
    std::ofstream(file, std::ios::binary) << csv.str();
    const std::vector<std::string> options = {
        "--x",     "lon",      "--y",        "lat",
        "--value", "height m", "--coordsys", "CoordSys Earth Projection 1, 104",
        "--cell",  "0.002"};
    std::vector<std::string> arguments = {file, (dir_ / "out").string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::string output;
    ASSERT_EQ(RunWith(arguments, &output), 0) << output;
    EXPECT_NE(output.find("2000 points"), std::string::npos) << output;
    EXPECT_NE(output.find("Triangulation, linear:"), std::string::npos) << output;
    // The output names come from the input's stem: heights.csv gives heights_IDW.tab and
    // heights_TIN.tab.
    EXPECT_TRUE(fs::exists(dir_ / "out" / "heights_IDW.tab"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "heights_TIN.tab"));
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>()) << output;

    struct Case {
        const char *what, *csv, *said;
    } refused[] = {
        {"a text value", "id;lat;lon;height m\nP1;48.0;2.0;100\nP2;48.1;2.1;high\n",
         "heights.csv:3: column \"height m\": \"high\" is not a number"},
        {"a missing field", "id;lat;lon;height m\nP1;48.0;2.0\n",
         "heights.csv:2: column \"height m\": \"\" is not a number"},
        {"no such column", "id;latitude;lon;height m\nP1;48.0;2.0;100\n", "no column \"lat\""},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        // The same path is overwritten, so the arguments of the successful run serve again and
        // only the table differs.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.csv;
        // The successful run left its grids here; without a fresh directory the emptiness check
        // below would fail.
        fs::remove_all(dir_ / "out");
        fs::create_directory(dir_ / "out");
        EXPECT_EQ(RunWith(arguments, &output), 1) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_TRUE(fs::is_empty(dir_ / "out")) << output;
    }
    // The file still holds the last refused table, so exit code 2 instead of 1 shows that the bad
    // cell size is reported as a different kind of failure from bad data.
    EXPECT_EQ(RunWith({file, (dir_ / "out").string(), "--cell", "-1"}, &output), 2) << output;
}

} // namespace
