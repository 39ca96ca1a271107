#include "host/program_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/regular_file.h"

namespace {

constexpr int LINK_HOPS = 40;  // as the kernel follows them

int copy_path(const char* from, char* out, size_t size) {
    int n = std::snprintf(out, size, "%s", from);
    return n < 0 || size_t(n) >= size ? -ENAMETOOLONG : 0;
}

// The folder that holds `path` (".", "/" or the part before its last slash).
int folder_of(const char* path, char* folder, size_t size) {
    const char* slash = std::strrchr(path, '/');
    int n = !slash          ? std::snprintf(folder, size, ".")
            : slash == path ? std::snprintf(folder, size, "/")
                            : std::snprintf(folder, size, "%.*s", int(slash - path), path);
    return n < 0 || size_t(n) >= size ? -ENAMETOOLONG : 0;
}

// The folder a file at `path` lies in must take a new name beside it.
int folder_takes_files(const char* path) {
    char folder[PATH_MAX];
    if (int rc = folder_of(path, folder, sizeof folder); rc != 0) return rc;
    struct stat st;
    if (::stat(folder, &st) != 0) return -errno;
    if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
    return ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : -errno;
}

// Follows `path` through the links it ends in to the name an output writes, which need
// not exist yet: a link's relative target is taken from the link's own folder.
int follow_links(const char* path, char* out, size_t size) {
    char at[PATH_MAX];
    if (int rc = copy_path(path, at, sizeof at); rc != 0) return rc;
    for (int hops = 0; hops <= LINK_HOPS; hops++) {
        struct stat st;
        if (::lstat(at, &st) != 0 || !S_ISLNK(st.st_mode)) return copy_path(at, out, size);
        char link[PATH_MAX];
        ssize_t n = ::readlink(at, link, sizeof link);
        if (n < 0) return -errno;
        if (size_t(n) >= sizeof link) return -ENAMETOOLONG;
        link[n] = 0;
        const char* slash = std::strrchr(at, '/');
        char next[PATH_MAX];
        int m = link[0] == '/' || !slash ? std::snprintf(next, sizeof next, "%s", link)
                                         : std::snprintf(next, sizeof next, "%.*s/%s", int(slash - at), at, link);
        if (m < 0 || size_t(m) >= sizeof next) return -ENAMETOOLONG;
        std::memcpy(at, next, size_t(m) + 1);
    }
    return -ELOOP;
}

// Whether a file renamed over the regular file `target` (whose status is `st`) leaves
// it what it was: its one name, its owner, a folder where the user may replace it.
bool rename_keeps(const char* target, const struct stat& st) {
    if (st.st_nlink != 1 || st.st_uid != ::geteuid()) return false;
    char folder[PATH_MAX];
    struct stat f;
    if (folder_of(target, folder, sizeof folder) != 0 || ::stat(folder, &f) != 0) return false;
    // In another user's sticky folder a rename over a file is the folder owner's call.
    if ((f.st_mode & S_ISVTX) && f.st_uid != ::geteuid()) return false;
    return ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
}

// Makes a file of a new name beside `target` (".rova-PID-N.EXTENSION.part" in its folder),
// this program's only, for an output that takes the target's name once it is whole. 0
// with its descriptor and name, or a negative errno value.
int make_temporary(const char* target, const char* extension, int* fd, char* name, size_t name_size) {
    static std::atomic<unsigned> count{0};
    const char* slash = std::strrchr(target, '/');
    int folder = slash ? int(slash - target) + 1 : 0;
    for (int tries = 0; tries < 100; tries++) {
        int n = std::snprintf(name, name_size, "%.*s.rova-%d-%u.%s.part", folder, target, int(::getpid()),
                              count.fetch_add(1), extension);
        if (n < 0 || size_t(n) >= name_size) return -ENAMETOOLONG;
        *fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (*fd >= 0) return 0;
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

// Opens the regular file `target` to be written over where it is. Nothing is made (a
// sticky folder may refuse a create of another user's file that a plain open allows),
// nothing waits on a named pipe that took its place, and nothing is cut yet.
int open_in_place(const char* target) {
    int fd = ::open(target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? PLAT_ERR_NOT_REGULAR : -errno;
    struct stat st;
    int rc = ::fstat(fd, &st) != 0 ? -errno : !S_ISREG(st.st_mode) ? PLAT_ERR_NOT_REGULAR : 0;
    if (rc == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) rc = -errno;
    if (rc != 0) {
        ::close(fd);
        return rc;
    }
    return fd;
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

// The one spelling of the name an output writes: its links followed, and the folders
// that exist resolved, so that two spellings of a name not yet made compare equal.
int output_name(const char* path, char* out, size_t size, int depth = 0) {
    char target[PATH_MAX];
    if (int rc = follow_links(path, target, sizeof target); rc != 0) return rc;
    if (::realpath(target, out)) return 0;
    char folder[PATH_MAX], real[PATH_MAX];
    if (int rc = folder_of(target, folder, sizeof folder); rc != 0) return rc;
    const char* slash = std::strrchr(target, '/');
    const char* base = slash ? slash + 1 : target;
    bool found = ::realpath(folder, real) != nullptr;
    // A folder not made yet either is spelled as its own folder's.
    if (!found && depth < LINK_HOPS && std::strcmp(folder, target) != 0 && std::strcmp(folder, ".") != 0 &&
        std::strcmp(folder, "/") != 0)
        found = output_name(folder, real, sizeof real, depth + 1) == 0;
    if (!found) return copy_path(target, out, size);
    int n = std::snprintf(out, size, "%s/%s", std::strcmp(real, "/") == 0 ? "" : real, base);
    return n < 0 || size_t(n) >= size ? -ENAMETOOLONG : 0;
}

// An output being written.
struct output {
    plat_output_file file;
    bool in_place = false;     // the file there is written over where it is
    char temporary[PATH_MAX];  // beside it, while the output is not whole (unless in place)
};

// Closes the output's descriptor, and removes its temporary file when it never took the
// name.
int close_output(output* out) {
    int rc = 0;
    if (out->file.fd >= 0 && ::close(out->file.fd) != 0) rc = -errno;
    out->file.fd = -1;
    if (out->temporary[0]) ::unlink(out->temporary);
    out->temporary[0] = 0;
    return rc;
}

// Opens the output at `path` for writing from its start: a temporary file of a new name
// beside the target, or with `in_place`, or where a rename could not keep the file as it
// is, the file itself.
int open_output(const char* path, const char* extension, bool in_place, output* out) {
    *out = output{};
    plat_output_file& f = out->file;
    f.target[0] = out->temporary[0] = 0;
    if (int rc = plat_output_check(path, f.target, sizeof f.target); rc != 0) return rc;
    struct stat st;
    f.made = ::lstat(f.target, &st) != 0;
    if (!f.made && (in_place || !rename_keeps(f.target, st))) {
        f.fd = open_in_place(f.target);
        out->in_place = f.fd >= 0;
        return f.fd >= 0 ? 0 : f.fd;
    }
    int rc = make_temporary(f.target, extension, &f.fd, out->temporary, sizeof out->temporary);
    if (rc != 0 || f.made) return rc;
    // The file that takes the name keeps who may read and write it, and its group where
    // that is not the folder's.
    bool kept = ::fchmod(f.fd, st.st_mode & 07777) == 0;
    struct stat now;
    if (kept && ::fstat(f.fd, &now) == 0 && now.st_gid != st.st_gid) kept = ::fchown(f.fd, uid_t(-1), st.st_gid) == 0;
    if (kept) return 0;
    close_output(out);
    return open_output(path, extension, true, out);
}

// The output's first `length` bytes are whole: a temporary file takes the target's name,
// a file written in place is cut to that length. 0, or a negative errno value.
int commit_output(output* out, uint64_t length) {
    if (out->file.fd < 0) return -EBADF;
    if (out->in_place) return ::ftruncate(out->file.fd, off_t(length)) == 0 ? 0 : -errno;
    // Whatever took the name in the meantime must still be a regular file to be replaced.
    struct stat st;
    if (::lstat(out->file.target, &st) == 0 && !S_ISREG(st.st_mode)) return PLAT_ERR_NOT_REGULAR;
    if (::rename(out->temporary, out->file.target) != 0) return -errno;
    out->temporary[0] = 0;
    return 0;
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

int plat_output_check(const char* path, char* target, size_t target_size) {
    if (!path || !*path) return -ENOENT;
    if (int rc = follow_links(path, target, target_size); rc != 0) return rc;
    struct stat st;
    if (::lstat(target, &st) != 0) return errno == ENOENT ? folder_takes_files(target) : -errno;
    if (S_ISDIR(st.st_mode)) return -EISDIR;
    if (!S_ISREG(st.st_mode)) return PLAT_ERR_NOT_REGULAR;
    // A file the user may not change is not replaced either; one the user may change can
    // always be written in place, whatever its folder allows.
    return ::faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) == 0 ? 0 : -errno;
}

int plat_output_write(const char* path, const char* extension, const uint8_t* bytes, size_t size,
                      plat_output_file* kept) {
    output out;
    int rc = open_output(path, extension, false, &out);
    if (rc != 0) return rc;
    bool written = write_all(out.file.fd, bytes, size);
    rc = written ? commit_output(&out, size) : -errno;
    // A file that a rename cannot replace (a mount point, a folder changed in the
    // meantime) is written in place, as the check before promised.
    if (written && rc != 0 && rc != PLAT_ERR_NOT_REGULAR && !out.in_place && !out.file.made) {
        close_output(&out);
        rc = open_output(path, extension, true, &out);
        if (rc != 0) return rc;
        rc = write_all(out.file.fd, bytes, size) ? commit_output(&out, size) : -errno;
    }
    if (rc == 0 && kept) {
        *kept = out.file;
        return 0;
    }
    int closed = close_output(&out);
    return rc != 0 ? rc : closed;
}

int plat_output_folder_check(const char* path, bool* missing) {
    *missing = false;
    struct stat st;
    if (::stat(path, &st) == 0) return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
    if (errno != ENOENT) return -errno;
    // A link that leads nowhere is not made into a folder by mkdir.
    if (::lstat(path, &st) == 0) return -ENOENT;
    *missing = true;
    // Slashes after the name belong to it, not to the folder it lies in.
    char name[PATH_MAX];
    if (int rc = copy_path(path, name, sizeof name); rc != 0) return rc;
    for (size_t n = std::strlen(name); n > 1 && name[n - 1] == '/'; n--) name[n - 1] = 0;
    return folder_takes_files(name);
}

void plat_output_failure(int rc, const char* path, char* out, size_t out_size) {
    const char* kind = nullptr;
    struct stat st;
    if (rc == PLAT_ERR_NOT_REGULAR && path && ::stat(path, &st) == 0) {
        kind = S_ISFIFO(st.st_mode)   ? "a named pipe"
               : S_ISCHR(st.st_mode)  ? "a character device"
               : S_ISBLK(st.st_mode)  ? "a block device"
               : S_ISSOCK(st.st_mode) ? "a socket"
                                      : nullptr;
    }
    plat_open_failure(rc, kind, out, out_size);
}

bool plat_same_file(const char* a, const char* b) {
    struct stat sa, sb;
    if (!a || !b || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool plat_same_output(const char* a, const char* b) {
    if (plat_same_file(a, b)) return true;
    char x[PATH_MAX], y[PATH_MAX];
    return output_name(a, x, sizeof x) == 0 && output_name(b, y, sizeof y) == 0 && std::strcmp(x, y) == 0;
}

const char* plat_output_input(const char* output, const char* cartridge, const char* script, const char** what) {
    if (cartridge && plat_same_file(output, cartridge)) {
        *what = "the cartridge";
        return cartridge;
    }
    if (script && plat_same_file(output, script)) {
        *what = "the script";
        return script;
    }
    return nullptr;
}
