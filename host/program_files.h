#pragma once
// The files a program is started with and the ones it writes for its user: its standard
// streams, its outputs (a sound file, screenshots) and whether an output is one of its
// inputs or another output.
#include <climits>
#include <cstddef>
#include <cstdint>

// Gives each of the descriptors 0, 1 and 2 that the program was started without to
// /dev/null, so that no file or pipe the program opens later takes one of them and
// receives what is meant for a standard stream. Call first of all.
void host_keep_standard_streams();

// An output (a sound file, a screenshot) reaches the file its path names, its links
// followed: a link leads to the file it names, and a name not yet made there is made
// there. A new file, or a regular file that a rename leaves as it was (one name, the
// user's own, in a folder the user may write that is not another user's sticky folder),
// is written under a temporary name beside it and takes the name once whole, so a
// failed write leaves what was there. Any other regular file (another user's, one with
// several names, one in a folder the user may not write) is written over where it is,
// as it must be to stay what it is.

// Whether an output could be written at `path` now: a new name in a folder that exists
// and may be written, or a regular file that may be written. Nothing is opened or made.
// 0 with the path the output takes (its links followed) in `target`, or a negative
// errno value (-EISDIR for a folder), or PLAT_ERR_NOT_REGULAR for a named pipe, a
// device or a socket. An output that passes can be written, as long as nothing changes
// on the disk in between.
int plat_output_check(const char* path, char* target, size_t target_size);

// Whether `path` could be made a folder for outputs now: 0 when it is a folder (*missing
// false) or could be made as one (*missing true: the folder it lies in exists and may be
// written), else a negative errno value (-ENOTDIR for a file of that name). Nothing is
// made.
int plat_output_folder_check(const char* path, bool* missing);

// An output kept open once whole, for the writes that follow (the sound file).
struct plat_output_file {
    int fd = -1;
    bool made = false;      // nothing was there: the file is new
    char target[PATH_MAX];  // the file the output is (its path's links followed)
};

// Writes `size` bytes as the whole output at `path`: beside it under a temporary name
// (".rova-PID-N.EXTENSION.part", this program's only) that then takes the name, or over
// the file in place, as told above; a rename that fails all the same (a file another
// is mounted on) is done over in place. 0, or a negative value as plat_output_check
// gives it; nothing is left beside the target. With `kept` the output stays open there
// for more writes, and the caller closes its descriptor.
int plat_output_write(const char* path, const char* extension, const uint8_t* bytes, size_t size,
                      plat_output_file* kept = nullptr);

// The reason for a negative result of plat_output_check for `path` ("is a named pipe,
// not a regular file", "Permission denied"...).
void plat_output_failure(int rc, const char* path, char* out, size_t out_size);

// Whether `a` and `b` name one file on the disk (its device and inode, whatever links
// and spellings lead there). False when either cannot be reached.
bool plat_same_file(const char* a, const char* b);

// Whether the outputs `a` and `b` would write one file: the same file on the disk, or
// one name not yet made, reached through whatever links and spellings.
bool plat_same_output(const char* a, const char* b);

// The input that the output `output` is the same file as: `cartridge` (for a .zip, the
// archive), else `script`, with `*what` set to "the cartridge" or "the script"; null when
// it is neither (either input may be null).
const char* plat_output_input(const char* output, const char* cartridge, const char* script, const char** what);
