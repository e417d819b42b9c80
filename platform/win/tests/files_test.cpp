/*
 * Runs the win file functions on real files: temporary paths and names, free space, mapped files,
 * copying, moving, deleting, the read-only attribute and the mode of committed files. The tests
 * share a fixture that makes a new folder for each of them and removes it afterwards. Where the
 * error number matters, it is read straight after the failing call, before another call can change
 * it. Several tests then read files back or list the folder to show that a failure changed
 * nothing.
 */
#include "ovwin/files.h"
#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so comparing with "" would not show that
// a file exists.
std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces earlier contents. The temporary stream closes at the end of the statement, so the text
// can be read from the file as soon as this returns.
void WriteText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Restores an environment value at the end of a test.
class SavedEnv {
public:
    // Copies the value, since a later setenv may invalidate the pointer from getenv.
    explicit SavedEnv(const char *name) : name_(name) {
        const char *value = std::getenv(name);
        had_ = value != nullptr;
        if (had_)
            value_ = value;
    }
    // A variable that was not set is removed again, which differs from setting it to "".
    ~SavedEnv() {
        if (had_)
            setenv(name_, value_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char *name_;
    bool had_;
    std::string value_;
};

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ovwin-files-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the string must be writable and holds the
        // real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // A folder without write permission for its owner could not be emptied, so the permission
        // is added first. Errors are ignored because cleaning up must not fail the test.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    // A set makes comparisons independent of the order in which the directory lists its entries,
    // and shows leftovers with unexpected names.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string dir_;
};

// The order is TMPDIR, TMP, TEMP, then /tmp. A variable that names a missing folder is passed
// over, and the result ends in one slash.
TEST_F(FilesTest, TempPathFollowsTheEnvironmentOrder) {
    // These must come before the first setenv, or they would save the test's own values.
    SavedEnv tmpdir("TMPDIR"), tmp("TMP"), temp("TEMP");
    fs::create_directory(Path("a"));
    fs::create_directory(Path("b"));
    setenv("TMPDIR", Path("a").c_str(), 1);
    setenv("TMP", Path("b").c_str(), 1);
    EXPECT_EQ(win::GetTempPath(), Path("a") + "/");
    setenv("TMPDIR", Path("missing").c_str(), 1);
    EXPECT_EQ(win::GetTempPath(), Path("b") + "/");
    unsetenv("TMPDIR");
    unsetenv("TMP");
    // This value already ends in a slash, and a second one must not be added.
    setenv("TEMP", (Path("a") + "/").c_str(), 1);
    EXPECT_EQ(win::GetTempPath(), Path("a") + "/");
    unsetenv("TEMP");
    EXPECT_EQ(win::GetTempPath(), "/tmp/");
}

TEST_F(FilesTest, TempFileNamesAreNewEmptyFilesWithTheirNumber) {
    std::string first, second;
    uint32_t a = win::GetTempFileName(dir_, "~ov", &first);
    // The same folder with a slash at its end must not give a doubled one or the same file again.
    uint32_t b = win::GetTempFileName(dir_ + "/", "~ov", &second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(first, second);
    // The returned number stands in the name as at least four upper-case hex digits: 0x2F would
    // give ~ov002F.tmp.
    char expected[32];
    std::snprintf(expected, sizeof expected, "/~ov%04X.tmp", a);
    EXPECT_EQ(first, dir_ + expected);
    EXPECT_EQ(win::FileSize(first), 0);
    EXPECT_EQ(win::FileSize(second), 0);
}

TEST_F(FilesTest, TempFileNameNeverReusesAnExistingName) {
    // Tens of thousands of names: kept in memory where the machine has a memory file system.
    std::string dir = dir_;
    if (fs::is_directory("/dev/shm")) {
        std::string pattern = "/dev/shm/ovwin-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // Removes the extra memory folder even when an ASSERT leaves the test early. The name is empty
    // when the fixture's own folder is in use, since TearDown removes that one.
    struct Remove {
        std::string dir;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } remove{dir != dir_ ? dir : std::string()};
    auto nameOf = [&](uint32_t n) {
        char name[32];
        std::snprintf(name, sizeof name, "/~ov%04X.tmp", n);
        return dir + name;
    };

    // Every number but one is taken: the only free number must be chosen, and the files that
    // exist (some holding text) must stay as they are.
    const uint32_t freeNumber = 0x1234;
    // These files get text: both ends of the range, both neighbours of the free number and one in
    // between.
    const uint32_t kept[] = {1, 0x1233, 0x1235, 0x8000, 0xFFFF};
    // Numbering starts at 1 because 0 is the call's failure result. With one number left out,
    // 65534 files are made.
    for (uint32_t n = 1; n <= 0xFFFF; ++n) {
        if (n == freeNumber)
            continue;
        // O_EXCL makes the open fail if the name is already there, so a clash between two numbers
        // would be noticed.
        int fd = open(nameOf(n).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << nameOf(n);
        close(fd);
    }
    for (uint32_t n : kept)
        WriteText(nameOf(n), std::to_string(n));

    std::string path;
    EXPECT_EQ(win::GetTempFileName(dir, "~ov", &path), freeNumber);
    EXPECT_EQ(path, dir + "/~ov1234.tmp");
    EXPECT_EQ(win::FileSize(path), 0);
    for (uint32_t n : kept)
        EXPECT_EQ(ReadText(nameOf(n)), std::to_string(n)) << nameOf(n);

    // With no number left the call fails and creates nothing.
    std::string none = "unchanged";
    EXPECT_EQ(win::GetTempFileName(dir, "~ov", &none), 0u);
    EXPECT_EQ(win::GetLastError(), win::kErrorFileExists);
    // On failure the output string keeps its earlier value.
    EXPECT_EQ(none, "unchanged");
    // 0000 and 10000 are the names just outside the range, which a search that wrapped or ran on
    // would create.
    EXPECT_FALSE(win::FileExists(dir + "/~ov0000.tmp"));
    EXPECT_FALSE(win::FileExists(dir + "/~ov10000.tmp"));

    // Another prefix is another set of names.
    EXPECT_NE(win::GetTempFileName(dir, "~gd", &path), 0u);
}

TEST_F(FilesTest, TempFileNameFailsInAMissingFolder) {
    std::string path;
    EXPECT_EQ(win::GetTempFileName(Path("missing"), "~ov", &path), 0u);
    EXPECT_EQ(win::GetLastError(), win::kErrorPathNotFound);
    // A prefix with a separator could place the file in another folder, so it is refused as a bad
    // parameter.
    EXPECT_EQ(win::GetTempFileName(dir_, "../~ov", &path), 0u);
    EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
}

TEST_F(FilesTest, DiskFreeSpaceOfFoldersAndFilesToBe) {
    uint64_t free = 0;
    ASSERT_TRUE(win::GetDiskFreeSpaceEx(dir_, &free));
    EXPECT_GT(free, 0u);
    uint64_t forNewFile = 0;
    // Neither sub nor new.grd exists, yet the call must answer, so a caller can ask before it
    // creates an output file.
    EXPECT_TRUE(win::GetDiskFreeSpaceEx(Path("sub/new.grd"), &forNewFile));
    EXPECT_GT(forNewFile, 0u);
    EXPECT_FALSE(win::GetDiskFreeSpaceEx("", &free));
    EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
}

TEST_F(FilesTest, MappedFileCreatesWritesAndReadsBack) {
    const std::string path = Path("map.bin");
    {
        win::MappedFile map;
        // The size given creates the missing file with that length.
        ASSERT_TRUE(map.Open(path, win::MappedFile::Access::ReadWrite, 4096));
        ASSERT_TRUE(map.IsOpen());
        ASSERT_EQ(map.Size(), 4096u);
        std::memcpy(map.Data(), "DOZE1", 5);
        // Writing the last byte, at 4095, shows that the mapping reaches the full size.
        map.Data()[4095] = 0x7F;
        EXPECT_TRUE(map.Flush());
    }
    EXPECT_EQ(win::FileSize(path), 4096);

    win::MappedFile readOnly;
    // The first mapping was closed at the end of its block, so this one reads what reached the
    // file.
    ASSERT_TRUE(readOnly.Open(path, win::MappedFile::Access::ReadOnly));
    EXPECT_EQ(std::memcmp(readOnly.Data(), "DOZE1", 5), 0);
    EXPECT_EQ(readOnly.Data()[4095], 0x7F);

    win::MappedFile moved(std::move(readOnly));
    // The move hands the mapping over and leaves the source closed, so just one object releases
    // it.
    EXPECT_FALSE(readOnly.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());

    // An existing file is resized to the size asked for, keeping its start.
    win::MappedFile resized;
    ASSERT_TRUE(resized.Open(path, win::MappedFile::Access::ReadWrite, 10));
    EXPECT_EQ(resized.Size(), 10u);
    EXPECT_EQ(std::memcmp(resized.Data(), "DOZE1", 5), 0);
    resized.Close();
    EXPECT_EQ(win::FileSize(path), 10);
}

// mmap refuses a length of zero, so an open empty file has null data. Callers must ask IsOpen, not
// Data, whether the open succeeded.
TEST_F(FilesTest, MappedFileOfAnEmptyFileHasNoData) {
    WriteText(Path("empty"), "");
    win::MappedFile map;
    ASSERT_TRUE(map.Open(Path("empty"), win::MappedFile::Access::ReadOnly));
    EXPECT_TRUE(map.IsOpen());
    EXPECT_EQ(map.Data(), nullptr);
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_TRUE(map.Flush());
}

TEST_F(FilesTest, MappedFileFailures) {
    win::MappedFile map;
    EXPECT_FALSE(map.Open(Path("missing"), win::MappedFile::Access::ReadOnly));
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
    // Without a size, even read-write access does not create a missing file, as the FileExists
    // check below confirms.
    EXPECT_FALSE(map.Open(Path("missing"), win::MappedFile::Access::ReadWrite));
    EXPECT_FALSE(map.IsOpen());
    EXPECT_FALSE(win::FileExists(Path("missing")));
    // A folder exists but cannot be mapped.
    EXPECT_FALSE(map.Open(dir_, win::MappedFile::Access::ReadOnly));
    EXPECT_FALSE(map.IsOpen());
}

TEST_F(FilesTest, CopyFileHonoursFailIfExists) {
    WriteText(Path("from"), "new text");
    WriteText(Path("to"), "old");
    EXPECT_FALSE(win::CopyFile(Path("from"), Path("to"), true));
    EXPECT_EQ(win::GetLastError(), win::kErrorFileExists);
    EXPECT_EQ(ReadText(Path("to")), "old");

    EXPECT_TRUE(win::CopyFile(Path("from"), Path("to"), false));
    EXPECT_EQ(ReadText(Path("to")), "new text");
    EXPECT_TRUE(win::CopyFile(Path("from"), Path("fresh"), true));
    EXPECT_EQ(ReadText(Path("fresh")), "new text");
    // The exact list of names also shows that copying left no temporary file behind.
    EXPECT_EQ(Names(), (std::set<std::string>{"from", "to", "fresh"}));
}

TEST_F(FilesTest, FailedCopyLeavesNoPartialFile) {
    WriteText(Path("to"), "old");
    // Opens as a regular file, then fails on the first read.
    EXPECT_FALSE(win::CopyFile("/proc/self/mem", Path("to"), false));
    // Reading /proc/self/mem from offset 0 fails because nothing is mapped at that address. This
    // reaches the error path after both files have been accepted.
    EXPECT_EQ(win::GetLastError(), win::kErrorReadFault);
    // The old text survives although overwriting was allowed, so the target may not be emptied
    // before the source has been read.
    EXPECT_EQ(ReadText(Path("to")), "old");
    EXPECT_FALSE(win::CopyFile(Path("missing"), Path("copy"), false));
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
    EXPECT_FALSE(win::CopyFile(Path("to"), Path("no/such/folder/copy"), false));
    // After three failed copies the folder holds just the file it started with, with no partial or
    // temporary one.
    EXPECT_EQ(Names(), std::set<std::string>{"to"});
}

TEST_F(FilesTest, ReadOnlyFilesRefuseReplaceAndDelete) {
    WriteText(Path("ro"), "keep");
    WriteText(Path("other"), "other");
    EXPECT_FALSE(win::IsReadOnly(Path("ro")));
    ASSERT_TRUE(win::SetReadOnly(Path("ro"), true));
    EXPECT_TRUE(win::IsReadOnly(Path("ro")));
    struct stat st;
    ASSERT_EQ(stat(Path("ro").c_str(), &st), 0);
    // Read-only means no write bit for owner, group or others.
    EXPECT_EQ(st.st_mode & 0222, 0u);

    // Linux lets a file be replaced or deleted if its folder is writable, whatever the file's own
    // mode. The refusals here must therefore come from a check in the functions themselves.
    EXPECT_FALSE(win::CopyFile(Path("other"), Path("ro"), false));
    EXPECT_EQ(win::GetLastError(), win::kErrorAccessDenied);
    EXPECT_FALSE(win::MoveFileReplace(Path("other"), Path("ro")));
    EXPECT_FALSE(win::DeleteFile(Path("ro")));
    EXPECT_EQ(win::GetLastError(), win::kErrorAccessDenied);
    EXPECT_EQ(ReadText(Path("ro")), "keep");

    // A copy keeps the attribute.
    EXPECT_TRUE(win::CopyFile(Path("ro"), Path("ro copy"), true));
    EXPECT_TRUE(win::IsReadOnly(Path("ro copy")));

    ASSERT_TRUE(win::SetReadOnly(Path("ro"), false));
    EXPECT_FALSE(win::IsReadOnly(Path("ro")));
    EXPECT_TRUE(win::DeleteFile(Path("ro")));
    EXPECT_FALSE(win::FileExists(Path("ro")));

    // False is also the answer for a missing file; the error number tells it from a writable one.
    EXPECT_FALSE(win::IsReadOnly(Path("missing")));
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
    EXPECT_FALSE(win::SetReadOnly(Path("missing"), true));
}

TEST_F(FilesTest, MoveDeleteAndQueries) {
    WriteText(Path("a"), "abc");
    WriteText(Path("b"), "longer text");
    fs::create_directory(Path("sub"));

    EXPECT_TRUE(win::FileExists(Path("a")));
    EXPECT_FALSE(win::DirectoryExists(Path("a")));
    EXPECT_TRUE(win::DirectoryExists(Path("sub")));
    EXPECT_FALSE(win::FileExists(Path("sub")));
    EXPECT_FALSE(win::FileExists(Path("missing")));
    EXPECT_FALSE(win::DirectoryExists(Path("missing")));
    EXPECT_EQ(win::FileSize(Path("b")), 11);
    // Failure is -1 because 0 is the valid size of an empty file. A folder counts as a failure
    // too.
    EXPECT_EQ(win::FileSize(Path("missing")), -1);
    EXPECT_EQ(win::FileSize(Path("sub")), -1);

    // The target exists and is longer, so reading back exactly "abc" shows it was replaced, not
    // written over in place.
    EXPECT_TRUE(win::MoveFileReplace(Path("a"), Path("b")));
    EXPECT_FALSE(win::FileExists(Path("a")));
    EXPECT_EQ(ReadText(Path("b")), "abc");
    EXPECT_TRUE(win::MoveFileReplace(Path("b"), Path("sub/c")));
    EXPECT_EQ(ReadText(Path("sub/c")), "abc");
    EXPECT_FALSE(win::MoveFileReplace(Path("missing"), Path("d")));
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);

    EXPECT_FALSE(win::DeleteFile(Path("sub")));
    EXPECT_EQ(win::GetLastError(), win::kErrorAccessDenied);
    EXPECT_TRUE(win::DeleteFile(Path("sub/c")));
    EXPECT_FALSE(win::DeleteFile(Path("sub/c")));
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
}

} // namespace

namespace {

// Gives 0 when the file cannot be read by stat. The mask drops the file type and keeps the
// permission, set-id and sticky bits.
mode_t ModeOf(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(FilesTest, CommittedTemporaryFilesGetTheModeOfTheirTarget) {
    // The umask belongs to the whole process. Fixing it at 022 makes a new file 0666 less 022,
    // which is 0644, whatever the caller's setting; the old mask is put back at the end.
    const mode_t mask = ::umask(022);
    std::string temp;
    ASSERT_NE(win::GetTempFileName(dir_, "~ov", &temp), 0u);
    EXPECT_EQ(ModeOf(temp), 0600u);  // a temporary name is private while it is written
    ASSERT_TRUE(win::CommitTemporaryFile(temp, Path("new.tab")));
    EXPECT_EQ(ModeOf(Path("new.tab")), 0644u);  // a new output as any new file of the process

    ::chmod(Path("new.tab").c_str(), 0640);
    ASSERT_NE(win::GetTempFileName(dir_, "~ov", &temp), 0u);
    ASSERT_TRUE(win::CommitTemporaryFile(temp, Path("new.tab")));
    // 0640 differs from both the 0600 of the temporary file and the 0644 of a new one, so it can
    // have come just from the replaced file.
    EXPECT_EQ(ModeOf(Path("new.tab")), 0640u);  // a replaced one keeps its own
    EXPECT_FALSE(fs::exists(temp));
    ::umask(mask);
}

}  // namespace
