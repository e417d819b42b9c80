#include "ovingest/ovingest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class OutputNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ovingest_names_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string P(const std::string &relative) const { return (dir_ / relative).string(); }

    // GetName's answer and base for an input and output.
    std::pair<int, std::string> Name(const std::string &input, const std::string &output,
                                     uint8_t kind = 1) {
        const char *exts[] = {".txt"};
        char *base = nullptr;
        int ok = GetName(input.c_str(), output.c_str(), exts, 1, &base, kind);
        return {ok, base ? std::string(base) : std::string("<null>")};
    }

    void Tab(const std::string &relative, const std::string &gridFile) {
        std::ofstream(P(relative)) << "!table\r\n!Version 300\r\n\r\nDefinition Table\r\n  File \""
                                   << gridFile << "\"\r\n  Type \"RASTER\"\r\n";
    }

    fs::path dir_;
};

TEST_F(OutputNamesTest, FoldersAndFileNames) {
    const std::string input = P("data/dem.txt");
    EXPECT_EQ(Name(input, P("out/")), std::make_pair(1, P("out/dem")));
    EXPECT_EQ(Name(input, P("out")), std::make_pair(1, P("out/dem")));
    EXPECT_EQ(Name(input, P("out/result.tab")), std::make_pair(1, P("out/result")));
    EXPECT_EQ(Name(input, P("out/result.GRD")), std::make_pair(1, P("out/result")));
    EXPECT_EQ(Name(input, P("out/result.dat")), std::make_pair(1, P("out/result.dat")));
    // Without an output name the grid goes beside the input; the case of the extension is
    // ignored, and only a final extension is stripped.
    EXPECT_EQ(Name(P("data/DEM.TXT"), ""), std::make_pair(1, P("data/DEM")));
    EXPECT_EQ(Name(P("data/dem.txt.bak"), ""), std::make_pair(1, P("data/dem.txt.bak")));
    // A null list strips nothing.
    char *base = nullptr;
    EXPECT_EQ(GetName(input.c_str(), nullptr, nullptr, 0, &base, 1), 1);
    EXPECT_EQ(std::string(base), P("data/dem.txt"));
}

TEST_F(OutputNamesTest, TakenNamesAreReusedOnlyForTheSameGrid) {
    const std::string input = P("data/dem.txt");
    Tab("out/dem.tab", "dem.grd");
    EXPECT_EQ(Name(input, P("out/")), std::make_pair(1, P("out/dem")));
    // The same .tab for a classified import: the second name.
    EXPECT_EQ(Name(input, P("out/"), 2), std::make_pair(1, P("out/dem-ov")));
    Tab("out/dem.tab", "dem.grc");
    EXPECT_EQ(Name(input, P("out/")), std::make_pair(1, P("out/dem-ov")));
    Tab("out/dem-ov.tab", "dem-ov.grc");
    EXPECT_EQ(Name(input, P("out/")), std::make_pair(0, P("out/dem-ov")));
    // A .tab that registers a grid of another name is not taken over.
    Tab("out/dem.tab", "other.grd");
    Tab("out/dem-ov.tab", "other.grd");
    EXPECT_EQ(Name(input, P("out/")).first, 0);
}

TEST_F(OutputNamesTest, OverlongNamesFail) {
    const std::string input = P("data/" + std::string(300, 'a') + ".txt");
    EXPECT_EQ(Name(input, "").first, 0);
    EXPECT_EQ(Name(input, P("out/") + std::string(300, 'b') + ".tab").first, 0);
}

} // namespace
