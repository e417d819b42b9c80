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
