/*
 * Reads whole host files into new buffers, maps a host file to its path under the console's CD
 * folder, and makes folders. Reading opens through plat_open_regular, sizes the buffer by fstat
 * and reads until that size is reached; the CD path resolves the file with realpath and strips the
 * CD folder from its front.
 */
#include "host/host_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "host/regular_file.h"
#include "host/storage_host.h"
#include "host/storage_root.h"

unsigned char* plat_read_host_file(const char* path, size_t max_bytes, int* size) {
    const char* kind = nullptr;
    int fd = plat_open_regular(path, &kind);
    if (fd < 0) {
        char why[128];
        plat_open_failure(fd, kind, why, sizeof why);
        std::fprintf(stderr, "cannot open %s: %s\n", path, why);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    // Compared as 64 bits, so a size too large for size_t is refused before it is narrowed.
    if (uint64_t(st.st_size) > max_bytes) {
        std::fprintf(stderr, "cannot read %s: %llu bytes, more than the limit of %zu bytes (%zu MB)\n", path,
                     static_cast<unsigned long long>(st.st_size), max_bytes, max_bytes >> 20);
        ::close(fd);
        return nullptr;
    }
    size_t n = size_t(st.st_size);
    // The byte past the end takes the zero written below, so text reads as a C string; an empty
    // file gets a one-byte buffer.
    unsigned char* data = new (std::nothrow) unsigned char[n + 1];
    if (!data) {
        std::fprintf(stderr, "cannot read %s: no memory for %zu bytes\n", path, n);
        ::close(fd);
        return nullptr;
    }
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, data + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        // A zero read before n bytes means the file shrank after fstat; the partly filled buffer
        // is freed.
        if (r <= 0) {
            if (r < 0) std::fprintf(stderr, "cannot read %s: %s\n", path, std::strerror(errno));
            else std::fprintf(stderr, "cannot read %s: it shrank while it was read\n", path);
            delete[] data;
            ::close(fd);
            return nullptr;
        }
        got += size_t(r);
    }
    ::close(fd);
    data[n] = 0;
    *size = int(n);
    return data;
}

bool plat_storage_cd_path(const char* host, char* out, size_t out_size) {
    // The CD as the console sees it: no CD when its folder leads out of the console.
    storage_host::medium cd;
    if (storage_host::medium_cd(&cd) < 0) return false;
    char real_file[storage_host::HOST_PATH];
    if (!realpath(host, real_file)) return false;
    const char* real_cd = cd.dir;
    size_t len = std::strlen(real_cd);
    // The match must end at a slash: with a CD folder /x/cdfs, /x/cdfs/a gives /a, while
    // /x/cdfsb/a and the folder itself are refused.
    if (std::strncmp(real_cd, real_file, len) != 0 || real_file[len] != '/') return false;
    int n = std::snprintf(out, out_size, "%s", real_file + len);
    return n > 0 && n < int(out_size);
}

int plat_make_folder(const char* path) {
    if (::mkdir(path, 0777) == 0) return 0;
    if (errno != EEXIST) return -errno;
    // Something of that name is there already: only a folder will do.
    struct stat st;
    if (::stat(path, &st) != 0) return -errno;
    // stat follows links, so a link to an existing folder also counts as done.
    return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}
