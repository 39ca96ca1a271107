// The USB mass-storage client over the folder usb/.
#include "platform/usb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/storage_host.h"
#include "platform/fileio.h"

namespace {

using storage_host::medium;

// At most four searches are open at once; one more dir_first returns -EMFILE until a handle is
// closed.
constexpr int SEARCHES = 4;
// At most eight files are open at once; handles are indices 0..7 and a ninth open returns -EMFILE.
constexpr int FILES = 8;

// One open search, whose handle is its index in searches. Position k from 2 is list.entries[k-2],
// so a listing of 3 entries ends when next reaches 5.
struct search {
    bool used;
    bool dots;  // "." and ".." come first
    int next;   // 0, 1: the dots; from 2 the listing
    char pattern[storage_host::HOST_PATH];
    storage_host::listing list;
};

search searches[SEARCHES];

struct usb_file {
    bool used;
    int host_fd;
};

usb_file files[FILES];

// Decides in host_dir_first between a one-entry lookup and listing the folder.
bool has_wildcard(const char* s) {
    return std::strpbrk(s, "*?") != nullptr;
}

// The whole record is zeroed first so the reserved bytes are always 0; files carry the archive
// attribute and folders report size 0 whatever size is passed.
void fill_record(umass_dir_record* r, const char* name, bool folder, uint32_t size) {
    std::memset(r, 0, sizeof *r);
    r->attributes = folder ? UMASS_ATTR_FOLDER : UMASS_ATTR_ARCHIVE;
    r->size = folder ? 0 : size;
    storage_host::copy_cut(r->name, sizeof r->name, name);
}

// Delivers the next record of a search that the attributes allow; false at the end.
bool next_record(search& s, uint32_t attributes, umass_dir_record* record) {
    // Without UMASS_ATTR_FOLDER both dots and every folder entry are skipped; files pass whatever
    // the other bits hold.
    bool folders = (attributes & UMASS_ATTR_FOLDER) != 0;
    for (;;) {
        // Both dot positions are used up even when not delivered, so a root search or a pattern
        // rejecting them moves straight on to the listing.
        if (s.next < 2) {
            const char* name = s.next == 0 ? "." : "..";
            s.next++;
            if (s.dots && folders && storage_host::match_pattern(s.pattern, name, true)) {
                fill_record(record, name, true, 0);
                return true;
            }
            continue;
        }
        int i = s.next - 2;
        // next is not advanced past the end, so every later call also returns false.
        if (i >= s.list.count) return false;
        s.next++;
        const storage_host::entry& e = s.list.entries[i];
        if (e.folder && !folders) continue;
        if (!storage_host::match_pattern(s.pattern, e.name, true)) continue;
        fill_record(record, e.name, e.folder, e.size);
        return true;
    }
}

// Binding needs no work on the host and always succeeds.
int host_bind() {
    return 0;
}

// 1 while the drive's folder is present, 0 otherwise; the medium's details are discarded.
int host_status() {
    medium m;
    return storage_host::medium_usb(&m) == 0 ? 1 : 0;
}

// Frees the listing and releases the slot, whose index the next dir_first may hand out again.
void end_search(search& s) {
    storage_host::free_listing(&s.list);
    s.used = false;
}

int host_dir_first(const char* pattern, uint32_t attributes, umass_dir_record* record) {
    medium m;
    int rc = storage_host::medium_usb(&m);
    if (rc < 0) return rc;
    if (!pattern) return -EINVAL;
    // Checked before splitting, so the parts fit the HOST_PATH buffers below.
    if (std::strlen(pattern) > size_t(storage_host::MAX_PATH)) return -ENAMETOOLONG;
    int index = -1;
    for (int i = 0; i < SEARCHES && index < 0; i++)
        if (!searches[i].used) index = i;
    if (index < 0) return -EMFILE;
    search& s = searches[index];

    char folder[storage_host::HOST_PATH], last[storage_host::HOST_PATH];
    if (!storage_host::split_last(pattern, true, folder, last)) return -ENAMETOOLONG;
    // A pattern with an empty last component finds nothing.
    if (!*last) return -ENOENT;
    char host[storage_host::HOST_PATH];
    if (!has_wildcard(last)) {
        // A search for one name finds that entry alone.
        if (std::strlen(last) > size_t(m.max_name)) return -ENAMETOOLONG;
        rc = storage_host::resolve(m, pattern, storage_host::RESOLVE_EXISTING, host);
        if (rc < 0) return rc;
        storage_host::entry e;
        // The medium's own root folder is never reported as an entry.
        if (std::strcmp(host, m.dir) == 0 || storage_host::describe(m, host, &e) < 0) return -ENOENT;
        if (e.folder && !(attributes & UMASS_ATTR_FOLDER)) return -ENOENT;
        fill_record(record, last, e.folder, e.size);
        // The slot is held with no listing and next at 2, so dir_next reports the end at once, yet
        // the handle must still be closed with dir_close.
        s = {};
        s.used = true;
        s.next = 2;
        return index;
    }

    rc = storage_host::resolve(m, folder, storage_host::RESOLVE_EXISTING, host);
    if (rc < 0) return rc;
    if (!storage_host::is_folder(host)) return -ENOTDIR;
    s = {};
    rc = storage_host::list_folder(m, host, &s.list);
    if (rc < 0) return rc;
    s.used = true;
    // Only subfolders yield "." and ".."; when the folder resolves to the medium root, neither is
    // produced.
    s.dots = std::strcmp(host, m.dir) != 0;
    std::memcpy(s.pattern, last, std::strlen(last) + 1);
    // When nothing matches, the slot is released here and no handle is returned, so the caller has
    // nothing to close.
    if (!next_record(s, attributes, record)) {
        end_search(s);
        return -ENOENT;
    }
    return index;
}

int host_dir_next(int handle, uint32_t attributes, umass_dir_record* record) {
    if (handle < 0 || handle >= SEARCHES || !searches[handle].used) return -EBADF;
    return next_record(searches[handle], attributes, record) ? 0 : -ENOENT;
}

int host_dir_close(int handle) {
    if (handle < 0 || handle >= SEARCHES || !searches[handle].used) return -EBADF;
    end_search(searches[handle]);
    return 0;
}

// The flags are ignored: every file is opened for reading only.
int host_open(const char* path, int) {
    medium m;
    int rc = storage_host::medium_usb(&m);
    if (rc < 0) return rc;
    int index = -1;
    for (int i = 0; i < FILES && index < 0; i++)
        if (!files[i].used) index = i;
    if (index < 0) return -EMFILE;
    int fd = storage_host::open_file(m, path, FIO_READ);
    if (fd < 0) return fd;
    files[index] = {true, fd};
    return index;
}

int host_close(int handle) {
    if (handle < 0 || handle >= FILES || !files[handle].used) return -EBADF;
    int rc = storage_host::close_fd(files[handle].host_fd);
    // The slot is freed even if close_fd fails; its result is still returned.
    files[handle] = {false, -1};
    return rc;
}

int host_read(int handle, void* buf, int n) {
    if (handle < 0 || handle >= FILES || !files[handle].used) return -EBADF;
    // A request for 20000 bytes reads at most 16384, so callers must loop for more.
    if (n > UMASS_READ_MAX) n = UMASS_READ_MAX;
    return storage_host::read_fd(files[handle].host_fd, buf, n);
}

}  // namespace

constexpr umass_service_t umass_host_service = {
    host_bind, host_status, host_dir_first, host_dir_next, host_dir_close, host_open, host_close, host_read,
};

// The umass_* wrappers call through this copy, so the live table can be swapped by assigning
// another one.
umass_service_t umass_service = umass_host_service;
