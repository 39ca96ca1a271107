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

int copy_path(const char* from, char* out, size_t size) {
    int n = std::snprintf(out, size, "%s", from);
    return n < 0 || size_t(n) >= size ? -ENAMETOOLONG : 0;
}

// The folder a file at `path` lies in must take a new name beside it.
int folder_takes_files(const char* path) {
    char folder[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    int n = !slash        ? std::snprintf(folder, sizeof folder, ".")
            : slash == path ? std::snprintf(folder, sizeof folder, "/")
                            : std::snprintf(folder, sizeof folder, "%.*s", int(slash - path), path);
    if (n < 0 || size_t(n) >= sizeof folder) return -ENAMETOOLONG;
    struct stat st;
    if (::stat(folder, &st) != 0) return -errno;
    if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
    return ::access(folder, W_OK | X_OK) == 0 ? 0 : -errno;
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
    struct stat st;
    if (::lstat(path, &st) != 0) {
        if (errno != ENOENT) return -errno;
        if (int rc = copy_path(path, target, target_size); rc != 0) return rc;
        return folder_takes_files(path);
    }
    if (S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (!::realpath(path, real)) return -errno;
        if (::stat(real, &st) != 0) return -errno;
        if (int rc = copy_path(real, target, target_size); rc != 0) return rc;
    } else if (int rc = copy_path(path, target, target_size); rc != 0) {
        return rc;
    }
    if (S_ISDIR(st.st_mode)) return -EISDIR;
    if (!S_ISREG(st.st_mode)) return PLAT_ERR_NOT_REGULAR;
    // A file the user may not change is not replaced either.
    if (::access(target, W_OK) != 0) return -errno;
    return folder_takes_files(target);
}

int plat_output_temporary(const char* target, const char* extension, int* fd, char* name, size_t name_size) {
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
