// The CD/DVD client over the folder cdfs/.
#include "platform/cdvd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "host/storage_host.h"

namespace {

using storage_host::medium;

// A folder's record always reports this many bytes, whatever size it is given.
constexpr uint32_t SECTOR = 2048;

// Clears the whole record first, so the reserved bytes and everything after the name's terminator
// are zero; the name is cut to fit the record.
void fill_record(cdvd_dir_record* r, const char* name, bool folder, uint32_t size, uint32_t sector) {
    std::memset(r, 0, sizeof *r);
    r->sector = sector;
    r->size = folder ? SECTOR : size;
    r->properties = folder ? CDVD_PROP_FOLDER : 0;
    storage_host::copy_cut(r->name, sizeof r->name, name);
}

// Whether the file name ends in one of the extensions of the list.
bool extension_listed(const char* extensions, const char* name) {
    if (!extensions) return true;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    // The length counts the dot, so each list entry is compared against the name's tail from its
    // last '.', dot included, in any case: ".bin" matches "GAME.BIN", both four characters long.
    size_t dot_len = std::strlen(dot);
    const char* p = extensions;
    // Runs of spaces and commas give empty entries, which the n > 0 test passes over.
    while (*p) {
        while (*p == ' ' || *p == ',') p++;
        const char* begin = p;
        while (*p && *p != ' ' && *p != ',') p++;
        size_t n = size_t(p - begin);
        if (n > 0 && n == dot_len && strncasecmp(begin, dot, n) == 0) return true;
    }
    return false;
}

int host_init() {
    return 0;
}

int host_find_file(const char* path, cdvd_dir_record* record) {
    medium m;
    // Every failure, a missing disc included, comes back as 0 rather than an error code.
    if (storage_host::medium_cd(&m) < 0) return 0;
    char host[storage_host::HOST_PATH];
    if (storage_host::resolve(m, path, storage_host::RESOLVE_EXISTING, host) < 0) return 0;
    storage_host::entry e;
    if (storage_host::describe(m, host, &e) < 0) return 0;
    fill_record(record, e.name, e.folder, e.size, 0);
    return 1;
}

int host_get_dir(const char* path, const char* extensions, int mode, cdvd_dir_record* records, int max) {
    medium m;
    int rc = storage_host::medium_cd(&m);
    if (rc < 0) return rc;
    char host[storage_host::HOST_PATH];
    rc = storage_host::resolve(m, path, storage_host::RESOLVE_EXISTING, host);
    if (rc < 0) return rc;
    if (!storage_host::is_folder(host)) return -ENOTDIR;
    // A non-positive max yields 0 only after the folder has been checked, so those errors still
    // come first.
    if (max <= 0) return 0;

    storage_host::listing list;
    rc = storage_host::list_folder(m, host, &list);
    if (rc < 0) return rc;
    int count = 0;
    bool folders = (mode & CDVD_GET_FOLDERS) != 0;
    bool files = (mode & CDVD_GET_FILES) != 0;
    // A disc folder's own record is left out; its parent record is the way up, which the
    // root does not have.
    if (folders && std::strcmp(host, m.dir) != 0) fill_record(&records[count++], "..", true, 0, 0);
    for (int i = 0; i < list.count && count < max; i++) {
        const storage_host::entry& e = list.entries[i];
        if (e.folder ? !folders : (!files || !extension_listed(extensions, e.name))) continue;
        // Each kept entry gets a distinct nonzero sector from its listing position: the third
        // entry (i = 2) gets 48.
        fill_record(&records[count++], e.name, e.folder, e.size, uint32_t(i + 1) * 16);
    }
    storage_host::free_listing(&list);
    return count;
}

int host_flush_cache() {
    return 0;
}

int host_stop() {
    return 0;
}

}  // namespace

constexpr cdvd_service_t cdvd_host_service = {host_init, host_find_file, host_get_dir, host_flush_cache, host_stop};

// The table calls go through; it starts as a copy of the host service and, not being const, can be
// replaced.
cdvd_service_t cdvd_service = cdvd_host_service;
