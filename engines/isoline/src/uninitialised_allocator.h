// An allocator that leaves new elements uninitialised, for large buffers whose every element
// is written before it is read: their pages are first touched by the threads that fill them,
// and a buffer used only in part costs only the pages it uses.
#pragma once
#include <memory>
#include <new>
#include <utility>

namespace isoline {

template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UninitialisedAllocator<U>; };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U> &) {}
    template <typename U> void construct(U *p) { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

} // namespace isoline
