// Large working buffers backed by large pages. The first touch of fresh memory costs one
// page fault per page; for buffers of tens of megabytes the 2 MiB pages the system can give
// take that cost down many times. Only a hint to the system: contents and results stay the
// same whether it is taken or not.
#pragma once
#include <cstddef>
#include <memory>

namespace win {

// Asks for large pages under the whole 2 MiB pieces of [data, data + bytes), for memory not
// yet touched. Buffers under 4 MiB are left as they are.
void PreferLargePages(void *data, size_t bytes);

// A block of at least `bytes` that starts on a 2 MiB boundary and ends on one, with large pages
// asked for under all of it: unlike PreferLargePages, the head and tail of the block get them
// too, and so do blocks under 4 MiB. Throws std::bad_alloc when there is no room. Freed with
// FreeLargeBlock.
void *AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void *block);

// An allocator for the vectors of large working arrays: blocks of 1 MiB and more come from
// AllocateLargeBlock, the random reads and writes over them then meeting few page-table misses;
// smaller ones from operator new.
template <class T> struct LargePageAllocator {
    using value_type = T;
    static constexpr size_t kLeast = size_t{1} << 20;
    LargePageAllocator() = default;
    template <class U> LargePageAllocator(const LargePageAllocator<U> &) {}
    T *allocate(size_t n) {
        if (n * sizeof(T) < kLeast)
            return static_cast<T *>(::operator new(n * sizeof(T)));
        return static_cast<T *>(AllocateLargeBlock(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n) {
        if (n * sizeof(T) < kLeast)
            ::operator delete(p);
        else
            FreeLargeBlock(p);
    }
    template <class U> bool operator==(const LargePageAllocator<U> &) const { return true; }
    template <class U> bool operator!=(const LargePageAllocator<U> &) const { return false; }
};

// Reserves room for count elements in a vector and asks for large pages under it.
template <class Vector> void ReserveLarge(Vector *v, size_t count) {
    v->reserve(count);
    PreferLargePages(v->data(), v->capacity() * sizeof(typename Vector::value_type));
}

// An array of count elements left uninitialised (for element types without constructors), with
// large pages asked for under it.
template <class T> std::unique_ptr<T[]> LargeArray(size_t count) {
    std::unique_ptr<T[]> array(new T[count]);
    PreferLargePages(array.get(), count * sizeof(T));
    return array;
}

} // namespace win
