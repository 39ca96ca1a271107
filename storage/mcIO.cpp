/*
 * Presents one memory card as a device through the asynchronous memory-card library. Each request
 * is issued and then waited on with mcSync, and its result becomes the call's result. Removal
 * alone goes through the basic file service, with the full "mcN:" path. An aligned table allocated
 * at construction holds the listing records for getDir and the single record stat asks for.
 */
#include "storage/mcIO.h"

#include "base/emu.h"
#include "platform/fileio.h"
#include "platform/mc.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int PATH_BYTES = 1024;

// Every library request is answered by the wait that follows it; a request that could
// not be issued has its own negative result.
int wait_for(int issued) {
    // A request that could not be issued is not waited on.
    if (issued < 0) return issued;
    int cmd = 0, result = 0;
    // Any mcSync answer other than 1 gives -1.
    if (mcSync(0, &cmd, &result) != 1) return -1;
    return result;
}

void fill_entry(aio_dir_entry* e, const mc_dir_record& r) {
    size_t n = strnlen(r.name, sizeof r.name);
    if (n > sizeof e->name - 1) n = sizeof e->name - 1;
    std::memcpy(e->name, r.name, n);
    e->name[n] = 0;
    e->flags = (r.attributes & MC_ATTR_FOLDER) ? AIO_DIR_FOLDER : 0;
    // A size above INT_MAX is reported as INT_MAX.
    e->size = int(r.size > uint32_t(INT_MAX) ? uint32_t(INT_MAX) : r.size);
}

}  // namespace

mcIO::mcIO(int port, int maxEntries)
    : port(port), entryTable(nullptr), maxEntries(maxEntries > 0 ? maxEntries : 1) {
    // Asking for the card's information lets the library notice a new card; what it
    // says is not needed here.
    int type = 0, free_kb = 0, format = 0;
    wait_for(mcGetInfo(port, 0, &type, &free_kb, &format));
    // Rounded up to a multiple of 64 bytes, as aligned_alloc requires.
    size_t bytes = (size_t(this->maxEntries) * sizeof(mc_dir_record) + 63) & ~size_t(63);
    entryTable = static_cast<mc_dir_record*>(std::aligned_alloc(64, bytes));
    if (!entryTable) emu_fatal_error("Failed to allocate memory!");
    std::memset(entryTable, 0, bytes);
    // Port 1 gives "mc1:".
    std::snprintf(name, sizeof name, "mc%d:", port);
    status = 0;
}

mcIO::~mcIO() {
    std::free(entryTable);
}

int mcIO::open(const char* path, int flags) {
    if (!path) return -1;
    return wait_for(mcOpen(port, 0, path, flags));
}

int mcIO::close(int fd) {
    return wait_for(mcClose(fd));
}

int mcIO::read(int fd, void* buf, int n) {
    return wait_for(mcRead(fd, buf, n));
}

int mcIO::write(int fd, const void* buf, int n) {
    return wait_for(mcWrite(fd, buf, n));
}

int mcIO::lseek(int fd, int offset, int whence) {
    return wait_for(mcSeek(fd, offset, whence));
}

int mcIO::remove(const char* path) {
    if (!path) return -1;
    char full[PATH_BYTES];
    int n = std::snprintf(full, sizeof full, "%s%s", name, path);
    // A path cut to fit would name another file.
    if (n < 0 || n >= int(sizeof full)) return -1;
    return fioRemove(full);
}

int mcIO::rename(const char* oldPath, const char* newPath) {
    if (!oldPath || !newPath) return -1;
    return wait_for(mcRename(port, 0, oldPath, newPath));
}

int mcIO::mkdir(const char* path) {
    if (!path) return -1;
    return wait_for(mcMkDir(port, 0, path));
}

int mcIO::rmdir(const char* path) {
    if (!path) return -1;
    return wait_for(mcDelete(port, 0, path));
}

int mcIO::getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) {
    if (!path || max <= 0) return 0;
    char pattern[PATH_BYTES];
    bool root = std::strcmp(path, "/") == 0;
    int n = root ? std::snprintf(pattern, sizeof pattern, "/*") : std::snprintf(pattern, sizeof pattern, "%s/*", path);
    if (n < 0 || n >= int(sizeof pattern)) return -1;
    int ask = max < maxEntries ? max : maxEntries;
    int result = wait_for(mcGetDir(port, 0, pattern, 0, ask, entryTable));
    if (result < -1) return result;
    // Never more records than the table was asked to hold.
    if (result > ask) result = ask;

    int i = 0;
    // ".." takes slot 0, leaving max - 1 slots for the card's entries.
    if (root) {
        std::strcpy(entries[0].name, "..");
        entries[0].flags = AIO_DIR_FOLDER;
        entries[0].size = 512;
        i = 1;
    }
    for (int k = 0; k < result && i < max; k++) {
        const mc_dir_record& r = entryTable[k];
        aio_dir_entry e;
        fill_entry(&e, r);
        // "." is dropped after conversion and uses no slot.
        if (std::strcmp(e.name, ".") == 0) continue;
        if (!(e.flags & AIO_DIR_FOLDER) && !matchesFilter(e.name, filter)) continue;
        entries[i++] = e;
    }
    return i;
}

int mcIO::stat(const char* path, aio_dir_entry* entry) {
    if (!path || !entry) return -1;
    // Lists the path itself, one record at most, into slot 0 of the table; a result of 0 or below
    // fails the stat.
    int result = wait_for(mcGetDir(port, 0, path, 0, 1, entryTable));
    if (result <= 0) return -1;
    fill_entry(entry, entryTable[0]);
    return 0;
}

int mcIO::freeSpace() {
    int type = 0, free_kb = 0, format = 0;
    int result = wait_for(mcGetInfo(port, 0, &type, &free_kb, &format));
    // Only results below -1 are errors; a result of -1 still returns the free KB reported.
    if (result < -1) return result;
    return free_kb;
}

uint32_t mcIO::getStatus() {
    return status;
}

uint32_t mcIO::clearStatus(uint32_t mask) {
    status &= ~mask;
    return status;
}
