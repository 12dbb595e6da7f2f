// The tools' one way of replacing a file they write whole (an archive, a WAV): the bytes go to a
// new file beside it, renamed over it once whole, so a failure or a kill on the way leaves the
// old file as it was and never a part of the new one.
#pragma once

#include <string>

// A new file PATH.XXXXXX beside path, of a name no file had (a file or a link already there under
// some fixed name is never written through), with the mode of the regular file at path, or a new
// file's mode where there is none. Its open descriptor and its name in temporary; -1 with
// "can not create a file beside PATH: REASON" in error, and nothing made, when it fails.
int create_replacement(const std::string &path, std::string &temporary, std::string &error);
