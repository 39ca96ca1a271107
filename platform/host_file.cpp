/*
 * Host file helpers: read a whole file into memory, map a host path to its place inside the cdfs
 * folder under the storage root, and create a folder.
 */
#include "platform/host_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "platform/storage_root.h"

unsigned char* plat_read_host_file(const char* path, long max_bytes, int* size) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return nullptr;
    }
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    // Files longer than max_bytes, and any whose size cannot be found, are refused.
    if (n < 0 || n > max_bytes || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "%s cannot be read whole\n", path);
        std::fclose(f);
        return nullptr;
    }
    // One byte beyond the data is allocated; the caller frees it with delete[], and *size is
    // written only on success. An empty file gives a one-byte buffer and size 0.
    unsigned char* data = new (std::nothrow) unsigned char[size_t(n) + 1];
    if (!data || std::fread(data, 1, size_t(n), f) != size_t(n)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        delete[] data;
        std::fclose(f);
        return nullptr;
    }
    std::fclose(f);
    *size = int(n);
    return data;
}

bool plat_storage_cd_path(const char* host, char* out, size_t out_size) {
    char cd_dir[4096], real_cd[4096], real_file[4096];
    int n = std::snprintf(cd_dir, sizeof cd_dir, "%s/cdfs", plat_storage_root());
    if (n < 0 || n >= int(sizeof cd_dir)) return false;
    if (!realpath(cd_dir, real_cd) || !realpath(host, real_file)) return false;
    size_t len = std::strlen(real_cd);
    // The '/' check rejects a sibling such as cdfs2 and the folder itself. Example: /r/cdfs and
    // /r/cdfs/a/b.bin give /a/b.bin.
    if (std::strncmp(real_cd, real_file, len) != 0 || real_file[len] != '/') return false;
    n = std::snprintf(out, out_size, "%s", real_file + len);
    return n > 0 && n < int(out_size);
}

int plat_make_folder(const char* path) {
    // An existing entry of that name counts as success; other failures return the negated errno.
    if (::mkdir(path, 0777) != 0 && errno != EEXIST) return -errno;
    return 0;
}
