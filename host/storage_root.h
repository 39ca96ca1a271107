#pragma once
// The console on disk: one host folder holds every storage medium.
//
//   cdfs/        the CD/DVD ("cdfs:"), read-only
//   mc0/ mc1/    memory cards 1 and 2 ("mc0:", "mc1:"); a folder present is a formatted card
//   hdd/NAME/    hard-disk partition "hdd0:NAME"; hdd/ present is a formatted disk
//   usb/         the USB pen drive
//
// A missing folder is a missing medium.
#include "host/regular_file.h"

#include <cstddef>

// Chooses the console's folder: `dir` when given, else $ROVA_ROOT, else
// ~/.local/share/rova. Nothing is created. Returns 0, or negative when no folder can be
// named (no HOME) or the name is too long; the media then all count as missing.
int plat_storage_set_root(const char* dir);

// The console's folder; empty until a root was set (the services set the default one at
// their first call).
const char* plat_storage_root();

// The file that marks a console folder as made whole. The making writes it last, once
// everything else is on the disk.
constexpr const char* PLAT_STORAGE_MADE_FILE = "rova.console";

// Makes a new console at the root, or finishes one whose making was cut short: the root,
// an empty formatted memory card 1 (mc0/), a pen drive (usb/) holding `demo_size` bytes
// of `demo` as `demo_name` (no file when demo is null), then PLAT_STORAGE_MADE_FILE. A
// root that does not exist yet, or holds nothing but the lock file, is made; one that
// holds only what a making cut short leaves (mc0/ empty; usb/ empty or holding the
// start of the demo, also under its temporary name "NAME.new") is finished. A root that
// holds the mark or anything else is a console made before and is left as it is.
// Returns 1 when it made the console, 2 when it finished one, 0 when the root already
// held a console, negative on failure (-EEXIST when something other than a regular file
// lies at the mark's name).
int plat_storage_prepare(const void* demo, size_t demo_size, const char* demo_name);

// The file in the console's folder that rova holds locked while it uses the folder (it
// lies beside the media, where the console sees nothing).
constexpr const char* PLAT_STORAGE_LOCK_FILE = "rova.lock";

// Claims the console's folder for this process until it ends: makes the folder when it
// does not exist yet, locks the folder itself and then PLAT_STORAGE_LOCK_FILE in it,
// which then holds this process's id. The folder's lock holds whatever becomes of the
// lock file (removed, replaced). 0 (also when this process holds it already); -EBUSY
// when another process holds either, with that process's id in `*holder` when the kernel
// names it (0 when it cannot be told: the lock file is no longer the one it locked, the
// holder has just taken the lock or ended, or it lives in another process namespace);
// PLAT_ERR_NOT_REGULAR when something other than a file lies at the lock file's name (a
// folder, a named pipe, a link), which is left as it is; or another negative errno
// value. Nothing is made or written when the folder is held. The lock on the file ends
// when this process closes any descriptor of it: nothing else may open it.
int plat_storage_lock(int* holder);

// What lies at `path`, for a message: "a file", "a folder", "a named pipe", "a link to
// nothing", "a link to a file"... ("missing" when nothing does).
void plat_storage_describe(const char* path, char* out, size_t size);

// Whether the console's folder may become or stay a console, before anything is written
// there: 0 when it does not exist, holds nothing but the lock file, holds
// PLAT_STORAGE_MADE_FILE (a regular file) or holds one of the media folders (cdfs, mc0,
// mc1, usb, hdd; a console whose making wrote no mark has them); -ENOTEMPTY when it
// holds other things and none of those (a home folder, "/"), with the name of one of
// them in `stray` (`size` bytes) and what it is in `kind` (as plat_storage_describe
// says it); PLAT_ERR_NOT_REGULAR when something other than a regular file lies at
// PLAT_STORAGE_MADE_FILE's name (a folder, a named pipe, a link), with that name in
// `stray` and what it is in `kind`.
int plat_storage_check_console(char* stray, size_t size, char* kind = nullptr, size_t kind_size = 0);

// Whether the console's folder can be used: 0 when it is a folder that can be written,
// or when it does not exist yet but its nearest existing parent is one (a first run
// makes it there); else -ENOTDIR (it, or a folder above it, is a file), -EACCES (not
// writable) or another negative errno value.
int plat_storage_check_root();

// Names on stderr each medium folder (cdfs, mc0, mc1, usb, hdd and each hdd/NAME) that
// is a link leading out of the console folder, which the console counts as a missing
// medium, so that a card or disk that seems to have gone has its reason. Returns how
// many it named.
int plat_storage_report_outside_media();
