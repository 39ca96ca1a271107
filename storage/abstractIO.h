#pragma once
// The storage-device interface every file access goes through, and the facade that
// forwards plain calls to one current device.
#include <cstdint>

// Status bit of a device that cannot be made ready.
constexpr uint32_t AIO_STATUS_FAILED = 1;

// Flags of a directory entry.
constexpr int AIO_DIR_FOLDER = 1;  // also set on ".." entries
constexpr int AIO_DIR_LINK = 2;    // symbolic link (hard disk only)

// One entry of a listing, or the result of stat.
struct aio_dir_entry {
    char name[256];  // NUL-terminated
    int  flags;      // AIO_DIR_*
    int  size;       // bytes; ".." entries and the hard disk's root report 512
};

// Console open flags.
constexpr int AIO_READ = 0x0001;
constexpr int AIO_WRITE_CREATE = 0x0202;
constexpr int AIO_READ_WRITE_CREATE = 0x0203;
constexpr int AIO_READ_WRITE_CREATE_TRUNCATE = 0x0603;

// One mounted medium. Paths are relative to the medium's root and begin with "/".
// Results below 0 are errors.
class abstractIO {
public:
    char     name[32];  // device prefix ("cdfs:", "mc0:", "pfs0:", "x:"), empty for memory
    uint32_t status;    // AIO_STATUS_FAILED when the device cannot be used

    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int read(int fd, void* buf, int n) = 0;
    virtual int write(int fd, const void* buf, int n) = 0;
    // whence 0 from the start, 1 from the current position, 2 from the end.
    virtual int lseek(int fd, int offset, int whence) = 0;
    virtual int remove(const char* path) = 0;
    virtual int rename(const char* oldPath, const char* newPath) = 0;
    virtual int mkdir(const char* path) = 0;
    virtual int rmdir(const char* path) = 0;
    // Fills at most max entries of the folder; files must pass the extension filter.
    virtual int getDir(const char* path, const char* filter, aio_dir_entry* entries, int max) = 0;
    virtual int stat(const char* path, aio_dir_entry* entry) = 0;
    // Free space in KB; 0 when the device cannot tell.
    virtual int freeSpace() = 0;
    virtual uint32_t getStatus() = 0;
    // status &= ~mask; returns the new status.
    virtual uint32_t clearStatus(uint32_t mask) = 0;
    virtual ~abstractIO();

    // The extension filter of listings: a null filter matches every name; otherwise the
    // name's text from its last '.' must equal one of the filter's tokens (separated by
    // blanks and commas), ignoring case. Only the first 128 characters of the filter
    // count.
    static bool matchesFilter(const char* name, const char* filter);
};

// Reads and seeks over a file held whole in memory, for the devices that keep one: at
// most `n` bytes from `*position` (0 at or past the end), and a seek that refuses a
// position below 0.
int aio_memory_read(const uint8_t* data, int size, int* position, void* buf, int n);
int aio_memory_seek(int size, int* position, int offset, int whence);

// The facade: each function forwards to the current device and returns -1 when none is
// current. Setting the device neither takes ownership nor checks anything.
void aio_set_current(abstractIO* device);
abstractIO* aio_get_current();
int aio_open(const char* path, int flags);
int aio_close(int fd);
int aio_read(int fd, void* buf, int n);
int aio_write(int fd, const void* buf, int n);
int aio_lseek(int fd, int offset, int whence);
int aio_remove(const char* path);
int aio_rename(const char* oldPath, const char* newPath);
int aio_mkdir(const char* path);
int aio_rmdir(const char* path);
int aio_getdir(const char* path, const char* filter, aio_dir_entry* entries, int max);
int aio_stat(const char* path, aio_dir_entry* entry);
