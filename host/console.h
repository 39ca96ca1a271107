#pragma once
// Text output of the host console: the diagnostic log (silent unless ROVA_LOG=1)
// and the text of the message boxes, which headless runs and tests read on stderr.
#include <cstdarg>

// True when ROVA_LOG=1 was set at start; read once, then cached.
bool plat_log_enabled();

// Formats one log line to stderr (a newline is added when the text has none).
void plat_vlog(const char* fmt, va_list args);

// Prints a message box's title and text on stderr.
void plat_print_box(const char* title, const char* text);
