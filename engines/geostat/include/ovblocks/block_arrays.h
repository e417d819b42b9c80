// Block arrays of the overlay, filter and smoothing engines: `BlkArr`, whose elements never
// move once stored (a table of fixed blocks of 2^shift elements; growing adds blocks without
// copying elements), and `GrowArray`, a plain array for small lists filled once. Both live in
// namespace ovblocks, apart from the numeric classes' own BlkArr (ovnumerics/points.h).
//
// Header only: every engine that keeps such lists builds its own copy (link the
// ovblock_arrays interface target of engines/geostat). Allocation failure throws std::bad_alloc, which the
// exports turn into their memory result.
#pragma once
#include <cstdint>
#include <utility>

namespace ovblocks {

// Insert position meaning "after the last element".
constexpr int32_t kAtEnd = -5;

template <typename T> class BlkArr {
public:
    BlkArr() = default;
    // Room for n elements (no block when n <= 0), blocks of 2^shift elements.
    explicit BlkArr(int32_t n, int32_t shift = 8) : shift_(shift), mask_((1 << shift) - 1) {
        Preallocate(n);
    }
    BlkArr(const BlkArr &) = delete;
    BlkArr &operator=(const BlkArr &) = delete;
    BlkArr(BlkArr &&other) noexcept { Take(other); }
    BlkArr &operator=(BlkArr &&other) noexcept {
        if (this != &other) {
            Clear();
            Take(other);
        }
        return *this;
    }
    ~BlkArr() { Clear(); }

    int32_t Shift() const { return shift_; }
    int32_t Mask() const { return mask_; }
    int32_t BlockCount() const { return blockCount_; }
    int32_t Count() const { return count_; }
    int64_t Capacity() const { return static_cast<int64_t>(blockCount_) << shift_; }

    // Element i (no bounds check).
    T &operator[](int32_t i) { return blocks_[i >> shift_][i & mask_]; }
    const T &operator[](int32_t i) const { return blocks_[i >> shift_][i & mask_]; }
    T *Element(int32_t i) { return &(*this)[i]; }

    // Room for n elements in fresh blocks; blocks already held are freed first (their
    // elements with them). Count 0.
    void Preallocate(int32_t n) {
        Clear();
        if (n <= 0 || BlockSize() == 0x80000000LL)
            return;
        ResizeBlocks(n);
    }

    // Block count ceil(n / 2^shift): missing blocks are added into a new table, surplus ones
    // freed. The count is left as it is.
    void ResizeBlocks(int64_t n) {
        const int64_t wanted = n <= 0 ? 0 : (n + BlockSize() - 1) >> shift_;
        if (wanted == blockCount_)
            return;
        if (wanted < blockCount_) {
            for (int64_t b = wanted; b < blockCount_; ++b) {
                delete[] blocks_[b];
                blocks_[b] = nullptr;
            }
            blockCount_ = static_cast<int32_t>(wanted);
            if (blockCount_ == 0) {
                delete[] blocks_;
                blocks_ = nullptr;
            }
            return;
        }
        T **table = new T *[wanted + 1];
        for (int32_t b = 0; b < blockCount_; ++b)
            table[b] = blocks_[b];
        int64_t made = blockCount_;
        try {
            for (; made < wanted; ++made)
                table[made] = new T[BlockSize()]();
        } catch (...) {
            for (int64_t b = blockCount_; b < made; ++b)
                delete[] table[b];
            delete[] table;
            throw;
        }
        table[wanted] = nullptr;
        delete[] blocks_;
        blocks_ = table;
        blockCount_ = static_cast<int32_t>(wanted);
    }

    // Stores item after index `after` (kAtEnd: after the last), moving the later elements up
    // one place; a full array first grows by `grow` elements' worth of blocks.
    void Insert(T item, int32_t after = kAtEnd, int32_t grow = 1) {
        if (after == kAtEnd)
            after = count_ - 1;
        if (count_ == Capacity())
            ResizeBlocks(static_cast<int64_t>(count_) + (grow < 1 ? 1 : grow));
        for (int32_t i = count_; i > after + 1; --i)
            (*this)[i] = std::move((*this)[i - 1]);
        (*this)[after + 1] = std::move(item);
        ++count_;
    }
    void Append(T item) { Insert(std::move(item)); }

    // Forgets the elements but keeps the blocks for the next filling.
    void Reset() {
        for (int32_t i = 0; i < count_; ++i)
            (*this)[i] = T();
        count_ = 0;
    }

    // Frees every block and the table (elements destroyed with their blocks).
    void Clear() {
        for (int32_t b = 0; b < blockCount_; ++b)
            delete[] blocks_[b];
        delete[] blocks_;
        blocks_ = nullptr;
        blockCount_ = 0;
        count_ = 0;
    }

private:
    int64_t BlockSize() const { return int64_t{1} << shift_; }
    void Take(BlkArr &other) {
        shift_ = other.shift_;
        mask_ = other.mask_;
        blockCount_ = std::exchange(other.blockCount_, 0);
        count_ = std::exchange(other.count_, 0);
        blocks_ = std::exchange(other.blocks_, nullptr);
    }

    int32_t shift_ = 8;
    int32_t blockCount_ = 0;
    int32_t count_ = 0;
    int32_t mask_ = 255;
    T **blocks_ = nullptr;
};

template <typename T> class GrowArray {
public:
    GrowArray() = default;
    explicit GrowArray(int32_t n) {
        if (n > 0) {
            items_ = new T[n]();
            capacity_ = n;
        }
    }
    GrowArray(const GrowArray &) = delete;
    GrowArray &operator=(const GrowArray &) = delete;
    GrowArray(GrowArray &&other) noexcept
        : capacity_(std::exchange(other.capacity_, 0)), count_(std::exchange(other.count_, 0)),
          items_(std::exchange(other.items_, nullptr)) {}
    GrowArray &operator=(GrowArray &&other) noexcept {
        if (this != &other) {
            Release();
            capacity_ = std::exchange(other.capacity_, 0);
            count_ = std::exchange(other.count_, 0);
            items_ = std::exchange(other.items_, nullptr);
        }
        return *this;
    }
    ~GrowArray() { Release(); }

    int32_t Capacity() const { return capacity_; }
    int32_t Count() const { return count_; }
    T &operator[](int32_t i) { return items_[i]; }
    const T &operator[](int32_t i) const { return items_[i]; }
    const T *Items() const { return items_; }

    // Stores item after index `after` (kAtEnd: after the last); a full array is copied into a
    // new one `grow` items larger.
    void Insert(T item, int32_t after = kAtEnd, int32_t grow = 1) {
        if (after == kAtEnd)
            after = count_ - 1;
        if (count_ == capacity_) {
            const int32_t capacity = capacity_ + (grow < 1 ? 1 : grow);
            T *items = new T[capacity]();
            for (int32_t i = 0; i < count_; ++i)
                items[i] = std::move(items_[i]);
            delete[] items_;
            items_ = items;
            capacity_ = capacity;
        }
        for (int32_t i = count_; i > after + 1; --i)
            items_[i] = std::move(items_[i - 1]);
        items_[after + 1] = std::move(item);
        ++count_;
    }
    void Append(T item) { Insert(std::move(item)); }

    void Release() {
        delete[] items_;
        items_ = nullptr;
        capacity_ = 0;
        count_ = 0;
    }

private:
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    T *items_ = nullptr;
};

// The quicksort of the family over elements first ... last of any indexable container:
// middle pivot, both ends walking inwards, swapped pairs. The smaller side is sorted by a
// nested call and the larger one by the loop, so the nesting stays logarithmic; the order
// that results is the same whichever side goes first.
template <typename Container, typename Before>
void QuickSort(Container &items, int32_t first, int32_t last, Before before) {
    while (first < last) {
        const auto pivot = items[first + (last - first) / 2];
        int32_t i = first;
        int32_t j = last;
        while (i <= j) {
            while (before(items[i], pivot))
                ++i;
            while (before(pivot, items[j]))
                --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        if (j - first < last - i) {
            QuickSort(items, first, j, before);
            first = i;
        } else {
            QuickSort(items, i, last, before);
            last = j;
        }
    }
}

// Ascending order of a list of numbers (crossings, ordinates).
template <typename Container> void SortAscending(Container &items, int32_t first, int32_t last) {
    QuickSort(items, first, last, [](double a, double b) { return a < b; });
}

// Largest area first, for lists of pointers to records with an `area`.
template <typename Container>
void SortByAreaDescending(Container &items, int32_t first, int32_t last) {
    QuickSort(items, first, last, [](const auto *a, const auto *b) { return a->area > b->area; });
}

} // namespace ovblocks
