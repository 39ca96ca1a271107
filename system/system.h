#pragma once
// The console's start-up, the start and stop of emulation, and the main loop's frame.
#include <atomic>
#include <cstdint>

#include "base/runtime.h"

struct iop_module_image;

// How the host starts the console: chosen by the program's options before
// system_init runs.
struct system_host_options {
    const char* root = nullptr;   // console folder; null: $ROVA_ROOT or the default
    char region = 'U';            // the console's boot-ROM region: 'E' European
    int headless = 0;             // no window even when a display exists
    int multitap = 0;             // a multitap sits on pad port 0
    const char* script = nullptr; // input script for headless runs
};

extern system_host_options system_host;

// What system_claim_console found.
constexpr int SYSTEM_CONSOLE_OURS = 0;
// No folder can be named, it cannot be made or written, or it is no console folder.
constexpr int SYSTEM_CONSOLE_UNUSABLE = 1;
constexpr int SYSTEM_CONSOLE_IN_USE = 2;    // another rova holds it

// First of all: from here SIGINT, SIGTERM and SIGHUP no longer end the process at
// once but are kept until start-up has started the power-off service, which then
// switches the console off as usual; SIGPIPE is ignored (a write to a pipe nobody reads
// fails instead). So nothing that start-up writes is cut short by them.
void system_catch_stop_signals();

// Names the console folder (system_host.root, $ROVA_ROOT or the default). False, after a
// line on stderr beginning with `program`, when no folder can be named (no HOME) or the
// name is longer than a path may be.
bool system_console_named(const char* program);

// Before start-up: names the console folder (system_host.root, $ROVA_ROOT or the
// default), checks that it can be used and that it is a console folder (new, empty, or
// holding a console; never a folder of other things) and claims it for this process
// until it ends, so that a second rova on the same folder never writes over the first
// one's saves. Nothing is written before those checks. Then it makes the console, or
// finishes one that a first run left unfinished: a console that cannot be made whole
// (a full disk) is unusable. Says what is wrong on stderr.
int system_claim_console();

// The console's start-up, in its order: SIF RPC and the IOP reset, the display, the IOP
// modules, pads and multitap, memory cards, the CD/DVD client, the first menu song, the
// USB client, the hard-disk modules, the power-off service, the region defaults and the
// hard-disk checks. A console folder not made yet first gets its media (as
// system_claim_console makes them). Returns 0, or non-zero
// after a message on stderr when the host cannot give the console a display or the
// input script cannot be read.
int system_init();
// The host's slice of start-up, for programs that run one cartridge without the
// console's services (rova-bench, tests): console folder, display, pads, script and the
// region defaults. Same results as system_init.
int system_init_host();

void system_load_iop_modules();
void system_load_hdd_modules();
// Copies a carried module image into an IOP block of `transfer_size` bytes, starts it
// there with the argument block and returns the module-load result (negative on
// failure). Only the image's own bytes are copied: it is smaller than the block.
int system_load_iop_module(const iop_module_image& image, int transfer_size, int arg_length,
                           const char* args);
// The power-off callback: the run mode becomes the menus'.
void system_on_power_off(void* arg);

// Enters emulation of emu_rom: with Sound on the menu music stops; drawing on, the
// running flag set, run mode 2, a fresh error box.
void emu_start();
// Leaves emulation: run mode 1; with Sound on the next menu song starts; once the menus
// exist, the last picture fades out (64 frames); the battery RAM and changed settings
// written; the display back to the menu mode and rate.
void emu_stop();
// Whether emulation has started and not stopped yet (the power-off's last writes).
bool emu_active();

// Runs one emulated frame as the main loop does: the pads' frame number, frame skip,
// the pads, then the frame walk. `frame` counts from 1.
void system_run_emulated_frame(uint32_t frame);

// The status a run ends with when a battery RAM, settings or saved-state file could not
// be written during it (each failure was named on stderr, with its reason).
constexpr int SYSTEM_EXIT_SAVE = 8;

// Argument blocks of the hard-disk drivers.
constexpr char HDD_DRIVER_ARGS[] = "-o\0" "4\0" "-n\0" "20";
constexpr int HDD_DRIVER_ARGS_BYTES = 11;
constexpr char PFS_DRIVER_ARGS[] = "-m\0" "4\0" "-o\0" "10\0" "-n\0" "40";
constexpr int PFS_DRIVER_ARGS_BYTES = 17;
static_assert(sizeof HDD_DRIVER_ARGS == HDD_DRIVER_ARGS_BYTES, "HDD arguments");
static_assert(sizeof PFS_DRIVER_ARGS == PFS_DRIVER_ARGS_BYTES, "PFS arguments");

// Bytes copied to the IOP for each carried module.
constexpr int IOP_USBD_TRANSFER = 0x32000;
constexpr int IOP_USBMASS_TRANSFER = 0x64000;
constexpr int IOP_MODULE_TRANSFER = 0x19000;
