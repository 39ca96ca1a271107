// The memory-card library over the folders mc0/ and mc1/.
#include "platform/mc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/storage_host.h"

namespace {

using storage_host::medium;

// Size of the descriptor table; the descriptors mcOpen reports through mcSync are indexes into it,
// 0 to 15.
constexpr int MC_FILES = 16;

// One slot of the descriptor table: whether it holds an open file, and the host descriptor that
// storage_host::open_file returned for it.
struct mc_file {
    bool used;
    int host_fd;
};

// As a namespace-scope array it starts zeroed, so every slot starts unused.
mc_file mc_files[MC_FILES];

// The request waiting for mcSync. A request issued before the last one was synced is
// refused, as the console's library refuses it while busy.
bool pending;
// The MC_CMD_* number of the pending request; pending_result holds its result, and host_sync reads
// both out once.
int pending_cmd;
int pending_result;

// The card each port held at the last look (its folder's identity), so that a new card
// is reported once.
struct card_identity {
    bool present;
    storage_host::identity id;
};

// Indexed by port. host_get_info resets an entry to absent when that card cannot be read, so the
// next card found there counts as new.
card_identity card_seen[2];

// Finishes a request. The console library keeps -1 for "another card" and "nothing
// listed", so a failure never reports it.
int finish(int cmd, int result) {
    // A host failure of -1 becomes -EACCES; any other result passes unchanged.
    if (result == -1) result = -EACCES;
    pending = true;
    pending_cmd = cmd;
    pending_result = result;
    // The request counts as issued even when it failed: its outcome reaches the caller only
    // through mcSync.
    return 0;
}

int card(int port, int slot, medium* m) {
    // Only slot 0 exists; any other slot fails with -ENODEV before the host is asked.
    if (slot != 0) return -ENODEV;
    return storage_host::medium_mc(port, m);
}

bool has_wildcard(const char* s) {
    return std::strpbrk(s, "*?") != nullptr;
}

void fill_record(mc_dir_record* r, const char* name, bool folder, uint32_t size) {
    std::memset(r, 0, sizeof *r);
    r->size = folder ? 0 : size;
    r->attributes = MC_ATTR_READ | MC_ATTR_WRITE | MC_ATTR_EXECUTE | MC_ATTR_EXISTS |
                    (folder ? MC_ATTR_FOLDER : MC_ATTR_FILE);
    storage_host::copy_cut(r->name, sizeof r->name, name);
}

int host_init(int) {
    return 0;
}

int host_get_info(int port, int slot, int* type, int* free_kb, int* format) {
    // -EBUSY goes back directly, not through finish, so the earlier request's result stays waiting
    // for mcSync.
    if (pending) return -EBUSY;
    medium m;
    int rc = card(port, slot, &m);
    storage_host::identity id;
    // A card whose folder cannot be identified is treated as no card.
    if (rc == 0 && storage_host::identify(m.dir, &id) != 0) rc = -ENODEV;
    if (rc < 0) {
        // The port check matters because card() may have failed on a port outside 0-1.
        if (port == 0 || port == 1) card_seen[port] = {};
        return finish(MC_CMD_GET_INFO, rc);
    }
    // Integer division gives whole KB: for example, 3145728 gives 3072 KB used and 5120 KB free.
    uint64_t used_kb = storage_host::usage(m, 1024) / 1024;
    if (type) *type = MC_TYPE_PS2;
    // Usage at or above 8192 KB reports 0 free instead of a negative figure.
    if (free_kb) *free_kb = used_kb >= uint64_t(MC_CAPACITY_KB) ? 0 : int(MC_CAPACITY_KB - used_kb);
    if (format) *format = 1;
    card_identity now = {true, id};
    card_identity& before = card_seen[port];
    // The card is new when nothing was seen before or the folder's device or inode differ. The
    // same folder seen again reports 0.
    bool fresh = !before.present || before.id.device != now.id.device || before.id.inode != now.id.inode;
    before = now;
    // This sets the result without finish, since -1 here is the wanted "another card" result that
    // finish would turn into -EACCES.
    pending = true;
    pending_cmd = MC_CMD_GET_INFO;
    pending_result = fresh ? -1 : 0;
    return 0;
}

int host_open(int port, int slot, const char* path, int flags) {
    if (pending) return -EBUSY;
    medium m;
    int rc = card(port, slot, &m);
    if (rc < 0) return finish(MC_CMD_OPEN, rc);
    int index = -1;
    // This takes the lowest free slot.
    for (int i = 0; i < MC_FILES && index < 0; i++)
        if (!mc_files[i].used) index = i;
    // With all 16 slots in use, nothing is opened on the host.
    if (index < 0) return finish(MC_CMD_OPEN, -EMFILE);
    int fd = storage_host::open_file(m, path, flags);
    if (fd < 0) return finish(MC_CMD_OPEN, fd);
    mc_files[index] = {true, fd};
    // The result is the table index, not the host descriptor.
    return finish(MC_CMD_OPEN, index);
}

mc_file* get_file(int fd) {
    if (fd < 0 || fd >= MC_FILES || !mc_files[fd].used) return nullptr;
    return &mc_files[fd];
}

int host_close(int fd) {
    if (pending) return -EBUSY;
    mc_file* f = get_file(fd);
    if (!f) return finish(MC_CMD_CLOSE, -EBADF);
    // The slot is freed even when the host close fails; that failure is still reported.
    int rc = storage_host::close_fd(f->host_fd);
    *f = {false, -1};
    return finish(MC_CMD_CLOSE, rc);
}

int host_read(int fd, void* buf, int n) {
    if (pending) return -EBUSY;
    mc_file* f = get_file(fd);
    return finish(MC_CMD_READ, f ? storage_host::read_fd(f->host_fd, buf, n) : -EBADF);
}

int host_write(int fd, const void* buf, int n) {
    if (pending) return -EBUSY;
    mc_file* f = get_file(fd);
    return finish(MC_CMD_WRITE, f ? storage_host::write_fd(f->host_fd, buf, n) : -EBADF);
}

int host_seek(int fd, int offset, int origin) {
    if (pending) return -EBUSY;
    mc_file* f = get_file(fd);
    return finish(MC_CMD_SEEK, f ? storage_host::seek_fd(f->host_fd, offset, origin) : -EBADF);
}

// Resolves a path on a card for a change; the card's root cannot be changed.
int resolve_change(int port, int slot, const char* path, storage_host::resolve_mode mode, char* host) {
    medium m;
    int rc = card(port, slot, &m);
    if (rc < 0) return rc;
    rc = storage_host::resolve(m, path, mode, host);
    if (rc < 0) return rc;
    // A path resolving to the card's own folder is refused, so mkdir, delete and rename never act
    // on the root.
    return std::strcmp(host, m.dir) == 0 ? -EACCES : 0;
}

int host_mkdir(int port, int slot, const char* path) {
    if (pending) return -EBUSY;
    char host[storage_host::HOST_PATH];
    int rc = resolve_change(port, slot, path, storage_host::RESOLVE_ENTRY, host);
    if (rc == 0) rc = storage_host::create_folder(host);
    return finish(MC_CMD_MKDIR, rc);
}

int host_remove(int port, int slot, const char* path) {
    if (pending) return -EBUSY;
    char host[storage_host::HOST_PATH];
    int rc = resolve_change(port, slot, path, storage_host::RESOLVE_ENTRY, host);
    // A folder goes as a folder; a file or a link as itself.
    if (rc == 0) rc = storage_host::delete_file(host);
    // delete_file reports -EISDIR for a folder, and only then is delete_folder tried.
    if (rc == -EISDIR) rc = storage_host::delete_folder(host);
    return finish(MC_CMD_DELETE, rc);
}

int host_rename(int port, int slot, const char* old_path, const char* new_name) {
    if (pending) return -EBUSY;
    char from[storage_host::HOST_PATH], to[storage_host::HOST_PATH];
    int rc = resolve_change(port, slot, old_path, storage_host::RESOLVE_ENTRY, from);
    if (rc < 0) return finish(MC_CMD_RENAME, rc);
    char target[storage_host::HOST_PATH];
    // A new_name holding '/' is taken as a whole path on the card. A plain name is joined to
    // old_path's folder: with folder "SAVE", the name "B.DAT" becomes "SAVE/B.DAT".
    if (std::strchr(new_name, '/')) {
        if (!storage_host::copy_text(target, sizeof target, new_name)) return finish(MC_CMD_RENAME, -ENAMETOOLONG);
    } else {
        char folder[storage_host::HOST_PATH], last[storage_host::HOST_PATH];
        if (!storage_host::split_last(old_path, false, folder, last)) return finish(MC_CMD_RENAME, -ENAMETOOLONG);
        int n = std::snprintf(target, sizeof target, "%s/%s", folder, new_name);
        // A negative or truncated snprintf result means the joined path did not fit.
        if (n < 0 || n >= int(sizeof target)) return finish(MC_CMD_RENAME, -ENAMETOOLONG);
    }
    // The target goes through the same check, so a rename onto the root is refused too.
    rc = resolve_change(port, slot, target, storage_host::RESOLVE_ENTRY, to);
    if (rc < 0) return finish(MC_CMD_RENAME, rc);
    return finish(MC_CMD_RENAME, storage_host::rename_entry(from, to));
}

int list(int port, int slot, const char* pattern, int max, mc_dir_record* table) {
    medium m;
    int rc = card(port, slot, &m);
    if (rc < 0) return rc;
    if (!pattern) return -EINVAL;
    if (std::strlen(pattern) > size_t(storage_host::MAX_PATH)) return -ENAMETOOLONG;
    char folder[storage_host::HOST_PATH], last[storage_host::HOST_PATH];
    if (!storage_host::split_last(pattern, false, folder, last)) return -ENAMETOOLONG;
    // A max of zero or below, or an empty last component, lists nothing and succeeds with 0.
    if (max <= 0 || !*last) return 0;

    char host[storage_host::HOST_PATH];
    if (!has_wildcard(last)) {
        // One entry, named exactly.
        if (std::strlen(last) > size_t(m.max_name)) return -ENAMETOOLONG;
        rc = storage_host::resolve(m, pattern, storage_host::RESOLVE_EXISTING, host);
        if (rc < 0) return rc;
        // An exact name that resolves to the root lists nothing.
        if (std::strcmp(host, m.dir) == 0) return 0;
        storage_host::entry e;
        rc = storage_host::describe(m, host, &e);
        if (rc < 0) return rc;
        // The record takes the caller's spelling of the name, not the host's.
        fill_record(&table[0], last, e.folder, e.size);
        return 1;
    }

    rc = storage_host::resolve(m, folder, storage_host::RESOLVE_EXISTING, host);
    if (rc < 0) return rc;
    // A wildcard pattern needs its folder part to be an existing folder.
    if (!storage_host::is_folder(host)) return -ENOTDIR;
    storage_host::listing entries;
    rc = storage_host::list_folder(m, host, &entries);
    if (rc < 0) return rc;
    int count = 0;
    // A card's subfolders hold "." and ".." entries of their own; its root holds none.
    if (std::strcmp(host, m.dir) != 0) {
        static const char* const dots[] = {".", ".."};
        for (const char* name : dots) {
            // The dots go through the pattern too and count against max.
            if (count < max && storage_host::match_pattern(last, name, false))
                fill_record(&table[count++], name, true, 0);
        }
    }
    // The host's order is kept, and the loop stops once max records are filled.
    for (int i = 0; i < entries.count && count < max; i++) {
        const storage_host::entry& e = entries.entries[i];
        if (storage_host::match_pattern(last, e.name, false)) fill_record(&table[count++], e.name, e.folder, e.size);
    }
    storage_host::free_listing(&entries);
    return count;
}

int host_get_dir(int port, int slot, const char* pattern, unsigned, int max, mc_dir_record* table) {
    if (pending) return -EBUSY;
    return finish(MC_CMD_GET_DIR, list(port, slot, pattern, max, table));
}

int host_sync(int, int* cmd, int* result) {
    // Nothing waits here, since each request already finished when issued; mode is ignored. With
    // no request, cmd and result are left untouched.
    if (!pending) return -1;
    // Clearing pending lets the next request be issued.
    pending = false;
    if (cmd) *cmd = pending_cmd;
    if (result) *result = pending_result;
    return 1;
}

}  // namespace

// The entry points, in mc_service_t's member order.
constexpr mc_service_t mc_host_service = {
    host_init, host_get_info, host_open, host_close, host_read, host_write, host_seek,
    host_mkdir, host_get_dir, host_remove, host_rename, host_sync,
};

// Every mc* inline calls through this copy, so assigning another table to it redirects them all.
mc_service_t mc_service = mc_host_service;
