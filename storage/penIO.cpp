/*
 * Presents a USB mass-storage drive as a read-only device. On open it finds the file's size, reads
 * the whole file into a buffer, and then serves read and lseek from that buffer. Only one file's
 * contents are held at a time: a new open replaces them, and close frees them whatever descriptor
 * it is passed. Paths are given with '/' and turned into '\' before they reach the USB driver.
 */
#include "storage/penIO.h"

#include <climits>
#include <cstring>
#include <new>

#include "platform/usb.h"

namespace {

constexpr int PATH_BYTES = 1024;
// Files, folders and every attribute but volume labels.
constexpr uint32_t FIND_MASK = 0x37;
constexpr int USB_OPEN_FLAGS = 0x10000;

void fill_entry(aio_dir_entry* e, const umass_dir_record& r) {
    size_t n = strnlen(r.name, sizeof r.name);
    if (n > sizeof e->name - 1) n = sizeof e->name - 1;
    std::memcpy(e->name, r.name, n);
    e->name[n] = 0;
    e->flags = (r.attributes & UMASS_ATTR_FOLDER) ? AIO_DIR_FOLDER : 0;
    e->size = int(r.size > uint32_t(INT_MAX) ? uint32_t(INT_MAX) : r.size);
}

}  // namespace

penIO::penIO() : buffer(nullptr), position(0), size(0) {
    std::strcpy(name, "x:");
    status = 0;
}

penIO::~penIO() {
    delete[] buffer;
}

// Copies the path with its NUL, turning each '/' into '\': "/GAMES/A.NES" becomes "\GAMES\A.NES".
// A path of size bytes or more is refused.
bool penIO::drivePath(char* out, size_t size, const char* path) {
    if (!path || size == 0) return false;
    size_t n = std::strlen(path);
    if (n >= size) return false;
    for (size_t i = 0; i <= n; i++) out[i] = path[i] == '/' ? '\\' : path[i];
    return true;
}

int penIO::open(const char* path, int) {
    char work[PATH_BYTES];
    if (!drivePath(work, sizeof work, path)) return -1;
    umass_dir_record record;
    // Looks the file up once to learn its size, then ends the search.
    int search = umass_dirfirst(work, FIND_MASK, &record);
    if (search < 0) return -1;
    umass_dirclose(search);
    if (record.size > uint32_t(INT_MAX)) return -1;
    int file_size = int(record.size);

    int handle = umass_open(work, USB_OPEN_FLAGS);
    if (handle < 0) return handle;
    // The new contents replace the old ones only once they are whole.
    uint8_t* contents = new (std::nothrow) uint8_t[file_size > 0 ? size_t(file_size) : 1];
    if (!contents) {
        umass_close(handle);
        return -1;
    }
    std::memset(contents, 0, file_size > 0 ? size_t(file_size) : 1);
    int done = 0;
    while (done < file_size) {
        // Reads at most UMASS_READ_MAX bytes at a time. A read of 0, a negative read, or one
        // larger than asked frees the new buffer and leaves the old contents in place.
        int chunk = file_size - done < UMASS_READ_MAX ? file_size - done : UMASS_READ_MAX;
        int got = umass_read(handle, contents + done, chunk);
        if (got <= 0 || got > chunk) {
            delete[] contents;
            umass_close(handle);
            return got < 0 ? got : -1;
        }
        done += got;
    }
    delete[] buffer;
    buffer = contents;
    position = 0;
    size = file_size;
    return handle;
}

int penIO::close(int fd) {
    delete[] buffer;
    buffer = nullptr;
    position = 0;
    size = 0;
    // The contents are dropped even if umass_close fails.
    return umass_close(fd);
}

int penIO::read(int, void* buf, int n) {
    return aio_memory_read(buffer, size, &position, buf, n);
}

int penIO::write(int, const void*, int) {
    return -1;
}

int penIO::lseek(int, int offset, int whence) {
    // A whence outside 0 to 2 leaves the position as it is and returns it.
    if (whence < 0 || whence > 2) return position;
    return aio_memory_seek(size, &position, offset, whence);
}

int penIO::remove(const char*) {
    return -1;
}

int penIO::rename(const char*, const char*) {
    return -1;
}

int penIO::mkdir(const char*) {
    return -1;
}

int penIO::rmdir(const char*) {
    return -1;
}

int penIO::getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) {
    if (!path || max <= 0) return 0;
    char pattern[PATH_BYTES];
    // Two bytes are held back for the '\' and '*' appended below, so the pattern and its NUL
    // always fit.
    if (!drivePath(pattern, sizeof pattern - 2, path)) return -1;
    size_t n = std::strlen(pattern);
    if (n == 0 || pattern[n - 1] != '\\') pattern[n++] = '\\';
    pattern[n++] = '*';
    pattern[n] = 0;

    int i = 0;
    // "/" and "" both become "\*" and count as the root.
    if (std::strcmp(pattern, "\\*") == 0) {
        std::strcpy(entries[0].name, "..");
        entries[0].flags = AIO_DIR_FOLDER;
        entries[0].size = 512;
        i = 1;
    }
    // When umass_status reports 0, only the root's ".." is returned.
    if (umass_status() == 0) return i;
    umass_dir_record record;
    int search = umass_dirfirst(pattern, FIND_MASK, &record);
    if (search < 0) return i;
    do {
        // Checked before each record, so max is never exceeded.
        if (i >= max) break;
        aio_dir_entry e;
        fill_entry(&e, record);
        if ((e.flags & AIO_DIR_FOLDER) || matchesFilter(e.name, filter)) entries[i++] = e;
    } while (umass_dirnext(search, FIND_MASK, &record) == 0);
    umass_dirclose(search);
    return i;
}

int penIO::stat(const char* path, aio_dir_entry* entry) {
    if (!entry) return -1;
    char work[PATH_BYTES];
    if (!drivePath(work, sizeof work, path)) return -1;
    umass_dir_record record;
    int search = umass_dirfirst(work, FIND_MASK, &record);
    if (search < 0) return -1;
    umass_dirclose(search);
    fill_entry(entry, record);
    return 0;
}

int penIO::freeSpace() {
    return 0;
}

uint32_t penIO::getStatus() {
    return status;
}

uint32_t penIO::clearStatus(uint32_t mask) {
    status &= ~mask;
    return status;
}
