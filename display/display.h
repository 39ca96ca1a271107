#pragma once
// Showing the emulated picture: frame skip, per-line rendering and the frame end.
#include <cstdint>

// 512 x 256 colour indices (palette x 16 + colour, +64 highlight, +128 shadow).
constexpr int DISPLAY_FRAME_STRIDE = 512;
constexpr int DISPLAY_FRAME_ROWS = 256;
extern uint8_t display_frame[DISPLAY_FRAME_STRIDE * DISPLAY_FRAME_ROWS];

void display_update_frame_skip();
// Called at every line's render point with line - first visible line + 1.
void display_render_line(int line);
void display_end_frame();

// Saves the shown picture as a 320x240 RGB PNG; 0 on success, negative on failure.
int display_save_screenshot(const char* path);
