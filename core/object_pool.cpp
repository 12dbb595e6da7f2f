// Fixed-size element pools. The free list is threaded through the free elements' first bytes,
// so every element is at least a pointer wide and aligned for any record.
#include "core/object_pool.h"

#include <cstdint>
#include <cstring>

object_pool particle_pool;
object_pool debris_pool;
object_pool explosion_pool;
object_pool projectile_pool;
object_pool enemy_pool;
object_pool bonus_pool;

namespace {

constexpr int element_alignment = alignof(std::max_align_t);

void *next_of(void *element) {
    void *next;
    memcpy(&next, element, sizeof next);
    return next;
}

void set_next(void *element, void *next) {
    memcpy(element, &next, sizeof next);
}

} // namespace

int object_pool::init(int size, int count) {
    release();
    if (size < int(sizeof(void *))) size = int(sizeof(void *));
    size = (size + element_alignment - 1) / element_alignment * element_alignment;
    if (count < 1) count = 1;
    element_size = size;
    element_count = count;
    block = new unsigned char[size_t(size) * size_t(count)];
    byte_map = new unsigned char[size_t(count)];
    for (int k = 0; k < count; k++)
        set_next(block + size_t(k) * size_t(size),
                 k + 1 < count ? block + size_t(k + 1) * size_t(size) : nullptr);
    free_head = block;
    return 1;
}

void *object_pool::alloc() {
    if (!block || !free_head) return nullptr;
    void *element = free_head;
    free_head = next_of(element);
    return element;
}

void object_pool::free(void *element) {
    // An element that is not one of this block's (taken from a block released since, when the
    // pool has been sized again while a record still held it) is ignored like one returned to a
    // released pool: linking it would write into freed memory.
    const uintptr_t at = reinterpret_cast<uintptr_t>(element), first = reinterpret_cast<uintptr_t>(block);
    if (!block || !element || at < first ||
        at - first >= uintptr_t(element_size) * uintptr_t(element_count) ||
        (at - first) % uintptr_t(element_size) != 0)
        return;
    set_next(element, free_head);
    free_head = element;
}

void object_pool::release() {
    delete[] block;
    delete[] byte_map;
    block = nullptr;
    byte_map = nullptr;
    free_head = nullptr;
}

void object_pool::rebuild_free_list() {
    if (!block) return;
    memset(byte_map, 255, size_t(element_count));
    for (void *e = free_head; e; e = next_of(e))
        byte_map[(static_cast<unsigned char *>(e) - block) / element_size] = 0;
    free_head = nullptr;
    void *last = nullptr;
    for (int k = 0; k < element_count; k++) {
        if (byte_map[k]) continue;
        void *element = block + size_t(k) * size_t(element_size);
        set_next(element, nullptr);
        if (last)
            set_next(last, element);
        else
            free_head = element;
        last = element;
    }
}

int object_pool::free_percent() const {
    if (!block) return 0;
    int free_count = 0;
    for (void *e = free_head; e; e = next_of(e)) free_count++;
    return free_count * 100 / element_count;
}
