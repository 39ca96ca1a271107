#pragma once
// The files a program is started with and the ones it writes for its user: its standard
// streams, its outputs (a sound file, screenshots) and whether an output is one of its
// inputs or another output.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// Gives each of the descriptors 0, 1 and 2 that the program was started without to
// /dev/null, so that no file or pipe the program opens later takes one of them and
// receives what is meant for a standard stream. Call first of all.
void host_keep_standard_streams();

// The key (as plat_output_key gives it) of the regular file that the descriptor `fd` is
// open on: 0, or -1 when it is open on something else or on nothing.
int host_stream_key(int fd, char* key, size_t key_size);

// Moves what the program says on standard output (`out`) and standard error (`err`)
// off the files of the run's outputs, which are written in place from their start: text
// written into the same file would land inside an output. A moved stream's text, what
// it holds unwritten included, goes to the other stream, or nowhere when both are moved;
// the descriptors stay, so that /dev/stdout still names the user's file. A stream moved
// once stays moved. False, with nothing moved, when /dev/null cannot be opened.
bool host_move_streams_off_outputs(bool out, bool err);

// An output (a sound file, a screenshot) is written where the shell's `>` would write it
// and refused wherever `>` is refused: the kernel follows the path's links under its own
// rules (so a link that another user planted in a shared sticky folder is not followed
// where the kernel's protections are on), a name not yet made is made where they lead,
// and a file there is written over where it is, so it keeps its owner, mode, ACL and
// other names. Only a file that the run's own exclusive create made is ever removed
// again, through the folder it made it in; a file it found, or reached through a link,
// stays, cut short where a write that failed stopped, as `>` leaves it, and the run says
// so. Only regular files take outputs: a folder, a device, a pipe or a socket is refused
// without being opened, so nothing waits on one.

// What one round of checks of a run's outputs has learnt of the folders they lie in, so
// that thousands of outputs in one folder look at it once. Good for that round only:
// the disk may change after it.
struct plat_output_folders {
    // Looked up by any spelling of a string, without making one.
    struct hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int, hash, std::equal_to<>> takes_files;  // folder -> 0 or -errno
    std::unordered_map<std::string, std::string, hash, std::equal_to<>> names;  // folder -> its one spelling
};

// Whether an output could be written at `path` now: a regular file that `>` may open
// (it is opened as `>` opens it, without being cut, so that the kernel decides), or a
// new name in a folder that exists and takes files. A new name in `folder_to_be`, a
// folder the run makes before it writes (null for none), passes too. Nothing is
// changed or removed. 0, or a negative errno value (-EISDIR for a folder, -EAGAIN when
// the name led elsewhere between the check's two opens), or PLAT_ERR_NOT_REGULAR for a
// device, a pipe or a socket. `seen` (when given) keeps what was learnt of folders for
// the next checks of the round.
int plat_output_check(const char* path, const char* folder_to_be = nullptr, plat_output_folders* seen = nullptr);

// Whether `path` could be made a folder for outputs now: 0 when it is a folder (*missing
// false) or could be made as one (*missing true: the folder it lies in exists and may be
// written), else a negative errno value (-ENOTDIR for a file of that name). Nothing is
// made.
int plat_output_folder_check(const char* path, bool* missing);

// What a write that failed leaves of the user's files. A file that the run's own
// exclusive create made is removed, and nothing is left.
enum plat_output_left : uint8_t {
    PLAT_OUTPUT_LEFT_NOTHING,  // no file of the user's was touched
    PLAT_OUTPUT_LEFT_CUT,      // the file that was there is left cut short
    PLAT_OUTPUT_LEFT_MADE,     // the file the open made where a link leads is left there
};

// The words that tell a user what a failed write left, to follow its reason: "" for
// nothing, else "; the file that was there is left cut short" or the like.
const char* plat_output_left_words(plat_output_left left);

// An output open for writing.
struct plat_output_file {
    int fd = -1;
    bool made = false;       // the open's own exclusive create made the file
    bool made_at_link = false;  // the open made the file where a link at the name leads
    int folder = -1;         // the folder the name lies in, held while the file is open
    std::string name;        // the name there
};

// What a failed write leaves of the output `f`.
plat_output_left plat_output_leaves(const plat_output_file& f);

// Opens the output at `path` as `>` does and cuts it to nothing, ready to be written
// from its start. 0, or a negative value as plat_output_check gives it, with nothing
// changed.
int plat_output_open(const char* path, plat_output_file* out);

// Closes an output: 0, or a negative errno value when the file system reports a write
// that did not reach the file.
int plat_output_close(plat_output_file* out);

// Closes an output whose writing failed: a file that the open made is removed again, if
// its name in the held folder still leads to it (it holds nothing of the user's); any
// other file stays, cut where the writing stopped.
void plat_output_abandon(plat_output_file* out);

// Writes `size` bytes as the whole output at `path`: opened, written and closed as
// above. 0, or a negative value as plat_output_check gives it. With a failure `*left`
// (when given) tells what the write left of the user's files.
int plat_output_write(const char* path, const uint8_t* bytes, size_t size, plat_output_left* left = nullptr);

// The reason for a negative result of plat_output_check for `path` ("is a named pipe,
// not a regular file", "Permission denied"...).
void plat_output_failure(int rc, const char* path, char* out, size_t out_size);

// What an output would write, as a key that two outputs share exactly when they would
// write one file: the file's device and inode when the path leads to one, else the name
// it would take (its links followed, the folders that exist resolved), so that two
// spellings of a name not yet made share it too. 0 with `*exists` telling which, or a
// negative errno value when the path cannot be followed. `seen` as plat_output_check's.
int plat_output_key(const char* path, char* key, size_t key_size, bool* exists, plat_output_folders* seen = nullptr);
