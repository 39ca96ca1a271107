// The line renderer against hand-built scenes, byte for byte in the frame buffer.
#include <gtest/gtest.h>

#include "scene.h"
#include "vdp/vdp.h"

namespace {

// Buffer column of area x.
constexpr int column_of(int area_x) {
    return 16 + area_x;
}

// The whole row of display line n.
const uint8_t* line_row(int n) {
    return frame + (n + 8) * FRAME_STRIDE;
}

void render_lines(int from, int to) {
    for (int n = from; n <= to; n++) vdp_render_line(frame, FRAME_STRIDE, n);
}

// ---------------------------------------------------------------------------
// Plane B is the opaque base of the line

// Pattern 1: pixels 1 0 2 0 3 0 4 0 on every row.
constexpr int BASE_PIXELS[8] = {1, 0, 2, 0, 3, 0, 4, 0};

struct scroll_case {
    const char* name;
    bool h40;
    uint16_t h;
};

const scroll_case SCROLL_CASES[] = {
    {"H40, no scroll", true, 0},
    {"H40, 3 right", true, 3},
    {"H40, 3 left", true, 0x3FD},
    {"H40, 0x123", true, 0x123},
    {"H32, no scroll", false, 0},
    {"H32, 5 right", false, 5},
    {"H32, 0x2F1", false, 0x2F1},
};

TEST(LineRenderer, PlaneBWritesEveryPixelAndZeroAsPaletteTimes16) {
    for (const scroll_case& c : SCROLL_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(c.h40);
        put_rows(1, 0x10203040);
        // Palette by column; one high-priority cell, which the low pass draws as well.
        for (int col = 0; col < 32; col++)
            put_name(PLANE_B, 32, col, 0, name(1, col & 3, col == 5));
        set_hscroll(0, 1, c.h);
        render_lines(0, 0);

        // The first column starts 8 - (h & 7) pixels left of the picture; 41 columns
        // in H40 and 33 in H32, whole cells, spilling into the margins.
        int picture = c.h40 ? 0 : 32;
        int start = picture + (c.h & 7) - 8;
        int end = start + (c.h40 ? 41 : 33) * 8;
        const uint8_t* row = line_row(0);
        for (int col = 0; col < FRAME_STRIDE; col++) {
            int ax = col - 16;
            uint8_t want = UNTOUCHED;
            if (ax >= start && ax < end) {
                int p = ((ax - picture - c.h) % 256 + 256) % 256;   // plane pixel
                want = uint8_t(((p >> 3) & 3) * 16 + BASE_PIXELS[p & 7]);
            }
            ASSERT_EQ(row[col], want) << "column " << col;
        }
        for (int col = 0; col < FRAME_STRIDE; col++) {
            ASSERT_EQ(line_row(-1)[col], UNTOUCHED);
            ASSERT_EQ(line_row(1)[col], UNTOUCHED);
        }
    }
}

TEST(LineRenderer, VerticalScrollAndLineScrollModes) {
    struct {
        const char* name;
        int mode;          // register 11 bits 1-0
        uint16_t v;
        int line;
        int hscroll_line;  // whose scroll word applies
        int plane_row;     // plane row shown
    } cases[] = {
        {"full screen", 0, 0, 20, 0, 2},
        {"full screen, mode 1", 1, 0, 20, 0, 2},
        {"cell scroll", 2, 0, 21, 16, 2},
        {"line scroll", 3, 0, 21, 21, 2},
        {"scrolled down 9", 0, 9, 20, 0, 3},
        {"scrolled wraps", 0, 0x3F8, 4, 0, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene_standard(true);
        vdp_state.regs[11] = uint8_t(c.mode);
        // Plane row r holds pattern r + 1 of solid colour (r % 15) + 1.
        for (int r = 0; r < 32; r++) {
            put_solid(r + 1, r % 15 + 1);
            for (int col = 0; col < 32; col++) put_name(PLANE_B, 32, col, r, name(r + 1));
        }
        // Only one line's scroll word is 16; every other line's is 0.
        for (int l = 0; l < 224; l++) set_hscroll(l, 1, l == c.hscroll_line ? 16 : 0);
        set_hscroll(c.hscroll_line, 1, 16);
        set_vscroll(1, c.v);
        // Column 0 of the plane row is marked with pattern 40 (colour 15 on palette 1).
        put_solid(40, 15);
        put_name(PLANE_B, 32, 0, c.plane_row, name(40, 1));
        render_lines(c.line, c.line);
        // Scrolled right by 16, plane column 0 shows at x 16-23.
        EXPECT_EQ(line_pixel(c.line, 15), c.plane_row % 15 + 1);
        EXPECT_EQ(line_pixel(c.line, 16), 31);
        EXPECT_EQ(line_pixel(c.line, 23), 31);
        EXPECT_EQ(line_pixel(c.line, 24), c.plane_row % 15 + 1);
    }
}

// ---------------------------------------------------------------------------
// The window and plane A

struct window_case {
    const char* name;
    bool h40;
    uint8_t r17, r18;
    int line;
    uint16_t h;
};

const window_case WINDOW_CASES[] = {
    {"no window", true, 0x00, 0x00, 0, 0},
    {"left 10 cells", true, 0x05, 0x00, 0, 0},
    {"left 10 cells, plane scrolled", true, 0x05, 0x00, 3, 3},
    {"left 10 cells, plane scrolled left", true, 0x05, 0x00, 3, 0x3FB},
    {"right from cell 30", true, 0x8F, 0x00, 100, 0},
    {"right from cell 30, plane scrolled", true, 0x8F, 0x00, 100, 5},
    {"right from cell 0", true, 0x80, 0x00, 7, 2},
    {"top 5 rows, inside", true, 0x00, 0x05, 39, 0},
    {"top 5 rows, below", true, 0x00, 0x05, 40, 0},
    {"top 5 rows, below, left 4 cells", true, 0x02, 0x05, 40, 1},
    {"bottom from row 5, above", true, 0x00, 0x85, 39, 0},
    {"bottom from row 5, inside", true, 0x00, 0x85, 40, 0},
    {"H32 left 8 cells", false, 0x04, 0x00, 10, 0},
    {"H32 left 8 cells, scrolled", false, 0x04, 0x00, 10, 6},
    {"H32 right from cell 24", false, 0x8C, 0x00, 10, 7},
    {"H32 whole line", false, 0x00, 0x1F, 223, 4},
};

TEST(LineRenderer, WindowReplacesPlaneA) {
    for (const window_case& c : WINDOW_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(c.h40);
        vdp_state.regs[17] = c.r17;
        vdp_state.regs[18] = c.r18;
        put_solid(2, 1);
        put_solid(3, 2);
        for (int r = 0; r < 32; r++)
            for (int col = 0; col < 64; col++) {
                if (col < 32) put_name(PLANE_A, 32, col, r, name(2));
                put_name(WINDOW, c.h40 ? 64 : 32, col & (c.h40 ? 63 : 31), r, name(3, 1));
            }
        for (int l = 0; l < 224; l++) set_hscroll(l, 0, c.h);
        render_lines(c.line, c.line);

        int width = c.h40 ? 320 : 256;
        int picture = c.h40 ? 0 : 32;
        int row = c.line >> 3;
        int edge = (c.r18 & 0x1F);
        bool covers = (c.r18 & 0x80) ? row >= edge : row < edge;
        int split = 16 * (c.r17 & 0x1F);
        for (int x = 0; x < width; x++) {
            bool in_window = covers || ((c.r17 & 0x80) ? x >= split : x < split);
            EXPECT_EQ(line_pixel(c.line, picture + x), in_window ? 18 : 1) << "x " << x;
        }
    }
}

TEST(LineRenderer, RightWindowFromColumnZeroKeepsPlaneAColumnMinusOne) {
    scene_standard(true);
    vdp_state.regs[17] = 0x80;
    put_solid(2, 1);
    put_rows(3, 0x22220000);   // window cells: left half opaque
    for (int col = 0; col < 64; col++) {
        if (col < 32) put_name(PLANE_A, 32, col, 0, name(2));
        put_name(WINDOW, 64, col, 0, name(3, 1));
    }
    set_hscroll(0, 0, 0);
    render_lines(0, 0);
    // Plane A's column -1 lies in the left margin; nothing of plane A inside.
    for (int ax = -8; ax < 0; ax++) EXPECT_EQ(line_pixel(0, ax), 1) << ax;
    for (int x = 0; x < 320; x++) EXPECT_EQ(line_pixel(0, x), (x & 4) ? 0 : 18) << x;
}

TEST(LineRenderer, WindowRowsAreSixtyFourCellsInH40AndColumnMinusOneReadsTheLast) {
    struct { const char* name; bool h40; int width; } cases[] = {
        {"H40", true, 64}, {"H32", false, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene_standard(c.h40);
        vdp_state.regs[18] = 0x1F;            // every line is window
        for (int i = 1; i <= 8; i++) put_solid(i, i);
        // Row 2, columns 0 and 1, and the row's last entry.
        put_name(WINDOW, c.width, 0, 2, name(1));
        put_name(WINDOW, c.width, 1, 2, name(2));
        put_name(WINDOW, c.width, c.width - 1, 2, name(3));
        render_lines(16, 16);
        int picture = c.h40 ? 0 : 32;
        EXPECT_EQ(line_pixel(16, picture + 0), 1);
        EXPECT_EQ(line_pixel(16, picture + 8), 2);
        EXPECT_EQ(line_pixel(16, picture + 16), 0);
        EXPECT_EQ(line_pixel(16, picture - 8), 3);
        EXPECT_EQ(line_pixel(16, picture - 1), 3);
    }
}

// ---------------------------------------------------------------------------
// Sprites

struct sprite_x_case {
    const char* name;
    bool h40;
    uint16_t xword;
    int width;      // cells
    bool drawn;     // the sprite is not skipped as a whole
};

const sprite_x_case SPRITE_X_CASES[] = {
    {"x -7", true, 121, 1, true},
    {"x -4", true, 124, 1, true},
    {"x -1", true, 127, 1, true},
    {"x 0", true, 128, 1, true},
    {"x -8", true, 120, 1, false},
    {"x word 0", true, 0, 1, false},
    {"x 319", true, 447, 1, true},
    {"x 320", true, 448, 1, false},
    {"x word 0x1FF ignores bit 9", true, 0x200 + 228, 1, true},
    {"two wide at x -8: first cell left out", true, 120, 2, true},
    {"two wide at x -15: second cell at -7", true, 113, 2, true},
    {"two wide at x -16", true, 112, 2, false},
    {"H32 x -7", false, 121, 1, true},
    {"H32 x 0", false, 128, 1, true},
    {"H32 x 255", false, 383, 1, true},
    {"H32 two wide at x 250: second cell in the border", false, 378, 2, true},
    {"H32 two wide at x -12: first cell in the border", false, 116, 2, true},
    {"H40 four wide at x 312", true, 440, 4, true},
};

TEST(LineRenderer, SpritesAtTheEdges) {
    for (const sprite_x_case& c : SPRITE_X_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(c.h40);
        for (int p = 4; p < 8; p++) put_rows(p, 0x12345678);
        put_sprite(SPRITES, 0, 128, c.width, 1, 0, name(4, 3), c.xword);
        render_lines(0, 0);
        int picture = c.h40 ? 0 : 32;
        int sx = picture + (c.xword & 0x1FF) - 128;
        for (int ax = -8; ax < 328; ax++) {
            uint8_t want = 0;
            // Plane B's 41 (33) columns start at area x -8 (24) without scrolling;
            // beyond them only sprites write.
            if (ax < picture - 8 || ax >= picture - 8 + (c.h40 ? 328 : 264)) want = UNTOUCHED;
            int j = ax >= sx ? (ax - sx) >> 3 : -1;
            int cell_x = sx + 8 * j;
            // Cells are drawn whole when they start from area x -7 to 319.
            if (c.drawn && j >= 0 && j < c.width && cell_x >= -7 && cell_x <= 319)
                want = uint8_t(48 + ((ax - sx) & 7) + 1);
            ASSERT_EQ(line_pixel(0, ax), want) << "area x " << ax;
        }
    }
}

TEST(LineRenderer, SpriteAtXWordZeroMasksNothing) {
    scene_standard(true);
    put_solid(4, 5);
    put_sprite(SPRITES, 0, 128, 1, 1, 1, name(4), 0);
    put_sprite(SPRITES, 1, 128, 1, 1, 0, name(4), 228);
    render_lines(0, 0);
    EXPECT_EQ(line_pixel(0, 100), 5);
    EXPECT_EQ(line_pixel(0, 107), 5);
}

struct flip_case {
    const char* name;
    bool hflip, vflip;
};

const flip_case FLIP_CASES[] = {
    {"no flip", false, false},
    {"horizontal", true, false},
    {"vertical", false, true},
    {"both", true, true},
};

TEST(LineRenderer, SpriteCellsAndFlips) {
    for (const flip_case& c : FLIP_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(true);
        put_sprite_patterns();
        put_sprite(SPRITES, 0, 128 + 30, 2, 2, 0, name(8, 3, false, c.hflip, c.vflip),
                   128 + 50);
        render_lines(29, 46);
        for (int n = 29; n <= 46; n++) {
            for (int x = 48; x < 68; x++) {
                int u = x - 50, v = n - 30;
                uint8_t want = 0;
                if (u >= 0 && u < 16 && v >= 0 && v < 16)
                    want = uint8_t(48 + sprite_image(c.hflip ? 15 - u : u, c.vflip ? 15 - v : v));
                ASSERT_EQ(line_pixel(n, x), want) << "line " << n << " x " << x;
            }
        }
    }
}

// Three sprites on one spot; sprite 0's left half is transparent, so sprite 1
// shows there and sprite 2 nowhere.
struct link_case {
    const char* name;
    int links[3];   // link byte of sprites 0, 1, 2
};

const link_case LINK_CASES[] = {
    {"plain chain", {1, 2, 0}},
    {"loop back to 1", {1, 2, 1}},
    {"self loop", {1, 1, 0}},
    {"last links to itself", {1, 2, 2}},
};

TEST(LineRenderer, LinkOrderPutsSpriteZeroOnTopAndLoopsEnd) {
    for (const link_case& c : LINK_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(true);
        put_rows(4, 0x00001111);
        put_solid(5, 2);
        put_solid(6, 3);
        put_sprite(SPRITES, 0, 128, 1, 1, c.links[0], name(4), 128 + 40);
        put_sprite(SPRITES, 1, 128, 1, 1, c.links[1], name(5), 128 + 40);
        put_sprite(SPRITES, 2, 128, 1, 1, c.links[2], name(6), 128 + 40);
        render_lines(0, 0);
        for (int x = 40; x < 44; x++) EXPECT_EQ(line_pixel(0, x), 2) << x;
        for (int x = 44; x < 48; x++) EXPECT_EQ(line_pixel(0, x), 1) << x;
    }
}

TEST(LineRenderer, DrawsEveryLinkedSpriteBeyondEighty) {
    scene_standard(true);
    for (int i = 1; i <= 15; i++) put_solid(i, i);
    // Sprites 0-99 in one chain, forty to a row of cells.
    for (int i = 0; i < 100; i++) {
        put_sprite(SPRITES, i, uint16_t(128 + (i / 40) * 8), 1, 1, i < 99 ? i + 1 : 0,
                   name(i % 15 + 1), uint16_t(128 + (i % 40) * 8));
    }
    render_lines(0, 23);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(line_pixel((i / 40) * 8 + 3, (i % 40) * 8 + 3), i % 15 + 1) << "sprite " << i;
}

TEST(LineRenderer, LongLoopStopsAt256Entries) {
    scene_standard(true);
    put_solid(1, 1);
    put_solid(2, 2);
    // 0 -> 1 -> 2 -> ... -> 127 -> 1: the list repeats 1..127 until it holds 256.
    for (int i = 0; i < 128; i++)
        put_sprite(SPRITES, i, 128, 1, 1, i < 127 ? i + 1 : 1, name(i == 0 ? 1 : 2),
                   uint16_t(128 + 16));
    render_lines(0, 0);
    EXPECT_EQ(line_pixel(0, 16), 1);
    EXPECT_EQ(line_pixel(0, 24), 0);
}

TEST(LineRenderer, SpriteLinesUseNineBitsOfY) {
    scene_standard(true);
    put_solid(4, 7);
    put_sprite(SPRITES, 0, 0x200 + 128 + 10, 1, 1, 0, name(4), 128 + 8);
    render_lines(9, 18);
    EXPECT_EQ(line_pixel(9, 8), 0);
    EXPECT_EQ(line_pixel(10, 8), 7);
    EXPECT_EQ(line_pixel(17, 8), 7);
    EXPECT_EQ(line_pixel(18, 8), 0);
}

// ---------------------------------------------------------------------------
// Interlace cells, display off, priorities

// Only double-resolution interlace (bits 2-1 of register 12 both set) has 16-line
// cells; plain interlace and the mode with bit 2 alone draw 8-line cells, unhalved
// vertical scroll and 9-bit sprite y.
TEST(LineRenderer, OtherInterlaceModesKeepEightLineCells) {
    for (uint8_t reg12 : {uint8_t(0x83), uint8_t(0x85)}) {
        SCOPED_TRACE(testing::Message() << "register 12 " << std::hex << int(reg12));
        scene_standard(true);
        vdp_state.regs[12] = reg12;
        // Pattern 1: row r has colour r + 1; pattern 2 solid 12.
        for (int r = 0; r < 8; r++) {
            put_word(0x20 + 4 * r, uint16_t((r + 1) * 0x1111));
            put_word(0x20 + 4 * r + 2, uint16_t((r + 1) * 0x1111));
        }
        put_solid(2, 12);
        for (int r = 0; r < 32; r++)
            for (int col = 0; col < 32; col++) put_name(PLANE_B, 32, col, r, name(1));
        set_vscroll(1, 2);
        put_sprite(SPRITES, 0, 128 + 20, 1, 1, 0, name(2, 1), 128 + 100);
        render_lines(0, 30);
        for (int n = 0; n < 16; n++) EXPECT_EQ(line_pixel(n, 0), ((n + 2) & 7) + 1) << n;
        EXPECT_EQ(line_pixel(19, 100), ((19 + 2) & 7) + 1);
        for (int n = 20; n < 28; n++) EXPECT_EQ(line_pixel(n, 100), 28) << n;
        EXPECT_EQ(line_pixel(28, 100), ((28 + 2) & 7) + 1);
    }
}

TEST(LineRenderer, TallCellsTakeEvenRowsOfSixtyFourBytePatterns) {
    scene_standard(true);
    vdp_state.regs[12] = 0x87;
    // Pattern 1 of 64 bytes at 0x40: 4-byte row r has colour r % 15 + 1.
    for (int r = 0; r < 16; r++) {
        uint32_t colour = uint32_t(r % 15 + 1);
        put_word(0x40 + 4 * r, uint16_t(colour * 0x1111));
        put_word(0x40 + 4 * r + 2, uint16_t(colour * 0x1111));
    }
    for (int r = 0; r < 32; r++)
        for (int col = 0; col < 32; col++)
            put_name(PLANE_B, 32, col, r, name(1, 0, false, false, col == 1));
    set_vscroll(1, 6);        // halved: 3
    // The same 64-byte pattern as a sprite at y word 2 x (128 + 20): line 20.
    put_sprite(SPRITES, 0, 2 * (128 + 20), 1, 1, 0, name(1, 2), 128 + 100);
    render_lines(0, 31);
    for (int n = 0; n < 16; n++) {
        int y = (3 + n) & 7;
        EXPECT_EQ(line_pixel(n, 0), (2 * y) % 15 + 1) << n;
        EXPECT_EQ(line_pixel(n, 8), (2 * (7 - y)) % 15 + 1) << n << " vertical flip";
    }
    EXPECT_EQ(line_pixel(19, 100), (2 * ((3 + 19) & 7)) % 15 + 1);
    for (int n = 20; n < 28; n++) EXPECT_EQ(line_pixel(n, 100), 32 + (2 * (n - 20)) % 15 + 1) << n;
    EXPECT_EQ(line_pixel(28, 100), (2 * ((3 + 28) & 7)) % 15 + 1);
}

TEST(LineRenderer, DisplayOffClearsTheLineOnly) {
    scene_standard(true);
    put_solid(1, 9);
    for (int col = 0; col < 32; col++) put_name(PLANE_B, 32, col, 0, name(1, 1));
    vdp_state.regs[1] = 0x04;
    render_lines(0, 0);
    for (int col = 0; col < FRAME_STRIDE; col++) {
        bool area = col >= column_of(0) && col < column_of(320);
        ASSERT_EQ(line_row(0)[col], area ? 0 : UNTOUCHED) << col;
    }
}

// The sprite table is read again on every line: a change between two lines shows on
// the second, whatever part of the table it touches.
struct sprite_change_case {
    const char* name;
    void (*change)();
    int x_five, x_seven;   // area x expected to show colour 5, colour 7 (-1: none)
    int x_clear;           // area x expected back to plane B's 0 (-1: none)
};

const sprite_change_case SPRITE_CHANGE_CASES[] = {
    {"x moves", [] { put_sprite(SPRITES, 0, 128, 1, 4, 0, name(4), 128 + 80); }, 80, -1, 40},
    {"pattern changes", [] { put_sprite(SPRITES, 0, 128, 1, 4, 0, name(12), 128 + 40); }, -1, 40, -1},
    {"a link is added",
     [] {
         put_sprite(SPRITES, 1, 128, 1, 4, 0, name(12), 128 + 120);
         put_sprite(SPRITES, 0, 128, 1, 4, 1, name(4), 128 + 40);
     },
     40, 120, -1},
    {"the table moves",
     [] {
         put_sprite(0xF000, 0, 128, 1, 4, 0, name(12), 128 + 200);
         vdp_state.regs[5] = 0xF000 >> 9;
     },
     -1, 200, 40},
    {"the sprite gets shorter", [] { put_sprite(SPRITES, 0, 128, 1, 1, 0, name(4), 128 + 40); }, -1, -1, 40},
};

TEST(LineRenderer, SpriteTableChangesBetweenLinesShow) {
    for (const sprite_change_case& c : SPRITE_CHANGE_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(true);
        // 1 x 4 sprites: colour 5 from pattern 4, colour 7 from pattern 12.
        for (int k = 0; k < 4; k++) {
            put_solid(4 + k, 5);
            put_solid(12 + k, 7);
        }
        put_sprite(SPRITES, 0, 128, 1, 4, 0, name(4), 128 + 40);
        render_lines(10, 10);
        ASSERT_EQ(line_pixel(10, 40), 5);
        c.change();
        render_lines(11, 11);
        if (c.x_five >= 0) {
            EXPECT_EQ(line_pixel(11, c.x_five), 5);
        }
        if (c.x_seven >= 0) {
            EXPECT_EQ(line_pixel(11, c.x_seven), 7);
        }
        if (c.x_clear >= 0) {
            EXPECT_EQ(line_pixel(11, c.x_clear), 0);
        }
    }
}

// Name-table entries are read again on every line: a change between two lines of the
// same cell row shows on the second.
struct name_change_case {
    const char* name;
    void (*change)();
    int want[8];   // area x 40-47 of the second line
};

const name_change_case NAME_CHANGE_CASES[] = {
    {"pattern", [] { put_name(PLANE_B, 32, 5, 1, name(2)); }, {9, 9, 9, 9, 9, 9, 9, 9}},
    {"palette", [] { put_name(PLANE_B, 32, 5, 1, name(1, 2)); }, {33, 34, 35, 36, 37, 38, 39, 40}},
    {"horizontal flip", [] { put_name(PLANE_B, 32, 5, 1, name(1, 0, false, true)); }, {8, 7, 6, 5, 4, 3, 2, 1}},
    {"vertical flip", [] { put_name(PLANE_B, 32, 5, 1, name(3, 0, false, false, true)); }, {5, 5, 5, 5, 5, 5, 5, 5}},
    {"the table moves",
     [] {
         put_name(0xA000, 32, 5, 1, name(2));
         vdp_state.regs[4] = 0xA000 >> 13;
     },
     {9, 9, 9, 9, 9, 9, 9, 9}},
};

TEST(LineRenderer, NameTableChangesWithinACellRowShow) {
    for (const name_change_case& c : NAME_CHANGE_CASES) {
        SCOPED_TRACE(c.name);
        scene_standard(true);
        put_rows(1, 0x12345678);
        put_solid(2, 9);
        // Pattern 3: row r holds colour r + 1; line 11 is row 3 of its cell, which a
        // vertically flipped cell takes from row 4.
        const uint32_t graded[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                                    0x55555555, 0x66666666, 0x77777777, 0x88888888};
        put_pattern(3, graded);
        put_name(PLANE_B, 32, 5, 1, name(1));
        render_lines(10, 10);
        for (int k = 0; k < 8; k++) ASSERT_EQ(line_pixel(10, 40 + k), k + 1) << k;
        c.change();
        render_lines(11, 11);
        for (int k = 0; k < 8; k++) EXPECT_EQ(line_pixel(11, 40 + k), c.want[k]) << k;
    }
}

}  // namespace
