/*
 * Presents the CD/DVD drive as a read-only abstractIO device. Files go through the basic file
 * service under the "cdfs:" prefix, and listings and lookups go through the CD/DVD client. One
 * aligned record buffer, allocated at construction and freed at destruction, is shared by getDir
 * and stat, so a stat overwrites the records of the last listing. Every write-type call returns
 * -1, and freeSpace reports 0.
 */
#include "storage/cdvdIO.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cdvd.h"
#include "platform/fileio.h"

namespace {

// Copies a client record into a listing entry; the record's name may lack its NUL.
void fill_entry(aio_dir_entry* e, const cdvd_dir_record& r) {
    size_t n = strnlen(r.name, sizeof r.name);
    if (n > sizeof e->name - 1) n = sizeof e->name - 1;
    std::memcpy(e->name, r.name, n);
    e->name[n] = 0;
    e->flags = (r.properties & CDVD_PROP_FOLDER) ? AIO_DIR_FOLDER : 0;
    e->size = int(r.size);
}

}  // namespace

cdvdIO::cdvdIO(int maxEntries) : entryBuffer(nullptr), maxEntries(maxEntries > 0 ? maxEntries : 1) {
    std::strcpy(name, "cdfs:");
    status = 0;
    // Rounds the byte count up to a multiple of 64, as aligned_alloc requires: 100 bytes of
    // records become 128.
    size_t bytes = (size_t(this->maxEntries) * sizeof(cdvd_dir_record) + 63) & ~size_t(63);
    entryBuffer = static_cast<cdvd_dir_record*>(std::aligned_alloc(64, bytes));
    if (entryBuffer) std::memset(entryBuffer, 0, bytes);
    else status = AIO_STATUS_FAILED;
    // Runs whether or not the buffer was allocated.
    CDVD_FlushCache();
}

cdvdIO::~cdvdIO() {
    std::free(entryBuffer);
}

int cdvdIO::open(const char* path, int flags) {
    char full[1024];
    // A path that would not fit in 1024 bytes with the prefix is refused rather than cut short.
    int n = std::snprintf(full, sizeof full, "%s%s", name, path);
    if (n < 0 || n >= int(sizeof full)) return -1;
    return fioOpen(full, flags);
}

int cdvdIO::close(int fd) {
    return fioClose(fd);
}

int cdvdIO::read(int fd, void* buf, int n) {
    uint8_t* out = static_cast<uint8_t*>(buf);
    int total = 0;
    while (n > 0) {
        // Example: n = 40000 reads 16384, then 16384, then 7232 bytes.
        int chunk = n < CDVD_CHUNK ? n : CDVD_CHUNK;
        int r = fioRead(fd, out, chunk);
        if (r < 0) return r;
        // A short chunk returns the bytes read so far, including that chunk's own.
        if (r != chunk) return total + r;
        total += chunk;
        out += chunk;
        n -= chunk;
    }
    return total;
}

int cdvdIO::write(int, const void*, int) {
    return -1;
}

int cdvdIO::lseek(int fd, int offset, int whence) {
    return fioLseek(fd, offset, whence);
}

int cdvdIO::remove(const char*) {
    return -1;
}

int cdvdIO::rename(const char*, const char*) {
    return -1;
}

int cdvdIO::mkdir(const char*) {
    return -1;
}

int cdvdIO::rmdir(const char*) {
    return -1;
}

int cdvdIO::getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) {
    if (!entryBuffer || !path || max <= 0) return 0;
    // The client fills the entry buffer, which holds maxEntries records whatever the
    // caller's array holds.
    int ask = max < maxEntries ? max : maxEntries;
    int count = CDVD_GetDir(path, filter, CDVD_GET_ALL, entryBuffer, ask);
    int i = 0;
    // The ".." entry takes slot 0, so client records start at slot 1 and the loop stops at max:
    // with max 10, at most 9 records are copied.
    if (std::strcmp(path, "/") == 0) {
        std::strcpy(entries[0].name, "..");
        entries[0].flags = AIO_DIR_FOLDER;
        entries[0].size = 512;
        i = 1;
    }
    if (count <= 0) return i;
    if (count > ask) count = ask;
    for (int k = 0; k < count && i < max; k++) fill_entry(&entries[i++], entryBuffer[k]);
    return i;
}

int cdvdIO::stat(const char* path, aio_dir_entry* entry) {
    if (!entryBuffer || !path) return -1;
    // The record that is found lands in slot 0 of the listing buffer.
    if (CDVD_FindFile(path, &entryBuffer[0]) == 0) return -1;
    fill_entry(entry, entryBuffer[0]);
    return 0;
}

int cdvdIO::freeSpace() {
    return 0;
}

uint32_t cdvdIO::getStatus() {
    return status;
}

uint32_t cdvdIO::clearStatus(uint32_t mask) {
    status &= ~mask;
    return status;
}
