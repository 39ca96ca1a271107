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
    return 1;
}

int datafileIO::close(int) {
    position = 0;
    return 0;
}

int datafileIO::read(int, void* buf, int n) {
    if (n < 0) return -1;
    if (position >= size) return 0;
    int count = n < size - position ? n : size - position;
    std::memcpy(buf, data + position, size_t(count));
    position += count;
    return count;
}

int datafileIO::write(int, const void*, int) {
    return -1;
}

int datafileIO::lseek(int, int offset, int whence) {
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = position; break;
    case 2: base = size; break;
    default: return -1;
    }
    int64_t target = base + offset;
    if (target < 0 || target > INT_MAX) return -1;
    position = int(target);
    return position;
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
