/*
 * Writes log lines and message boxes to stderr, with logging switched on by the environment, read
 * once.
 */
#include "host/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool plat_log_enabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("ROVA_LOG");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

void plat_vlog(const char* fmt, va_list args) {
    char line[1024];
    std::vsnprintf(line, sizeof line, fmt, args);
    size_t n = std::strlen(line);
    // Text past 1023 bytes is cut before the newline check; passing it through %s keeps any % in
    // it literal.
    std::fprintf(stderr, n && line[n - 1] == '\n' ? "%s" : "%s\n", line);
}

void plat_print_box(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}
