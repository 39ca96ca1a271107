#pragma once
// What every layer shares about the emulated machine's reports: the error report, the
// log hooks, the message-box hooks, and the emulated region.
#include <cstdint>

// The emulated region: 0 Japan, 2 USA, 3 Europe (bit 0: PAL timing, bit 1: overseas).
// Chosen for each cartridge (emu_select_region) and by saved states.
extern int32_t emu_region;

// Reports an error of the emulated machine: shows the error box (at most one per
// emulation run; later reports of the same run go to the log) and clears emu_running.
// Returns to the caller, which must leave its module usable.
void emu_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The last formatted error text.
const char* emu_error_text();
// Called when emulation starts: the next error shows its box again.
void emu_error_rearm();
// Errors reported since start-up; a caller compares two readings to learn whether a call
// reported one.
uint32_t emu_error_count();

// Set at start-up when the log is enabled (ROVA_LOG=1). Callers on hot paths test it
// before they gather and format anything for a hook.
extern bool emu_log_on;

// Diagnostic hooks: silent unless the log is enabled (ROVA_LOG=1).
void emu_log_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void emu_log_warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void emu_log_vdp(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void emu_log_dump(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void emu_log_interrupt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The message boxes, as any layer shows them. Until the menus install their screens the
// boxes are their lines on stderr only ("Error: ...", "TITLE: ...", "Fatal Error: ...").
struct emu_box_hooks {
    // The "Error" box: shows the text until START is pressed, then returns.
    void (*error)(const char* text);
    // A box with its own title, shown as the error box is.
    void (*message)(const char* title, const char* text);
    // The "Fatal Error" box: ends the program with a non-zero status; never returns.
    void (*fatal)(const char* text);
};

// Installs the menus' boxes; null restores the stderr lines.
void emu_set_box_hooks(const emu_box_hooks* hooks);
void emu_show_error(const char* text);
void emu_show_message(const char* title, const char* text);
[[noreturn]] void emu_fatal_error(const char* text);
// The status a fatal error ends the program with.
constexpr int EMU_FATAL_STATUS = 1;
