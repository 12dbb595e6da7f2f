// Fixed-size element pools with a free list threaded through the free elements. Every
// short-lived world object comes from one of the six global pools, never from the allocator
// during play.
#pragma once

#include <cstddef>
#include <type_traits>

struct object_pool {
    unsigned char *block = nullptr; // element_size * element_count bytes, or none
    void *free_head = nullptr;      // first free element
    int element_size = 0;           // bytes per element, rounded up to pointer alignment
    int element_count = 0;
    unsigned char *byte_map = nullptr; // used only by rebuild_free_list

    // No destructor: the six global pools must outlive every other static object. At exit the
    // game object's destructor frees its content (weapon types give back their projectile
    // templates, projectiles their trail particles) and may run after a pool's destructor
    // would have; the pool's elements must still be there to read and to take back. The end of
    // the process returns the blocks. A pool made for a while is given back with release().
    constexpr object_pool() = default;
    object_pool(const object_pool &) = delete;
    object_pool &operator=(const object_pool &) = delete;

    int init(int size, int count);
    void *alloc();
    void free(void *element);
    void release();
    void rebuild_free_list();
    int free_percent() const;
};

static_assert(std::is_trivially_destructible<object_pool>::value,
              "the global pools are never destroyed: records freed at exit return into them");

extern object_pool particle_pool;
extern object_pool debris_pool;
extern object_pool explosion_pool;
extern object_pool projectile_pool;
extern object_pool enemy_pool;
extern object_pool bonus_pool;
