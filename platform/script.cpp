#include "platform/script.h"

#include <cstdio>

// Stand-in until the pads exist.
int script_load(const char* path) {
    std::fprintf(stderr, "script %s: scripted input is not built yet\n", path);
    return -1;
}
bool script_active() { return false; }
uint32_t script_buttons(uint32_t, int) { return 0; }
const char* script_shot(uint32_t, int) { return nullptr; }
uint32_t script_quit_frame() { return 0; }
