#pragma once
// The console's file services.
//
// The basic file service reaches "cdfs:" (the CD/DVD, read-only), "mc0:" and "mc1:" (the
// memory cards) and "rom0:" (the console ROM, read-only). The extended file service
// reaches the hard disk: partitions "hdd0:NAME" are mounted at "pfs0:", "pfs1:", ...
// and their files are "pfsN:/path"; opening "hdd0:NAME,SIZE" with create makes the
// partition. Results are counts, descriptors or 0, negative errno values on failure.
//
// Every call goes through a table of functions, so that a test can put a fake service
// (short reads, failures) in the place of the host one.
#include <cstdint>

// Console open flags.
constexpr int FIO_READ = 0x0001;
constexpr int FIO_WRITE = 0x0002;
constexpr int FIO_READ_WRITE = 0x0003;
constexpr int FIO_APPEND = 0x0100;
constexpr int FIO_CREATE = 0x0200;
constexpr int FIO_TRUNCATE = 0x0400;
constexpr int FIO_EXCLUSIVE = 0x0800;

struct fio_service_t {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*read)(int fd, void* buf, int n);
    int (*write)(int fd, const void* buf, int n);
    int (*lseek)(int fd, int offset, int whence);
    int (*remove)(const char* path);
    int (*mkdir)(const char* path);
    int (*rmdir)(const char* path);
};

// The table calls go through, and the host service it starts as.
extern fio_service_t fio_service;
extern const fio_service_t fio_host_service;

inline int fioOpen(const char* path, int flags) { return fio_service.open(path, flags); }
inline int fioClose(int fd) { return fio_service.close(fd); }
inline int fioRead(int fd, void* buf, int n) { return fio_service.read(fd, buf, n); }
inline int fioWrite(int fd, const void* buf, int n) { return fio_service.write(fd, buf, n); }
inline int fioLseek(int fd, int offset, int whence) { return fio_service.lseek(fd, offset, whence); }
inline int fioRemove(const char* path) { return fio_service.remove(path); }
inline int fioMkdir(const char* path) { return fio_service.mkdir(path); }
inline int fioRmdir(const char* path) { return fio_service.rmdir(path); }

// The console's region letter ('E', 'U' or 'J'), which "rom0:ROMVER" tells as its fifth
// character ('E', 'A' or 'J'). 'U' until set.
void plat_rom0_set_region(char region);
// The console's boot-ROM byte at 0x1FC7FF52, the same letter: 'E' on a European console.
uint8_t plat_boot_rom_region();

// The extended service's stat record (64 bytes).
struct filexio_stat {
    uint32_t mode;        // type in bits 12-15, permissions in bits 0-8
    uint32_t attributes;
    uint32_t size;        // bytes
    uint8_t  created[8];
    uint8_t  accessed[8];
    uint8_t  modified[8];
    uint32_t size_high;
    uint32_t reserved[6];
};
static_assert(sizeof(filexio_stat) == 64, "stat record layout");

constexpr uint32_t FILEXIO_TYPE_MASK = 0xF000;
constexpr uint32_t FILEXIO_TYPE_FOLDER = 0x1000;
constexpr uint32_t FILEXIO_TYPE_FILE = 0x2000;
constexpr uint32_t FILEXIO_TYPE_LINK = 0x4000;

// One folder entry: the stat record followed by the entry's name.
struct filexio_dirent {
    filexio_stat stat;
    char name[256];
};

// Device controls of a mounted partition; the result is the value asked for.
constexpr int FILEXIO_DEVCTL_ZONE_SIZE = 0x5001;
constexpr int FILEXIO_DEVCTL_FREE_ZONES = 0x5002;

struct filexio_service_t {
    int (*mount)(const char* mount_point, const char* partition, int flag);
    int (*umount)(const char* mount_point);
    int (*open)(const char* path, int flags, int mode);
    int (*close)(int fd);
    int (*read)(int fd, void* buf, int n);
    int (*write)(int fd, const void* buf, int n);
    int (*lseek)(int fd, int offset, int whence);
    int (*remove)(const char* path);
    int (*mkdir)(const char* path, int mode);
    int (*rmdir)(const char* path);
    int (*rename)(const char* old_path, const char* new_path);
    int (*getstat)(const char* path, filexio_stat* stat);
    int (*format)(const char* device, const char* partition, const void* args, int arg_len);
    int (*dopen)(const char* path);
    int (*dread)(int fd, filexio_dirent* entry);
    int (*dclose)(int fd);
    int (*devctl)(const char* name, int command, void* arg, int arg_len, void* buf, int buf_len);
};

extern filexio_service_t filexio_service;
extern const filexio_service_t filexio_host_service;

inline int fileXioMount(const char* point, const char* partition, int flag) { return filexio_service.mount(point, partition, flag); }
inline int fileXioUmount(const char* point) { return filexio_service.umount(point); }
inline int fileXioOpen(const char* path, int flags, int mode) { return filexio_service.open(path, flags, mode); }
inline int fileXioClose(int fd) { return filexio_service.close(fd); }
inline int fileXioRead(int fd, void* buf, int n) { return filexio_service.read(fd, buf, n); }
inline int fileXioWrite(int fd, const void* buf, int n) { return filexio_service.write(fd, buf, n); }
inline int fileXioLseek(int fd, int offset, int whence) { return filexio_service.lseek(fd, offset, whence); }
inline int fileXioRemove(const char* path) { return filexio_service.remove(path); }
inline int fileXioMkdir(const char* path, int mode) { return filexio_service.mkdir(path, mode); }
inline int fileXioRmdir(const char* path) { return filexio_service.rmdir(path); }
inline int fileXioRename(const char* old_path, const char* new_path) { return filexio_service.rename(old_path, new_path); }
inline int fileXioGetStat(const char* path, filexio_stat* stat) { return filexio_service.getstat(path, stat); }
inline int fileXioFormat(const char* device, const char* partition, const void* args, int len) { return filexio_service.format(device, partition, args, len); }
inline int fileXioDopen(const char* path) { return filexio_service.dopen(path); }
inline int fileXioDread(int fd, filexio_dirent* entry) { return filexio_service.dread(fd, entry); }
inline int fileXioDclose(int fd) { return filexio_service.dclose(fd); }
inline int fileXioDevctl(const char* name, int command, void* arg, int arg_len, void* buf, int buf_len) { return filexio_service.devctl(name, command, arg, arg_len, buf, buf_len); }
