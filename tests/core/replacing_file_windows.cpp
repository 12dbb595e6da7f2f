// replacing_file on Windows (cross-built, run under Wine): there the C rename refuses to replace
// an existing file, so a save over an old file takes the remove-then-rename way. A console
// program of its own, as the test framework is not built for Windows; exit status 0 when every
// check holds, else 1 with a line for each check that failed.
#include "core/error_text.h"
#include "core/replacing_file.h"

#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int failures = 0;

void check(bool holds, const char *what) {
    if (holds) return;
    std::printf("FAILED: %s\n", what);
    ++failures;
}

std::string read_all(const char *path) {
    std::string bytes;
    if (FILE *file = std::fopen(path, "rb")) {
        char buffer[256];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

void write_all(const char *path, const std::string &bytes) {
    FILE *file = std::fopen(path, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool exists(const char *path) {
    FILE *file = std::fopen(path, "rb");
    if (file) std::fclose(file);
    return file != nullptr;
}

int save(const char *path, replacing_file::mode how, const char *text, char **error) {
    replacing_file out;
    if (!out.open(path, how, error)) return 0;
    out.put(text);
    out.print("%d\n", 256);
    return out.commit(error);
}

} // namespace

int main() {
    const char *path = "replacing-file-test.txt";
    std::remove(path);
    std::remove("replacing-file-test.txt.tmp");

    char *error = nullptr;
    check(save(path, replacing_file::text, "first\n", &error) == 1, "a new file is saved");
    check(read_all(path) == "first\r\n256\r\n", "a text save writes CR LF line ends");

    write_all(path, "old bytes");
    check(save(path, replacing_file::binary, "second\n", &error) == 1, "a save replaces an old file");
    check(read_all(path) == "second\n256\n", "the old file holds exactly the new bytes");
    check(!exists("replacing-file-test.txt.tmp"), "no temporary is left");
    check(error == nullptr, "a save that works says nothing");

    write_all(path, "kept");
    _chmod(path, _S_IREAD);
    check(save(path, replacing_file::text, "third\n", &error) == 0, "a read-only file is refused");
    check(read_all(path) == "kept", "a read-only file keeps its bytes");
    check(error && std::strstr(error, "Can not save replacing-file-test.txt: "),
          "the refusal names the file");
    free_error(&error);
    _chmod(path, _S_IREAD | _S_IWRITE);
    std::remove(path);

    check(save("no-such-folder\\x.txt", replacing_file::text, "x", &error) == 0, "a missing folder fails");
    check(error && std::strcmp(error, "Can not save no-such-folder\\x.txt: No such file or directory\n") == 0,
          "the failure says why");
    free_error(&error);

    if (failures == 0) std::printf("replacing_file: all checks hold\n");
    return failures ? 1 : 0;
}
