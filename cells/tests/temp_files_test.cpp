// The library's own temporary names and free-space check (built into this test from the
// library's sources, as they are internal).
#include "temp_files.h"

#include "test_support.h"

#include <cstdint>

namespace cells_test {
namespace {

using TempFilesTest = GridTest;

TEST_F(TempFilesTest, TwoNamesInARowAreDifferentEmptyFiles) {
    setenv("TMPDIR", dir_.c_str(), 1);
    std::string first, second;
    EXPECT_NE(cells::GetTmpFileName(&first), 0u);
    EXPECT_NE(cells::GetTmpFileName(&second), 0u);
    unsetenv("TMPDIR");
    EXPECT_NE(first, second);
    for (const std::string &name : {first, second}) {
        EXPECT_EQ(fs::path(name).parent_path(), dir_);
        EXPECT_EQ(fs::path(name).filename().string().substr(0, 3), "~ov");
        EXPECT_TRUE(fs::exists(name));
        EXPECT_EQ(fs::file_size(name), 0u);
    }
}

TEST_F(TempFilesTest, FreeSpaceMustExceedTheRequest) {
    std::string future = Path("not/yet/there.grd");
    EXPECT_TRUE(cells::CheckForDiskSpace(future, 0));
    EXPECT_TRUE(cells::CheckForDiskSpace("relative.grd", 1));
    EXPECT_FALSE(cells::CheckForDiskSpace(future, UINT64_MAX));
    // More than 4 GiB can be asked for.
    uint64_t available = fs::space(dir_).available;
    EXPECT_FALSE(cells::CheckForDiskSpace(future, available + (uint64_t{1} << 33)));
}

} // namespace
} // namespace cells_test
