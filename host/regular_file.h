#pragma once
// Opening host files that must be regular files: a cartridge, an archive, a script.
#include <cstddef>

// Returned by plat_open_regular for a path that names something other than a regular
// file (a folder, a named pipe, a device, a socket).
constexpr int PLAT_ERR_NOT_REGULAR = -100000;

// Opens the host file `path` for reading when it is a regular file, without ever
// waiting: a named pipe or a device is refused, never opened for a blocking read. The
// descriptor (close it with plat_close_file), or -errno, or PLAT_ERR_NOT_REGULAR with `*kind`
// (when given) naming what the path is ("a folder", "a named pipe"...).
int plat_open_regular(const char* path, const char** kind = nullptr);

// Reads up to `n` bytes of a descriptor from plat_open_regular into `buf`; fewer only at
// the end of the file. The count, or a negative errno value.
int plat_read_file(int fd, void* buf, int n);

// Closes a descriptor from plat_open_regular.
void plat_close_file(int fd);

// Writes the reason for a negative result of plat_open_regular into `out`: the system's
// text for an errno, or "is a named pipe, not a regular file".
void plat_open_failure(int rc, const char* kind, char* out, size_t out_size);
