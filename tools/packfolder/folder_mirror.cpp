#include "tools/packfolder/folder_mirror.h"

#include "tools/source_number/source_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char *const mirrored_parts[] = {"art", "sound", "music", "maps", "gamefile.d"};

// Where a file is written before it takes its name in the mirror; a name beginning with '.' is no
// source, so one left by a stopped run goes with the next.
const char *const new_file_name = ".packfolder-new";

std::string reason() {
    return std::strerror(errno);
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether the build's own readers (CMake's, and the tools') take the file as text: the files of
// these names and endings directly in their folder (depth 1).
bool read_as_text(const std::string &part, int depth, const std::string &name) {
    if (depth != 1) return false;
    if (part == "art") return name == "sprites.txt";
    if (part == "sound") return name == "effects.txt";
    if (part == "music" || part == "gamefile.d") return ends_with(name, ".txt");
    return part == "maps" && ends_with(name, ".map");
}

const char *type_name(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link put in while it was read";
    return "of an unknown kind";
}

// A file descriptor, closed when it goes.
struct descriptor {
    int fd = -1;
    descriptor() = default;
    explicit descriptor(int f) : fd(f) {}
    ~descriptor() {
        if (fd >= 0) close(fd);
    }
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;
    descriptor &operator=(descriptor &&other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
};

// The names in an open folder but "." and "..", sorted; false with errno set when it can not be
// read.
bool folder_names(int folder, std::vector<std::string> &names) {
    names.clear();
    const int copy = dup(folder); // closedir closes it
    if (copy < 0) return false;
    DIR *d = fdopendir(copy);
    if (!d) {
        const int why = errno;
        close(copy);
        errno = why;
        return false;
    }
    rewinddir(d);
    errno = 0;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    const int why = errno;
    closedir(d);
    errno = why;
    if (why != 0) return false;
    std::sort(names.begin(), names.end());
    return true;
}

// The entry name of the folder open as from, opened without following a link: a folder, or a
// regular file opened without blocking (a FIFO swapped in would hang a blocking open). status is
// what the open file is. -1 with errno set when it can not be opened; -1 with errno 0 when it is
// neither a folder nor a regular file (status says what it is).
int open_entry(int from, const std::string &name, struct stat &status) {
    if (fstatat(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) {
        errno = 0;
        return -1;
    }
    const int flags = S_ISDIR(status.st_mode) ? O_DIRECTORY : O_NONBLOCK;
    const int fd = openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | flags);
    if (fd < 0) return -1;
    if (fstat(fd, &status) != 0 || (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))) {
        const int why = S_ISDIR(status.st_mode) || S_ISREG(status.st_mode) ? errno : 0;
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

// Reads up to size bytes, again after an interruption: the bytes read, -1 on failure.
ssize_t read_some(int fd, char *buffer, size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Reads size bytes, fewer only at the file's end: the bytes read, -1 on failure.
ssize_t read_full(int fd, char *buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read_some(fd, buffer + done, size - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += size_t(got);
    }
    return ssize_t(done);
}

bool write_all(int fd, const char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= size_t(put);
    }
    return true;
}

// A source file's bytes chunk by chunk: a text read whole (and checked) already, or the open file.
struct byte_source {
    int fd;
    const std::string *text; // null: read from fd
    size_t at = 0;
    ssize_t next(char *buffer, size_t size) {
        if (!text) return read_some(fd, buffer, size);
        const size_t n = std::min(size, text->size() - at);
        std::memcpy(buffer, text->data() + at, n);
        at += n;
        return ssize_t(n);
    }
    bool rewind() {
        at = 0;
        return text || lseek(fd, 0, SEEK_SET) == 0;
    }
};

// The path a link's text names from the folder it lies in, with "." and ".." taken as they stand
// (for a link to nothing, which no real path resolves).
std::string lexical_target(const std::string &folder, const std::string &text) {
    const std::string joined = !text.empty() && text[0] == '/' ? text : folder + "/" + text;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= joined.size()) {
        size_t end = joined.find('/', at);
        if (end == std::string::npos) end = joined.size();
        const std::string part = joined.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string path;
    for (const std::string &part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

std::string parent_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

class folder_mirror {
  public:
    folder_mirror(const std::string &source_path, int source_fd, const struct stat &mirror_status)
        : source(source_path), root(source_fd), mirror_id(mirror_status.st_dev, mirror_status.st_ino) {}

    bool mirror_root(int to, const std::string &to_shown);

    std::string error;

  private:
    using folder_id = std::pair<dev_t, ino_t>;
    const std::string source; // the author's folder, its real path
    const int root;
    const folder_id mirror_id;   // the mirror's own folder
    std::vector<folder_id> walk; // the author's folders the walk is in, outermost first
    // Every folder of the author's taken in so far: the path it was taken in by, and whether that
    // was a link. A folder is taken in once, so links to folders never multiply the mirror.
    std::map<folder_id, std::pair<std::string, bool>> taken;

    bool fail(const std::string &text) {
        error = text;
        return false;
    }
    bool unreadable(const std::string &shown) { return fail(shown + ": can not be read (" + reason() + ")"); }
    bool unwritable(const std::string &shown) {
        return fail(shown + ": can not be written (" + reason() + ")");
    }
    bool inside(const std::string &real) const {
        return real == source || real.compare(0, source.size() + 1, source + "/") == 0 || source == "/";
    }

    bool mirror_entry(int from, const std::string &name, const std::string &shown, int to,
                      const std::string &to_shown, const std::string &part, int depth);
    bool follow_link(int from, const std::string &name, const std::string &shown, descriptor &fd,
                     struct stat &status, std::string &real);
    bool mirror_folder(int from, const std::string &shown, int to, const std::string &to_shown,
                       const std::string &part, int depth);
    bool mirror_file(int fd, const std::string &shown, int to, const std::string &name,
                     const std::string &to_shown, bool text);
    bool same_bytes(byte_source &bytes, const std::string &shown, int to, const std::string &name,
                    const std::string &to_shown, bool &same);
    bool keep_only(int to, const std::string &to_shown, const std::vector<std::string> &kept);
    bool remove_entry(int to, const std::string &name, const std::string &to_shown);
};

bool folder_mirror::mirror_root(int to, const std::string &to_shown) {
    struct stat status;
    if (fstat(root, &status) != 0) return unreadable(source);
    walk.push_back({status.st_dev, status.st_ino});
    taken[walk.back()] = {source, false};
    std::vector<std::string> kept;
    for (const char *part : mirrored_parts) {
        if (fstatat(root, part, &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) continue;
        if (!mirror_entry(root, part, source + "/" + part, to, to_shown, part, 0)) return false;
        kept.push_back(part);
    }
    std::sort(kept.begin(), kept.end());
    return keep_only(to, to_shown, kept);
}

// The entry name of the author's folder from (shown: its path there) as the entry name of the
// mirror's folder to; depth 0 for one of the mirrored folders themselves.
bool folder_mirror::mirror_entry(int from, const std::string &name, const std::string &shown, int to,
                                 const std::string &to_shown, const std::string &part, int depth) {
    struct stat status;
    if (fstatat(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return unreadable(shown);
    descriptor fd;
    std::string real;
    if (S_ISLNK(status.st_mode)) {
        if (!follow_link(from, name, shown, fd, status, real)) return false;
    } else if (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)) {
        fd = descriptor(open_entry(from, name, status));
        if (fd.fd < 0 && errno != 0) return unreadable(shown);
    }
    if (fd.fd < 0)
        return fail(shown + ": is " + type_name(status.st_mode) +
                    ", not a regular file: the build reads files and folders only");
    const std::string target = to_shown + "/" + name;
    if (S_ISREG(status.st_mode))
        return mirror_file(fd.fd, shown, to, name, target, read_as_text(part, depth, name));

    const folder_id id = {status.st_dev, status.st_ino};
    if (id == mirror_id)
        return fail(shown +
                    ": is the build's own copy of the pack's folder: give --tree a build tree outside art/, "
                    "sound/, music/, maps/ and gamefile.d/");
    if (std::find(walk.begin(), walk.end(), id) != walk.end())
        return fail(shown + " is a link to " + (real.empty() ? std::string("a folder") : real) +
                    ", a folder it lies in: the folder would hold itself without end");
    const auto before = taken.find(id);
    if (before != taken.end()) {
        // The link is named, whichever way came first.
        const bool linked_now = !real.empty() || !before->second.second;
        const std::string &link = linked_now ? shown : before->second.first;
        const std::string &other = linked_now ? before->second.first : shown;
        return fail(link + " is a link to a folder the pack's folder takes in already, as " + other +
                    ": each folder is taken in once");
    }
    taken[id] = {shown, !real.empty()};
    if (depth > max_mirror_folder_depth)
        return fail(shown + ": folders nest more than " + std::to_string(max_mirror_folder_depth) +
                    " deep here; the build reads no deeper");
    struct stat mirrored;
    if (fstatat(to, name.c_str(), &mirrored, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(mirrored.st_mode) &&
        !remove_entry(to, name, target))
        return false;
    if (mkdirat(to, name.c_str(), 0777) != 0 && errno != EEXIST) return unwritable(target);
    const descriptor into(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (into.fd < 0) return unwritable(target);
    walk.push_back({status.st_dev, status.st_ino});
    const bool mirrored_folder = mirror_folder(fd.fd, shown, into.fd, target, part, depth);
    walk.pop_back();
    return mirrored_folder;
}

// Opens what the link name of the folder from leads to, which must lie inside the author's
// folder: fd and status are the file or folder there, real its path.
bool folder_mirror::follow_link(int from, const std::string &name, const std::string &shown, descriptor &fd,
                                struct stat &status, std::string &real) {
    char *resolved = realpath(shown.c_str(), nullptr);
    if (!resolved) {
        if (errno == ELOOP) return fail(shown + " is a link in a loop of links, which leads to no file");
        if (errno != ENOENT && errno != ENOTDIR) return unreadable(shown);
        std::vector<char> text(4096);
        const ssize_t length = readlinkat(from, name.c_str(), text.data(), text.size());
        char *folder = realpath(parent_of(shown).c_str(), nullptr);
        const std::string target =
            length > 0 && folder ? lexical_target(folder, std::string(text.data(), size_t(length))) : "";
        std::free(folder);
        if (!target.empty() && inside(target))
            return fail(shown + " is a link to " + target + ", which is not there");
        return fail(shown + " is a link to nothing, outside the pack's folder " + source +
                    ": a pack holds only what its folder holds");
    }
    real = resolved;
    std::free(resolved);
    if (!inside(real))
        return fail(shown + " is a link to " + real + ", outside the pack's folder " + source +
                    ": a pack holds only what its folder holds");

    // Down from the author's folder, following no link: what was checked is what is read.
    descriptor at(dup(root));
    if (at.fd < 0) return unreadable(shown);
    std::vector<std::string> parts;
    for (size_t k = source == "/" ? 1 : source.size() + 1; k < real.size();) {
        size_t end = real.find('/', k);
        if (end == std::string::npos) end = real.size();
        parts.push_back(real.substr(k, end - k));
        k = end + 1;
    }
    if (parts.empty()) {
        if (fstat(at.fd, &status) != 0) return unreadable(shown);
        fd = std::move(at);
        return true;
    }
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        descriptor next(openat(at.fd, parts[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) return unreadable(shown);
        at = std::move(next);
    }
    fd = descriptor(open_entry(at.fd, parts.back(), status));
    if (fd.fd < 0 && errno != 0) return unreadable(shown);
    return true;
}

bool folder_mirror::mirror_folder(int from, const std::string &shown, int to, const std::string &to_shown,
                                  const std::string &part, int depth) {
    std::vector<std::string> names;
    if (!folder_names(from, names)) return unreadable(shown);
    std::vector<std::string> kept;
    for (const std::string &name : names) {
        if (name[0] == '.') continue; // no source
        if (!mirror_entry(from, name, shown + "/" + name, to, to_shown, part, depth + 1)) return false;
        kept.push_back(name);
    }
    return keep_only(to, to_shown, kept);
}

// Removes from the mirror's folder to what is not among the names kept (sorted): what left the
// author's folder leaves the mirror, with a file a stopped run left half written.
bool folder_mirror::keep_only(int to, const std::string &to_shown, const std::vector<std::string> &kept) {
    std::vector<std::string> present;
    if (!folder_names(to, present)) return fail(to_shown + ": can not be read (" + reason() + ")");
    for (const std::string &name : present)
        if (!std::binary_search(kept.begin(), kept.end(), name) &&
            !remove_entry(to, name, to_shown + "/" + name))
            return false;
    return true;
}

bool folder_mirror::mirror_file(int fd, const std::string &shown, int to, const std::string &name,
                                const std::string &to_shown, bool text) {
    std::string whole;
    if (text && !read_open_source_text(fd, shown, whole, error)) return false;
    byte_source bytes{fd, text ? &whole : nullptr};
    bool same = false;
    if (!same_bytes(bytes, shown, to, name, to_shown, same)) return false;
    if (same) return true; // its time stamp stays, and nothing made of it is made again

    if (!bytes.rewind()) return unreadable(shown);
    unlinkat(to, new_file_name, 0);
    const int out = openat(to, new_file_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return unwritable(to_shown);
    std::vector<char> chunk(65536);
    for (;;) {
        const ssize_t got = bytes.next(chunk.data(), chunk.size());
        if (got < 0) {
            const int why = errno;
            close(out);
            unlinkat(to, new_file_name, 0);
            errno = why;
            return unreadable(shown);
        }
        if (got == 0) break;
        if (!write_all(out, chunk.data(), size_t(got))) {
            const int why = errno;
            close(out);
            unlinkat(to, new_file_name, 0);
            errno = why;
            return unwritable(to_shown);
        }
    }
    if (close(out) != 0 || renameat(to, new_file_name, to, name.c_str()) != 0) {
        const int why = errno;
        unlinkat(to, new_file_name, 0);
        errno = why;
        return unwritable(to_shown);
    }
    return true;
}

// Whether the mirror's file name in to holds exactly the bytes the source gives; a mirror entry
// of that name that is no regular file is removed. False after a message.
bool folder_mirror::same_bytes(byte_source &bytes, const std::string &shown, int to, const std::string &name,
                               const std::string &to_shown, bool &same) {
    same = false;
    struct stat status;
    if (fstatat(to, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (!S_ISREG(status.st_mode)) return remove_entry(to, name, to_shown);
    const descriptor mirrored(openat(to, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (mirrored.fd < 0) return true;
    std::vector<char> chunk(65536), kept(65536);
    for (;;) {
        const ssize_t got = bytes.next(chunk.data(), chunk.size());
        if (got < 0) return unreadable(shown);
        const ssize_t held = read_full(mirrored.fd, kept.data(), got > 0 ? size_t(got) : 1);
        if (held != got || std::memcmp(chunk.data(), kept.data(), size_t(got)) != 0) return true;
        if (got == 0) break;
    }
    same = true;
    return true;
}

// Removes the mirror's entry name of the folder to, a folder with all it holds.
bool folder_mirror::remove_entry(int to, const std::string &name, const std::string &to_shown) {
    struct stat status;
    if (fstatat(to, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || unwritable(to_shown);
    if (S_ISDIR(status.st_mode)) {
        const descriptor folder(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::vector<std::string> names;
        if (folder.fd < 0 || !folder_names(folder.fd, names)) return unwritable(to_shown);
        for (const std::string &inner : names)
            if (!remove_entry(folder.fd, inner, to_shown + "/" + inner)) return false;
    }
    if (unlinkat(to, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return unwritable(to_shown);
    return true;
}

} // namespace

bool mirror_pack_folder(const std::string &source_path, const std::string &mirror, std::string &error) {
    char *resolved = realpath(source_path.c_str(), nullptr);
    if (!resolved) return error = source_path + ": can not be read (" + reason() + ")", false;
    const std::string source = resolved;
    std::free(resolved);
    const descriptor root(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return error = source + ": can not be read (" + reason() + ")", false;

    // The mirror is a folder of its own (a work folder of an earlier version held a link here).
    struct stat status;
    if (lstat(mirror.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && unlink(mirror.c_str()) != 0)
        return error = mirror + ": can not be written (" + reason() + ")", false;
    if (mkdir(mirror.c_str(), 0777) != 0 && errno != EEXIST)
        return error = mirror + ": can not be written (" + reason() + ")", false;
    const descriptor to(open(mirror.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (to.fd < 0) return error = mirror + ": can not be written (" + reason() + ")", false;

    if (fstat(to.fd, &status) != 0) return error = mirror + ": can not be read (" + reason() + ")", false;
    folder_mirror walk(source, root.fd, status);
    if (walk.mirror_root(to.fd, mirror)) return true;
    error = walk.error;
    return false;
}
