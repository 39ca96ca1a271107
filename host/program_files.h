#pragma once
// The files a program is started with and the ones it writes for its user: its standard
// streams, its outputs (a sound file) and whether an output is one of its inputs.
#include <cstddef>

// Gives each of the descriptors 0, 1 and 2 that the program was started without to
// /dev/null, so that no file or pipe the program opens later takes one of them and
// receives what is meant for a standard stream. Call first of all.
void host_keep_standard_streams();

// Whether a file could be written at `path` now, by writing it beside its place under a
// temporary name and renaming it there: `path` must be a new name or a regular file (a
// link is followed to one) that may be written, in a folder that exists and may be
// written. Nothing is opened or made. 0 with the path the file takes (the link's file,
// else `path`) in `target`, or a negative errno value (-EISDIR for a folder), or
// PLAT_ERR_NOT_REGULAR for a named pipe, a device or a socket.
int plat_output_check(const char* path, char* target, size_t target_size);

// Makes a file of a new name beside `target` (".rova-PID-N.EXTENSION.part" in its folder),
// this program's only, for an output that takes the target's name once it is whole. 0
// with its descriptor and name, or a negative errno value.
int plat_output_temporary(const char* target, const char* extension, int* fd, char* name, size_t name_size);

// The reason for a negative result of plat_output_check for `path` ("is a named pipe,
// not a regular file", "Permission denied"...).
void plat_output_failure(int rc, const char* path, char* out, size_t out_size);

// Whether `a` and `b` name one file on the disk (its device and inode, whatever links
// and spellings lead there). False when either cannot be reached.
bool plat_same_file(const char* a, const char* b);

// The input that the output `output` is the same file as: `cartridge` (for a .zip, the
// archive), else `script`, with `*what` set to "the cartridge" or "the script"; null when
// it is neither (either input may be null).
const char* plat_output_input(const char* output, const char* cartridge, const char* script, const char** what);
