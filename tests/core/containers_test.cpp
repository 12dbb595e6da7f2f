// Object pools, pointer lists, the extension test and the pair sorter.
#include "core/object_pool.h"
#include "core/pair_sorter.h"
#include "core/ptrlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>

namespace {

// A pool of a test's own, given back when the test ends (pools have no destructor).
struct local_pool : object_pool {
    // Runs on an early return from a failed ASSERT too, and after a test that has already released
    // the pool itself, so a second release has to be harmless.
    ~local_pool() { release(); }
};

TEST(ObjectPool, HandsOutInAddressOrderThenNoneThenLastFreedFirst) {
    local_pool pool;
    ASSERT_EQ(pool.init(40, 3), 1);
    char *a = static_cast<char *>(pool.alloc());
    char *b = static_cast<char *>(pool.alloc());
    char *c = static_cast<char *>(pool.alloc());
    ASSERT_TRUE(a && b && c);
    // Neighbouring elements lie exactly element_size apart. That stride may be larger than the 40
    // bytes asked for, so pointer arithmetic has to use element_size and not the requested size.
    EXPECT_EQ(b - a, pool.element_size);
    EXPECT_EQ(c - b, pool.element_size);
    EXPECT_GE(pool.element_size, 40);
    EXPECT_EQ(pool.alloc(), nullptr);
    EXPECT_EQ(pool.free_percent(), 0);
    pool.free(b);
    EXPECT_EQ(pool.alloc(), b);
    pool.free(a);
    pool.free(c);
    // Two of three elements are free: 200 / 3 is cut to 66, not rounded to 67.
    EXPECT_EQ(pool.free_percent(), 66);
    // The last element freed comes back first: a then c were returned, so c is handed out before
    // a.
    EXPECT_EQ(pool.alloc(), c);
    EXPECT_EQ(pool.alloc(), a);
    EXPECT_EQ(pool.alloc(), nullptr);
}

TEST(ObjectPool, ElementsHoldAPointerAndStayAligned) {
    // Sizes 1 and 4 are smaller than a 64-bit pointer, and 7, 44, 52 and 57 are not multiples of
    // the usual alignment, so these have to be rounded up.
    for (int size : {1, 4, 7, 40, 44, 52, 57}) {
        local_pool pool;
        pool.init(size, 5);
        EXPECT_GE(pool.element_size, size);
        EXPECT_GE(pool.element_size, int(sizeof(void *)));
        for (int k = 0; k < 5; k++) {
            void *e = pool.alloc();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % alignof(std::max_align_t), 0u) << "size " << size;
            // Filling the element before the next alloc shows that the pool no longer needs
            // anything stored in it. A link still read from there, or an overlap with the next
            // element, would break the following rounds.
            memset(e, 0xFF, size_t(size)); // the whole record is the user's
        }
    }
}

TEST(ObjectPool, UninitialisedAndReleasedPoolsGiveNoneAndIgnoreReturns) {
    object_pool never;
    EXPECT_EQ(never.alloc(), nullptr);
    int outside = 0;
    never.free(&outside); // ignored, nothing written
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(never.free_percent(), 0);

    local_pool pool;
    pool.init(16, 2);
    void *e = pool.alloc();
    pool.release();
    pool.free(e); // after release: ignored (world objects may outlive their pools at exit)
    EXPECT_EQ(pool.alloc(), nullptr);
    EXPECT_EQ(pool.free_percent(), 0);
    pool.release(); // twice is harmless

    // Re-initialising gives a fresh pool.
    pool.init(16, 2);
    EXPECT_NE(pool.alloc(), nullptr);
    // Initialised again while one element is still handed out. The old element no longer counts,
    // so all 4 new ones are free.
    pool.init(24, 4);
    EXPECT_EQ(pool.free_percent(), 100);
    // An element of another block (as a record that outlived a re-sizing holds) or a pointer into
    // the middle of an element is not taken back: the free list keeps only this block's elements.
    local_pool other;
    other.init(24, 4);
    // Both pools have the same element size and count, so the address alone tells the foreign
    // element apart.
    pool.free(other.alloc());
    // The element taken here stays in use, because its pointer moved 8 bytes on is refused. That
    // leaves 3 of 4 free, which is the 75 below, and exactly three more allocs succeed.
    pool.free(static_cast<unsigned char *>(pool.alloc()) + 8);
    EXPECT_EQ(pool.free_percent(), 75);
    for (int k = 0; k < 3; ++k) EXPECT_NE(pool.alloc(), nullptr);
    EXPECT_EQ(pool.alloc(), nullptr);

    // The global pools are empty until start-up sizes them.
    for (object_pool *global :
         {&particle_pool, &debris_pool, &explosion_pool, &projectile_pool, &enemy_pool, &bonus_pool})
        EXPECT_EQ(global->alloc(), nullptr);
}

TEST(ObjectPool, RebuildRelinksFreeElementsInAddressOrder) {
    local_pool pool;
    pool.init(32, 5);
    void *e[5];
    for (void *&p : e) p = pool.alloc();
    // Freed in the order 4, 1, 3, these would come back as 3, 1, 4. After the rebuild they come
    // back as 1, 3, 4, while e[0] and e[2] stay in use and are not linked in.
    pool.free(e[4]);
    pool.free(e[1]);
    pool.free(e[3]);
    pool.rebuild_free_list();
    EXPECT_EQ(pool.alloc(), e[1]);
    EXPECT_EQ(pool.alloc(), e[3]);
    EXPECT_EQ(pool.alloc(), e[4]);
    EXPECT_EQ(pool.alloc(), nullptr);
    pool.rebuild_free_list(); // nothing free
    EXPECT_EQ(pool.alloc(), nullptr);
}

TEST(PointerList, AppendKeepsOneSpareNull) {
    int items[4];
    // An empty list is a single null slot. The array comes from new[] because the list is given
    // back with delete[].
    int **list = new int *[1];
    list[0] = nullptr;
    // Append makes room but stores nothing; the caller writes the item into the first null slot.
    // The array may be replaced, so element addresses taken before the call must not be kept.
    ptrlist_append(list);
    list[0] = &items[0];
    ptrlist_append(list);
    list[1] = &items[1];
    EXPECT_EQ(ptrlist_length(list), 2);
    EXPECT_EQ(list[2], nullptr);

    ptrlist_append(list);
    EXPECT_EQ(list[0], &items[0]);
    EXPECT_EQ(list[1], &items[1]);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(list[3], nullptr); // n + 2 slots
    list[2] = &items[2];
    EXPECT_EQ(ptrlist_length(list), 3);
    delete[] list;

    // append_index creates an absent list first and stores nothing.
    int **made = nullptr;
    EXPECT_EQ(ptrlist_append_index(made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made[0], nullptr);
    for (int k = 0; k < 4; k++) {
        // The first round gets index 0 again, since nothing was stored after the call above. The
        // index moves on once the slot holds a non-null pointer.
        const int index = ptrlist_append_index(made);
        EXPECT_EQ(index, k);
        made[index] = &items[k];
    }
    EXPECT_EQ(ptrlist_length(made), 4);
    EXPECT_EQ(made[4], nullptr);
    // The element type is spelled out because it can't be deduced from nullptr. An absent list
    // counts as empty.
    EXPECT_EQ(ptrlist_length<int>(nullptr), 0);
    delete[] made;
}

TEST(PointerList, HasExtension) {
    // The name needs a dot before the extension, so "pak" and "basepak" fail while ".pak" passes,
    // and case matters. A null extension accepts even an empty name, whereas an empty one wants a
    // name that ends in a dot.
    const struct {
        const char *name;
        const char *extension;
        bool expected;
    } cases[] = {
        {"base.pak", "pak", true},   {"pak", "pak", false},     {".pak", "pak", true},
        {"base.PAK", "pak", false},  {"basepak", "pak", false}, {"a.b.pak", "pak", true},
        {"base.pak", nullptr, true}, {"", nullptr, true},       {"", "pak", false},
        {"x.pakk", "pak", false},    {"x.txt", "", false},      {"x.", "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(has_extension(c.name, c.extension), c.expected)
            << c.name << " / " << (c.extension ? c.extension : "(none)");
}

TEST(PairSorter, SortsByKeyAndCarriesItems) {
    int items[5];
    sort_pair pairs[5] = {{&items[0], 5}, {&items[1], -1}, {&items[2], 5}, {&items[3], 3}, {&items[4], 0}};
    pair_sorter::sort(pairs, 5);
    const int32_t keys[] = {-1, 0, 3, 5, 5};
    for (int k = 0; k < 5; k++) EXPECT_EQ(pairs[k].key, keys[k]);
    EXPECT_EQ(pairs[0].item, &items[1]);
    EXPECT_EQ(pairs[1].item, &items[4]);
    // The two pairs with key 5 may come out in either order, so their items are not checked.
    EXPECT_EQ(pairs[2].item, &items[3]);
}

TEST(PairSorter, FewerThanTwoPairsAreLeftAlone) {
    pair_sorter::sort(nullptr, 0);
    // Zero and negative counts must return before the null pointer is read.
    pair_sorter::sort(nullptr, -3);
    // Exactly sized heap arrays: a read before or past them is caught by the sanitizer build.
    sort_pair *one = new sort_pair[1]{{nullptr, 42}};
    pair_sorter::sort(one, 1);
    EXPECT_EQ(one->key, 42);
    pair_sorter::sort(one, 0);
    EXPECT_EQ(one->key, 42);
    delete[] one;
}

TEST(PairSorter, MatchesAStandardSortOnManyShapes) {
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 gen(5);
    // Every count from 2 to 40, then steps of 37: 77, 114 and so on up to 299.
    for (int count = 2; count <= 300; count += (count < 40 ? 1 : 37)) {
        for (int shape = 0; shape < 5; shape++) {
            std::vector<sort_pair> pairs(static_cast<size_t>(count));
            std::vector<int> items(static_cast<size_t>(count));
            for (int k = 0; k < count; k++) {
                int32_t key;
                switch (shape) {
                case 0:
                    key = int32_t(gen());
                    break; // anything, full range
                case 1:
                    key = int32_t(gen() % 3);
                    break; // many equal keys
                case 2:
                    key = k;
                    break; // sorted already
                case 3:
                    key = count - k;
                    break; // reversed
                default:
                    // The difference of these two keys does not fit in 32 bits, so a comparison
                    // made by subtracting them would order them wrongly.
                    key = k % 2 ? INT32_MIN : INT32_MAX;
                    break; // the extremes
                }
                pairs[size_t(k)] = {&items[size_t(k)], key};
            }
            std::vector<std::pair<int32_t, void *>> expected;
            for (const sort_pair &p : pairs) expected.emplace_back(p.key, p.item);
            // Orders by key and then by item address, which gives equal keys one fixed order to
            // compare against.
            std::sort(expected.begin(), expected.end());

            pair_sorter::sort(pairs.data(), count);
            std::vector<std::pair<int32_t, void *>> got;
            for (const sort_pair &p : pairs) got.emplace_back(p.key, p.item);
            // Key order has to be checked before got is sorted below, as that sort would hide a
            // wrong order.
            for (int k = 1; k < count; k++)
                ASSERT_LE(got[size_t(k - 1)].first, got[size_t(k)].first)
                    << "count " << count << " shape " << shape;
            // Puts equal keys into the same address order as expected, so the sorter is free to
            // leave them in any order, but a lost, doubled or swapped item still shows.
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, expected) << "every item stays with its key";
        }
    }
}

} // namespace
