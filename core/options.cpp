/*
 * Parses option strings, and each parser writes its outputs only after the whole value is
 * accepted.
 */
#include "core/options.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

bool options_parse_count(const char* text, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Fails on empty text, trailing characters or a value outside 1..INT_MAX: "12x" stops at 'x',
    // and "0" fails the range.
    if (!end || *end || end == text || v < 1 || v > INT_MAX) return false;
    *out = v;
    return true;
}

bool options_parse_shot(const char* text, long* frame, const char** path) {
    const char* colon = std::strchr(text, ':');
    if (!colon || !colon[1]) return false;
    // Only the text before the first colon is parsed: "30:a.png" gives 30 and path "a.png".
    if (!options_parse_count(std::string(text, colon).c_str(), frame)) return false;
    *path = colon + 1;
    return true;
}

bool options_parse_region(const char* text, char* out) {
    if ((text[0] != 'E' && text[0] != 'U' && text[0] != 'J') || text[1]) return false;
    *out = text[0];
    return true;
}

bool options_parse_renderer(const char* text, int* out) {
    if (std::strcmp(text, "line") == 0) *out = 0;
    else if (std::strcmp(text, "cell") == 0) *out = 1;
    else return false;
    return true;
}
