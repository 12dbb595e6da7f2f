// A file written whole or not at all, for the files the program keeps between runs (config.txt,
// highscore.txt). The bytes go to a temporary of this save's own beside the file,
// "<file>.XXXXXXXX.tmp" with eight letters and digits, made where no file had that name; only
// when every write, the flush and the close succeeded is the temporary put in the file's place,
// in one step that replaces the old file (core/file_system.h). On any failure the file keeps its
// old bytes, the temporary is removed and the one error text says which file and why. Saves of
// one file at the same time (two copies of the program in one folder, ending together) never
// share a temporary: each succeeds, and the file holds the bytes of the last to finish.
//
// A temporary that a killed save left behind is removed by a later save of the same file once it
// has not changed for stale_temporary_seconds; one that changed lately may belong to another
// save still under way, and stays. "<file>.tmp", the one name every save used before saves had
// names of their own, is taken as such a temporary too. Anything of those names that is no plain
// file (a folder, a link; on Windows a read-only file too) stays, whatever its age.
//
//   replacing_file out;
//   if (!out.open(path, replacing_file::text, error)) return 0;
//   out.print("volume %d\n", volume);
//   return out.commit(error);
//
// The file is the one path leads to: a symbolic link is followed to the file it names, which is
// replaced there, so the link stays a link. The new file has the old one's permission bits.
//
// Where the temporary cannot be made for lack of permission but the file itself can be written
// (a folder of a shared install that is not writable, holding files that are), the bytes are
// written in place instead, as a plain fopen would; that save is no longer whole or nothing.
#pragma once

#include <cstddef>
#include <cstdio>

// A save takes a fraction of a second; a temporary unchanged for an hour belongs to none.
constexpr long stale_temporary_seconds = 60 * 60;

class replacing_file {
  public:
    enum mode { text, binary }; // text: the platform's line ends, as fopen "w" writes them

    replacing_file() = default;
    replacing_file(const replacing_file &) = delete;
    replacing_file &operator=(const replacing_file &) = delete;
    ~replacing_file(); // an open file that was never committed is abandoned

    // Removes the file's stale temporaries and creates this save's own beside it. An existing
    // file that cannot be written (a read-only file) is refused here, as writing it in place
    // would have been. 0 with the message appended to *error (error may be null).
    int open(const char *path, mode how, char **error);
    // Each records the first failure; later writes after one do nothing.
    void write(const void *data, size_t size);
    void put(const char *text);
    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, closes and puts the new file in place. 1 when path now holds exactly the bytes
    // written; else 0 with the message appended to *error, and path as it was before open
    // (unless it was being written in place).
    int commit(char **error);
    // Closes and removes the temporary; path is left as it was (written in place, it holds what
    // was written so far).
    void abandon();

  private:
    int fail(char **error, int reason);
    void note_failure();
    void forget_paths();

    FILE *stream = nullptr;
    char *target = nullptr;      // path as given, owned copy: the name messages show
    char *destination = nullptr; // the file behind path's links, written or replaced
    char *temporary = nullptr;   // destination + ".XXXXXXXX.tmp"; null when writing in place
    int first_error = 0;         // errno of the first failed write, -1 when it set none
};
