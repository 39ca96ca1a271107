/*
 * Builds VDP scenes for renderer tests by writing VRAM, VSRAM and CRAM bytes directly, high byte
 * first, without going through the ports, and maps picture positions to frame-buffer offsets for
 * both renderers. scene_reset (also called by scene_standard) must run first: it resets the VDP
 * for region 2 and marks every frame byte UNTOUCHED. The put_ helpers then fill patterns, name
 * tables, sprites and scroll tables.
 */
#include "scene.h"

#include <cstring>

#include "vdp/vdp.h"
#include "vdp_fakes.h"

uint8_t frame[FRAME_STRIDE * FRAME_ROWS];

void scene_reset() {
    fake_vdp_reset(2);
    std::memset(frame, UNTOUCHED, sizeof frame);
}

uint8_t line_pixel(int n, int area_x) {
    return frame[(n + 8) * FRAME_STRIDE + 16 + area_x];
}

uint8_t cell_pixel(int x, int y) {
    return frame[(y + 8) * FRAME_STRIDE + 8 + x];
}

void render_cells() {
    vdp_renderframe(frame + 8 * FRAME_STRIDE + 8, FRAME_STRIDE);
}

void put_word(uint32_t addr, uint16_t word) {
    // Clearing bit 0 makes an odd address write the aligned word.
    addr &= 0xFFFE;
    vdp_state.vram[addr] = uint8_t(word >> 8);
    vdp_state.vram[addr + 1] = uint8_t(word);
}

void put_pattern(int index, const uint32_t rows[8]) {
    for (int r = 0; r < 8; r++) {
        // Each pattern takes 32 bytes, 4 per row; the row's top half goes in the first word.
        uint32_t addr = uint32_t(index) * 32 + 4 * r;
        put_word(addr, uint16_t(rows[r] >> 16));
        put_word(addr + 2, uint16_t(rows[r]));
    }
}

void put_rows(int index, uint32_t row) {
    uint32_t rows[8];
    for (uint32_t& r : rows) r = row;
    put_pattern(index, rows);
}

void put_solid(int index, int colour) {
    // Multiplying repeats the nibble in all eight pixels, e.g. colour 5 gives 0x55555555.
    put_rows(index, uint32_t(colour & 15) * 0x11111111u);
}

void put_name(uint32_t base, int width, int col, int row, uint16_t entry) {
    put_word(base + 2u * uint32_t(row * width + col), entry);
}

void put_sprite(uint32_t table, int n, uint16_t y, int w, int h, int link, uint16_t attr,
                uint16_t x) {
    uint32_t at = table + 8u * uint32_t(n);
    put_word(at, y);
    // Sizes are stored minus one: w = h = 2 gives 0x0500, plus the link.
    put_word(at + 2, uint16_t(((w - 1) & 3) << 10 | ((h - 1) & 3) << 8 | (link & 0x7F)));
    put_word(at + 4, attr);
    put_word(at + 6, x);
}

void set_vscroll(int word, uint16_t value) {
    vdp_state.vsram[2 * word] = uint8_t(value >> 8);
    vdp_state.vsram[2 * word + 1] = uint8_t(value);
}

void set_cram(int index, uint16_t colour) {
    vdp_state.cram[2 * index] = uint8_t(colour >> 8);
    vdp_state.cram[2 * index + 1] = uint8_t(colour);
}

void scene_standard(bool h40) {
    scene_reset();
    uint8_t* r = vdp_state.regs;
    r[0] = 0x04;
    r[1] = 0x44;
    // Each register holds its table address shifted: 0xC000 >> 10 = 0x30, 0xE000 >> 13 = 7, 0xF800
    // >> 9 = 0x7C.
    r[2] = uint8_t(PLANE_A >> 10);
    r[3] = uint8_t(WINDOW >> 10);
    r[4] = uint8_t(PLANE_B >> 13);
    r[5] = uint8_t(SPRITES >> 9);
    r[12] = h40 ? 0x81 : 0x00;
    r[13] = uint8_t(HSCROLL >> 10);
    r[15] = 2;
}

void set_hscroll(int line, int plane, uint16_t value) {
    // Each line takes 4 bytes: the plane A word, then the plane B word.
    put_word(HSCROLL + 4u * uint32_t(line) + (plane ? 2 : 0), value);
}

int sprite_image(int u, int v) {
    // Same formula as put_sprite_patterns; with patterns stored column by column, u picks the pair
    // and v the pattern within it.
    int pattern = 8 + (u >> 3) * 2 + (v >> 3);
    return (pattern * 3 + (v & 7) * 5 + (u & 7)) % 15 + 1;
}

void put_sprite_patterns() {
    for (int p = 8; p < 12; p++) {
        uint32_t rows[8];
        for (int r = 0; r < 8; r++) {
            rows[r] = 0;
            for (int px = 0; px < 8; px++)
                rows[r] |= uint32_t((p * 3 + r * 5 + px) % 15 + 1) << (28 - 4 * px);
        }
        put_pattern(p, rows);
    }
}
