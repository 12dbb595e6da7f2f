// A file written whole or not at all, for the files the program keeps between runs (config.txt,
// highscore.txt). The bytes go to "<path>.tmp" in the same folder; only when every write, the
// flush and the close succeeded is the temporary renamed over path. On any failure path keeps
// its old bytes, the temporary is removed and the one error text says which file and why.
//
//   replacing_file out;
//   if (!out.open(path, replacing_file::text, error)) return 0;
//   out.print("volume %d\n", volume);
//   return out.commit(error);
//
// The rename is the standard C one. Where it refuses to replace an existing file (Windows), the
// old file is removed first and the rename tried once more; should that second rename fail, the
// new bytes stay in the temporary and the message names it.
#pragma once

#include <cstddef>
#include <cstdio>

class replacing_file {
  public:
    enum mode { text, binary }; // text: the platform's line ends, as fopen "w" writes them

    replacing_file() = default;
    replacing_file(const replacing_file &) = delete;
    replacing_file &operator=(const replacing_file &) = delete;
    ~replacing_file(); // an open file that was never committed is abandoned

    // Creates the temporary next to path. An existing path that cannot be written (a read-only
    // file) is refused here, as writing it in place would have been. 0 with the message appended
    // to *error (error may be null).
    int open(const char *path, mode how, char **error);
    // Each records the first failure; later writes after one do nothing.
    void write(const void *data, size_t size);
    void put(const char *text);
    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, closes and renames. 1 when path now holds exactly the bytes written; else 0 with
    // the message appended to *error, and path as it was before open.
    int commit(char **error);
    // Closes and removes the temporary; path is left as it was.
    void abandon();

  private:
    int fail(char **error, int reason);
    void note_failure();

    FILE *stream = nullptr;
    char *target = nullptr;    // path, owned copy
    char *temporary = nullptr; // path + ".tmp"
    int first_error = 0;       // errno of the first failed write, -1 when it set none
};
