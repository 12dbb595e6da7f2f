// Fixed-size element pools with a free list threaded through the free elements. Every
// short-lived world object comes from one of the six global pools, never from the allocator
// during play.
#pragma once

#include <cstddef>

struct object_pool {
    unsigned char *block = nullptr; // element_size * element_count bytes, or none
    void *free_head = nullptr;      // first free element
    int element_size = 0;           // bytes per element, rounded up to pointer alignment
    int element_count = 0;
    unsigned char *byte_map = nullptr; // used only by rebuild_free_list

    constexpr object_pool() = default;
    ~object_pool() { release(); }
    object_pool(const object_pool &) = delete;
    object_pool &operator=(const object_pool &) = delete;

    int init(int size, int count);
    void *alloc();
    void free(void *element);
    void release();
    void rebuild_free_list();
    int free_percent() const;
};

extern object_pool particle_pool;
extern object_pool debris_pool;
extern object_pool explosion_pool;
extern object_pool projectile_pool;
extern object_pool enemy_pool;
extern object_pool bonus_pool;
