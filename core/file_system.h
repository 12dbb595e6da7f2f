// The few file-system calls of the atomic save (core/replacing_file.h) that standard C lacks:
// following a symbolic link to the file it names, a temporary made only where no file has its
// name and given the permissions of the file it will replace, a rename that replaces in one step,
// and the removal of stale temporaries beside a file. Declared once here for portable
// code; each platform defines them in one file of its own folder, which core/CMakeLists.txt
// compiles into this library for that platform's build (platform/linux/file_system.cpp,
// platform/windows/file_system.cpp). Failures are errno values.
#pragma once

#include <cstdio>

// The file a write to path lands on: path followed through every symbolic link to the last
// name, which need not exist yet (a dangling link names the file a write would create). A new[]
// text, path itself when it is no link (or the system has none). null with *reason set when the
// links loop or one cannot be read.
char *file_behind_links(const char *path, int *reason);

// Creates temporary for writing where nothing has that name yet: when a file, a folder or a link
// (even a dangling one) has it, null with *reason EEXIST, and that is left as it was, never
// written through. In text or binary mode, with the permission bits of like where like is an
// existing file, else those a new file gets. null with *reason set when it cannot; nothing is
// left behind then.
FILE *create_replacement(const char *temporary, const char *like, bool text, int *reason);

// Puts replacement in target's place in one step, over target when it exists: at any moment
// target is either the old file or the new one. 0, or the errno value of the failure, with both
// files as they were.
int replace_file(const char *replacement, const char *target);

// Removes the plain files in the folder that holds path whose names is_temporary takes for
// temporaries of path's file (given the name and path's last part), once they have not changed
// for more than age_seconds. Folders, links, files changed since (or in the future, as a clock
// set back leaves them), on Windows read-only files, and names it does not take stay. It only
// tidies: an entry that cannot be looked at or removed stays, and nothing is reported.
void remove_stale_files_beside(const char *path,
                               bool (*is_temporary)(const char *name, const char *file_name),
                               long age_seconds);
