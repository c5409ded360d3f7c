#include "base/SortSerialized.h"

#include "base/CritSect.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sortserialized {

// An element of a fixed size moved as a value: the compiler turns its copies into a
// few register moves, where the C library's sort copies every element byte by byte
// through a size it only learns at run time.
template <size_t N>
struct Cell {
    unsigned char bytes[N];
};

// Below this many elements a range is finished by insertion.
constexpr ptrdiff_t kInsertionRange = 16;

template <class T>
class Sorter {
public:
    explicit Sorter(int (*compare)(const void*, const void*)) : m_compare(compare) {}

    void Sort(T* first, ptrdiff_t count)
    {
        // Twice the bits of the count: deeper than that a range is split badly over and
        // over, and heap sort takes it in guaranteed n log n.
        int depth = 0;
        for (size_t n = size_t(count); n > 1; n >>= 1)
            depth += 2;
        QuickSort(first, first + count, depth);
        InsertionSort(first, first + count);
    }

private:
    bool Less(const T& a, const T& b) const { return m_compare(&a, &b) < 0; }

    // Every loop checks its bounds: a comparison function that is not a consistent
    // order gives an unspecified order, never a step outside the array.
    void InsertionSort(T* first, T* last) const
    {
        for (T* i = first + 1; i < last; ++i) {
            if (!Less(*i, *(i - 1)))
                continue;
            T value = *i;
            T* j = i;
            do {
                *j = *(j - 1);
                --j;
            } while (j > first && Less(value, *(j - 1)));
            *j = value;
        }
    }

    void MedianToFirst(T* first, T* a, T* b, T* c) const
    {
        if (Less(*a, *b)) {
            if (Less(*b, *c))
                std::swap(*first, *b);
            else if (Less(*a, *c))
                std::swap(*first, *c);
            else
                std::swap(*first, *a);
        } else if (Less(*a, *c)) {
            std::swap(*first, *a);
        } else if (Less(*b, *c)) {
            std::swap(*first, *c);
        } else {
            std::swap(*first, *b);
        }
    }

    // Leaves ranges shorter than kInsertionRange unsorted for the final insertion pass.
    void QuickSort(T* first, T* last, int depth)
    {
        while (last - first > kInsertionRange) {
            if (depth-- == 0) {
                HeapSort(first, last);
                return;
            }
            T* middle = first + (last - first) / 2;
            MedianToFirst(first, first + 1, middle, last - 1);
            // Hoare partition around the pivot at first; elements equal to it go to
            // both sides, so a range of equal keys still splits in the middle.
            T* left = first + 1;
            T* right = last;
            for (;;) {
                while (left < last && Less(*left, *first))
                    ++left;
                --right;
                while (right > first && Less(*first, *right))
                    --right;
                if (left >= right)
                    break;
                std::swap(*left, *right);
                ++left;
            }
            std::swap(*first, *right);
            // The smaller side by recursion, the larger by the loop: the stack stays
            // logarithmic.
            if (right - first < last - (right + 1)) {
                QuickSort(first, right, depth);
                first = right + 1;
            } else {
                QuickSort(right + 1, last, depth);
                last = right;
            }
        }
    }

    void SiftDown(T* first, ptrdiff_t root, ptrdiff_t count) const
    {
        T value = first[root];
        for (;;) {
            ptrdiff_t child = 2 * root + 1;
            if (child >= count)
                break;
            if (child + 1 < count && Less(first[child], first[child + 1]))
                ++child;
            if (!Less(value, first[child]))
                break;
            first[root] = first[child];
            root = child;
        }
        first[root] = value;
    }

    void HeapSort(T* first, T* last) const
    {
        const ptrdiff_t count = last - first;
        for (ptrdiff_t i = count / 2; i-- > 0;)
            SiftDown(first, i, count);
        for (ptrdiff_t n = count - 1; n > 0; --n) {
            std::swap(first[0], first[n]);
            SiftDown(first, 0, n);
        }
    }

    int (*m_compare)(const void*, const void*);
};

template <size_t N>
void SortCells(void* base, size_t count, int (*compare)(const void*, const void*))
{
    static_assert(sizeof(Cell<N>) == N && alignof(Cell<N>) == 1);
    Sorter<Cell<N>>(compare).Sort(static_cast<Cell<N>*>(base), ptrdiff_t(count));
}

} // namespace sortserialized

void SortSerialized(void* base, size_t count, size_t size, int (*compare)(const void*, const void*))
{
    static FCriticalSection lock;
    CritSectLock hold(lock);
    if (count < 2)
        return;
    using namespace sortserialized;
    switch (size) {
    case 4: SortCells<4>(base, count, compare); return;
    case 8: SortCells<8>(base, count, compare); return;
    case 12: SortCells<12>(base, count, compare); return;
    case 16: SortCells<16>(base, count, compare); return;
    case 20: SortCells<20>(base, count, compare); return;
    case 24: SortCells<24>(base, count, compare); return;
    case 32: SortCells<32>(base, count, compare); return;
    default: std::qsort(base, count, size, compare); return;
    }
}
