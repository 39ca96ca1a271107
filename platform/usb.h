#pragma once
// The USB mass-storage client: one pen drive, paths with '\' from the drive root. On
// the host the drive is the folder usb/ under the console root; without the folder no
// drive is plugged in.
#include <cstdint>

// One record of a search (318 bytes).
struct __attribute__((packed)) umass_dir_record {
    uint32_t attributes;   // UMASS_ATTR_*
    uint8_t  reserved1[28];
    uint32_t size;         // bytes; 0 for folders
    uint8_t  reserved2[8];
    char     name[274];    // NUL-terminated, at most 255 characters
};
static_assert(sizeof(umass_dir_record) == 318, "USB record layout");

constexpr uint32_t UMASS_ATTR_READ_ONLY = 0x01;
constexpr uint32_t UMASS_ATTR_HIDDEN = 0x02;
constexpr uint32_t UMASS_ATTR_SYSTEM = 0x04;
constexpr uint32_t UMASS_ATTR_VOLUME = 0x08;
constexpr uint32_t UMASS_ATTR_FOLDER = 0x10;
constexpr uint32_t UMASS_ATTR_ARCHIVE = 0x20;

// The most one read request moves.
constexpr int UMASS_READ_MAX = 16384;

struct umass_service_t {
    int (*bind)();
    int (*status)();  // 0 without a drive
    // Starts a search: `pattern` is a path whose last component may hold '*' and '?'
    // (any case). Folders come only when `attributes` holds UMASS_ATTR_FOLDER; subfolders
    // hold "." and ".." first, the root neither. Returns a search handle with the first
    // record, or a negative value when nothing is found.
    int (*dir_first)(const char* pattern, uint32_t attributes, umass_dir_record* record);
    // The next record: 0 while records remain, negative at the end.
    int (*dir_next)(int search, uint32_t attributes, umass_dir_record* record);
    int (*dir_close)(int search);
    int (*open)(const char* path, int flags);  // read-only; returns a handle
    int (*close)(int handle);
    int (*read)(int handle, void* buf, int n);  // moves at most UMASS_READ_MAX bytes
};

extern umass_service_t umass_service;
extern const umass_service_t umass_host_service;

inline int umass_bind() { return umass_service.bind(); }
inline int umass_status() { return umass_service.status(); }
inline int umass_dirfirst(const char* pattern, uint32_t attributes, umass_dir_record* record) { return umass_service.dir_first(pattern, attributes, record); }
inline int umass_dirnext(int search, uint32_t attributes, umass_dir_record* record) { return umass_service.dir_next(search, attributes, record); }
inline int umass_dirclose(int search) { return umass_service.dir_close(search); }
inline int umass_open(const char* path, int flags) { return umass_service.open(path, flags); }
inline int umass_close(int handle) { return umass_service.close(handle); }
inline int umass_read(int handle, void* buf, int n) { return umass_service.read(handle, buf, n); }
