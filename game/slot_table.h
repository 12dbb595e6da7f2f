// A fixed table of object pointers in which a null slot is free: the world's bonuses, enemies,
// projectiles, particles, debris, explosions and bosses each live in one. Every operation is a
// plain scan from slot 0; what happens to an object that finds no slot, or leaves its slot, is
// the owning table operation's business (game_world.cpp).
#pragma once

template <class T, int N> struct slot_table {
    static constexpr int size = N;
    T *slots[N] = {};

    // The lowest free slot, or -1 when the table is full.
    int first_free() const {
        for (int i = 0; i < N; ++i)
            if (!slots[i]) return i;
        return -1;
    }
    // The lowest slot holding object, or -1.
    int find(const T *object) const {
        for (int i = 0; i < N; ++i)
            if (slots[i] == object) return i;
        return -1;
    }
    int used() const {
        int n = 0;
        for (T *s : slots) n += s != nullptr;
        return n;
    }
    T *operator[](int i) const { return slots[i]; }
};
