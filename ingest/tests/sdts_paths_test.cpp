// The SDTS reader's path functions and the check of an archive's members before tar sees it.
#include "sdts_paths.h"
#include "tar_check.h"

#include "tar_writer.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ingest {
namespace {

namespace fs = std::filesystem;
using ovtest::TarMember;

class SdtsPaths : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ovingest_paths_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    bool Safe(const std::string &bytes) {
        const std::string path = (dir_ / "tmp.tar").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return TarMembersAreSafe(path);
    }
    fs::path dir_;
};

TEST_F(SdtsPaths, TextFunctions) {
    EXPECT_EQ(ToForwardSlashes("C:\\data\\x.tgz"), "C:/data/x.tgz");
    EXPECT_EQ(ToBackSlashes("a/b/c"), "a\\b\\c");

    std::string s = "a:b*c.grd";
    SanitiseFileName(&s, '_');
    EXPECT_EQ(s, "a_b_c.grd");
    s = "$%'-_@~`!()^#&+,;=[]. \xE9ok?<>|\"/\\";
    SanitiseFileName(&s, '_');
    EXPECT_EQ(s, "$%'-_@~`!()^#&+,;=[]. \xE9ok_______");

    s = "C:\\data";
    EXPECT_EQ(SetTrailingBackslash(&s, true), 7u);
    EXPECT_EQ(s, "C:\\data\\");
    EXPECT_EQ(SetTrailingBackslash(&s, false), 8u);
    EXPECT_EQ(s, "C:\\data");
    s = "C:/data/";
    SetTrailingBackslash(&s, true);
    EXPECT_EQ(s, "C:/data/");
    s.clear();
    SetTrailingBackslash(&s, true);
    EXPECT_EQ(s, "");

    s = "  \tword ";
    TrimLeadingSpace(&s);
    EXPECT_EQ(s, "word ");
    TrimTrailingSpace(&s);
    EXPECT_EQ(s, "word");
    s = "   ";
    TrimLeadingSpace(&s);
    EXPECT_EQ(s, "   ");
    TrimTrailingSpace(&s);
    EXPECT_EQ(s, " ");
}

TEST_F(SdtsPaths, FindInPathTakesTheFoldersInOrder) {
    fs::create_directories(dir_ / "tools");
    fs::create_directories(dir_ / "bin");
    std::ofstream(dir_ / "bin" / "GZIP-1.12") << "";
    const char *saved = ::getenv("PATH");
    const std::string old = saved ? saved : "";
    const std::string tools = (dir_ / "tools").string(), bin = (dir_ / "bin").string();
    ::setenv("PATH", (" " + tools + " ::" + bin).c_str(), 1);
    std::string found;
    EXPECT_TRUE(FindInPath("gzip", &found));
    EXPECT_EQ(found, bin + "/gzip");
    std::ofstream(dir_ / "tools" / "gzip") << "";
    EXPECT_TRUE(FindInPath("gzip", &found));
    EXPECT_EQ(found, tools + "/gzip");
    EXPECT_FALSE(FindInPath("tar", nullptr));
    ::setenv("PATH", "", 1);
    EXPECT_FALSE(FindInPath("gzip", &found));
    ::setenv("PATH", old.c_str(), 1);
}

TEST_F(SdtsPaths, RemoveFolderTreeRemovesLinksNotWhatTheyName) {
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside / "keep");
    std::ofstream(outside / "keep" / "file.txt") << "kept";
    const fs::path tree = dir_ / "tree";
    fs::create_directories(tree / "a" / "b");
    std::ofstream(tree / "a" / "b" / "f") << "x";
    fs::create_directory_symlink(outside, tree / "a" / "link");
    fs::create_symlink(outside / "keep" / "file.txt", tree / "filelink");
    fs::create_directories(tree / "locked" / "inner");
    std::ofstream(tree / "locked" / "inner" / "g") << "y";
    ::chmod((tree / "locked").c_str(), 0);
    const std::string before = fs::current_path().string();

    EXPECT_TRUE(RemoveFolderTree(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside / "keep" / "file.txt"));
    EXPECT_EQ(fs::current_path().string(), before);
    EXPECT_FALSE(RemoveFolderTree((dir_ / "absent").string()));
    // A link to a folder given as the tree is not followed.
    fs::create_directory_symlink(outside, dir_ / "folderlink");
    EXPECT_FALSE(RemoveFolderTree((dir_ / "folderlink").string()));
    EXPECT_TRUE(fs::exists(outside / "keep" / "file.txt"));
}

TEST_F(SdtsPaths, OnlyRegularFilesAndFoldersWithSafeNamesPass) {
    const std::string longName = std::string(120, 'd') + "/1234IDEN.DDF";
    struct Case {
        const char *what;
        std::vector<TarMember> members;
        bool safe;
    } cases[] = {
        {"files and folders", {{"sub", "", '5'}, {"sub/1234IDEN.DDF", "abc"}, {"x.ddf", "1"}},
         true},
        {"a GNU long name", {{longName, "abc"}}, true},
        {"a ustar prefix", {{"1234IDEN.DDF", "abc", '0', "", "dir/sub"}}, true},
        {"a name with dots inside", {{"./a..b/c.", "abc"}}, true},
        {"no members", {}, true},
        {"an absolute name", {{"/etc/x", "abc"}}, false},
        {"a parent component", {{"a/../../x", "abc"}}, false},
        {"only a parent", {{"..", "", '5'}}, false},
        {"a parent through the prefix", {{"x", "abc", '0', "", ".."}}, false},
        {"a parent in a long name", {{"../" + std::string(120, 'e'), "abc"}}, false},
        {"a symbolic link", {{"link", "", '2', "/etc/passwd"}}, false},
        {"a hard link", {{"link", "", '1', "x"}}, false},
        {"a device", {{"dev", "", '3'}}, false},
        {"a fifo", {{"fifo", "", '6'}}, false},
        {"a pax header", {{"PaxHeader/x", "", 'x'}}, false},
        {"an empty name", {{"", "abc"}}, false},
        {"the folder itself", {{"./", "", '5'}, {"./x", "abc"}}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Safe(ovtest::TarArchive(c.members)), c.safe) << c.what;

    const std::string sound = ovtest::TarArchive({{"1234IDEN.DDF", std::string(700, 'z')}});
    EXPECT_TRUE(Safe(sound.substr(0, 512 + 1024))); // ends on a block without end marker
    EXPECT_FALSE(Safe(sound.substr(0, 700)));       // data cut short
    EXPECT_FALSE(Safe(sound.substr(0, 300)));       // header cut short
    std::string badSum = sound;
    badSum[10] = 'Q';
    EXPECT_FALSE(Safe(badSum));
    // What follows the end marker is never reached by tar, nor by the check.
    EXPECT_TRUE(Safe(sound + ovtest::TarArchive({{"/abs", "x"}})));
    EXPECT_FALSE(TarMembersAreSafe((dir_ / "absent.tar").string()));
}

} // namespace
} // namespace ingest
