// The basic file service over the console's folders: "cdfs:", "mc0:", "mc1:" and the
// built-in "rom0:".
#include "platform/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/storage_host.h"

namespace {

using storage_host::medium;

// Descriptors handed out are indexes into the slot table, 0 to 31.
constexpr int FIO_FILES = 32;

enum slot_kind { SLOT_FREE, SLOT_HOST, SLOT_ROM };

// A host slot forwards every call to its host descriptor; a ROM slot serves its text from memory
// and keeps its own read position.
struct fio_slot {
    slot_kind kind;
    int host_fd;
    const char* rom;   // contents of a console ROM file
    int rom_size;
    int rom_pos;
};

// Static storage starts zeroed, so every slot begins as SLOT_FREE.
fio_slot fio_files[FIO_FILES];

// The contents of rom0:ROMVER; its fifth character is rewritten by plat_rom0_set_region.
char rom_version[16] = "0220AC20040614";

// Picks the medium of a device path and returns the path behind the prefix.
enum device { DEVICE_NONE, DEVICE_CD, DEVICE_MC0, DEVICE_MC1, DEVICE_ROM };

// Prefixes are matched case-sensitively at the start of the path; rest is only written on a match,
// and a null path matches nothing.
device split_device(const char* path, const char** rest) {
    static const struct { const char* prefix; device dev; } prefixes[] = {
        {"cdfs:", DEVICE_CD}, {"mc0:", DEVICE_MC0}, {"mc1:", DEVICE_MC1}, {"rom0:", DEVICE_ROM},
    };
    if (!path) return DEVICE_NONE;
    for (const auto& p : prefixes) {
        size_t n = std::strlen(p.prefix);
        if (std::strncmp(path, p.prefix, n) == 0) {
            *rest = path + n;
            return p.dev;
        }
    }
    return DEVICE_NONE;
}

int find_medium(device dev, medium* m) {
    switch (dev) {
    case DEVICE_CD: return storage_host::medium_cd(m);
    case DEVICE_MC0: return storage_host::medium_mc(0, m);
    case DEVICE_MC1: return storage_host::medium_mc(1, m);
    default: return -ENODEV;
    }
}

// Finds the lowest free slot without claiming it: the slot stays free until the caller fills it,
// so an open that fails afterwards leaves nothing to release.
int new_slot() {
    for (int i = 0; i < FIO_FILES; i++)
        if (fio_files[i].kind == SLOT_FREE) return i;
    return -EMFILE;
}

fio_slot* get_slot(int fd) {
    if (fd < 0 || fd >= FIO_FILES || fio_files[fd].kind == SLOT_FREE) return nullptr;
    return &fio_files[fd];
}

int host_open(const char* path, int flags) {
    const char* rest = nullptr;
    device dev = split_device(path, &rest);
    if (dev == DEVICE_NONE) return -ENODEV;
    int slot = new_slot();
    if (slot < 0) return slot;

    if (dev == DEVICE_ROM) {
        while (*rest == '/') rest++;
        if (std::strcmp(rest, "ROMVER") != 0) return -ENOENT;
        // The access bits must be read only, and create, truncate or append are refused.
        if ((flags & FIO_READ_WRITE) != FIO_READ || (flags & (FIO_CREATE | FIO_TRUNCATE | FIO_APPEND)))
            return -EROFS;
        // The size counts the terminating NUL, so a full read returns it too.
        fio_files[slot] = {SLOT_ROM, -1, rom_version, int(std::strlen(rom_version)) + 1, 0};
        return slot;
    }

    medium m;
    int rc = find_medium(dev, &m);
    if (rc < 0) return rc;
    int fd = storage_host::open_file(m, rest, flags);
    if (fd < 0) return fd;
    fio_files[slot] = {SLOT_HOST, fd, nullptr, 0, 0};
    return slot;
}

int host_close(int fd) {
    fio_slot* s = get_slot(fd);
    if (!s) return -EBADF;
    int rc = 0;
    if (s->kind == SLOT_HOST) rc = storage_host::close_fd(s->host_fd);
    *s = {SLOT_FREE, -1, nullptr, 0, 0};
    return rc;
}

int host_read(int fd, void* buf, int n) {
    fio_slot* s = get_slot(fd);
    if (!s) return -EBADF;
    if (n < 0) return -EINVAL;
    if (s->kind == SLOT_HOST) return storage_host::read_fd(s->host_fd, buf, n);
    // Left is clamped at zero because lseek may place the position past the end; with 15 bytes,
    // position 10 and n = 100 the read copies 5.
    int left = s->rom_pos < s->rom_size ? s->rom_size - s->rom_pos : 0;
    int count = n < left ? n : left;
    std::memcpy(buf, s->rom + s->rom_pos, size_t(count));
    s->rom_pos += count;
    return count;
}

int host_write(int fd, const void* buf, int n) {
    fio_slot* s = get_slot(fd);
    if (!s) return -EBADF;
    if (s->kind != SLOT_HOST) return -EROFS;
    return storage_host::write_fd(s->host_fd, buf, n);
}

int host_lseek(int fd, int offset, int whence) {
    fio_slot* s = get_slot(fd);
    if (!s) return -EBADF;
    if (s->kind == SLOT_HOST) return storage_host::seek_fd(s->host_fd, offset, whence);
    // Whence 0, 1 and 2 count from the start, the position and the end; any other value is
    // refused. 64-bit sums keep a large offset from wrapping, and a position past the end is
    // allowed.
    int64_t base = whence == 0 ? 0 : whence == 1 ? s->rom_pos : whence == 2 ? s->rom_size : -1;
    if (base < 0) return -EINVAL;
    int64_t pos = base + offset;
    if (pos < 0 || pos > INT32_MAX) return -EINVAL;
    s->rom_pos = int(pos);
    return s->rom_pos;
}

// Resolves a path for remove, mkdir or rmdir: writable media only.
int resolve_for_change(const char* path, storage_host::resolve_mode mode, char* host) {
    const char* rest = nullptr;
    device dev = split_device(path, &rest);
    // Checks run in order: unknown device, ROM, missing medium, read-only medium, unresolvable
    // path, then the medium's root, which is always refused.
    if (dev == DEVICE_NONE) return -ENODEV;
    if (dev == DEVICE_ROM) return -EROFS;
    medium m;
    int rc = find_medium(dev, &m);
    if (rc < 0) return rc;
    if (m.read_only) return -EROFS;
    rc = storage_host::resolve(m, rest, mode, host);
    if (rc < 0) return rc;
    if (std::strcmp(host, m.dir) == 0) return -EACCES;  // the medium's root itself
    return 0;
}

int host_remove(const char* path) {
    char host[storage_host::HOST_PATH];
    int rc = resolve_for_change(path, storage_host::RESOLVE_ENTRY, host);
    if (rc < 0) return rc;
    return storage_host::delete_file(host);
}

int host_mkdir(const char* path) {
    char host[storage_host::HOST_PATH];
    int rc = resolve_for_change(path, storage_host::RESOLVE_ENTRY, host);
    if (rc < 0) return rc;
    return storage_host::create_folder(host);
}

int host_rmdir(const char* path) {
    char host[storage_host::HOST_PATH];
    int rc = resolve_for_change(path, storage_host::RESOLVE_ENTRY, host);
    if (rc < 0) return rc;
    return storage_host::delete_folder(host);
}

}  // namespace

constexpr fio_service_t fio_host_service = {
    host_open, host_close, host_read, host_write, host_lseek, host_remove, host_mkdir, host_rmdir,
};

fio_service_t fio_service = fio_host_service;

void plat_rom0_set_region(char region) {
    // The fifth character of the version text: 'E' Europe, 'J' Japan, 'A' the rest.
    rom_version[4] = region == 'E' ? 'E' : region == 'J' ? 'J' : 'A';
}

uint8_t plat_boot_rom_region() {
    return uint8_t(rom_version[4]);
}
