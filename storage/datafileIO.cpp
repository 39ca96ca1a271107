/*
 * Serves one caller-owned byte block as a read-only device. Every descriptor shares the single
 * read position: open and close reset it to 0, and read and lseek move it through the shared
 * memory helpers.
 */
#include "storage/datafileIO.h"

#include <climits>
#include <cstring>

datafileIO::datafileIO(const void* data, int size)
    : data(static_cast<const uint8_t*>(data)), size(size > 0 ? size : 0), position(0) {
    name[0] = 0;
    status = 0;
}

int datafileIO::open(const char*, int) {
    position = 0;
    // Any path opens the same block and gets descriptor 1.
    return 1;
}

int datafileIO::close(int) {
    position = 0;
    return 0;
}

int datafileIO::read(int, void* buf, int n) {
    return aio_memory_read(data, size, &position, buf, n);
}

int datafileIO::write(int, const void*, int) {
    return -1;
}

int datafileIO::lseek(int, int offset, int whence) {
    return aio_memory_seek(size, &position, offset, whence);
}

int datafileIO::remove(const char*) {
    return -1;
}

int datafileIO::rename(const char*, const char*) {
    return -1;
}

int datafileIO::mkdir(const char*) {
    return -1;
}

int datafileIO::rmdir(const char*) {
    return -1;
}

int datafileIO::getDir(const char*, const char*, aio_dir_entry*, int) {
    return 0;
}

int datafileIO::stat(const char*, aio_dir_entry*) {
    return -1;
}

int datafileIO::freeSpace() {
    return 0;
}

uint32_t datafileIO::getStatus() {
    return status;
}

uint32_t datafileIO::clearStatus(uint32_t mask) {
    status &= ~mask;
    return status;
}
