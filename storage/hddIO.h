#pragma once
// One hard-disk partition as a device, mounted at "pfs0:" or "pfs1:" for its lifetime.
#include "storage/abstractIO.h"

class hddIO : public abstractIO {
public:
    // Mounts `partition` ("hdd0:NAME") at the first free mount point and logs
    // "pfsN: mounted successfully."; when no point is free or the mount fails it logs
    // "Mount of PARTITION failed!" and the status has AIO_STATUS_FAILED.
    explicit hddIO(const char* partition);
    // Unmounts what this device mounted and frees its mount point.
    ~hddIO() override;

    int open(const char* path, int flags) override;
    int close(int fd) override;
    int read(int fd, void* buf, int n) override;
    int write(int fd, const void* buf, int n) override;
    int lseek(int fd, int offset, int whence) override;
    int remove(const char* path) override;
    int rename(const char* oldPath, const char* newPath) override;
    int mkdir(const char* path) override;
    int rmdir(const char* path) override;
    // Lists the file system's own entries but ".": files through the filter, folders
    // always.
    int getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) override;
    // The entry's name is the path as given; "/" is a 512-byte folder without asking the
    // disk.
    int stat(const char* path, aio_dir_entry* entry) override;
    // Free KB of the partition; negative when the disk cannot tell.
    int freeSpace() override;
    uint32_t getStatus() override;
    uint32_t clearStatus(uint32_t mask) override;

    // Two partitions can be mounted at a time.
    static constexpr int HDD_MOUNT_POINTS = 2;

    int mountIndex;  // the mount point held, -1 when none
};
