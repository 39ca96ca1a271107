#pragma once
// Builds VDP scenes for renderer tests by writing the memories directly, and holds a
// frame buffer laid out like the display's: 512 x 256 bytes, stride 512.
#include <cstdint>

constexpr int FRAME_STRIDE = 512;
constexpr int FRAME_ROWS = 256;
// Never produced by a renderer (their values stop at 191): marks untouched bytes.
constexpr uint8_t UNTOUCHED = 0xEE;

extern uint8_t frame[FRAME_STRIDE * FRAME_ROWS];

// vdp_reset, then every byte of the frame UNTOUCHED.
void scene_reset();

// Line renderer: the byte at area x (-8..327) of display line n (row n + 8, from
// column 16).
uint8_t line_pixel(int n, int area_x);
// Cell renderer: the byte at picture (x, y), with the picture at row 8, column 8.
uint8_t cell_pixel(int x, int y);
// Runs the cell renderer the way the display does.
void render_cells();

void put_word(uint32_t addr, uint16_t word);
// Pattern `index` (32 bytes); row r is rows[r], the leftmost pixel in the top nibble.
void put_pattern(int index, const uint32_t rows[8]);
// A pattern of one colour.
void put_solid(int index, int colour);
// Pattern rows all equal to `row`.
void put_rows(int index, uint32_t row);
// Name-table entry (col, row) of a table `width` cells wide.
void put_name(uint32_t base, int width, int col, int row, uint16_t entry);
// Sprite `n` of the table at `table`: raw y word, size (w, h in cells), link,
// attribute and raw x word.
void put_sprite(uint32_t table, int n, uint16_t y, int w, int h, int link, uint16_t attr,
                uint16_t x);
void set_vscroll(int word, uint16_t value);
void set_cram(int index, uint16_t colour);

// A name-table entry: priority, palette, flips, pattern.
constexpr uint16_t name(int pattern, int palette = 0, bool priority = false,
                        bool hflip = false, bool vflip = false) {
    return uint16_t((priority ? 0x8000 : 0) | (palette & 3) << 13 | (vflip ? 0x1000 : 0) |
                    (hflip ? 0x800 : 0) | (pattern & 0x7FF));
}

// Table addresses of the standard scene.
constexpr uint32_t PLANE_A = 0xC000;
constexpr uint32_t WINDOW = 0xB000;
constexpr uint32_t PLANE_B = 0xE000;
constexpr uint32_t SPRITES = 0xF800;
constexpr uint32_t HSCROLL = 0xFC00;

// Display on, planes 32 x 32 cells at the addresses above, full-screen scrolling, no
// window, no shadow and highlight, background colour 0.
void scene_standard(bool h40);
// Horizontal scroll word of `plane` (0 A, 1 B) for `line`.
void set_hscroll(int line, int plane, uint16_t value);

// A 2 x 2 sprite built from patterns 8-11 (stored column by column, all pixels
// non-zero): put_sprite_patterns writes them, sprite_image gives pixel (u, v) of the
// unflipped sprite, u and v from 0 to 15.
void put_sprite_patterns();
int sprite_image(int u, int v);
