/*
 * Checks that large buffers are marked for transparent large pages and that small ones are not.
 * The mark is read from the kernel's own list of mappings, so the tests see the effect of a call
 * and not just its return. Tests that expect the mark are skipped where the system has large pages
 * turned off. Contents are compared as well, since reserving and growing move the elements.
 */
#include "ovwin/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The VmFlags of the mapping that holds address, from /proc/self/smaps.
std::string FlagsAt(const void *address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        // A range line reads as hex, dash, hex, as in 7f0000000000-7f0000021000, and attribute
        // lines do not. The end address is not part of the range, and the attributes that follow
        // belong to the range last seen.
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > 8) {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return "";
}

// Whether the system gives large pages to the memory that asks for them.
bool SystemHasLargePages() {
    // The kernel puts the mode in force in brackets, as in "always [madvise] never". A missing
    // file gives empty text and counts as no large pages.
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(mode, text);
    return !text.empty() && text.find("[never]") == std::string::npos;
}

TEST(LargePages, LargeBuffersAreMarkedAndKeepTheirContents) {
    if (!SystemHasLargePages())
        GTEST_SKIP() << "no transparent large pages on this system";
    constexpr size_t kCount = size_t{16} << 20;
    std::unique_ptr<char[]> array = win::LargeArray<char>(kCount);
    // The middle is looked up because the marked range need not reach the edges of an unaligned
    // buffer.
    const std::string flags = FlagsAt(array.get() + kCount / 2);
    ASSERT_FALSE(flags.empty());
    // "hg" is the flag smaps shows for memory advised to use large pages.
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;

    std::vector<uint32_t> values = {7, 8, 9};
    // A quarter of kCount in four-byte elements is again 16 MiB.
    win::ReserveLarge(&values, kCount / 4);
    EXPECT_GE(values.capacity(), kCount / 4);
    EXPECT_EQ(values, (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_NE(FlagsAt(values.data() + kCount / 8).find(" hg"), std::string::npos);
}

TEST(LargePages, SmallBuffersAreLeftAlone) {
    std::vector<char> small(1 << 20);
    win::PreferLargePages(small.data(), small.size());
    // A null pointer must be accepted even with a large size.
    win::PreferLargePages(nullptr, size_t{64} << 20);
    const std::string flags = FlagsAt(small.data() + small.size() / 2);
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.find(" hg"), std::string::npos) << flags;
}

// A vector of the large-page allocator: a block of 1 MiB or more starts on a 2 MiB boundary and
// is marked to its first and last element, through growth; a smaller one is left alone.
TEST(LargePages, TheAllocatorsBlocksAreMarkedWhole) {
    if (!SystemHasLargePages())
        GTEST_SKIP() << "no transparent large pages on this system";
    std::vector<double, win::LargePageAllocator<double>> values = {1.5, 2.5};
    // The counts are 3 MiB and 10 MiB of doubles. The first is no multiple of 2 MiB, so its last
    // element lies in a part-filled large page.
    for (const size_t count : {size_t{3} << 17, size_t{5} << 18}) {
        SCOPED_TRACE(count);
        values.resize(count, 4.0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(values.data()) % (uintptr_t{1} << 21), 0u);
        EXPECT_NE(FlagsAt(values.data()).find(" hg"), std::string::npos);
        EXPECT_NE(FlagsAt(&values.back()).find(" hg"), std::string::npos);
        EXPECT_EQ(values[0], 1.5);
        EXPECT_EQ(values[1], 2.5);
        EXPECT_EQ(values[count - 1], 4.0);
    }
    // 64 KiB is well under the 1 MiB limit.
    std::vector<char, win::LargePageAllocator<char>> small(1 << 16);
    EXPECT_EQ(FlagsAt(small.data() + small.size() / 2).find(" hg"), std::string::npos);
}

} // namespace
