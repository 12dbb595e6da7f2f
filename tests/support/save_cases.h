// Cases of the atomic save (core/replacing_file.h) that the Linux and the Windows tests both run,
// each with its own folders: saves of one file that overlap, and the names a save finds beside
// the file, with what it does with each.
#pragma once

#include "core/error_text.h"
#include "core/replacing_file.h"

#include <cstdio>
#include <cstring>
#include <string>

// Saves of one file that overlap, as two copies of the program in one folder make them when they
// end at the same moment. Each step names the save it acts on (A, B, C): o opens it, w writes
// "saved by " and its letter, c commits, x abandons. Every step succeeds and says nothing, the
// file holds the bytes of the last save committed, and no temporary is left: each save has a
// temporary of its own.
struct overlapping_saves {
    const char *name;
    const char *steps;
    char last; // whose bytes the file holds in the end
};

const overlapping_saves overlaps[] = {
    {"TheFirstOpenedCommitsFirst", "oA oB wA wB cA cB", 'B'},
    {"TheFirstOpenedCommitsLast", "oA oB wA wB cB cA", 'A'},
    {"OneOpensWhileTheOtherWrites", "oA wA oB cA wB cB", 'B'},
    {"OneAbandonsWhileTheOtherWrites", "oA oB wB xA cB", 'B'},
    {"OneAbandonsAfterTheOtherCommitted", "oA oB wB cB xA", 'B'},
    {"ThreeAtOnce", "oA oB oC wA wB wC cC cA cB", 'B'},
};

inline std::string saved_by(char save) {
    return std::string("saved by ") + save + "\n";
}

// Runs the steps on path (binary saves); "" or, for each step that failed, the step and its
// message, one a line.
inline std::string run_overlapping_saves(const overlapping_saves &overlap, const std::string &path) {
    replacing_file saves[3];
    std::string failures;
    for (const char *step = overlap.steps; step[0] && step[1]; step += step[2] ? 3 : 2) {
        replacing_file &save = saves[step[1] - 'A'];
        char *error = nullptr;
        int done = 1;
        if (step[0] == 'o') done = save.open(path.c_str(), replacing_file::binary, &error);
        if (step[0] == 'w') save.put(saved_by(step[1]).c_str());
        if (step[0] == 'c') done = save.commit(&error);
        if (step[0] == 'x') save.abandon();
        if (!done || error)
            failures +=
                std::string(step, 2) + " gave " + std::to_string(done) + ": " + (error ? error : "\n");
        free_error(&error);
    }
    return failures;
}

// A plain file found beside the saved file, and whether the save removes it: a temporary that a
// killed save left is removed once it has not changed for longer than any save takes, so they do
// not pile up; one that changed lately may be another save's, still being written, and stays. So
// do the temporaries of another file and other names. FILE stands for the saved file's name,
// OTHER for the other saved file's.
struct found_beside {
    const char *name;
    long age; // seconds since it last changed
    bool removed;
};

constexpr long stale = stale_temporary_seconds;

const found_beside plain_files_beside[] = {
    {"FILE.k3j9x0qa.tmp", stale + 60, true},
    {"FILE.tmp", stale + 60, true}, // the one name every save's temporary had before
    {"FILE.00000000.tmp", 30 * 24 * 3600, true},
    {"FILE.k3j9x0qa.tmp", stale - 60, false},
    {"FILE.tmp", 0, false},
    {"FILE.k3j9x0qa.tmp", -3600, false}, // changed in the future: a clock set back
    {"FILE.K3J9X0QA.tmp", stale + 60, false},
    {"FILE.k3j9x0q.tmp", stale + 60, false},
    {"FILE.k3j9x0qa1.tmp", stale + 60, false},
    {"FILE.k3j9-0qa.tmp", stale + 60, false},
    {"FILE.k3j9x0qa.tmp.bak", stale + 60, false},
    {"FILE.k3j9x0qa", stale + 60, false},
    {"FILE.tmp.tmp", stale + 60, false},
    {"xFILE.k3j9x0qa.tmp", stale + 60, false},
    {"OTHER.k3j9x0qa.tmp", stale + 60, false},
};

// The case's name with the saved file's name put in for FILE and the other's for OTHER.
inline std::string name_beside(const char *name, const std::string &file, const std::string &other) {
    std::string text = name;
    for (const auto &[word, put] : {std::make_pair("FILE", &file), std::make_pair("OTHER", &other)}) {
        const size_t at = text.find(word);
        if (at != std::string::npos) text.replace(at, std::strlen(word), *put);
    }
    return text;
}
