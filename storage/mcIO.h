#pragma once
// One memory card as a device ("mc0:" for card 1, "mc1:" for card 2).
#include "storage/abstractIO.h"

struct mc_dir_record;

class mcIO : public abstractIO {
public:
    // `port` 0 is card 1, 1 card 2. Room for `maxEntries` records of a listing; without
    // memory for them the fatal box ends the program.
    mcIO(int port, int maxEntries);
    ~mcIO() override;

    int open(const char* path, int flags) override;
    int close(int fd) override;
    int read(int fd, void* buf, int n) override;
    int write(int fd, const void* buf, int n) override;
    int lseek(int fd, int offset, int whence) override;
    int remove(const char* path) override;
    int rename(const char* oldPath, const char* newPath) override;
    int mkdir(const char* path) override;
    int rmdir(const char* path) override;
    // The root lists ".." first; below it the card's own ".." comes through. "." is
    // left out, files pass through the filter, folders always. A card that is missing
    // or unformatted, or a missing folder, gives the library's result (below -1).
    int getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) override;
    int stat(const char* path, aio_dir_entry* entry) override;
    // Free KB on the card; a new card in the slot counts as success.
    int freeSpace() override;
    uint32_t getStatus() override;
    uint32_t clearStatus(uint32_t mask) override;

    int port;

private:
    mc_dir_record* entryTable;  // maxEntries records, 64-byte aligned for the library
    int maxEntries;
};
