#include "host/storage_host.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/storage_root.h"

namespace storage_host {

namespace {

bool is_separator(char c, bool backslash) {
    return c == '/' || (backslash && c == '\\');
}

int fold(int c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

int compare_entries(const void* a, const void* b) {
    return std::strcmp(static_cast<const entry*>(a)->name, static_cast<const entry*>(b)->name);
}

// Fills `e` from the host entry `path` whose name is `name`. Returns false for entries a
// medium does not show.
bool fill_entry(const medium& m, const char* path, const char* name, entry* e) {
    struct stat st;
    if (::lstat(path, &st) != 0) return false;
    e->link = 0;
    if (S_ISLNK(st.st_mode)) {
        char real[HOST_PATH];
        if (!::realpath(path, real) || !inside(m.dir, real)) return false;
        if (::stat(real, &st) != 0) return false;
        e->link = 1;
    }
    if (S_ISDIR(st.st_mode)) {
        e->folder = 1;
        e->size = 0;
    } else if (S_ISREG(st.st_mode)) {
        // Console records hold 32-bit sizes; a larger file cannot be read there.
        if (uint64_t(st.st_size) > UINT32_MAX) return false;
        e->folder = 0;
        e->size = uint32_t(st.st_size);
    } else {
        return false;
    }
    return copy_text(e->name, sizeof e->name, name);
}

// Files open for writing, each with its folder: a console service's write is on the
// medium once the file is closed, so the close puts the bytes and the file's entry on
// the host's disk before it returns.
constexpr int WRITTEN_FILES = 64;

struct written_file {
    int fd = -1;
    int folder_fd = -1;
};

written_file written_files[WRITTEN_FILES];

// A descriptor of the folder that holds the host path `host`, or -1.
int open_folder_of(const char* host) {
    char folder[HOST_PATH];
    const char* slash = std::strrchr(host, '/');
    if (!slash) return -1;
    size_t n = slash == host ? 1 : size_t(slash - host);
    if (n >= sizeof folder) return -1;
    std::memcpy(folder, host, n);
    folder[n] = 0;
    return ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Puts what the folder `fd` holds on the disk: 0, or a negative errno value.
int sync_folder(int fd) {
    if (::fsync(fd) == 0) return 0;
    int err = errno;
    return no_folder_sync(err) ? 0 : -err;
}

// Puts a change of the folder holding `host` (an entry made, renamed or removed) on the
// disk: 0, or a negative errno value when its sync failed (the change itself is made). A
// folder that cannot be opened cannot be synced either, and is taken as synced.
int sync_folder_of(const char* host) {
    int fd = open_folder_of(host);
    if (fd < 0) return 0;
    int rc = sync_folder(fd);
    ::close(fd);
    return rc;
}

uint64_t usage_of(const char* dir, uint32_t cluster, int depth) {
    uint64_t total = cluster;
    if (depth > 16) return total;
    DIR* d = ::opendir(dir);
    if (!d) return total;
    char path[HOST_PATH];
    while (const dirent* de = ::readdir(d)) {
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
        int n = std::snprintf(path, sizeof path, "%s/%s", dir, de->d_name);
        if (n < 0 || n >= int(sizeof path)) continue;
        struct stat st;
        if (::lstat(path, &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            total += usage_of(path, cluster, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            total += (uint64_t(st.st_size) + cluster - 1) / cluster * cluster;
        }
    }
    ::closedir(d);
    return total;
}

}  // namespace

bool no_folder_sync(int err) {
    return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

bool copy_text(char* dst, int size, const char* src) {
    size_t n = std::strlen(src);
    if (size <= 0) return false;
    if (n >= size_t(size)) {
        dst[0] = 0;
        return false;
    }
    std::memcpy(dst, src, n + 1);
    return true;
}

void copy_cut(char* dst, int size, const char* src) {
    if (size <= 0) return;
    size_t n = strnlen(src, size_t(size - 1));
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool inside(const char* root, const char* path) {
    size_t n = std::strlen(root);
    if (n == 1 && root[0] == '/') return path[0] == '/';
    return std::strncmp(root, path, n) == 0 && (path[n] == 0 || path[n] == '/');
}

int medium_find(const char* sub, int max_name, bool backslash, bool read_only, medium* m) {
    const char* root = plat_storage_root();
    if (!*root) return -ENODEV;
    char path[HOST_PATH];
    int n = std::snprintf(path, sizeof path, "%s/%s", root, sub);
    if (n < 0 || n >= int(sizeof path)) return -ENODEV;
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return -ENODEV;
    char real_root[HOST_PATH];
    if (!::realpath(path, m->dir) || !::realpath(root, real_root)) return -ENODEV;
    if (!inside(real_root, m->dir) || std::strcmp(real_root, m->dir) == 0) return -ENODEV;
    m->max_name = max_name;
    m->backslash = backslash;
    m->read_only = read_only;
    return 0;
}

int medium_mc(int port, medium* m) {
    if (port == 0) return medium_find("mc0", MC_MAX_NAME, false, false, m);
    if (port == 1) return medium_find("mc1", MC_MAX_NAME, false, false, m);
    return -ENODEV;
}

bool partition_name_ok(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > size_t(PARTITION_MAX_NAME)) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < n; i++)
        if (name[i] == '/' || name[i] == '\\' || uint8_t(name[i]) < 0x20) return false;
    return true;
}

int medium_partition(const char* name, medium* m) {
    if (!partition_name_ok(name)) return -EINVAL;
    medium disk;
    if (medium_find("hdd", PFS_MAX_NAME, false, false, &disk) < 0) return -ENODEV;
    char sub[64];
    std::snprintf(sub, sizeof sub, "hdd/%s", name);
    return medium_find(sub, PFS_MAX_NAME, false, false, m) < 0 ? -ENOENT : 0;
}

int resolve(const medium& m, const char* path, resolve_mode mode, char* out) {
    if (!path) return -EINVAL;
    if (std::strlen(path) > size_t(MAX_PATH)) return -ENAMETOOLONG;

    // Fold the path into components first: ".." only ever removes a component that the
    // path itself named, so it can never step above the medium's root.
    char joined[HOST_PATH];
    int len = 0;
    int starts[MAX_PATH / 2 + 2];
    int depth = 0;
    const char* p = path;
    while (*p) {
        while (*p && is_separator(*p, m.backslash)) p++;
        const char* begin = p;
        while (*p && !is_separator(*p, m.backslash)) p++;
        int n = int(p - begin);
        if (n == 0 || (n == 1 && begin[0] == '.')) continue;
        if (n == 2 && begin[0] == '.' && begin[1] == '.') {
            if (depth == 0) return -EACCES;
            len = starts[--depth];
            continue;
        }
        if (n > m.max_name) return -ENAMETOOLONG;
        starts[depth++] = len;
        joined[len++] = '/';
        std::memcpy(joined + len, begin, size_t(n));
        len += n;
    }
    joined[len] = 0;

    char host[HOST_PATH];
    int n = std::snprintf(host, sizeof host, "%s%s", m.dir, joined);
    if (n < 0 || n >= int(sizeof host)) return -ENAMETOOLONG;
    if (depth == 0) {
        std::memcpy(out, m.dir, std::strlen(m.dir) + 1);
        return 0;
    }

    struct stat st;
    if (mode != RESOLVE_ENTRY && ::lstat(host, &st) == 0) {
        char real[HOST_PATH];
        if (!::realpath(host, real)) return -EACCES;  // a link that leads nowhere
        if (!inside(m.dir, real)) return -EACCES;
        std::memcpy(out, real, std::strlen(real) + 1);
        return 0;
    }
    if (mode != RESOLVE_ENTRY && errno != ENOENT) return -errno;
    if (mode == RESOLVE_EXISTING) return -ENOENT;

    // A new entry, or the entry itself: its folder must exist and lie inside the medium.
    int cut = starts[depth - 1];
    char parent[HOST_PATH];
    n = std::snprintf(parent, sizeof parent, "%s%.*s", m.dir, cut, joined);
    if (n < 0 || n >= int(sizeof parent)) return -ENAMETOOLONG;
    char real[HOST_PATH];
    if (!::realpath(parent, real)) return -ENOENT;
    if (!inside(m.dir, real)) return -EACCES;
    if (::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return -ENOTDIR;
    n = std::snprintf(out, HOST_PATH, "%s%s", real, joined + cut);
    if (n < 0 || n >= HOST_PATH) return -ENAMETOOLONG;
    return 0;
}

int open_file(const medium& m, const char* path, int flags) {
    int access = flags & OPEN_ACCESS;
    if (access == 0) return -EINVAL;
    bool writes = access != OPEN_READ || (flags & (OPEN_CREATE | OPEN_TRUNCATE | OPEN_APPEND));
    if (writes && m.read_only) return -EROFS;

    char host[HOST_PATH];
    int rc = resolve(m, path, writes ? RESOLVE_ENTRY : RESOLVE_EXISTING, host);
    if (rc < 0) return rc;
    struct stat st;
    if (::lstat(host, &st) == 0) {
        // A link would take the write to whatever it names (a save's temporary name
        // made a link to the card's icon file, say).
        if (S_ISLNK(st.st_mode)) return -ELOOP;
        if (S_ISDIR(st.st_mode)) return -EISDIR;
        if (!S_ISREG(st.st_mode)) return -EACCES;
    }

    int oflags = access == OPEN_READ ? O_RDONLY : access == OPEN_WRITE ? O_WRONLY : O_RDWR;
    if (flags & OPEN_CREATE) oflags |= O_CREAT;
    if (flags & OPEN_TRUNCATE) oflags |= O_TRUNC;
    if (flags & OPEN_APPEND) oflags |= O_APPEND;
    if (flags & OPEN_EXCLUSIVE) oflags |= O_EXCL;
    // The host path holds no links any more; a link appearing there now is refused, and
    // a special file that appeared cannot block the open.
    int fd = ::open(host, oflags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -errno;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? -EISDIR : -EACCES;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (writes) {
        for (written_file& w : written_files) {
            if (w.fd >= 0) continue;
            w.fd = fd;
            w.folder_fd = open_folder_of(host);
            break;
        }
    }
    return fd;
}

int read_fd(int fd, void* buf, int n) {
    if (n < 0) return -EINVAL;
    uint8_t* p = static_cast<uint8_t*>(buf);
    int total = 0;
    while (total < n) {
        ssize_t r = ::read(fd, p + total, size_t(n - total));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return total > 0 ? total : -errno;
        if (r == 0) break;
        total += int(r);
    }
    return total;
}

int write_fd(int fd, const void* buf, int n) {
    if (n < 0) return -EINVAL;
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    int total = 0;
    while (total < n) {
        ssize_t r = ::write(fd, p + total, size_t(n - total));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return total > 0 ? total : -errno;
        if (r == 0) break;
        total += int(r);
    }
    return total;
}

int seek_fd(int fd, int offset, int whence) {
    int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (how < 0) return -EINVAL;
    off_t pos = ::lseek(fd, off_t(offset), how);
    if (pos < 0) return -errno;
    if (pos > INT_MAX) return -EOVERFLOW;
    return int(pos);
}

int close_fd(int fd) {
    int rc = 0;
    for (written_file& w : written_files) {
        if (w.fd != fd) continue;
        // The bytes first, then the entry that names them. The bytes are the save itself:
        // of their sync's failures only EINVAL (a file that cannot be synced at all) counts
        // as synced, not the answers of a file system that merely has no sync of a folder.
        if (::fsync(fd) != 0 && errno != EINVAL) rc = -errno;
        if (w.folder_fd >= 0) {
            int folder = sync_folder(w.folder_fd);
            if (rc == 0) rc = folder;
            ::close(w.folder_fd);
        }
        w = written_file{};
        break;
    }
    if (::close(fd) != 0 && rc == 0) rc = -errno;
    return rc;
}

int delete_file(const char* host) {
    struct stat st;
    if (::lstat(host, &st) == 0 && S_ISDIR(st.st_mode)) return -EISDIR;
    if (::unlink(host) != 0) return -errno;
    return sync_folder_of(host);
}

int delete_folder(const char* host) {
    if (::rmdir(host) != 0) return -errno;
    return sync_folder_of(host);
}

int create_folder(const char* host) {
    if (::mkdir(host, 0777) != 0) return -errno;
    return sync_folder_of(host);
}

int rename_entry(const char* from, const char* to) {
    struct stat st;
    if (::lstat(to, &st) == 0) return -EEXIST;
    if (::rename(from, to) != 0) return -errno;
    // Once this returns 0 the new name holds on the disk, whatever happens next.
    int rc = sync_folder_of(to);
    const char* a = std::strrchr(from, '/');
    const char* b = std::strrchr(to, '/');
    if (!a || !b || a - from != b - to || std::strncmp(from, to, size_t(a - from)) != 0) {
        int other = sync_folder_of(from);
        if (rc == 0) rc = other;
    }
    return rc;
}

bool is_folder(const char* host) {
    struct stat st;
    return ::stat(host, &st) == 0 && S_ISDIR(st.st_mode);
}

int identify(const char* host, identity* id) {
    struct stat st;
    if (::stat(host, &st) != 0) return -errno;
    id->device = uint64_t(st.st_dev);
    id->inode = uint64_t(st.st_ino);
    return 0;
}

int list_folder(const medium& m, const char* host_dir, listing* out) {
    out->entries = nullptr;
    out->count = 0;
    DIR* d = ::opendir(host_dir);
    if (!d) return -errno;
    int capacity = 0;
    char path[HOST_PATH];
    while (const dirent* de = ::readdir(d)) {
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
        if (std::strlen(de->d_name) > size_t(m.max_name)) continue;
        int n = std::snprintf(path, sizeof path, "%s/%s", host_dir, de->d_name);
        if (n < 0 || n >= int(sizeof path)) continue;
        entry e;
        if (!fill_entry(m, path, de->d_name, &e)) continue;
        if (out->count == capacity) {
            int grown = capacity ? capacity * 2 : 32;
            void* more = std::realloc(out->entries, size_t(grown) * sizeof(entry));
            if (!more) {
                ::closedir(d);
                free_listing(out);
                return -ENOMEM;
            }
            out->entries = static_cast<entry*>(more);
            capacity = grown;
        }
        out->entries[out->count++] = e;
    }
    ::closedir(d);
    if (out->count > 1) std::qsort(out->entries, size_t(out->count), sizeof(entry), compare_entries);
    return out->count;
}

void free_listing(listing* l) {
    std::free(l->entries);
    l->entries = nullptr;
    l->count = 0;
}

int describe(const medium& m, const char* host, entry* e) {
    const char* slash = std::strrchr(host, '/');
    const char* name = slash ? slash + 1 : host;
    if (std::strcmp(host, m.dir) == 0) name = "/";
    if (!fill_entry(m, host, name, e)) return -ENOENT;
    return 0;
}

uint64_t usage(const medium& m, uint32_t cluster) {
    // The root folder itself takes no room of its own.
    return usage_of(m.dir, cluster, 0) - cluster;
}

bool match_pattern(const char* pattern, const char* name, bool ignore_case) {
    // Iterative wildcard match with one backtrack point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' ||
                   (*pattern && (ignore_case ? fold(uint8_t(*pattern)) == fold(uint8_t(*name))
                                             : *pattern == *name))) {
            pattern++;
            name++;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') pattern++;
    return *pattern == 0;
}

bool split_last(const char* path, bool backslash, char* folder, char* last) {
    size_t n = std::strlen(path);
    while (n > 0 && is_separator(path[n - 1], backslash)) n--;
    size_t cut = n;
    while (cut > 0 && !is_separator(path[cut - 1], backslash)) cut--;
    if (n - cut >= size_t(HOST_PATH) || cut >= size_t(HOST_PATH)) return false;
    std::memcpy(last, path + cut, n - cut);
    last[n - cut] = 0;
    if (cut == 0) {
        std::strcpy(folder, "/");
    } else {
        std::memcpy(folder, path, cut);
        folder[cut] = 0;
    }
    return true;
}

}  // namespace storage_host
