#pragma once
// The USB pen drive as a read-only device ("x:", a tag only). The whole of the one open
// file is read into memory at open, so reads and seeks are memory copies.
#include "storage/abstractIO.h"

#include <cstddef>

class penIO : public abstractIO {
public:
    penIO();
    ~penIO() override;

    // Reads the whole file; a file that cannot be found, opened, held in memory or read
    // whole gives a negative result and leaves the file open before as it was. Opening
    // a second file drops the first one's contents.
    int open(const char* path, int flags) override;
    // Drops the contents and closes the handle.
    int close(int fd) override;
    // Reads from the open file whatever the descriptor.
    int read(int fd, void* buf, int n) override;
    int write(int fd, const void* buf, int n) override;
    // Refuses a position below 0; a position at or past the end reads 0 bytes. A whence
    // other than 0, 1 and 2 leaves the position and returns it.
    int lseek(int fd, int offset, int whence) override;
    int remove(const char* path) override;
    int rename(const char* oldPath, const char* newPath) override;
    int mkdir(const char* path) override;
    int rmdir(const char* path) override;
    // The root lists ".." first; below it the drive's own "." and ".." come through.
    // Without a drive the listing is empty apart from the root's "..".
    int getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) override;
    int stat(const char* path, aio_dir_entry* entry) override;
    int freeSpace() override;
    uint32_t getStatus() override;
    uint32_t clearStatus(uint32_t mask) override;

    // The drive's path for `path`: '/' becomes '\'. False when it does not fit `size`.
    static bool drivePath(char* out, size_t size, const char* path);

private:
    uint8_t* buffer;  // the open file's contents, or null
    int position;
    int size;
};
