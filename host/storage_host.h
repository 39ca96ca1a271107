#pragma once
// The host side of the console's storage services: the media's folders, paths confined
// to them, host files and folders, and sorted folder listings. Only the console's
// storage services (platform/) use it; their callers see console paths and console
// records.
#include <cstdint>

namespace storage_host {

// Longest path (without its device prefix) that a service accepts.
constexpr int MAX_PATH = 1023;
// Room for a host path.
constexpr int HOST_PATH = 4096;

// One medium: the real host folder of its root and the rules of its names.
struct medium {
    char dir[HOST_PATH];
    int  max_name;   // longest name of one entry, in bytes
    bool backslash;  // '\' separates folders as '/' does
    bool read_only;
};

// Finds the medium folder `sub` under the console root ("cdfs", "mc0", "hdd/NAME").
// Returns 0 with `m` filled, or -ENODEV when the folder is missing (no medium). A medium
// folder may be a link only to a folder inside the console folder (not the console
// folder itself): one that leads elsewhere counts as missing, as deeper links that leave
// their medium are refused.
int medium_find(const char* sub, int max_name, bool backslash, bool read_only, medium* m);

// The media and their name rules.
constexpr int CD_MAX_NAME = 128;     // the CD client's records hold 129-byte names
constexpr int MC_MAX_NAME = 31;      // memory-card records hold 32-byte names
constexpr int PFS_MAX_NAME = 255;
constexpr int USB_MAX_NAME = 255;
constexpr int PARTITION_MAX_NAME = 32;

inline int medium_cd(medium* m) { return medium_find("cdfs", CD_MAX_NAME, false, true, m); }
int medium_mc(int port, medium* m);
inline int medium_usb(medium* m) { return medium_find("usb", USB_MAX_NAME, true, false, m); }
// A hard-disk partition; -ENODEV without a disk, -ENOENT when the partition is missing,
// -EINVAL for a name that cannot be one.
int medium_partition(const char* name, medium* m);
// Whether `name` can name a partition (a plain name of 1-32 bytes).
bool partition_name_ok(const char* name);

// Whether `path` is the root folder itself or lies inside it, both real paths.
bool inside(const char* root, const char* path);

enum resolve_mode {
    RESOLVE_EXISTING,  // the entry must exist; a link there is followed
    RESOLVE_CREATE,    // the entry may be missing; its folder must exist
    RESOLVE_ENTRY,     // the entry itself, which may be missing; its folder must exist,
                       // and a link in the last place is the link, not what it leads to
};

// The host path of the console path `path` on the medium. ".." never climbs above the
// medium's root, links are followed only while they stay inside it, and over-long
// paths and names are refused, never cut. Returns 0 with the real host path in `out`
// (HOST_PATH bytes), or a negative errno value. Everything that changes an entry (a
// write, a remove, a rename, a new folder) resolves it with RESOLVE_ENTRY, so a link
// never leads a change to the file it names.
int resolve(const medium& m, const char* path, resolve_mode mode, char* out);

// Console open flags.
constexpr int OPEN_READ = 0x0001;
constexpr int OPEN_WRITE = 0x0002;
constexpr int OPEN_ACCESS = 0x0003;
constexpr int OPEN_APPEND = 0x0100;
constexpr int OPEN_CREATE = 0x0200;
constexpr int OPEN_TRUNCATE = 0x0400;
constexpr int OPEN_EXCLUSIVE = 0x0800;

// Opens the console path `path` on the medium as a regular file with console open
// flags. Returns a host descriptor, or a negative errno value (-EROFS for writes to a
// read-only medium, -EISDIR for a folder, -ELOOP for a write to a link). Reads follow
// links that stay inside the medium; a write never goes through one.
int open_file(const medium& m, const char* path, int flags);

// Whether a folder's failed sync (its errno `err`) only says that the file system has no
// sync of a folder at all, and so nothing to wait for: EINVAL, ENOSYS, ENOTSUP or
// EOPNOTSUPP (one value on Linux, two on some other systems). Any other answer leaves the
// folder's entries perhaps not on the disk.
bool no_folder_sync(int err);

// Host descriptor operations with console results (a count, or a negative errno value).
int read_fd(int fd, void* buf, int n);
int write_fd(int fd, const void* buf, int n);
int seek_fd(int fd, int offset, int whence);
// 0, or a negative errno value. A file opened for writing is on the disk when its close
// returns 0: its bytes, then its folder's entry (the first that failed to sync is the
// result). A file system that cannot sync a folder at all (its folder sync answers
// EINVAL, ENOTSUP, EOPNOTSUPP or ENOSYS) counts as synced; of the file's own sync only
// EINVAL does.
int close_fd(int fd);

// Changes to resolved host paths (from resolve). 0, or a negative errno value. Each is on
// the disk (its folder synced) when it returns 0. A failed sync of the folder is the
// result too (-EIO, say), though the change itself was made: a caller that must know
// looks at the folder again. A file system that cannot sync a folder at all (EINVAL,
// ENOTSUP, EOPNOTSUPP or ENOSYS) counts as synced.
// Removes a file, or a link itself; a folder is -EISDIR.
int delete_file(const char* host);
// Removes an empty folder.
int delete_folder(const char* host);
int create_folder(const char* host);
// Renames `from` to `to`, never replacing an entry there (-EEXIST).
int rename_entry(const char* from, const char* to);

// Whether the host path is a folder (links followed).
bool is_folder(const char* host);

// What tells one folder from another while both exist: its file system and its number
// there.
struct identity {
    uint64_t device;
    uint64_t inode;
};
// 0 with `id` filled, or a negative errno value.
int identify(const char* host, identity* id);

// One entry of a folder listing.
struct entry {
    char     name[256];
    uint8_t  folder;
    uint8_t  link;   // reached through a symbolic link (that stays inside the medium)
    uint32_t size;   // bytes; 0 for folders
};

// A folder listing, sorted by name (byte order). Owned; free_listing releases it.
struct listing {
    entry* entries;
    int    count;
};

// Lists the host folder `host_dir` of the medium: "." and ".." are left out (each
// service adds its medium's own), and so are names longer than the medium allows,
// entries that are neither files nor folders and links that lead outside the medium.
// Returns the count, or a negative errno value.
int list_folder(const medium& m, const char* host_dir, listing* out);
void free_listing(listing* l);

// Describes the resolved host path `host` as a listing entry would (the name is the last
// component). 0 or a negative errno value.
int describe(const medium& m, const char* host, entry* e);

// Bytes the medium's files take, each file rounded up to `cluster` bytes and each folder
// counted as one cluster. Links are not followed.
uint64_t usage(const medium& m, uint32_t cluster);

// Matches `name` against a pattern with '*' and '?' wildcards.
bool match_pattern(const char* pattern, const char* name, bool ignore_case);

// The last component of a console path and the folder before it, split at the last
// separator; `folder` gets "/" for a top-level name. Returns false when the parts do not
// fit their HOST_PATH-sized buffers.
bool split_last(const char* path, bool backslash, char* folder, char* last);

// Copies src into dst of `size` bytes, always terminated; false when src did not fit.
bool copy_text(char* dst, int size, const char* src);
// Copies at most size - 1 bytes of src into dst and terminates it.
void copy_cut(char* dst, int size, const char* src);

}  // namespace storage_host
