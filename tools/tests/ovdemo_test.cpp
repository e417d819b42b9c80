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

class OvdemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ovdemo-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (const char *sub : {"samples", "out", "temp"})
            fs::create_directory(dir_ / sub);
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
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Runs ovdemo on the given spot heights; its exit code, *output its output.
    int Run(const std::string &csv, std::string *output) {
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
    std::vector<std::string> LeftInTemp() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_ / "temp"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_EQ(Run(c.csv, &output), c.rc) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_EQ(LeftInTemp(), std::vector<std::string>()) << output;
    }
}

} // namespace
