#pragma once
// The memory-card library. Card 1 is port 0, card 2 port 1; slot 0 is the card itself.
// On the host a card is the folder mc0/ or mc1/ under the console root; a folder present
// is a formatted card in the slot.
//
// Every operation is a request: it returns 0 once issued (negative when it could not be
// issued) and its result comes from mcSync, which must follow each request.
#include <cstdint>

// One record of a folder listing (64 bytes).
struct mc_dir_record {
    uint8_t  created[8];
    uint8_t  modified[8];
    uint32_t size;        // bytes; 0 for folders
    uint16_t attributes;  // MC_ATTR_*
    uint16_t reserved1;
    uint32_t reserved2[2];
    char     name[32];    // NUL-terminated
};
static_assert(sizeof(mc_dir_record) == 64, "memory-card record layout");

constexpr uint16_t MC_ATTR_READ = 0x0001;
constexpr uint16_t MC_ATTR_WRITE = 0x0002;
constexpr uint16_t MC_ATTR_EXECUTE = 0x0004;
constexpr uint16_t MC_ATTR_FILE = 0x0010;
constexpr uint16_t MC_ATTR_FOLDER = 0x0020;
constexpr uint16_t MC_ATTR_EXISTS = 0x8000;

// Card type reported by mcGetInfo for a console memory card.
constexpr int MC_TYPE_PS2 = 2;
// A card's room for free-space figures, in KB.
constexpr int MC_CAPACITY_KB = 8192;

// Request numbers that mcSync reports.
enum mc_command {
    MC_CMD_NONE, MC_CMD_INIT, MC_CMD_GET_INFO, MC_CMD_OPEN, MC_CMD_CLOSE, MC_CMD_READ,
    MC_CMD_WRITE, MC_CMD_SEEK, MC_CMD_MKDIR, MC_CMD_GET_DIR, MC_CMD_DELETE, MC_CMD_RENAME,
};

struct mc_service_t {
    int (*init)(int type);
    // Result 0: the same card as before; -1: another formatted card (both success);
    // below -1: no usable card. Fills the type, free KB and format flag.
    int (*get_info)(int port, int slot, int* type, int* free_kb, int* format);
    int (*open)(int port, int slot, const char* path, int flags);
    int (*close)(int fd);
    int (*read)(int fd, void* buf, int n);
    int (*write)(int fd, const void* buf, int n);
    int (*seek)(int fd, int offset, int origin);
    int (*mkdir)(int port, int slot, const char* path);
    // `pattern` is a path whose last component may hold '*' and '?'. Subfolders list "."
    // and ".." first; the root lists neither. Result: the number of records (at most max).
    int (*get_dir)(int port, int slot, const char* pattern, unsigned flags, int max, mc_dir_record* table);
    int (*remove)(int port, int slot, const char* path);
    // `new_name` is a name in the same folder, or a path on the same card.
    int (*rename)(int port, int slot, const char* old_path, const char* new_name);
    // Waits for the last request (mode 0 waits, 1 polls); returns 1 with its command and
    // result, or -1 when no request was issued.
    int (*sync)(int mode, int* cmd, int* result);
};

extern mc_service_t mc_service;
extern const mc_service_t mc_host_service;

inline int mcInit(int type) { return mc_service.init(type); }
inline int mcGetInfo(int port, int slot, int* type, int* free_kb, int* format) { return mc_service.get_info(port, slot, type, free_kb, format); }
inline int mcOpen(int port, int slot, const char* path, int flags) { return mc_service.open(port, slot, path, flags); }
inline int mcClose(int fd) { return mc_service.close(fd); }
inline int mcRead(int fd, void* buf, int n) { return mc_service.read(fd, buf, n); }
inline int mcWrite(int fd, const void* buf, int n) { return mc_service.write(fd, buf, n); }
inline int mcSeek(int fd, int offset, int origin) { return mc_service.seek(fd, offset, origin); }
inline int mcMkDir(int port, int slot, const char* path) { return mc_service.mkdir(port, slot, path); }
inline int mcGetDir(int port, int slot, const char* pattern, unsigned flags, int max, mc_dir_record* table) { return mc_service.get_dir(port, slot, pattern, flags, max, table); }
inline int mcDelete(int port, int slot, const char* path) { return mc_service.remove(port, slot, path); }
inline int mcRename(int port, int slot, const char* old_path, const char* new_name) { return mc_service.rename(port, slot, old_path, new_name); }
inline int mcSync(int mode, int* cmd, int* result) { return mc_service.sync(mode, cmd, result); }
