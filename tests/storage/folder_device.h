/*
 * Maps each device call onto the matching POSIX call on `root` plus the device path, and turns any
 * host failure into a fixed negative code instead of passing on errno. Tests flip the public fault
 * flags between calls; each fault is checked before the host is touched, so a refused call changes
 * nothing on disk. The counters grow on every open, read and write call, refused ones included,
 * and tests read them directly.
 */
#pragma once
// A storage device over a host folder for the save tests, with the rules of the
// console's devices (a rename never replaces an entry) and faults to switch on: opens
// for writing that fail, short writes, renames that fail. It counts what it was asked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "storage/abstractIO.h"

namespace test_support {

class folder_device : public abstractIO {
public:
    explicit folder_device(std::string root) : root(std::move(root)) {
        std::strcpy(name, "test:");
        status = 0;
    }

    // Plain concatenation with no separator added: root "/tmp/t" and path "/a.sav" give
    // "/tmp/t/a.sav", so device paths must begin with a slash.
    std::string host(const char* path) const { return root + path; }

    int open(const char* path, int flags) override {
        opens++;
        // Only the low two bits pick the mode: 3 maps to read-write, 2 to write-only and anything
        // else to read-only. Bits 0x200 and 0x400 add creating and truncating.
        bool writing = (flags & 3) != AIO_READ;
        if (writing && fail_write_open) return -5;
        int f = (flags & 3) == 3 ? O_RDWR : (flags & 3) == 2 ? O_WRONLY : O_RDONLY;
        if (flags & 0x200) f |= O_CREAT;
        if (flags & 0x400) f |= O_TRUNC;
        int fd = ::open(host(path).c_str(), f, 0666);
        return fd < 0 ? -2 : fd;
    }
    int close(int fd) override { return ::close(fd) == 0 ? 0 : -9; }
    int read(int fd, void* buf, int n) override {
        reads++;
        return int(::read(fd, buf, size_t(n)));
    }
    int write(int fd, const void* buf, int n) override {
        writes++;
        // Drops the last byte, so a 10-byte request writes and reports 9, a short count the caller
        // has to notice.
        if (short_write && n > 0) n--;
        return int(::write(fd, buf, size_t(n)));
    }
    int lseek(int fd, int offset, int whence) override { return int(::lseek(fd, offset, whence)); }
    int remove(const char* path) override { return ::unlink(host(path).c_str()) == 0 ? 0 : -2; }
    int rename(const char* oldPath, const char* newPath) override {
        if (fail_rename) return -5;
        struct stat st;
        // lstat rather than stat, so even a dangling link at the target blocks the rename.
        if (::lstat(host(newPath).c_str(), &st) == 0) return -17;
        return ::rename(host(oldPath).c_str(), host(newPath).c_str()) == 0 ? 0 : -2;
    }
    int mkdir(const char* path) override { return ::mkdir(host(path).c_str(), 0777) == 0 ? 0 : -2; }
    int rmdir(const char* path) override { return ::rmdir(host(path).c_str()) == 0 ? 0 : -2; }
    int getDir(const char*, const char*, aio_dir_entry*, int) override { return 0; }
    int stat(const char* path, aio_dir_entry* entry) override {
        struct stat st;
        if (::stat(host(path).c_str(), &st) != 0) return -2;
        // The name is the whole path as given, cut by snprintf to fit the field.
        std::snprintf(entry->name, sizeof entry->name, "%s", path);
        entry->flags = S_ISDIR(st.st_mode) ? AIO_DIR_FOLDER : 0;
        entry->size = int(st.st_size);
        return 0;
    }
    int freeSpace() override { return 0; }
    uint32_t getStatus() override { return status; }
    uint32_t clearStatus(uint32_t mask) override { return status &= ~mask; }

    std::string root;
    bool fail_write_open = false;
    bool short_write = false;
    bool fail_rename = false;
    int opens = 0, reads = 0, writes = 0;
};

}  // namespace test_support
