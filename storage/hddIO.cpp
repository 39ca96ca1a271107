/*
 * Presents one hard-disk partition as a read-write device by mounting it at a "pfsN:" point and
 * prefixing that name to every path passed to the fileXio service. A mount table shared by all
 * instances hands out the free points, and the destructor gives a point back only when this device
 * holds it. Listings filter files but never folders. Sizes above INT_MAX are clamped.
 */
#include "storage/hddIO.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/emu.h"
#include "platform/fileio.h"

namespace {

// Which mount points an hddIO holds; shared by every partition device.
bool mount_used[hddIO::HDD_MOUNT_POINTS];

// The service fills the stat record by DMA on the console.
alignas(64) filexio_stat stat_record;

// "%s%s" of the device's name and a path; false when it does not fit.
bool join(char* out, size_t size, const char* device, const char* path) {
    // Fails on a null path or when the joined name would be cut short: "pfs0:" plus a
    // 1020-character path needs 1025 bytes and does not fit in 1024.
    if (!path) return false;
    int n = std::snprintf(out, size, "%s%s", device, path);
    return n >= 0 && size_t(n) < size;
}

int flags_of(uint32_t mode) {
    uint32_t type = mode & FILEXIO_TYPE_MASK;
    if (type == FILEXIO_TYPE_FOLDER) return AIO_DIR_FOLDER;
    if (type == FILEXIO_TYPE_LINK) return AIO_DIR_LINK;
    return 0;
}

void copy_name(char* out, size_t size, const char* name, size_t limit) {
    size_t n = strnlen(name, limit);
    if (n > size - 1) n = size - 1;
    std::memcpy(out, name, n);
    out[n] = 0;
}

constexpr int PATH_BYTES = 1024;

}  // namespace

hddIO::hddIO(const char* partition) : mountIndex(-1) {
    name[0] = 0;
    status = AIO_STATUS_FAILED;
    int index = -1;
    // Takes the lowest free point: with point 0 held, index is 1 and the name becomes "pfs1:".
    for (int i = 0; i < HDD_MOUNT_POINTS && index < 0; i++)
        if (!mount_used[i]) index = i;
    if (index >= 0) {
        // The name is written even when the mount then fails; mountIndex stays -1, so the
        // destructor leaves that point alone.
        std::snprintf(name, sizeof name, "pfs%d:", index);
        if (partition && fileXioMount(name, partition, 0) >= 0) {
            mount_used[index] = true;
            mountIndex = index;
            status = 0;
            emu_log_info("%s mounted successfully.\n", name);
        }
    }
    // Whoever asked for the device tells the player (the ROM browser's box); the log
    // keeps which partition it was.
    if (status != 0) emu_log_warn("Mount of %s failed!\n", partition ? partition : "(null)");
}

hddIO::~hddIO() {
    // A device that never mounted must not take down a partition another one holds.
    if (mountIndex < 0) return;
    if (fileXioUmount(name) < 0) emu_log_warn("PANIC: fileXioUmount(\"%s\"); failed!\n", name);
    mount_used[mountIndex] = false;
}

int hddIO::open(const char* path, int flags) {
    char full[PATH_BYTES];
    if (!join(full, sizeof full, name, path)) return -1;
    return fileXioOpen(full, flags, 0777);
}

int hddIO::close(int fd) {
    return fileXioClose(fd);
}

int hddIO::read(int fd, void* buf, int n) {
    return fileXioRead(fd, buf, n);
}

int hddIO::write(int fd, const void* buf, int n) {
    return fileXioWrite(fd, buf, n);
}

int hddIO::lseek(int fd, int offset, int whence) {
    return fileXioLseek(fd, offset, whence);
}

int hddIO::remove(const char* path) {
    char full[PATH_BYTES];
    if (!join(full, sizeof full, name, path)) return -1;
    return fileXioRemove(full);
}

int hddIO::rename(const char* oldPath, const char* newPath) {
    char from[PATH_BYTES], to[PATH_BYTES];
    if (!join(from, sizeof from, name, oldPath) || !join(to, sizeof to, name, newPath)) return -1;
    return fileXioRename(from, to);
}

int hddIO::mkdir(const char* path) {
    char full[PATH_BYTES];
    if (!join(full, sizeof full, name, path)) return -1;
    return fileXioMkdir(full, 0777);
}

int hddIO::rmdir(const char* path) {
    char full[PATH_BYTES];
    if (!join(full, sizeof full, name, path)) return -1;
    return fileXioRmdir(full);
}

int hddIO::getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) {
    char full[PATH_BYTES];
    if (!join(full, sizeof full, name, path)) return -1;
    int fd = fileXioDopen(full);
    if (fd < 0) return fd;
    int i = 0;
    // Static, so one record is reused by every listing.
    static filexio_dirent entry;
    while (i < max && fileXioDread(fd, &entry) > 0) {
        char entry_name[sizeof entry.name + 1];
        copy_name(entry_name, sizeof entry_name, entry.name, sizeof entry.name);
        // Skipping "." uses no slot, so up to max other entries still fit.
        if (std::strcmp(entry_name, ".") == 0) continue;
        int flags = flags_of(entry.stat.mode);
        if (!(flags & AIO_DIR_FOLDER) && !matchesFilter(entry_name, filter)) continue;
        copy_name(entries[i].name, sizeof entries[i].name, entry_name, sizeof entry_name);
        entries[i].flags = flags;
        // A size above INT_MAX, such as 3 GB, is reported as INT_MAX.
        entries[i].size = int(entry.stat.size > uint32_t(INT_MAX) ? uint32_t(INT_MAX) : entry.stat.size);
        i++;
    }
    // The directory is closed whether the loop ended at max or after the last entry.
    fileXioDclose(fd);
    return i;
}

int hddIO::stat(const char* path, aio_dir_entry* entry) {
    if (!path || !entry) return -1;
    if (std::strcmp(path, "/") == 0) {
        std::strcpy(entry->name, "/");
        entry->flags = AIO_DIR_FOLDER;
        entry->size = 512;
        return 0;
    }
    char full[PATH_BYTES];
    if (!join(full, sizeof full, name, path)) return -1;
    int rc = fileXioGetStat(full, &stat_record);
    if (rc < 0) return rc;
    // The path is NUL-terminated, so no read limit is needed; only the size of the entry's name
    // cuts it.
    copy_name(entry->name, sizeof entry->name, path, SIZE_MAX);
    entry->flags = flags_of(stat_record.mode);
    entry->size = int(stat_record.size > uint32_t(INT_MAX) ? uint32_t(INT_MAX) : stat_record.size);
    return 0;
}

int hddIO::freeSpace() {
    // Both values are asked of the mounted point's name, and either one failing returns its
    // negative result.
    int zones = fileXioDevctl(name, FILEXIO_DEVCTL_FREE_ZONES, nullptr, 0, nullptr, 0);
    if (zones < 0) return zones;
    int zone_size = fileXioDevctl(name, FILEXIO_DEVCTL_ZONE_SIZE, nullptr, 0, nullptr, 0);
    if (zone_size < 0) return zone_size;
    // Multiplied in 64 bits so that a large partition cannot overflow: 1000 free zones of 8192
    // bytes give 8000 KB.
    uint64_t kb = uint64_t(zones) * uint64_t(zone_size) / 1024;
    return kb > uint64_t(INT_MAX) ? INT_MAX : int(kb);
}

uint32_t hddIO::getStatus() {
    return status;
}

uint32_t hddIO::clearStatus(uint32_t mask) {
    status &= ~mask;
    return status;
}
