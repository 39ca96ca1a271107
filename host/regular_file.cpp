/*
 * Opens host files only when they are regular files, reads them whole and turns failures into
 * text. plat_open_regular checks with stat before the open and with fstat after it, giving a
 * descriptor, -errno, or PLAT_ERR_NOT_REGULAR with a kind phrase; plat_open_failure puts that
 * phrase into the reason.
 */
#include "host/regular_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each non-regular mode a phrase that plat_open_failure puts after "is"; any other mode gets
// the generic fallback.
const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

int plat_open_regular(const char* path, const char** kind) {
    // The stat refuses a pipe or a device before any open; O_NONBLOCK keeps the open
    // from waiting should the path be swapped for one in between, and the fstat then
    // refuses what was really opened.
    struct stat st;
    if (::stat(path, &st) != 0) return -errno;
    if (!S_ISREG(st.st_mode)) {
        if (kind) *kind = file_kind(st.st_mode);
        return PLAT_ERR_NOT_REGULAR;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -errno;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int rc = S_ISREG(st.st_mode) ? -errno : PLAT_ERR_NOT_REGULAR;
        if (kind) *kind = file_kind(st.st_mode);
        ::close(fd);
        return rc;
    }
    return fd;
}

int plat_read_file(int fd, void* buf, int n) {
    if (n < 0) return -EINVAL;
    uint8_t* p = static_cast<uint8_t*>(buf);
    int total = 0;
    while (total < n) {
        ssize_t r = ::read(fd, p + total, size_t(n - total));
        // An interrupted read is retried, and the bytes already counted are kept.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -errno;
        // Zero means end of file, so a count below `n` only happens there.
        if (r == 0) break;
        total += int(r);
    }
    return total;
}

void plat_close_file(int fd) {
    ::close(fd);
}

void plat_open_failure(int rc, const char* kind, char* out, size_t out_size) {
    if (rc == PLAT_ERR_NOT_REGULAR) {
        // A null or generic kind gives the bare reason, so the text never reads "is not a regular
        // file, not a regular file".
        if (std::strcmp(kind ? kind : "", "not a regular file") == 0 || !kind)
            std::snprintf(out, out_size, "not a regular file");
        else
            std::snprintf(out, out_size, "is %s, not a regular file", kind);
    } else {
        std::snprintf(out, out_size, "%s", std::strerror(-rc));
    }
}

