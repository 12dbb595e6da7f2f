// Quicksort of (item, key) pairs that recurses only into the lower part of each partition and
// finishes ranges of at most five pairs by exchange passes.
#include "core/pair_sorter.h"

namespace {

void swap_pairs(sort_pair &a, sort_pair &b) {
    const sort_pair t = a;
    a = b;
    b = t;
}

void exchange_passes(sort_pair *p, int lo, int hi) {
    bool swapped;
    do {
        swapped = false;
        for (int k = lo; k < hi; k++)
            if (p[k].key > p[k + 1].key) {
                swap_pairs(p[k], p[k + 1]);
                swapped = true;
            }
    } while (swapped);
}

void quick_sort(sort_pair *p, int lo, int hi) {
    for (;;) {
        int i = lo, j = hi;
        const int32_t pivot = p[(lo + hi) / 2].key;
        while (i < j) {
            while (p[i].key < pivot) i++;
            while (p[j].key > pivot) j--;
            if (i >= j) break;
            swap_pairs(p[i], p[j]);
            i++;
            j--;
        }
        if (lo < j) {
            if (j - lo <= 4)
                exchange_passes(p, lo, j);
            else
                quick_sort(p, lo, j);
        }
        if (hi <= i) return;
        lo = i;
        if (hi - lo <= 4) {
            exchange_passes(p, lo, hi);
            return;
        }
    }
}

} // namespace

void pair_sorter::sort(sort_pair *pairs, int count) {
    // Fewer than two pairs are sorted already (and the partition would read before the array).
    if (!pairs || count < 2) return;
    quick_sort(pairs, 0, count - 1);
}
