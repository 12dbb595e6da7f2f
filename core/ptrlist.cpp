/*
 * Lists store no count: the length is found by walking to the null entry, and growing one copies
 * it and frees the old array.
 */
#include "core/ptrlist.h"

#include <cstring>

int ptrlist_length_raw(void *const *list) {
    int n = 0;
    if (list)
        while (list[n]) n++;
    return n;
}

void ptrlist_append_raw(void **&list) {
    const int n = ptrlist_length_raw(list);
    void **grown = new void *[n + 2];
    for (int k = 0; k < n; k++) grown[k] = list[k];
    grown[n] = nullptr;
    // Slot n is for the caller's item, so this second null still ends the list.
    grown[n + 1] = nullptr;
    delete[] list;
    list = grown;
}

int ptrlist_append_index_raw(void **&list) {
    if (!list) {
        list = new void *[1];
        list[0] = nullptr;
        return 0;
    }
    const int n = ptrlist_length_raw(list);
    ptrlist_append_raw(list);
    return n;
}

bool has_extension(const char *name, const char *extension) {
    if (!extension) return true;
    const long d = long(strlen(name)) - long(strlen(extension));
    // For "a.txt" and "txt", d is 2 and name[1] is the dot; d below 1 would index before name.
    if (d < 1 || name[d - 1] != '.') return false;
    return strcmp(name + d, extension) == 0;
}

void free_path_list(char **&list) {
    if (!list) return;
    for (int i = 0; list[i]; ++i) delete[] list[i];
    delete[] list;
    list = nullptr;
}
