#pragma once
// A read-only file held in memory, as a device: every descriptor is the one file.
#include "storage/abstractIO.h"

class datafileIO : public abstractIO {
public:
    // The bytes stay the caller's and must outlive the device.
    datafileIO(const void* data, int size);

    int open(const char* path, int flags) override;
    int close(int fd) override;
    int read(int fd, void* buf, int n) override;
    int write(int fd, const void* buf, int n) override;
    // Refuses a position below 0; a position at or past the end reads 0 bytes.
    int lseek(int fd, int offset, int whence) override;
    int remove(const char* path) override;
    int rename(const char* oldPath, const char* newPath) override;
    int mkdir(const char* path) override;
    int rmdir(const char* path) override;
    int getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) override;
    int stat(const char* path, aio_dir_entry* entry) override;
    int freeSpace() override;
    uint32_t getStatus() override;
    uint32_t clearStatus(uint32_t mask) override;

    const uint8_t* data;
    int size;
    int position;
};
