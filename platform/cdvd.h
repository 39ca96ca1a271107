#pragma once
// The CD/DVD file-system client. On the host the disc is the folder cdfs/ under the
// console root, read-only; its files are also open to the basic file service as
// "cdfs:/path".
#include <cstdint>

// One record of a listing or a file search (144 bytes).
struct cdvd_dir_record {
    uint32_t sector;      // first sector
    uint32_t size;        // bytes
    uint8_t  properties;  // CDVD_PROP_FOLDER
    uint8_t  reserved[3];
    char     name[132];   // NUL-terminated, at most 128 characters
};
static_assert(sizeof(cdvd_dir_record) == 144, "CD/DVD record layout");

constexpr uint8_t CDVD_PROP_FOLDER = 0x02;

// Listing modes.
constexpr int CDVD_GET_FILES = 1;
constexpr int CDVD_GET_FOLDERS = 2;
constexpr int CDVD_GET_ALL = 3;

struct cdvd_service_t {
    int (*init)();
    // 1 with the record filled when the path exists, 0 when it does not.
    int (*find_file)(const char* path, cdvd_dir_record* record);
    // Lists a folder: subfolders hold a ".." record first, the root none. `extensions`
    // ("ext1, ext2" or null for all) keeps only files whose name ends in one of them
    // (from its last '.', any case); folders are kept. Returns the count (at most max),
    // or a negative value when there is no disc or no such folder.
    int (*get_dir)(const char* path, const char* extensions, int mode, cdvd_dir_record* records, int max);
    int (*flush_cache)();
    int (*stop)();
};

extern cdvd_service_t cdvd_service;
extern const cdvd_service_t cdvd_host_service;

inline int CDVD_Init() { return cdvd_service.init(); }
inline int CDVD_FindFile(const char* path, cdvd_dir_record* record) { return cdvd_service.find_file(path, record); }
inline int CDVD_GetDir(const char* path, const char* extensions, int mode, cdvd_dir_record* records, int max) { return cdvd_service.get_dir(path, extensions, mode, records, max); }
inline int CDVD_FlushCache() { return cdvd_service.flush_cache(); }
inline int CDVD_Stop() { return cdvd_service.stop(); }
