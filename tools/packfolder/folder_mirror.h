// The copy of an author's pack folder that scripts/make-pack.sh builds from. The build reads the
// mirror alone, never the author's folder, so:
//   - what it reads is what was checked: every source is a regular file or a folder that could be
//     read (a FIFO would hang the build, a character device feed CMake without end, and CMake
//     takes a file it can not read for one that is not there), and every text the build's own
//     readers take (art/sprites.txt, sound/effects.txt, music/*.txt, maps/*.map, gamefile.d/*.txt)
//     is whole: no NUL byte, no byte-order mark, at most 16 MiB;
//   - a mirrored file is written again exactly when its bytes change, so its time stamp moves
//     with its content: a source put back with an older time (tar, rsync -a, cp -p, unzip) is
//     still made again, and an unchanged one is not;
//   - a link is followed here, once: it must lead to a file or folder inside the author's folder,
//     and the mirror holds what it leads to; a link swapped in while the build runs is never read.
//     Each of the author's folders is taken in once (a second link to it is refused), so links to
//     folders that hold links to folders never multiply the copy.
// Only the folders the build reads are mirrored (art/, sound/, music/, maps/, gamefile.d/), with
// all they hold but the names beginning with '.' (an editor's lock and backup files), which are
// no sources. What left the author's folder leaves the mirror.
#pragma once

#include <string>

// The deepest a folder may lie inside one of the mirrored folders (art/a/b/... counts a, b, ...).
constexpr int max_mirror_folder_depth = 32;

// Makes the folder mirror (a link or file in its place is removed first) a copy of the folders of
// source that the build reads. False, with one message in error naming the author's file by its
// path under source ("SOURCE/art/smoke.svg: can not be read (Permission denied)"), at the first
// source that can not be mirrored; the mirror then holds some of the new state.
bool mirror_pack_folder(const std::string &source, const std::string &mirror, std::string &error);
