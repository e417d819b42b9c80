/*
 * Advises the kernel to back big memory ranges with huge pages. Blocks made here are sized and
 * aligned to 2 MiB; a caller's own range is trimmed to the whole pages inside it.
 */
#include "ovwin/large_pages.h"
#include "ovwin/export.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace win {

OV_EXPORT void PreferLargePages(void *data, size_t bytes) {
    constexpr uintptr_t kLargePage = uintptr_t{1} << 21;
    // Rounding loses less than one page at each end, so 4 MiB still holds a whole one.
    if (!data || bytes < 2 * kLargePage)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

OV_EXPORT void *AllocateLargeBlock(size_t bytes) {
    constexpr size_t kLargePage = size_t{1} << 21;
    if (bytes > SIZE_MAX - kLargePage)
        throw std::bad_alloc();
    // aligned_alloc wants a multiple of the alignment: 3 MiB becomes 4 MiB.
    const size_t rounded = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    void *block = std::aligned_alloc(kLargePage, rounded == 0 ? kLargePage : rounded);
    if (!block)
        throw std::bad_alloc();
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

OV_EXPORT void FreeLargeBlock(void *block) {
    std::free(block);
}

} // namespace win
