#include "display/display.h"

// Stand-in until display output exists: nothing is drawn or shown.

uint8_t display_frame[DISPLAY_FRAME_STRIDE * DISPLAY_FRAME_ROWS];

void display_update_frame_skip() {}

void display_render_line(int) {}

void display_end_frame() {}

int display_save_screenshot(const char*) {
    return -1;
}
