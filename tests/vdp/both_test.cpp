// What the two renderers share: layer priorities, reads that wrap inside VRAM, and the
// same picture of any static scene.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "scene.h"
#include "vdp/vdp.h"

namespace {

void render_all_lines() {
    for (int n = 0; n < 224; n++) vdp_render_line(frame, FRAME_STRIDE, n);
}

// ---------------------------------------------------------------------------
// Priorities

struct priority_case {
    const char* name;
    bool b_high, a_high, s_high;
    uint8_t top;   // B is 1, A is 18, the sprite 35
};

const priority_case PRIORITY_CASES[] = {
    {"all low", false, false, false, 35},
    {"B high", true, false, false, 1},
    {"A high", false, true, false, 18},
    {"sprite high", false, false, true, 35},
    {"A and B high", true, true, false, 18},
    {"B and sprite high", true, false, true, 35},
    {"A and sprite high", false, true, true, 35},
    {"all high", true, true, true, 35},
};

TEST(BothRenderers, LayerPriorities) {
    for (const priority_case& c : PRIORITY_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(true);
        put_solid(1, 1);
        put_solid(2, 2);
        put_solid(3, 3);
        for (int r = 0; r < 32; r++)
            for (int col = 0; col < 32; col++) {
                put_name(PLANE_B, 32, col, r, name(1, 0, c.b_high));
                put_name(PLANE_A, 32, col, r, name(2, 1, c.a_high));
            }
        put_sprite(SPRITES, 0, 128 + 50, 1, 1, 0, name(3, 2, c.s_high), 128 + 100);
        render_all_lines();
        EXPECT_EQ(line_pixel(53, 103), c.top) << "line renderer";
        std::memset(frame, UNTOUCHED, sizeof frame);
        render_cells();
        EXPECT_EQ(cell_pixel(103, 53), c.top) << "cell renderer";
    }
}

// Register 0 bit 5 blanks the picture's first 8 pixels to the background colour,
// planes and sprites alike, in both widths; without it they show.
TEST(BothRenderers, LeftColumnBlank) {
    struct { const char* name; bool h40; uint8_t reg0; } cases[] = {
        {"H40 blank", true, 0x24}, {"H32 blank", false, 0x24}, {"H40 shown", true, 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene_standard(c.h40);
        vdp_state.regs[0] = c.reg0;
        vdp_state.regs[7] = 0x05;
        put_solid(1, 1);
        put_solid(2, 2);
        put_solid(3, 2);
        for (int r = 0; r < 32; r++)
            for (int col = 0; col < 32; col++) put_name(PLANE_A, 32, col, r, name(1));
        put_sprite(SPRITES, 0, 128 + 20, 2, 1, 0, name(2, 1, true), 128 + 4);
        render_all_lines();
        int picture = c.h40 ? 0 : 32;
        bool blank = c.reg0 & 0x20;
        for (int x = 0; x < 16; x++) {
            // The line renderer's 0 is shown as the background colour.
            EXPECT_EQ(line_pixel(10, picture + x), blank && x < 8 ? 0 : 1) << "line, plane " << x;
            int sprite = x >= 4 && x < 20 ? 18 : 1;
            EXPECT_EQ(line_pixel(20, picture + x), blank && x < 8 ? 0 : sprite) << "line, sprite " << x;
        }
        std::memset(frame, UNTOUCHED, sizeof frame);
        render_cells();
        for (int x = 0; x < 16; x++) {
            EXPECT_EQ(cell_pixel(x, 10), blank && x < 8 ? 5 : 1) << "cell, plane " << x;
            int sprite = x >= 4 && x < 20 ? 18 : 1;
            EXPECT_EQ(cell_pixel(x, 20), blank && x < 8 ? 5 : sprite) << "cell, sprite " << x;
        }
    }
}

// ---------------------------------------------------------------------------
// Reads that reach past 64 KB wrap back into VRAM

// The window table lies on a 2 KB boundary in H32 and a 4 KB one in H40, the sprite
// table on 512 bytes in H32 and 1 KB in H40: the register bits below are not wired,
// nor are those above the 64 KB.
struct base_case {
    const char* name;
    bool h40;
    uint8_t reg;
    uint32_t table;   // where the VDP reads it
};

const base_case WINDOW_BASE_CASES[] = {
    {"H40 0x2E reads 0xB000", true, 0x2E, 0xB000},
    {"H40 0x7C reads 0xF000", true, 0x7C, 0xF000},
    {"H32 0x2F reads 0xB800", false, 0x2F, 0xB800},
    {"H32 0x2E reads 0xB800", false, 0x2E, 0xB800},
};

TEST(BothRenderers, WindowBaseIgnoresTheUnwiredBitsOfRegister3) {
    for (const base_case& c : WINDOW_BASE_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(c.h40);
        vdp_state.regs[3] = c.reg;
        vdp_state.regs[18] = 0x1F;
        put_solid(1, 6);
        put_solid(2, 7);
        int width = c.h40 ? 64 : 32;
        put_name(c.table, width, 3, 0, name(1));
        // What the whole register would point at, where that is another table.
        if ((c.reg * 0x400u & 0xFFFF) != c.table) put_name(c.reg * 0x400u, width, 4, 0, name(2));
        vdp_render_line(frame, FRAME_STRIDE, 0);
        int picture = c.h40 ? 0 : 32;
        EXPECT_EQ(line_pixel(0, picture + 24), 6);
        EXPECT_EQ(line_pixel(0, picture + 32), 0);
        EXPECT_EQ(line_pixel(0, picture + 16), 0);
    }
}

const base_case SPRITE_BASE_CASES[] = {
    {"H40 0x7D reads 0xF800", true, 0x7D, 0xF800},
    {"H40 0x3B reads 0x7400", true, 0x3B, 0x7400},
    {"H32 0x7D reads 0xFA00", false, 0x7D, 0xFA00},
    {"H32 0xBB reads 0x7600", false, 0xBB, 0x7600},
};

TEST(BothRenderers, SpriteBaseIgnoresBit0OfRegister5InH40) {
    for (const base_case& c : SPRITE_BASE_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(c.h40);
        vdp_state.regs[5] = c.reg;
        put_solid(20, 9);
        put_solid(21, 10);
        put_sprite(c.table, 0, 128 + 10, 1, 1, 0, name(20), 128 + 60);
        if ((c.reg & 0x7F) * 0x200u != c.table)
            put_sprite((c.reg & 0x7F) * 0x200u, 0, 128 + 10, 1, 1, 0, name(21), 128 + 80);
        vdp_render_line(frame, FRAME_STRIDE, 12);
        int picture = c.h40 ? 0 : 32;
        EXPECT_EQ(line_pixel(12, picture + 60), 9);
        EXPECT_EQ(line_pixel(12, picture + 80), 0);
        render_cells();
        EXPECT_EQ(cell_pixel(60, 12), 9);
        EXPECT_EQ(cell_pixel(80, 12), 0);
    }
}

TEST(BothRenderers, LargePlaneRowsWrap) {
    scene_standard(true);
    vdp_state.regs[16] = 0x33;         // 128 x 128 cells at 0xE000: row 127 is at 0x15F00
    set_vscroll(1, 127 * 8);
    put_solid(1, 7);
    put_word(0x5F00 + 2 * 1, name(1));
    vdp_render_line(frame, FRAME_STRIDE, 0);
    EXPECT_EQ(line_pixel(0, 8), 7);
    EXPECT_EQ(line_pixel(0, 0), 0);
    render_cells();
    EXPECT_EQ(cell_pixel(8, 0), 7);
    EXPECT_EQ(cell_pixel(0, 0), 0);
}

TEST(BothRenderers, SpriteEntriesPastTheTopWrap) {
    scene_standard(false);
    vdp_state.regs[5] = 0x7F;          // H32: table at 0xFE00; sprite 127 at 0x101F8
    put_solid(20, 9);
    put_sprite(0xFE00, 0, 0, 1, 1, 127, 0, 0);
    put_sprite(0x01F8, 0, 128 + 10, 1, 1, 0, name(20), 128 + 60);
    vdp_render_line(frame, FRAME_STRIDE, 12);
    EXPECT_EQ(line_pixel(12, 32 + 60), 9);
    render_cells();
    EXPECT_EQ(cell_pixel(60, 12), 9);
}

// The pattern number of a sprite's cells counts in 11 bits: past 0x7FF it wraps to 0
// without reaching the flip bits, so a row that is not symmetric shows unflipped.
TEST(BothRenderers, SpritePatternsPast0x7FFWrap) {
    const uint32_t row = 0x12345678;
    struct {
        const char* name;
        int width, height;
        int line, x;   // where pattern 0 shows, 8 pixels from x
    } cases[] = {
        {"second column", 2, 1, 12, 68},
        {"second row of a tall sprite", 1, 2, 20, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene_standard(true);
        put_rows(0, row);
        put_rows(0x7FF, 0x55555555);
        put_sprite(SPRITES, 0, 128 + 10, c.width, c.height, 0, name(0x7FF, 1), 128 + 60);
        vdp_render_line(frame, FRAME_STRIDE, 12);
        vdp_render_line(frame, FRAME_STRIDE, c.line);
        EXPECT_EQ(line_pixel(12, 60), 21) << "pattern 0x7FF first";
        for (int px = 0; px < 8; px++)
            EXPECT_EQ(line_pixel(c.line, c.x + px), 16 + int((row >> (28 - 4 * px)) & 15)) << px;
        render_cells();
        EXPECT_EQ(cell_pixel(60, 12), 21);
        for (int px = 0; px < 8; px++)
            EXPECT_EQ(cell_pixel(c.x + px, c.line), 16 + int((row >> (28 - 4 * px)) & 15)) << px;
    }
}

TEST(BothRenderers, TallPatternsPast0x3FFWrap) {
    scene_standard(true);
    vdp_state.regs[12] = 0x87;
    // 64-byte pattern 0x401 lies at 0x10040, which wraps to 0x40: the 32-byte
    // patterns 2 and 3.
    put_solid(2, 11);
    put_solid(3, 11);
    for (int col = 0; col < 32; col++) put_name(PLANE_B, 32, col, 0, name(0x401));
    vdp_render_line(frame, FRAME_STRIDE, 0);
    EXPECT_EQ(line_pixel(0, 0), 11);
}

TEST(BothRenderers, PlaneSizeCode2Is96CellsForTheCellRendererAnd64ForTheLines) {
    scene_standard(true);
    vdp_state.regs[4] = 0x04;          // plane B at 0x8000
    vdp_state.regs[16] = 0x02;
    put_solid(1, 12);
    put_solid(2, 13);
    put_name(0x8000, 96, 5, 1, name(1));
    put_name(0x8000, 64, 5, 1, name(2));
    render_all_lines();
    EXPECT_EQ(line_pixel(9, 41), 13);
    render_cells();
    EXPECT_EQ(cell_pixel(41, 9), 12);
}

// ---------------------------------------------------------------------------
// Static scenes

// The colour a byte of the frame shows: colour 0 of every palette is the background.
uint16_t shown(uint8_t index) {
    if (index >= 64) return 0xFFFF;    // neither renderer writes these here
    if ((index & 15) == 0) index = vdp_state.regs[7] & 0x3F;
    return uint16_t(vdp_state.cram[2 * index] << 8 | vdp_state.cram[2 * index + 1]);
}

// Random VRAM under fixed rules: full-screen scrolling, no window, no shadow and
// highlight, no tall cells, 224 lines, power-of-two plane sizes, and a sprite chain
// shorter than 80 that stays below pattern 0x7F0 and 9 bits of y.
void random_static_scene(std::mt19937& rng, bool h40) {
    scene_standard(h40);
    for (uint8_t& b : vdp_state.vram) b = uint8_t(rng());
    // Sparser patterns so that layers show through each other.
    for (int i = 0; i < 0x10000; i++)
        if (rng() % 3 == 0) vdp_state.vram[i] &= 0x0F;
    // 64 different colours, so equal colours mean equal indices.
    for (int i = 0; i < 64; i++) set_cram(i, uint16_t((i & 7) << 1 | (i >> 3 & 7) << 5 | (i * 3 & 7) << 9));
    for (int w = 0; w < 40; w++) set_vscroll(w, uint16_t(rng() & 0x3FF));

    uint8_t* r = vdp_state.regs;
    const uint8_t sizes[3] = {0, 1, 3};
    int wcode = sizes[rng() % 3];
    int hcode = sizes[rng() % 3];
    if (wcode == 3 && hcode == 3) hcode = 0;   // keep it inside 64 KB of table
    r[16] = uint8_t(hcode << 4 | wcode);
    r[2] = uint8_t((rng() % 8) << 3);
    r[4] = uint8_t(rng() % 8);
    r[7] = uint8_t(rng() & 0x3F);
    r[13] = uint8_t(rng() & 0x3F);
    r[5] = uint8_t(rng() & 0x7F);

    // In H40 bit 0 of register 5 is not wired.
    uint32_t table = (r[5] & (h40 ? 0x7E : 0x7F)) * 0x200u;
    int count = 1 + int(rng() % 79);
    std::vector<int> order(128);
    for (int i = 0; i < 128; i++) order[i] = i;
    std::shuffle(order.begin() + 1, order.end(), rng);
    for (int k = 0; k < count; k++) {
        int s = order[k];
        int link = k + 1 < count ? order[k + 1] : 0;
        uint16_t attr = uint16_t((rng() & 0xF800) | (rng() % 0x7F0));
        put_sprite(table, s, uint16_t(rng() % 0x200), int(rng() % 4) + 1, int(rng() % 4) + 1,
                   link, attr, uint16_t(rng() % 0x200));
    }
}

TEST(BothRenderers, StaticScenesLookTheSame) {
    std::mt19937 rng(20240611);
    for (int scene = 0; scene < 40; scene++) {
        bool h40 = scene % 4 != 3;
        SCOPED_TRACE(testing::Message() << "scene " << scene << (h40 ? " H40" : " H32"));
        random_static_scene(rng, h40);
        std::vector<uint8_t> lines(FRAME_STRIDE * FRAME_ROWS);
        render_all_lines();
        std::memcpy(lines.data(), frame, lines.size());
        std::memset(frame, UNTOUCHED, sizeof frame);
        render_cells();

        int width = h40 ? 320 : 256;
        int line_x0 = h40 ? 16 : 48;
        int mismatches = 0;
        for (int y = 0; y < 224 && mismatches < 5; y++) {
            for (int x = 0; x < width && mismatches < 5; x++) {
                uint8_t l = lines[(y + 8) * FRAME_STRIDE + line_x0 + x];
                uint8_t c = frame[(y + 8) * FRAME_STRIDE + 8 + x];
                if (shown(l) != shown(c)) {
                    ADD_FAILURE() << "x " << x << " y " << y << ": line " << int(l) << ", cell "
                                  << int(c);
                    mismatches++;
                }
            }
        }
    }
}

}  // namespace
