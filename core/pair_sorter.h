// Sorts (item, key) pairs in place by ascending signed key; not stable.
#pragma once

#include <cstdint>

struct sort_pair {
    void *item;
    int32_t key;
};

struct pair_sorter {
    static void sort(sort_pair *pairs, int count);
};
