// Null-terminated pointer lists, grown by appending: every loaded content table and the
// directory scan's file list; and owned arrays with a count, grown one element at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// Grows list (which must exist) by one slot: entries n and n + 1 are null, where n was its length.
void ptrlist_append_raw(void **&list);
// As ptrlist_append, but creates an absent list (one null entry) and returns 0 then; otherwise
// returns n, the index where the caller stores its item.
int ptrlist_append_index_raw(void **&list);
int ptrlist_length_raw(void *const *list);

template <class T> void ptrlist_append(T **&list) {
    void **raw = reinterpret_cast<void **>(list);
    ptrlist_append_raw(raw);
    list = reinterpret_cast<T **>(raw);
}
template <class T> int ptrlist_append_index(T **&list) {
    void **raw = reinterpret_cast<void **>(list);
    int index = ptrlist_append_index_raw(raw);
    list = reinterpret_cast<T **>(raw);
    return index;
}
// Appends item (not null) to list, creating the list when it is null.
template <class T> void ptrlist_push(T **&list, T *item) {
    const int index = ptrlist_append_index(list);
    list[index] = item;
}
template <class T> int ptrlist_length(T *const *list) {
    return ptrlist_length_raw(reinterpret_cast<void *const *>(list));
}

// The entry at index, or null when index lies outside the list (or there is no list): the
// checked accessor for content indices read from files.
template <class T> T *ptrlist_at(T *const *list, int index) {
    return list && index >= 0 && index < ptrlist_length(list) ? list[index] : nullptr;
}

// One more element at the end of an owned new[] array of count elements (content blocks that
// list weapon types or parts line by line).
template <class T> void array_append(T *&array, int32_t &count, const T &value) {
    T *grown = new T[std::size_t(count) + 1];
    for (int32_t i = 0; i < count; ++i) grown[i] = array[i];
    grown[count] = value;
    delete[] array;
    array = grown;
    count += 1;
}

// delete[] every entry of a list of new[] texts (paths of the folder scans), then the list
// itself; list becomes null. A null list is left alone.
void free_path_list(char **&list);

// True when no extension is given, or name ends with "." followed by extension (case matters).
bool has_extension(const char *name, const char *extension);
