// Class-specific allocation of the world's short-lived records from the global object pools: a
// record that derives from pool_record<its_pool> is made with `new` and given back with `delete`,
// and neither ever reaches the general allocator. When the pool is empty `new` gives null and
// no constructor runs; callers skip the object then.
#pragma once

#include "core/object_pool.h"

#include <cstddef>

template <object_pool &pool> struct pool_record {
    // A record larger than the pool's elements (a pool sized for something else) is never made.
    static void *operator new(std::size_t size) noexcept {
        if (size > std::size_t(pool.element_size)) return nullptr;
        return pool.alloc();
    }
    static void operator delete(void *element) noexcept { pool.free(element); }
    static object_pool &home() { return pool; }
};
