// The extended file service over the hard disk's folder: partitions are the folders in
// hdd/, mounted at "pfs0:", "pfs1:", ...
#include "platform/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/storage_host.h"

namespace {

using storage_host::medium;

// Mount indices come from the single digit after "pfs", so they run 0 to 9 and always fit these
// ten entries.
constexpr int MOUNT_POINTS = 10;
// Descriptors handed out are slot indices, 0 to 31; get_slot and host_close reject any other
// value.
constexpr int XIO_FILES = 32;
// Partitions count as 1024 MB; PFS hands out space in 8 KB zones.
constexpr uint64_t PARTITION_BYTES = 1024ull << 20;
constexpr uint32_t ZONE_SIZE = 8192;

// A free mount point has used false; partition holds a NUL-terminated name, copied whole from
// partition_of's buffer of the same size.
struct mount_point {
    bool used;
    char partition[storage_host::PARTITION_MAX_NAME + 1];
};

mount_point mounts[MOUNT_POINTS];

// SLOT_HOST owns host_fd, SLOT_FOLDER owns a listing, and SLOT_PARTITION owns nothing; it only
// records that an "hdd0:" path was opened.
enum slot_kind { SLOT_FREE, SLOT_HOST, SLOT_PARTITION, SLOT_FOLDER };

struct xio_slot {
    slot_kind kind;
    int host_fd;
    storage_host::listing list;
    int next;  // folder listings: 0 ".", 1 "..", then list entries from 2
};

// Zero-initialised at namespace scope, so every slot starts as SLOT_FREE, the first enumerator.
xio_slot xio_files[XIO_FILES];

// Finds a slot but does not reserve it: the caller must fill it before the next call. In host_open
// and host_dopen, a later failure simply leaves it free.
int new_slot() {
    for (int i = 0; i < XIO_FILES; i++)
        if (xio_files[i].kind == SLOT_FREE) return i;
    return -EMFILE;
}

// Checks both range and kind, so reading a folder descriptor or listing a file descriptor gets
// null, and the callers return -EBADF.
xio_slot* get_slot(int fd, slot_kind kind) {
    if (fd < 0 || fd >= XIO_FILES || xio_files[fd].kind != kind) return nullptr;
    return &xio_files[fd];
}

// "pfsN:" at the start of `path`: the mount index, with `rest` after the colon.
int mount_index(const char* path, const char** rest) {
    // Exactly one digit and then a colon: "pfs3:/a" gives 3 with rest "/a", while "pfs10:" fails
    // because its fifth character is not ':'.
    if (!path || std::strncmp(path, "pfs", 3) != 0) return -ENODEV;
    if (path[3] < '0' || path[3] > '9' || path[4] != ':') return -ENODEV;
    *rest = path + 5;
    return path[3] - '0';
}

// The partition mounted at the start of `path`, and the path inside it.
int mounted_medium(const char* path, medium* m, const char** rest) {
    int index = mount_index(path, rest);
    if (index < 0) return index;
    // The partition is looked up again on every call, so medium_partition's own error passes
    // through if its folder is gone.
    if (!mounts[index].used) return -ENODEV;
    return storage_host::medium_partition(mounts[index].partition, m);
}

// "hdd0:NAME" or "hdd0:NAME,SIZE": the partition name into `name`.
int partition_of(const char* path, char* name, bool allow_size) {
    // With allow_size, "hdd0:save,128M" gives "save", and the size after the comma is ignored. The
    // length check comes before memcpy so the copy and terminator stay within PARTITION_MAX_NAME +
    // 1 bytes.
    if (!path || std::strncmp(path, "hdd0:", 5) != 0) return -ENODEV;
    const char* p = path + 5;
    const char* comma = std::strchr(p, ',');
    size_t n = comma ? size_t(comma - p) : std::strlen(p);
    if (comma && !allow_size) return -EINVAL;
    if (n > size_t(storage_host::PARTITION_MAX_NAME)) return -ENAMETOOLONG;
    std::memcpy(name, p, n);
    name[n] = 0;
    return storage_host::partition_name_ok(name) ? 0 : -EINVAL;
}

int host_mount(const char* point, const char* partition, int) {
    const char* rest = nullptr;
    int index = mount_index(point, &rest);
    // A mount point must be exactly "pfsN:"; anything after the colon is -EINVAL.
    if (index < 0 || *rest) return -EINVAL;
    if (mounts[index].used) return -EBUSY;
    char name[storage_host::PARTITION_MAX_NAME + 1];
    int rc = partition_of(partition, name, false);
    if (rc < 0) return rc;
    medium m;
    // Mounting never creates a partition: it must already resolve.
    rc = storage_host::medium_partition(name, &m);
    if (rc < 0) return rc;
    mounts[index].used = true;
    std::memcpy(mounts[index].partition, name, sizeof name);
    return 0;
}

int host_umount(const char* point) {
    const char* rest = nullptr;
    int index = mount_index(point, &rest);
    if (index < 0 || *rest) return -EINVAL;
    if (!mounts[index].used) return -ENODEV;
    // Open descriptors do not refer to the mount, so their host files and listings stay usable
    // after an unmount.
    mounts[index] = {};
    return 0;
}

int open_partition(const char* path, int flags) {
    char name[storage_host::PARTITION_MAX_NAME + 1];
    // A size suffix is accepted only together with FIO_CREATE.
    int rc = partition_of(path, name, (flags & FIO_CREATE) != 0);
    if (rc < 0) return rc;
    medium m;
    rc = storage_host::medium_partition(name, &m);
    if (rc == -ENOENT && (flags & FIO_CREATE)) {
        medium disk;
        rc = storage_host::medium_find("hdd", storage_host::PFS_MAX_NAME, false, false, &disk);
        if (rc < 0) return rc;
        char host[storage_host::HOST_PATH];
        // The new partition is a folder inside the hdd medium's folder; n at or past the buffer
        // size means the path was truncated.
        int n = std::snprintf(host, sizeof host, "%s/%s", disk.dir, name);
        if (n < 0 || n >= int(sizeof host)) return -ENAMETOOLONG;
        rc = storage_host::create_folder(host);
        if (rc < 0) return rc;
    }
    // Here rc is create_folder's result when one was created, otherwise medium_partition's.
    if (rc < 0) return rc;
    int slot = new_slot();
    if (slot < 0) return slot;
    // The slot holds no host file: only host_close accepts it, and read, write and seek give
    // -EBADF.
    xio_files[slot] = {SLOT_PARTITION, -1, {}, 0};
    return slot;
}

int host_open(const char* path, int flags, int) {
    // "hdd0:" paths open partitions; every other path needs a mounted "pfsN:".
    if (path && std::strncmp(path, "hdd0:", 5) == 0) return open_partition(path, flags);
    medium m;
    const char* rest = nullptr;
    int rc = mounted_medium(path, &m, &rest);
    if (rc < 0) return rc;
    int slot = new_slot();
    if (slot < 0) return slot;
    int fd = storage_host::open_file(m, rest, flags);
    if (fd < 0) return fd;
    xio_files[slot] = {SLOT_HOST, fd, {}, 0};
    return slot;
}

int host_close(int fd) {
    if (fd < 0 || fd >= XIO_FILES) return -EBADF;
    xio_slot& s = xio_files[fd];
    // Folder slots are closed only by host_dclose, which also frees their listing.
    if (s.kind != SLOT_HOST && s.kind != SLOT_PARTITION) return -EBADF;
    int rc = 0;
    if (s.kind == SLOT_HOST) rc = storage_host::close_fd(s.host_fd);
    // The slot is freed even when close_fd fails; its error is still returned.
    s = {SLOT_FREE, -1, {}, 0};
    return rc;
}

int host_read(int fd, void* buf, int n) {
    xio_slot* s = get_slot(fd, SLOT_HOST);
    return s ? storage_host::read_fd(s->host_fd, buf, n) : -EBADF;
}

int host_write(int fd, const void* buf, int n) {
    xio_slot* s = get_slot(fd, SLOT_HOST);
    return s ? storage_host::write_fd(s->host_fd, buf, n) : -EBADF;
}

int host_lseek(int fd, int offset, int whence) {
    xio_slot* s = get_slot(fd, SLOT_HOST);
    return s ? storage_host::seek_fd(s->host_fd, offset, whence) : -EBADF;
}

// Resolves a path on a mounted partition; the root itself cannot be changed.
int resolve_mounted(const char* path, storage_host::resolve_mode mode, char* host, bool allow_root) {
    medium m;
    const char* rest = nullptr;
    int rc = mounted_medium(path, &m, &rest);
    if (rc < 0) return rc;
    rc = storage_host::resolve(m, rest, mode, host);
    if (rc < 0) return rc;
    // The exact match of the resolved path with the medium's folder marks the partition root,
    // which remove, mkdir, rmdir and rename all refuse with -EACCES.
    if (!allow_root && std::strcmp(host, m.dir) == 0) return -EACCES;
    return 0;
}

int host_remove(const char* path) {
    char host[storage_host::HOST_PATH];
    int rc = resolve_mounted(path, storage_host::RESOLVE_ENTRY, host, false);
    if (rc < 0) return rc;
    return storage_host::delete_file(host);
}

int host_mkdir(const char* path, int) {
    char host[storage_host::HOST_PATH];
    int rc = resolve_mounted(path, storage_host::RESOLVE_ENTRY, host, false);
    if (rc < 0) return rc;
    return storage_host::create_folder(host);
}

int host_rmdir(const char* path) {
    char host[storage_host::HOST_PATH];
    int rc = resolve_mounted(path, storage_host::RESOLVE_ENTRY, host, false);
    if (rc < 0) return rc;
    return storage_host::delete_folder(host);
}

int host_rename(const char* old_path, const char* new_path) {
    const char* rest = nullptr;
    int a = mount_index(old_path, &rest);
    // Both calls write the same rest; here they only check that each path names a mount.
    int b = mount_index(new_path, &rest);
    if (a < 0 || b < 0) return -ENODEV;
    // Both paths must be on the same mount point, even if two points show the same partition.
    if (a != b) return -EXDEV;
    char from[storage_host::HOST_PATH], to[storage_host::HOST_PATH];
    int rc = resolve_mounted(old_path, storage_host::RESOLVE_ENTRY, from, false);
    if (rc < 0) return rc;
    rc = resolve_mounted(new_path, storage_host::RESOLVE_ENTRY, to, false);
    if (rc < 0) return rc;
    // A rename never replaces another entry.
    return storage_host::rename_entry(from, to);
}

void fill_stat(const storage_host::entry& e, filexio_stat* st) {
    std::memset(st, 0, sizeof *st);
    // A link is tested first, so a link to a folder reports as a link.
    uint32_t type = e.link ? FILEXIO_TYPE_LINK : e.folder ? FILEXIO_TYPE_FOLDER : FILEXIO_TYPE_FILE;
    // The nine low mode bits are always all set.
    st->mode = type | 0x1FF;
    st->size = e.folder ? 512 : e.size;
}

int host_getstat(const char* path, filexio_stat* st) {
    medium m;
    const char* rest = nullptr;
    int rc = mounted_medium(path, &m, &rest);
    if (rc < 0) return rc;
    char host[storage_host::HOST_PATH];
    // Unlike remove or mkdir, getstat may describe the partition root.
    rc = storage_host::resolve(m, rest, storage_host::RESOLVE_EXISTING, host);
    if (rc < 0) return rc;
    storage_host::entry e;
    rc = storage_host::describe(m, host, &e);
    if (rc < 0) return rc;
    fill_stat(e, st);
    return 0;
}

int host_format(const char*, const char* partition, const void*, int) {
    char name[storage_host::PARTITION_MAX_NAME + 1];
    int rc = partition_of(partition, name, false);
    if (rc < 0) return rc;
    // A partition on the host is a folder: it is ready as soon as it exists, and
    // formatting never deletes what the player put there.
    medium m;
    // The mount point and option arguments are ignored; an unknown partition gives
    // medium_partition's error.
    return storage_host::medium_partition(name, &m);
}

int host_dopen(const char* path) {
    medium m;
    const char* rest = nullptr;
    int rc = mounted_medium(path, &m, &rest);
    if (rc < 0) return rc;
    char host[storage_host::HOST_PATH];
    rc = storage_host::resolve(m, rest, storage_host::RESOLVE_EXISTING, host);
    if (rc < 0) return rc;
    // Checked before a slot is taken, so a non-folder costs no slot.
    if (!storage_host::is_folder(host)) return -ENOTDIR;
    int slot = new_slot();
    if (slot < 0) return slot;
    storage_host::listing list;
    rc = storage_host::list_folder(m, host, &list);
    if (rc < 0) return rc;
    // The slot takes over the listing; host_dclose frees it.
    xio_files[slot] = {SLOT_FOLDER, -1, list, 0};
    return slot;
}

int host_dread(int fd, filexio_dirent* out) {
    xio_slot* s = get_slot(fd, SLOT_FOLDER);
    if (!s) return -EBADF;
    // PFS lists "." and ".." in every folder, its root included.
    storage_host::entry e;
    // With three list entries, next runs 0 to 4 and returns ".", "..", then entries 0 to 2. At 5
    // it returns 0 without advancing, so further reads keep returning 0.
    if (s->next < 2) {
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.name, s->next == 0 ? "." : "..");
        e.folder = 1;
    } else if (s->next - 2 < s->list.count) {
        e = s->list.entries[s->next - 2];
    } else {
        return 0;
    }
    s->next++;
    fill_stat(e, &out->stat);
    std::memcpy(out->name, e.name, sizeof out->name);
    return 1;
}

int host_dclose(int fd) {
    xio_slot* s = get_slot(fd, SLOT_FOLDER);
    if (!s) return -EBADF;
    storage_host::free_listing(&s->list);
    *s = {SLOT_FREE, -1, {}, 0};
    return 0;
}

int host_devctl(const char* name, int command, void*, int, void*, int) {
    medium m;
    const char* rest = nullptr;
    int rc = mounted_medium(name, &m, &rest);
    if (rc < 0) return rc;
    // The name must be a mounted "pfsN:" before any command is answered.
    if (command == FILEXIO_DEVCTL_ZONE_SIZE) return int(ZONE_SIZE);
    if (command == FILEXIO_DEVCTL_FREE_ZONES) {
        uint64_t used = storage_host::usage(m, ZONE_SIZE);
        // Free zones are what usage leaves of 1024 MB: 16 MB used gives (1073741824 − 16777216) /
        // 8192 = 129024. Usage at or over 1024 MB gives 0, and the largest result, 131072, fits an
        // int.
        return used >= PARTITION_BYTES ? 0 : int((PARTITION_BYTES - used) / ZONE_SIZE);
    }
    return -EINVAL;
}

}  // namespace

// Aggregate initialisation is positional, so this order must match the field order of
// filexio_service_t.
constexpr filexio_service_t filexio_host_service = {
    host_mount, host_umount, host_open, host_close, host_read, host_write, host_lseek,
    host_remove, host_mkdir, host_rmdir, host_rename, host_getstat, host_format,
    host_dopen, host_dread, host_dclose, host_devctl,
};

// A non-const copy of the table, defined outside the anonymous namespace so other files can reach
// it.
filexio_service_t filexio_service = filexio_host_service;
