/*
 * Each facade call forwards to one device pointer held at file scope and returns -1 while it is
 * null; aio_set_current swaps it without taking ownership. The file also holds the extension
 * filter used by listings, and read and seek helpers over a file held whole in memory, which
 * advance a position the caller owns.
 */
#include "storage/abstractIO.h"

#include <climits>
#include <cstring>

namespace {

// As a namespace-scope pointer it starts null, so every forwarding call returns -1 until a device
// is set.
abstractIO* aio_current;

// Only ASCII letters change case; callers pass bytes through uint8_t so bytes above 127 stay
// positive.
int fold(int c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

bool same_ignoring_case(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (fold(uint8_t(a[i])) != fold(uint8_t(b[i]))) return false;
    return true;
}

}  // namespace

abstractIO::~abstractIO() = default;

bool abstractIO::matchesFilter(const char* name, const char* filter) {
    if (!filter) return true;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    // The length includes the dot, so a token must too: filter ".txt, .DOC" matches "a.TXT", while
    // a token "txt" never matches.
    size_t dot_len = std::strlen(dot);

    char work[129];
    size_t n = strnlen(filter, 128);
    std::memcpy(work, filter, n);
    work[n] = 0;
    const char* p = work;
    while (*p) {
        while (*p == ' ' || *p == ',') p++;
        const char* token = p;
        while (*p && *p != ' ' && *p != ',') p++;
        size_t len = size_t(p - token);
        // len > 0 skips the empty token left by a run of separators at the end of the filter.
        if (len > 0 && len == dot_len && same_ignoring_case(token, dot, len)) return true;
    }
    return false;
}

void aio_set_current(abstractIO* device) {
    aio_current = device;
}

abstractIO* aio_get_current() {
    return aio_current;
}

int aio_open(const char* path, int flags) {
    return aio_current ? aio_current->open(path, flags) : -1;
}

int aio_close(int fd) {
    return aio_current ? aio_current->close(fd) : -1;
}

int aio_read(int fd, void* buf, int n) {
    return aio_current ? aio_current->read(fd, buf, n) : -1;
}

int aio_write(int fd, const void* buf, int n) {
    return aio_current ? aio_current->write(fd, buf, n) : -1;
}

int aio_lseek(int fd, int offset, int whence) {
    return aio_current ? aio_current->lseek(fd, offset, whence) : -1;
}

int aio_remove(const char* path) {
    return aio_current ? aio_current->remove(path) : -1;
}

int aio_rename(const char* oldPath, const char* newPath) {
    return aio_current ? aio_current->rename(oldPath, newPath) : -1;
}

int aio_mkdir(const char* path) {
    return aio_current ? aio_current->mkdir(path) : -1;
}

int aio_rmdir(const char* path) {
    return aio_current ? aio_current->rmdir(path) : -1;
}

int aio_getdir(const char* path, const char* filter, aio_dir_entry* entries, int max) {
    return aio_current ? aio_current->getDir(path, filter, entries, max) : -1;
}

int aio_stat(const char* path, aio_dir_entry* entry) {
    return aio_current ? aio_current->stat(path, entry) : -1;
}

int aio_memory_read(const uint8_t* data, int size, int* position, void* buf, int n) {
    if (n < 0) return -1;
    if (!data || *position >= size) return 0;
    // The smaller of n and the bytes left: with size 10, position 7 and n 5 it copies 3 and leaves
    // position at 10.
    int count = n < size - *position ? n : size - *position;
    std::memcpy(buf, data + *position, size_t(count));
    *position += count;
    return count;
}

int aio_memory_seek(int size, int* position, int offset, int whence) {
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = *position; break;
    case 2: base = size; break;
    default: return -1;
    }
    // The sum is taken in 64 bits so the range check sees it before it could overflow an int; a
    // target past the end is accepted.
    int64_t target = base + offset;
    if (target < 0 || target > INT_MAX) return -1;
    *position = int(target);
    return *position;
}
