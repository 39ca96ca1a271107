#include "host/program_files.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/regular_file.h"

namespace {

constexpr int LINK_HOPS = 40;  // as the kernel follows them
constexpr long PIPE_FS = 0x50495045;  // the file system of pipes that have no name

// How an output is opened: for writing only, never waiting (a pipe put in a file's place
// in the meantime), never becoming the controlling terminal.
constexpr int OUTPUT_FLAGS = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int copy_path(const char* from, char* out, size_t size) {
    size_t n = std::strlen(from);
    if (n >= size) return -ENAMETOOLONG;
    std::memcpy(out, from, n + 1);
    return 0;
}

// `folder`, a slash and `name` into `out` ("/name" for the root folder).
int join_path(const char* folder, const char* name, char* out, size_t size) {
    size_t f = std::strcmp(folder, "/") == 0 ? 0 : std::strlen(folder);
    size_t n = std::strlen(name);
    if (f + 1 + n >= size) return -ENAMETOOLONG;
    std::memcpy(out, folder, f);
    out[f] = '/';
    std::memcpy(out + f + 1, name, n + 1);
    return 0;
}

// The folder that holds `path` (".", "/" or the part before its last slash).
int folder_of(const char* path, char* folder, size_t size) {
    const char* slash = std::strrchr(path, '/');
    if (!slash || slash == path) return copy_path(slash ? "/" : ".", folder, size);
    size_t n = size_t(slash - path);
    if (n >= size) return -ENAMETOOLONG;
    std::memcpy(folder, path, n);
    folder[n] = 0;
    return 0;
}

// `path` without the slashes after its last name ("/" stays).
int without_end_slashes(const char* path, char* out, size_t size) {
    if (int rc = copy_path(path, out, size); rc != 0) return rc;
    for (size_t n = std::strlen(out); n > 1 && out[n - 1] == '/'; n--) out[n - 1] = 0;
    return 0;
}

// Whether the folder `folder` exists and takes new names: 0, or a negative errno value.
// It is looked up as the folder of a name in it is, a link there followed as one on the
// way rather than as the last name: the kernel's protections of shared sticky folders
// judge only the link at the end of a path.
int folder_takes(const char* folder) {
    char inside[PATH_MAX];
    if (int rc = join_path(folder, ".", inside, sizeof inside); rc != 0) return rc;
    struct stat st;
    if (::stat(inside, &st) != 0) return -errno;
    if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
    return ::faccessat(AT_FDCWD, inside, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : -errno;
}

// The folder a file at `path` lies in must take a new name.
int folder_takes_files(const char* path, plat_output_folders* seen) {
    char folder[PATH_MAX];
    if (int rc = folder_of(path, folder, sizeof folder); rc != 0) return rc;
    if (!seen) return folder_takes(folder);
    if (auto at = seen->takes_files.find(std::string_view(folder)); at != seen->takes_files.end()) return at->second;
    int rc = folder_takes(folder);
    seen->takes_files.emplace(folder, rc);
    return rc;
}

// What stands at `path`: 0 with its status (a link's target's, the link followed by the
// kernel under its protections), or a negative errno value: -ENOENT when nothing is
// there, or when links lead to a name not yet made (`*link` is then true).
int look_at(const char* path, struct stat* st, bool* link) {
    *link = false;
    if (::lstat(path, st) != 0) return -errno;
    if (!S_ISLNK(st->st_mode)) return 0;
    *link = true;
    return ::stat(path, st) == 0 ? 0 : -errno;
}

// Follows `path` through the links it ends in to the name they lead to, which need not
// exist (`*there` tells): a link's relative target is taken from the link's own folder.
// Only names where an output would be made, and keys, come from here; the kernel
// follows the links of every open itself.
int follow_links(const char* path, char* out, size_t size, bool* there) {
    char at[PATH_MAX];
    if (int rc = copy_path(path, at, sizeof at); rc != 0) return rc;
    for (int hops = 0; hops <= LINK_HOPS; hops++) {
        struct stat st;
        *there = ::lstat(at, &st) == 0;
        if (!*there || !S_ISLNK(st.st_mode)) return copy_path(at, out, size);
        char link[PATH_MAX];
        ssize_t n = ::readlink(at, link, sizeof link);
        if (n < 0) return -errno;
        if (size_t(n) >= sizeof link) return -ENAMETOOLONG;
        link[n] = 0;
        char folder[PATH_MAX];
        int rc = link[0] == '/' || !std::strchr(at, '/') ? copy_path(link, at, sizeof at)
                 : folder_of(at, folder, sizeof folder) != 0 ? -ENAMETOOLONG
                                                             : join_path(folder, link, at, sizeof at);
        if (rc != 0) return rc;
    }
    return -ELOOP;
}

int output_name(const char* path, char* out, size_t size, plat_output_folders* seen, int depth, bool absent = false);

// The one spelling of the folder `folder`, made or not: its own where it exists, else
// its folder's with its name; null when even that cannot be found. It lies in `seen`, or
// in `scratch` without one.
const char* folder_name(const char* folder, std::string* scratch, plat_output_folders* seen, int depth) {
    char name[PATH_MAX], real[PATH_MAX];
    if (without_end_slashes(folder, name, sizeof name) != 0) return nullptr;
    if (seen) {
        if (auto at = seen->names.find(std::string_view(name)); at != seen->names.end())
            return at->second.empty() ? nullptr : at->second.c_str();
    }
    bool found = ::realpath(name, real) != nullptr;
    // A folder not made yet either is spelled as its own folder's.
    if (!found && depth < LINK_HOPS && std::strcmp(name, ".") != 0 && std::strcmp(name, "/") != 0)
        found = output_name(name, real, sizeof real, seen, depth + 1) == 0;
    const std::string& kept = seen ? seen->names.emplace(name, found ? real : "").first->second
                                   : (*scratch = found ? real : "");
    return found ? kept.c_str() : nullptr;
}

// The one spelling of the name an output writes: its links followed, and the folders
// that exist resolved, so that two spellings of a name not yet made compare equal.
// `absent`: nothing is at `path`, not even a link, as the caller has just seen.
int output_name(const char* path, char* out, size_t size, plat_output_folders* seen, int depth, bool absent) {
    char target[PATH_MAX], folder[PATH_MAX];
    bool there = false;
    int rc = absent ? copy_path(path, target, sizeof target) : follow_links(path, target, sizeof target, &there);
    if (rc != 0) return rc;
    if (there && ::realpath(target, out)) return 0;
    if (int rc = folder_of(target, folder, sizeof folder); rc != 0) return rc;
    const char* slash = std::strrchr(target, '/');
    const char* base = slash ? slash + 1 : target;
    std::string scratch;
    const char* real = std::strcmp(folder, target) == 0 ? nullptr : folder_name(folder, &scratch, seen, depth);
    return real ? join_path(real, base, out, size) : copy_path(target, out, size);
}

// Whether the folders `a` and `b` are one name, made or not.
bool same_folder_name(const char* a, const char* b, plat_output_folders* seen) {
    std::string x, y;
    const char* p = folder_name(a, &x, seen, 0);
    const char* q = p ? folder_name(b, &y, seen, 0) : nullptr;
    return q && std::strcmp(p, q) == 0;
}

// The key of the file `st` describes, as plat_output_key gives it for a file that is there.
int file_key(const struct stat& st, char* key, size_t key_size) {
    int n = std::snprintf(key, key_size, "file %ju:%ju", uintmax_t(st.st_dev), uintmax_t(st.st_ino));
    return n < 0 || size_t(n) >= key_size ? -ENAMETOOLONG : 0;
}

// The descriptor `fd` that an output open gave must be a regular file: 0, else the reason.
int opened_regular(int fd, struct stat* st) {
    if (::fstat(fd, st) != 0) return -errno;
    return S_ISREG(st->st_mode) ? 0 : S_ISDIR(st->st_mode) ? -EISDIR : PLAT_ERR_NOT_REGULAR;
}

// Removes a file that the output's own exclusive create made, through the folder it was
// made in and only while its name there still leads to it: a name swapped in that folder
// since, or a folder on the way swapped for a link, never sends the removal elsewhere.
void remove_made(const plat_output_file& out) {
    struct stat st, at;
    if (!out.made || out.fd < 0 || out.folder < 0 || ::fstat(out.fd, &st) != 0) return;
    if (::fstatat(out.folder, out.name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && at.st_dev == st.st_dev &&
        at.st_ino == st.st_ino)
        ::unlinkat(out.folder, out.name.c_str(), 0);
}

// Opens the regular file at `path` as `>` opens it, but without cutting it: the open
// with O_CREAT is the one where the kernel applies its protections for files in shared
// sticky folders. A first open without O_CREAT holds the file, so that a file removed
// in between is not made again unseen: both opens must reach it. 0, or the reason.
int open_as_the_shell_would(const char* path) {
    int held = ::open(path, OUTPUT_FLAGS);
    if (held < 0) return -errno;
    struct stat first, second;
    int rc = opened_regular(held, &first);
    if (rc == 0) {
        int fd = ::open(path, OUTPUT_FLAGS | O_CREAT, 0666);
        if (fd < 0) {
            rc = -errno;
        } else {
            rc = opened_regular(fd, &second);
            // The name changed under the check. What the second open reached may be a
            // file of the user's that a link swapped in led to: it is left as it is.
            if (rc == 0 && (second.st_dev != first.st_dev || second.st_ino != first.st_ino)) rc = -EAGAIN;
            ::close(fd);
        }
    }
    ::close(held);
    return rc;
}

bool write_all(int fd, const uint8_t* p, size_t n) {
    uint64_t at = 0;
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, off_t(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
        at += uint64_t(w);
    }
    return true;
}

// Sends what `from` still holds in its buffer to the descriptor `to`: the descriptor
// under `from` stands in for `to` while it is flushed, then is itself again.
void hand_over_buffer(FILE* from, int to) {
    if (__fpending(from) == 0) return;
    int fd = ::fileno(from);
    int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (kept < 0) return;
    if (::dup2(to, fd) >= 0) std::fflush(from);
    // Whatever a flush that failed left behind must not reach the output later.
    __fpurge(from);
    ::dup2(kept, fd);
    ::close(kept);
}

}  // namespace

void host_keep_standard_streams() {
    for (int fd = 0; fd <= 2; fd++) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int got = ::open("/dev/null", O_RDWR);
        // Without /dev/null (a bare chroot) the root folder still holds the place:
        // reads and writes on it fail rather than reaching another file.
        if (got < 0) got = ::open("/", O_RDONLY | O_DIRECTORY);
        if (got < 0) return;
        if (got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
    }
}

int host_stream_key(int fd, char* key, size_t key_size) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return file_key(st, key, key_size) == 0 ? 0 : -1;
}

bool host_move_streams_off_outputs(bool out, bool err) {
    // The descriptors stay where the user sent them, so that /dev/stdout and /dev/fd/1
    // still name that file for the output itself: only the streams the program writes
    // through are moved.
    static FILE* const first_out = stdout;
    static FILE* const first_err = stderr;
    static bool out_moved = false, err_moved = false;
    out = out || out_moved;
    err = err || err_moved;
    if (out == out_moved && err == err_moved) return true;
    FILE* to = out && err ? std::fopen("/dev/null", "we") : out ? first_err : first_out;
    if (!to) return false;
    std::fflush(to);
    if (out && !out_moved) hand_over_buffer(first_out, ::fileno(to));
    if (err && !err_moved) hand_over_buffer(first_err, ::fileno(to));
    if (out) stdout = to;
    if (err) stderr = to;
    out_moved = out;
    err_moved = err;
    return true;
}

int plat_output_check(const char* path, const char* folder_to_be, plat_output_folders* seen) {
    if (!path || !*path) return -ENOENT;
    struct stat st;
    bool link = false;
    int rc = look_at(path, &st, &link);
    if (rc == 0) {
        if (S_ISDIR(st.st_mode)) return -EISDIR;
        return S_ISREG(st.st_mode) ? open_as_the_shell_would(path) : PLAT_ERR_NOT_REGULAR;
    }
    if (rc != -ENOENT) return rc;
    // Nothing is at the name, or links lead to a name not yet made: the kernel followed
    // each of them (one it refuses to follow answers EACCES above), and the open makes
    // the name where they lead.
    char target[PATH_MAX], folder[PATH_MAX];
    bool there = false;
    if ((rc = link ? follow_links(path, target, sizeof target, &there) : copy_path(path, target, sizeof target)) != 0)
        return rc;
    rc = folder_takes_files(target, seen);
    if (rc == -ENOENT && folder_to_be && folder_of(target, folder, sizeof folder) == 0 &&
        same_folder_name(folder, folder_to_be, seen))
        return 0;
    return rc;
}

int plat_output_open(const char* path, plat_output_file* out) {
    *out = plat_output_file{};
    if (!path || !*path) return -ENOENT;
    struct stat st {};
    bool link = false;
    int rc = look_at(path, &st, &link);
    if (rc == 0 && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? -EISDIR : PLAT_ERR_NOT_REGULAR;
    if (rc != 0 && rc != -ENOENT) return rc;
    plat_output_file f;
    char folder[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    int fd = -1;
    if (!*base) {
        // A name that ends in a slash names a folder: the open says which error it is.
        fd = ::open(path, OUTPUT_FLAGS | O_CREAT, 0666);
    } else {
        // The folder is held from here on: a file made in it is only ever removed there.
        // It is opened as the way to a name in it (see folder_takes).
        char inside[PATH_MAX];
        if ((rc = folder_of(path, folder, sizeof folder)) != 0 || (rc = join_path(folder, ".", inside, sizeof inside)) != 0)
            return rc;
        f.folder = ::open(inside, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (f.folder < 0) return -errno;
        f.name = base;
        // Only the run's own exclusive create counts as making the file. A name that is
        // there (a file, or a link, to a file or to a name not yet made) is opened as
        // `>` opens it, and what it reaches is the user's, never removed.
        fd = ::openat(f.folder, base, OUTPUT_FLAGS | O_CREAT | O_EXCL, 0666);
        f.made = fd >= 0;
        if (fd < 0 && errno == EEXIST) {
            // Nothing where a link at the name leads: the open makes it there. Only the
            // words of a failure's message depend on this look.
            struct stat target;
            f.made_at_link = ::fstatat(f.folder, base, &target, 0) != 0 && errno == ENOENT;
            fd = ::openat(f.folder, base, OUTPUT_FLAGS | O_CREAT, 0666);
        }
    }
    if (fd < 0) {
        rc = -errno;
        plat_output_close(&f);
        return rc;
    }
    f.fd = fd;
    st = {};
    rc = opened_regular(fd, &st);
    if (rc == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) rc = -errno;
    // Cut to nothing rather than opened with O_TRUNC: some file systems (FAT through FUSE)
    // leave the old bytes past the new end after O_TRUNC, and cut only to nothing. A file
    // the open made holds nothing yet.
    if (rc == 0 && !f.made && ::ftruncate(fd, 0) != 0) rc = -errno;
    // There, too, the descriptor that cut the file then refuses to make it longer: the
    // file is opened afresh through the descriptor, never through its name again.
    if (rc == 0 && !f.made) {
        char again[64];
        std::snprintf(again, sizeof again, "/proc/self/fd/%d", fd);
        int fresh = ::open(again, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        struct stat now;
        if (fresh >= 0 && ::fstat(fresh, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            ::close(fd);
            f.fd = fresh;
        } else if (fresh >= 0) {
            ::close(fresh);
        }
    }
    if (rc != 0) {
        plat_output_abandon(&f);
        return rc;
    }
    *out = f;
    return 0;
}

int plat_output_close(plat_output_file* out) {
    int rc = out->fd >= 0 && ::close(out->fd) != 0 ? -errno : 0;
    if (out->folder >= 0) ::close(out->folder);
    out->fd = -1;
    out->folder = -1;
    return rc;
}

void plat_output_abandon(plat_output_file* out) {
    remove_made(*out);
    plat_output_close(out);
}

const char* plat_output_left_words(plat_output_left left) {
    switch (left) {
    case PLAT_OUTPUT_LEFT_CUT: return "; the file that was there is left cut short";
    case PLAT_OUTPUT_LEFT_MADE: return "; the file made where the link leads is left there, cut short";
    default: return "";
    }
}

plat_output_left plat_output_leaves(const plat_output_file& f) {
    return f.made ? PLAT_OUTPUT_LEFT_NOTHING : f.made_at_link ? PLAT_OUTPUT_LEFT_MADE : PLAT_OUTPUT_LEFT_CUT;
}

int plat_output_write(const char* path, const uint8_t* bytes, size_t size, plat_output_left* left) {
    if (left) *left = PLAT_OUTPUT_LEFT_NOTHING;
    plat_output_file f;
    if (int rc = plat_output_open(path, &f); rc != 0) return rc;
    if (!write_all(f.fd, bytes, size)) {
        int rc = -errno;
        if (left) *left = plat_output_leaves(f);
        plat_output_abandon(&f);
        return rc;
    }
    plat_output_left leaves = plat_output_leaves(f);
    int rc = plat_output_close(&f);
    // What the file system could not put down leaves the file short of the picture.
    if (rc != 0 && left) *left = leaves;
    return rc;
}

int plat_output_folder_check(const char* path, bool* missing) {
    *missing = false;
    if (!path || !*path) return -ENOENT;
    // A folder, or a link to one, taken as the way to the pictures in it (see folder_takes).
    char inside[PATH_MAX];
    if (int rc = join_path(path, ".", inside, sizeof inside); rc != 0) return rc;
    struct stat st;
    if (::stat(inside, &st) == 0) return 0;
    if (errno != ENOENT) return -errno;
    // A link that leads nowhere is not made into a folder by mkdir.
    if (::lstat(path, &st) == 0) return -ENOENT;
    *missing = true;
    // Slashes after the name belong to it, not to the folder it lies in.
    char name[PATH_MAX];
    if (int rc = without_end_slashes(path, name, sizeof name); rc != 0) return rc;
    return folder_takes_files(name, nullptr);
}

void plat_output_failure(int rc, const char* path, char* out, size_t out_size) {
    const char* kind = nullptr;
    struct stat st;
    struct statfs fs;
    if (rc == PLAT_ERR_NOT_REGULAR && path && ::stat(path, &st) == 0) {
        bool unnamed = S_ISFIFO(st.st_mode) && ::statfs(path, &fs) == 0 && long(fs.f_type) == PIPE_FS;
        kind = unnamed                ? "a pipe"
               : S_ISFIFO(st.st_mode) ? "a named pipe"
               : S_ISCHR(st.st_mode)  ? "a character device"
               : S_ISBLK(st.st_mode)  ? "a block device"
               : S_ISSOCK(st.st_mode) ? "a socket"
                                      : nullptr;
    }
    if (rc == -EAGAIN) {
        std::snprintf(out, out_size, "it changed while it was checked");
        return;
    }
    plat_open_failure(rc, kind, out, out_size);
}

int plat_output_key(const char* path, char* key, size_t key_size, bool* exists, plat_output_folders* seen) {
    *exists = false;
    if (!path || !*path) return -ENOENT;
    struct stat st;
    bool link = false;
    *exists = look_at(path, &st, &link) == 0;
    if (*exists) return file_key(st, key, key_size);
    if (key_size < 6) return -ENAMETOOLONG;
    std::memcpy(key, "name ", 5);
    return output_name(path, key + 5, key_size - 5, seen, 0, !link);
}
