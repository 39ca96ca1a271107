#pragma once
// The CD/DVD drive as a read-only device ("cdfs:").
#include "storage/abstractIO.h"

struct cdvd_dir_record;

class cdvdIO : public abstractIO {
public:
    // Room for `maxEntries` records of the CD/DVD client; the status has
    // AIO_STATUS_FAILED when it cannot be allocated.
    explicit cdvdIO(int maxEntries);
    ~cdvdIO() override;

    int open(const char* path, int flags) override;
    int close(int fd) override;
    // Reads in chunks of at most CDVD_CHUNK bytes; a short chunk ends the read.
    int read(int fd, void* buf, int n) override;
    int write(int fd, const void* buf, int n) override;
    int lseek(int fd, int offset, int whence) override;
    int remove(const char* path) override;
    int rename(const char* oldPath, const char* newPath) override;
    int mkdir(const char* path) override;
    int rmdir(const char* path) override;
    // The root lists ".." first; below it the listing is the client's.
    int getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) override;
    int stat(const char* path, aio_dir_entry* entry) override;
    int freeSpace() override;
    uint32_t getStatus() override;
    uint32_t clearStatus(uint32_t mask) override;

    static constexpr int CDVD_CHUNK = 16384;

private:
    cdvd_dir_record* entryBuffer;  // maxEntries records, 64-byte aligned for the client
    int maxEntries;
};
