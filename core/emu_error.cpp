#include "core/emu.h"

#include <cstdarg>
#include <cstdio>

#include "core/system.h"
#include "gui/gui.h"
#include "host/console.h"

namespace {

char error_text[4096];
// Set once a box was shown during the current emulation run.
bool error_shown;
uint32_t error_count;

// Log lines go to the host's log only when it is enabled.
void log_line(const char* fmt, va_list args) {
    if (plat_log_enabled()) plat_vlog(fmt, args);
}

}  // namespace

bool emu_log_on = plat_log_enabled();

void emu_error(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(error_text, sizeof error_text, fmt, args);
    va_end(args);
    error_count++;

    // Outside emulation every report shows its box; inside a run only the first does,
    // so a failing module cannot stack boxes frame after frame.
    bool in_run = system_run_mode.load() != RUN_MODE_MENUS;
    if (in_run && error_shown) {
        emu_log_warn("%s", error_text);
    } else {
        if (in_run) error_shown = true;
        gui_show_error(error_text);
    }
    emu_running = 0;
}

const char* emu_error_text() {
    return error_text;
}

void emu_error_rearm() {
    error_shown = false;
}

uint32_t emu_error_count() {
    return error_count;
}

// The hooks differ only in what their callers report; each opens its argument list (a
// variadic function must) and hands the line to the one writer.
void emu_log_info(const char* fmt, ...) { va_list a; va_start(a, fmt); log_line(fmt, a); va_end(a); }
void emu_log_warn(const char* fmt, ...) { va_list a; va_start(a, fmt); log_line(fmt, a); va_end(a); }
void emu_log_vdp(const char* fmt, ...) { va_list a; va_start(a, fmt); log_line(fmt, a); va_end(a); }
void emu_log_dump(const char* fmt, ...) { va_list a; va_start(a, fmt); log_line(fmt, a); va_end(a); }
void emu_log_interrupt(const char* fmt, ...) { va_list a; va_start(a, fmt); log_line(fmt, a); va_end(a); }
