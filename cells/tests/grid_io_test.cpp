// Reading and writing without fast access: the descriptor kept between calls follows the file
// the path names, and the row codecs give the codes and values of their plain form.
#include "grid_file.h"
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace cells_test {
namespace {

using CallFileTest = GridTest;
using CodecTest = GridTest;

// The handle returned by opening is the address of the grid's record, so the tests cast it to
// reach fields such as the path. A failed open shows as null.
GridHeader *OpenPointer(const std::string &path) {
    return reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
}

// The record must not be used after this.
void Close(GridHeader *grid) {
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

// Counts of this process's open descriptors for one path, split by whether the file is still there
// under that name.
struct Descriptors {
    int onFile = 0;    // open on the file at the path
    int onDeleted = 0; // open on a file of that name that is gone
    bool allCloseOnExec = true;
};

// The descriptors of this process open on path (or on a removed file of that name).
Descriptors DescriptorsOn(const std::string &path) {
    // The links under /proc/self/fd hold resolved paths, so the path is resolved too before
    // comparing. The weak form also accepts a path whose file no longer exists, which several
    // tests ask about.
    const std::string target = fs::weakly_canonical(path).string();
    Descriptors found;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor can be closed between being listed and being looked up; the error code
        // turns that into a skipped entry instead of an exception.
        std::error_code ec;
        std::string link = fs::read_symlink(entry.path(), ec).string();
        if (ec)
            continue;
        const bool live = link == target;
        // Linux adds this suffix to the link once the opened file has lost its name, by removal or
        // by another file being renamed over it.
        const bool gone = link == target + " (deleted)";
        if (!live && !gone)
            continue;
        (live ? found.onFile : found.onDeleted)++;
        // Each entry is named after its descriptor number, which is what fcntl needs.
        int fd = std::stoi(entry.path().filename().string());
        if (!(::fcntl(fd, F_GETFD) & FD_CLOEXEC))
            found.allCloseOnExec = false;
    }
    return found;
}

// Reads one full row through the ordinary row reader. The result code goes to rc, which must not
// be null; the values mean something only when it is 0.
std::vector<float> Row(GridHeader *grid, uint16_t row, uint32_t *rc) {
    std::vector<float> values(grid->ncols);
    *rc = ovReadGRDRow(grid, row, 0, grid->ncols, values.data());
    return values;
}

// All three files use the range 0 to 65534, under which whole numbers come back exactly, so the
// values alone tell which file was read. The steps build on each other: each one changes what the
// path leads to and then reads through the same record, which stays open throughout.
TEST_F(CallFileTest, ReadsFollowTheFileThePathNames) {
    std::string a = MakeNumericFile("a.tab", {{1, 2}, {3, 4}}, 0, 65534);
    std::string b = MakeNumericFile("b.tab", {{5, 6}, {7, 8}}, 0, 65534);
    std::string c = MakeNumericFile("c.tab", {{9, 10}, {11, 12}}, 0, 65534);
    const std::string bytesOfA = ReadFile(a);
    GridHeader *grid = OpenPointer(a);
    ASSERT_NE(grid, nullptr);
    uint32_t rc = 0;
    EXPECT_EQ(Row(grid, 0, &rc), (std::vector<float>{1, 2}));
    EXPECT_EQ(rc, 0u);
    // One descriptor stays open after the call, so later reads need not open the file again, and
    // it is marked close-on-exec so that a program started by this process does not inherit it.
    Descriptors kept = DescriptorsOn(a);
    EXPECT_EQ(kept.onFile, 1);
    EXPECT_TRUE(kept.allCloseOnExec);

    // Replaced by a rename, and written in place since, so that nothing but its identity
    // tells it from the old: the new file is read and the old one let go.
    fs::rename(b, a);
    WriteFile(a, ReadFile(a));
    EXPECT_EQ(Row(grid, 1, &rc), (std::vector<float>{7, 8}));
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(DescriptorsOn(a).onDeleted, 0);

    // Cut short in place, then written again in place.
    ASSERT_EQ(::truncate(a.c_str(), 1024 + 2), 0);
    // 1026 bytes leave the header and the first cell. Row 1 begins at 1024 + 4, past the new end,
    // so the read fails instead of returning old values.
    Row(grid, 1, &rc);
    EXPECT_EQ(rc, 0x103u);
    WriteFile(a, bytesOfA);
    EXPECT_EQ(Row(grid, 1, &rc), (std::vector<float>{3, 4}));
    EXPECT_EQ(rc, 0u);

    // Gone: the call fails as opening does and holds nothing; back again: read again.
    fs::rename(a, Path("moved.grd"));
    Row(grid, 0, &rc);
    EXPECT_EQ(rc, 0x102u);
    // The last error carries the returned code 0x102 with further high bits set, so the two are
    // not compared as equal.
    EXPECT_EQ(win::GetLastError(), 0x28000102u);
    // The link of an open descriptor follows a renamed file, so one still held would now appear
    // under the new name.
    EXPECT_EQ(DescriptorsOn(Path("moved.grd")).onFile, 0);
    fs::rename(Path("moved.grd"), a);
    EXPECT_EQ(Row(grid, 0, &rc), (std::vector<float>{1, 2}));

    // A kept descriptor is no fast access.
    uint32_t code = 7;
    // Raw node access needs the grid opened for fast access. The descriptor kept by the row reader
    // must not stand in for it, nor show up in the record's file handle.
    EXPECT_EQ(ovGetRawNode(grid, 0, 0, &code), 0x103u);
    EXPECT_EQ(+(grid->fileHandle), 0);

    // The path rewritten in the record.
    std::strcpy(grid->path, c.c_str());
    // The path is read from the record at each call, so changing it moves reads to the other file
    // and the descriptor on the first one is given up.
    EXPECT_EQ(Row(grid, 0, &rc), (std::vector<float>{9, 10}));
    EXPECT_EQ(DescriptorsOn(a).onFile, 0);
    std::strcpy(grid->path, a.c_str());

    EXPECT_EQ(Row(grid, 0, &rc), (std::vector<float>{1, 2}));
    EXPECT_EQ(DescriptorsOn(a).onFile, 1);
    Close(grid);
    EXPECT_EQ(DescriptorsOn(a).onFile, 0);
    EXPECT_EQ(DescriptorsOn(c).onFile, 0);
}

// A removed file keeps its disk space for as long as a descriptor is open on it. The next call
// must both report the missing file and let the old descriptor go, without waiting for the grid to
// be closed.
TEST_F(CallFileTest, RemovingTheFileReleasesItAtTheNextCall) {
    std::string a = MakeNumericFile("a.tab", {{1, 2}, {3, 4}}, 0, 65534);
    GridHeader *grid = OpenPointer(a);
    ASSERT_NE(grid, nullptr);
    uint32_t rc = 0;
    Row(grid, 0, &rc);
    ASSERT_EQ(rc, 0u);
    ASSERT_EQ(::unlink(a.c_str()), 0);
    Row(grid, 0, &rc);
    EXPECT_EQ(rc, 0x102u);
    EXPECT_EQ(DescriptorsOn(a).onDeleted, 0);
    Close(grid);
}

// A descriptor kept from reading may not allow writing, so the first write after a read must still
// succeed, and the read after it must see the new values.
TEST_F(CallFileTest, WritesGoToTheFileThePathNames) {
    std::string a = MakeNumericFile("a.tab", {{1, 2}, {3, 4}}, 0, 65534);
    std::string b = MakeNumericFile("b.tab", {{5, 6}, {7, 8}}, 0, 65534);
    GridHeader *grid = OpenPointer(a);
    ASSERT_NE(grid, nullptr);
    uint32_t rc = 0;
    Row(grid, 0, &rc); // kept for reading first
    const float first[2] = {10, 20};
    EXPECT_EQ(ovWriteGRDRow(grid, 0, 0, 2, first), 0u);
    EXPECT_EQ(Row(grid, 0, &rc), (std::vector<float>{10, 20}));

    // The old file, kept under a second name, sees nothing of writes made after a rename.
    ASSERT_EQ(::link(a.c_str(), Path("old.grd").c_str()), 0);
    // The hard link keeps the replaced file reachable, so a write that went through an outdated
    // descriptor would change these bytes. Only row 1 is written after the rename, so row 0 still
    // shows the 5 and 6 of the new file.
    const std::string before = ReadFile(Path("old.grd"));
    fs::rename(b, a);
    WriteFile(a, ReadFile(a));
    const float second[2] = {30, 40};
    EXPECT_EQ(ovWriteGRDRow(grid, 1, 0, 2, second), 0u);
    EXPECT_EQ(ReadFile(Path("old.grd")), before);
    EXPECT_EQ(Row(grid, 0, &rc), (std::vector<float>{5, 6}));
    EXPECT_EQ(Row(grid, 1, &rc), (std::vector<float>{30, 40}));

    ASSERT_EQ(::unlink(a.c_str()), 0);
    // Writing to a path with no file is an error; it must not bring the file back, since that
    // would leave one without a header.
    EXPECT_EQ(ovWriteGRDRow(grid, 1, 0, 2, second), OV_API_ERROR(OV_ERR_WRITE));
    EXPECT_FALSE(fs::exists(a));
    Close(grid);
}

// Permissions are normally checked when a file is opened, so a descriptor opened earlier would go
// on working after a chmod. Calls must instead succeed or fail as a fresh open would: mode 0444
// stops writes but not reads, mode 0 stops both, and 0644 allows both again on the same record.
TEST_F(CallFileTest, PermissionsAreThoseOfOpeningNow) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    std::string a = MakeNumericFile("a.tab", {{1, 2}, {3, 4}}, 0, 65534);
    GridHeader *grid = OpenPointer(a);
    ASSERT_NE(grid, nullptr);
    uint32_t rc = 0;
    const float values[2] = {10, 20};
    ASSERT_EQ(ovWriteGRDRow(grid, 0, 0, 2, values), 0u);
    ASSERT_EQ(::chmod(a.c_str(), 0444), 0);
    EXPECT_EQ(ovWriteGRDRow(grid, 0, 0, 2, values), OV_API_ERROR(OV_ERR_WRITE));
    EXPECT_EQ(Row(grid, 0, &rc), (std::vector<float>{10, 20}));
    ASSERT_EQ(::chmod(a.c_str(), 0), 0);
    Row(grid, 0, &rc);
    EXPECT_EQ(rc, 0x102u);
    ASSERT_EQ(::chmod(a.c_str(), 0644), 0);
    EXPECT_EQ(ovWriteGRDRow(grid, 1, 0, 2, values), 0u);
    EXPECT_EQ(Row(grid, 1, &rc), (std::vector<float>{10, 20}));
    Close(grid);
}

// Four threads switch between two grids on every pass, and neighbouring threads start on different
// ones, so both records are read from several threads at once. Row 1 holds 3 and 4 in the first
// file and 7 and 8 in the second, base + 2 and base + 3, so a read from the wrong file is noticed.
TEST_F(CallFileTest, ThreadsAndForkedChildrenShareKeptDescriptors) {
    std::string a = MakeNumericFile("a.tab", {{1, 2}, {3, 4}}, 0, 65534);
    std::string b = MakeNumericFile("b.tab", {{5, 6}, {7, 8}}, 0, 65534);
    GridHeader *gridA = OpenPointer(a);
    GridHeader *gridB = OpenPointer(b);
    ASSERT_NE(gridA, nullptr);
    ASSERT_NE(gridB, nullptr);
    // Failures are counted atomically and asserted on once the threads have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                GridHeader *grid = (i + t) % 2 ? gridA : gridB;
                const float base = grid == gridA ? 1.0f : 5.0f;
                float row[2];
                if (ovReadGRDRow(grid, 1, 0, 2, row) != 0 || row[0] != base + 2 ||
                    row[1] != base + 3)
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);

    // The fork comes after the joins, since a child gets only the thread that called fork, and a
    // lock held by another would stay locked there. The child inherits the kept descriptors and
    // must still notice that the file has been replaced.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        float row[2];
        bool ok = ovReadGRDRow(gridA, 0, 0, 2, row) == 0 && row[0] == 1 && row[1] == 2;
        fs::rename(b, a);
        // _exit ends the child without running the exit handlers or flushing buffers copied from
        // the parent; the outcome travels back as the exit status.
        ok = ok && ovReadGRDRow(gridA, 0, 0, 2, row) == 0 && row[0] == 5 && row[1] == 6;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // By now the child has renamed the second file over the first, so neither record's file is
    // where it was, and closing must still succeed.
    Close(gridA);
    Close(gridB);
}

// Comparing bit patterns is stricter than comparing floats: it tells 0.0 from -0.0 and catches a
// difference in the last bit.
uint32_t Bits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// A grid of 256 by 256 has 65536 cells, one for each 2-byte code, so cell (r, c) holds code r *
// 256 + c. The codes go in through the raw setter, which bypasses the encoder, and come back
// through the row and block readers to be compared with the one-value decoder.
TEST_F(CodecTest, EveryTwoByteCodeReadsAsTheScalarDecoderGivesIt) {
    GridHeader *grid = CreateNumeric("all.tab", 256, 256, -123.456, 7890.123);
    ASSERT_NE(grid, nullptr);
    std::vector<uint16_t> codes(256 * 256);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<uint16_t>(i);
    ASSERT_EQ(ovSetRawNodeRows16(grid, 0, 256, codes.data()), 0u);
    std::string path = grid->path;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);

    grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    // The decoder takes its range from the reopened record, not from the numbers above: the header
    // stores the limits as 4-byte floats, so -123.456 comes back slightly changed.
    const cells::CodeDecoderF decode(grid->numericInfo->zMin, grid->numericInfo->zMax, 2);
    int wrong = 0;
    std::vector<float> out(256 * 8);
    for (uint16_t r = 0; r < 256; ++r) {
        ASSERT_EQ(ovReadGRDRow(grid, r, 0, 256, out.data()), 0u);
        for (uint32_t c = 0; c < 256; ++c)
            wrong += Bits(out[c]) != Bits(decode(r * 256u + c));
        // Parts of a row, so that cells fall outside any whole vector (the null code 0 too).
        ASSERT_EQ(ovReadGRDRow(grid, r, 3, 250, out.data()), 0u);
        for (uint32_t c = 0; c < 250; ++c)
            wrong += Bits(out[c]) != Bits(decode(r * 256u + 3 + c));
        // Seven cells make a read too short for a vector of eight, so the leftover path has to
        // handle it alone.
        ASSERT_EQ(ovReadGRDRow(grid, r, 0, 7, out.data()), 0u);
        for (uint32_t c = 0; c < 7; ++c)
            wrong += Bits(out[c]) != Bits(decode(r * 256u + c));
    }
    // Eight rows of 253 cells, starting at column 1, fit the buffer of 8 * 256. With r = 8 and i =
    // 254 the cell is row 9, column 2, so its code is 9 * 256 + 2 = 2306.
    for (uint16_t r = 0; r < 256; r += 8) {
        ASSERT_EQ(ovReadGRDBlock(grid, r, 1, 8, 253, out.data()), 0u);
        for (uint32_t i = 0; i < 8 * 253; ++i)
            wrong += Bits(out[i]) != Bits(decode((r + i / 253) * 256u + 1 + i % 253));
    }
    EXPECT_EQ(wrong, 0);
    Close(grid);
}

TEST_F(CodecTest, RowWritesStoreTheScalarEncoderCodes) {
    const uint16_t ncols = 45, nrows = 64; // rows that end inside a vector
    const double zMin = -7.3, zMax = 1234.567;
    GridHeader *grid = CreateNumeric("codes.tab", ncols, nrows, zMin, zMax);
    ASSERT_NE(grid, nullptr);
    const cells::CodeEncoder encode(zMin, zMax, 2);
    // Rounding the limits to float can land just outside the double range, and the row writer
    // would then refuse the whole row. One step towards zero moves inwards at both ends, because
    // the minimum is negative and the maximum positive.
    const float lo = std::nextafter(static_cast<float>(zMin), 0.0f);
    const float hi = std::nextafter(static_cast<float>(zMax), 0.0f);
    // Next to the two extremes stand the null forms, which must be accepted even though they lie
    // outside the range, and both zeros, which must encode like any other value.
    const float specials[] = {lo,     hi,     -1e37f, -3e38f, std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::infinity(), 0.0f, -0.0f};
    std::vector<uint16_t> expected(size_t{ncols} * nrows);
    std::vector<float> row(ncols);
    // The seed is fixed, so every run tests the same values.
    uint32_t seed = 12345;
    for (uint16_t r = 0; r < nrows; ++r) {
        for (uint16_t c = 0; c < ncols; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the seed fit a float exactly, and dividing by 16777216, which is
            // 2 to the 24th, gives a fraction from 0 up to but not including 1.
            float v = lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
            // Specials come at every eleventh cell along a row and shift by one from row to row,
            // so they reach different positions within a vector. At row 0, column 11 the index is
            // 11 % 8 = 3, which picks -3e38.
            if ((r + c) % 11 == 0)
                v = specials[(r * 7 + c) % std::size(specials)];
            row[c] = v;
            expected[size_t{r} * ncols + c] = static_cast<uint16_t>(encode(v));
        }
        ASSERT_EQ(ovWriteGRDRow(grid, r, 0, ncols, row.data()), 0u);
    }
    std::string path = grid->path;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    // The codes are compared as they lie in the file, from byte 1024 on, so no decoder can hide a
    // difference.
    std::string bytes = ReadFile(path);
    int wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        wrong += At<uint16_t>(bytes, 1024 + 2 * i) != expected[i];
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace cells_test
