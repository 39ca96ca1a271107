// The cell renderer against hand-built scenes, byte for byte in the frame buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "scene.h"
#include "vdp/vdp.h"
#include "vdp_fakes.h"

namespace {

// The colour index expected wherever nothing is drawn inside the picture.
constexpr uint8_t BACKGROUND = 0x2A;

void cell_scene(bool h40) {
    scene_standard(h40);
    // Setting bits 7-6 makes the renderer mask them: the expected pixels are 0x2A, not 0xEA.
    vdp_state.regs[7] = 0xC0 | BACKGROUND;   // bits 7-6 are not part of the index
}

// ---------------------------------------------------------------------------
// Background and placement

TEST(CellRenderer, BackgroundFillsThePictureAndDisplayOffStopsThere) {
    // r1 is the value of register 1, and lines is how many picture rows must be background; in
    // these cases 0x40 turns the display on and 0x08 gives 240 rows.
    struct {
        const char* name;
        uint8_t r1;
        bool h40;
        int lines;
    } cases[] = {
        {"display off", 0x04, true, 224},
        {"display off, 30 rows", 0x0C, true, 240},
        {"display off, H32 fills 320 too", 0x04, false, 224},
        {"display on, nothing drawn", 0x44, true, 224},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cell_scene(c.h40);
        vdp_state.regs[1] = c.r1;
        // A plane that would cover everything if it were drawn.
        put_solid(1, 5);
        // The plane is written only when the display is off, so those cases show that the plane is
        // not drawn; the display-on case has nothing in VRAM to draw.
        if (!(c.r1 & 0x40))
            for (int r = 0; r < 32; r++)
                for (int col = 0; col < 32; col++) put_name(PLANE_B, 32, col, r, name(1));
        render_cells();
        // The loop reaches 8 pixels past each edge, so any write outside 320 columns by the
        // expected line count fails as not UNTOUCHED.
        for (int y = -8; y < 248; y++) {
            for (int x = -8; x < 504; x++) {
                bool inside = y >= 0 && y < c.lines && x >= 0 && x < 320;
                ASSERT_EQ(cell_pixel(x, y), inside ? BACKGROUND : UNTOUCHED)
                    << "x " << x << " y " << y;
            }
        }
    }
}

// Patterns 1-4: even pixels coloured by pattern, row and column, odd pixels clear.
int plane_pixel(int pattern, int row, int px) {
    // The result lies in 1 to 15 for even pixels: pattern 1, row 0, pixel 0 gives (5 + 0 + 0) % 15
    // + 1 = 6, and pixel 1 is 0, which is transparent.
    return (px & 1) ? 0 : (pattern * 5 + row * 3 + px) % 15 + 1;
}

void put_plane_patterns() {
    for (int k = 1; k <= 4; k++) {
        uint32_t rows[8];
        for (int r = 0; r < 8; r++) {
            rows[r] = 0;
            // The first pixel goes in the top nibble, so pixel px is shifted by 28 - 4 * px.
            for (int px = 0; px < 8; px++) rows[r] |= uint32_t(plane_pixel(k, r, px)) << (28 - 4 * px);
        }
        put_pattern(k, rows);
    }
}

// Plane B: pattern by plane row, palette by plane column.
void put_coded_plane_b() {
    put_plane_patterns();
    for (int r = 0; r < 32; r++)
        for (int col = 0; col < 32; col++) put_name(PLANE_B, 32, col, r, name(1 + (r & 3), col & 3));
}

// What plane B shows at plane pixel (p, q), or the background.
uint8_t coded_plane_b(int p, int q) {
    // The plane is 32 by 32 cells, which is 256 pixels each way, so scrolled coordinates wrap at
    // 256.
    p &= 255;
    q &= 255;
    int pix = plane_pixel(1 + ((q >> 3) & 3), q & 7, p & 7);
    // Worked example: at (10, 9) the pattern is 1 + 1 = 2, row 1 and pixel 2 give (10 + 3 + 2) %
    // 15 + 1 = 1, and palette (10 >> 3) & 3 = 1, so the result is 17.
    return pix ? uint8_t(((p >> 3) & 3) * 16 + pix) : BACKGROUND;
}

struct plane_scroll_case {
    const char* name;
    bool h40;
    uint16_t h, v;
};

const plane_scroll_case PLANE_SCROLL_CASES[] = {
    {"H40 still", true, 0, 0},
    {"H40 3 right", true, 3, 0},
    {"H40 3 left, 5 up", true, 0x3FD, 5},
    {"H40 large", true, 0x123, 0x2F3},
    {"H32 still", false, 0, 0},
    {"H32 scrolled", false, 0x17, 0x3FF},
};

TEST(CellRenderer, PlaneScrolling) {
    for (const plane_scroll_case& c : PLANE_SCROLL_CASES) {
        SCOPED_TRACE(c.name);
        cell_scene(c.h40);
        put_coded_plane_b();
        set_hscroll(0, 1, c.h);
        set_vscroll(1, c.v);
        render_cells();
        int width = c.h40 ? 320 : 256;
        for (int y = 0; y < 224; y++)
            for (int x = 0; x < width; x++)
                ASSERT_EQ(cell_pixel(x, y), coded_plane_b(x - c.h, y + c.v)) << x << "," << y;
        // H32 pictures lie at the left; the rest of the 320 columns is background.
        if (!c.h40) {
            for (int y = 0; y < 224; y++) ASSERT_EQ(cell_pixel(300, y), BACKGROUND);
        }
    }
}

TEST(CellRenderer, RowScrollUsesOneEntryPerCellRow) {
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        cell_scene(true);
        // 0x4C turns the display on with 30 rows, so y 224 to 231 of cell row 28 can be checked
        // too.
        vdp_state.regs[1] = 0x4C;            // 30 rows: cell row 28 shows
        vdp_state.regs[11] = uint8_t(mode);
        put_coded_plane_b();
        // Only the first line of each cell row gets a distinct scroll of l + 1; the other lines
        // get 0x55, so reading any other line shows as a wrong shift.
        for (int l = 0; l < 240; l++) set_hscroll(l, 1, (l & 7) ? 0x55 : uint16_t(l + 1));
        render_cells();
        for (int y = 0; y < 232; y++) {
            int k = y >> 3;
            int line = k < 28 ? 8 * k : 8 * 26;   // row 28 repeats row 26's scroll
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(cell_pixel(x, y), coded_plane_b(x - (line + 1), y)) << x << "," << y;
        }
    }
}

TEST(CellRenderer, TwoCellColumnVerticalScroll) {
    for (bool h40 : {true, false}) {
        SCOPED_TRACE(h40 ? "H40" : "H32");
        cell_scene(h40);
        // Register 11 value 0x04 selects vertical scrolling by two-cell columns, with word w given
        // w * 7.
        vdp_state.regs[11] = 0x04;
        put_coded_plane_b();
        for (int w = 0; w < 40; w++) set_vscroll(w, uint16_t(w * 7));
        render_cells();
        int last = h40 ? 40 : 32;
        for (int i = 0; i <= last; i++) {
            // Plane B of the column pair i / 2 uses word i & ~1 plus 1; the extra
            // column at the right edge repeats the pair before the last.
            int word = (i == last ? ((last - 2) & ~1) : (i & ~1)) + 1;
            int x0 = 8 * i;
            for (int y = 0; y < 224; y++) {
                for (int x = x0; x < x0 + 8; x++) {
                    uint8_t want = coded_plane_b(x, y + word * 7);
                    // Transparent plane pixels of the extra column past 320 leave the margin
                    // untouched rather than painting the background there.
                    if (x >= 320 && want == BACKGROUND) want = UNTOUCHED;   // right margin
                    ASSERT_EQ(cell_pixel(x, y), want) << x << "," << y;
                }
            }
        }
    }
}

TEST(CellRenderer, ThirtyRowsEndThePlanesAboveTheBottom) {
    cell_scene(true);
    vdp_state.regs[1] = 0x4C;
    put_solid(1, 4);
    for (int r = 0; r < 32; r++)
        for (int col = 0; col < 32; col++) put_name(PLANE_B, 32, col, r, name(1));
    set_vscroll(1, 3);
    put_solid(2, 9);
    // The sprite sits at y 232, under the planes' last row and inside the 240-line picture, at x
    // 40.
    put_sprite(SPRITES, 0, 128 + 232, 1, 1, 0, name(2), 128 + 40);
    render_cells();
    // 29 rows from y -3 reach down to y 228.
    for (int y = 0; y < 240; y++) {
        EXPECT_EQ(cell_pixel(0, y), y < 229 ? 4 : BACKGROUND) << y;
        // Column 40 shows the plane down to 228, the background for 229 to 231, and then the
        // sprite.
        EXPECT_EQ(cell_pixel(40, y), y >= 232 ? 9 : y < 229 ? 4 : BACKGROUND) << y;
    }
}

// ---------------------------------------------------------------------------
// Fixed window settings remove plane A; the window itself is never drawn

struct hide_case {
    const char* name;
    bool h40;
    uint8_t r17, r18;
    // plane_a tells whether plane A (palette 1, colour 2, shown as 18) must show over plane B, or
    // plane B's colour 1.
    bool plane_a;
};

const hide_case HIDE_CASES[] = {
    {"no window", true, 0x00, 0x00, true},
    {"full 0x9F / 0x9F", true, 0x9F, 0x9F, false},
    {"full 0x80 / 0x9F", true, 0x80, 0x9F, false},
    {"bottom from row 31, no columns", true, 0x00, 0x9F, true},
    {"bottom from row 0", true, 0x00, 0x80, false},
    {"right from cell 2", true, 0x81, 0x00, false},
    {"right from cell 62", true, 0x9F, 0x00, false},
    {"left 10 cells", true, 0x05, 0x00, true},
    {"top 5 rows", true, 0x00, 0x05, true},
    {"register 17 of 80 in H40", true, 0x50, 0x00, true},
    {"register 17 of 80 in H32", false, 0x50, 0x00, false},
    {"register 17 of 65 in H32", false, 0x41, 0x00, false},
    {"register 17 of 64 in H32", false, 0x40, 0x00, true},
};

TEST(CellRenderer, WindowSettingsThatHidePlaneA) {
    for (const hide_case& c : HIDE_CASES) {
        SCOPED_TRACE(c.name);
        cell_scene(c.h40);
        vdp_state.regs[17] = c.r17;
        vdp_state.regs[18] = c.r18;
        put_solid(1, 1);
        put_solid(2, 2);
        put_solid(3, 3);
        for (int r = 0; r < 32; r++)
            for (int col = 0; col < 32; col++) {
                put_name(PLANE_B, 32, col, r, name(1));
                put_name(PLANE_A, 32, col, r, name(2, 1));
                put_name(WINDOW, 64, col, r, name(3, 2));
            }
        // The window's name table is filled with palette 2 colour 3 (35), which no case expects,
        // so any window drawing fails.
        render_cells();
        int width = c.h40 ? 320 : 256;
        // The picture is sampled every 7th line and every 3rd column.
        for (int y = 0; y < 224; y += 7)
            for (int x = 0; x < width; x += 3)
                ASSERT_EQ(cell_pixel(x, y), c.plane_a ? 18 : 1) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------
// Shadow and highlight

struct sh_sprite {
    int x;
    bool priority;
    int palette;
    uint32_t row;
};

// Sprites over: x 0 low plane B (colour 2), x 8 background, x 16 high plane A
// (palette 1 colour 3 over low plane B), the rest background.
const sh_sprite SH_SPRITES[] = {
    {0, false, 3, 0xEEEEEEEE},    // highlight over shadowed plane B
    {8, false, 3, 0xFFFFFFFF},    // shadow over shadowed background
    {24, false, 0, 0x55555555},   // an ordinary sprite
    {32, false, 3, 0x77777777},   // palette 3, ordinary colour
    {16, true, 3, 0xEEEEEEEE},    // highlight over high plane A
    {40, true, 3, 0xFFFFFFFF},    // shadow, high priority, over background
    {48, false, 3, 0xE0F07000},   // mixed
};

void shadow_scene(bool shadow_highlight) {
    cell_scene(true);
    // The background index is 1 here, and bit 3 of register 12 is the only difference between the
    // two scenes.
    vdp_state.regs[7] = 0x01;
    vdp_state.regs[12] = shadow_highlight ? 0x89 : 0x81;
    put_solid(1, 2);
    put_solid(2, 3);
    for (int r = 0; r < 32; r++) {
        put_name(PLANE_B, 32, 0, r, name(1));
        put_name(PLANE_B, 32, 2, r, name(1));
        put_name(PLANE_A, 32, 2, r, name(2, 1, true));
    }
    int n = 0;
    for (const sh_sprite& s : SH_SPRITES) {
        put_rows(20 + n, s.row);
        // The sprites are chained 0 to 6, each linking to the next; the last link of 0 ends the
        // list.
        put_sprite(SPRITES, n, 128 + 16, 1, 1, n + 1 < 7 ? n + 1 : 0,
                   name(20 + n, s.palette, s.priority), uint16_t(128 + s.x));
        n++;
    }
}

TEST(CellRenderer, ShadowAndHighlight) {
    shadow_scene(true);
    render_cells();
    // Lines above the sprites: low planes and the background shadowed, high plane A
    // normal.
    const uint8_t plain[8] = {0x82, 0x81, 19, 0x81, 0x81, 0x81, 0x81, 0x81};
    for (int cell = 0; cell < 8; cell++)
        EXPECT_EQ(cell_pixel(8 * cell + 3, 5), plain[cell]) << "cell " << cell;
    // Sprite line.
    const uint8_t lit[8] = {0x42, 0x81, 19 + 0x40, 5, 48 + 7, 0x81, 0x81, 0x81};
    for (int cell = 0; cell < 8; cell++)
        EXPECT_EQ(cell_pixel(8 * cell + 2, 16), lit[cell]) << "cell " << cell;
    // For the row E0F07000, pixel 0 (14) highlights the shadowed background to 0x41, pixel 2 (15)
    // leaves it shadowed at 0x81, and pixel 4 is colour 7, 55.
    const uint8_t mixed[8] = {0x41, 0x81, 0x81, 0x81, 55, 0x81, 0x81, 0x81};
    for (int px = 0; px < 8; px++) EXPECT_EQ(cell_pixel(48 + px, 16), mixed[px]) << px;
    EXPECT_EQ(cell_pixel(100, 223), 0x81);
    EXPECT_EQ(cell_pixel(320, 100), UNTOUCHED);
}

TEST(CellRenderer, WithoutShadowAndHighlightPalette3IsOrdinary) {
    shadow_scene(false);
    render_cells();
    const uint8_t plain[8] = {2, 1, 19, 1, 1, 1, 1, 1};
    for (int cell = 0; cell < 8; cell++)
        EXPECT_EQ(cell_pixel(8 * cell + 3, 5), plain[cell]) << "cell " << cell;
    // Without the mode, palette 3's colours 14 and 15 are plain indices 62 and 63, and nothing is
    // shadowed.
    const uint8_t sprites[8] = {62, 63, 62, 5, 55, 63, 63, 1};
    for (int cell = 0; cell < 8; cell++)
        EXPECT_EQ(cell_pixel(8 * cell + 2, 16), sprites[cell]) << "cell " << cell;
}

// ---------------------------------------------------------------------------
// Sprites

struct cell_sprite_case {
    const char* name;
    bool h40;
    uint16_t yword, xword;
    int width;
    bool interlace;
    // x and y are picture coordinates; first_cell is the first column of cells that can show, as
    // in the two-wide sprite at x -8, whose column 0 is off the picture.
    int x, y;        // where the top-left cell lands, or x -100 when not drawn
    int first_cell;  // first cell column drawn
};

const cell_sprite_case CELL_SPRITE_CASES[] = {
    {"x -7", true, 128 + 20, 121, 1, false, -7, 20, 0},
    {"x -8 not drawn", true, 128 + 20, 120, 1, false, -100, 0, 0},
    {"two wide at x -8", true, 128 + 20, 120, 2, false, -8, 20, 1},
    {"y -7", true, 121, 128 + 30, 1, false, 30, -7, 0},
    {"y word 0 not drawn", true, 0, 128 + 30, 1, false, -100, 0, 0},
    {"x word 0 not drawn", true, 128, 0, 1, false, -100, 0, 0},
    {"bit 10 of y is not wired", true, 0x400 + 128 + 10, 128 + 30, 1, false, 30, 10, 0},
    {"nor is bit 9 without double interlace", true, 0x200 + 128 + 10, 128 + 30, 1, false, 30, 10, 0},
    {"interlace does not halve y", true, 128 + 10, 128 + 30, 1, true, 30, 10, 0},
    {"H32 has no offset", false, 128 + 10, 128 + 30, 1, false, 30, 10, 0},
    {"H32 two wide past the right edge", false, 128 + 20, 128 + 250, 2, false, 250, 20, 0},
    {"H40 four wide past the right edge", true, 128 + 20, 128 + 312, 4, false, 312, 20, 0},
    {"y 239", true, 128 + 239, 128 + 30, 1, false, 30, 239, 0},
};

TEST(CellRenderer, SpritePlacement) {
    for (const cell_sprite_case& c : CELL_SPRITE_CASES) {
        SCOPED_TRACE(c.name);
        cell_scene(c.h40);
        // Bit 1 of register 12 is set here, and the expected y is unchanged.
        if (c.interlace) vdp_state.regs[12] |= 0x02;
        // Patterns 4 to 7 all have rows 0x12345678, so sprite pixel u of each cell has colour (u &
        // 7) + 1 in palette 3, 49 to 56.
        for (int p = 4; p < 8; p++) put_rows(p, 0x12345678);
        put_sprite(SPRITES, 0, c.yword, c.width, 1, 0, name(4, 3), c.xword);
        render_cells();
        for (int y = -8; y < 248; y++) {
            for (int x = -8; x < 336; x++) {
                bool picture = y >= 0 && y < 224 && x >= 0 && x < 320;
                uint8_t want = picture ? BACKGROUND : UNTOUCHED;
                // Cells are drawn whole when they start at x 319 or less.
                bool cell_starts_inside = x >= c.x && c.x + 8 * ((x - c.x) >> 3) <= 319;
                if (c.x != -100 && y >= c.y && y < c.y + 8 && x >= c.x + 8 * c.first_cell &&
                    x < c.x + 8 * c.width && cell_starts_inside)
                    want = uint8_t(48 + ((x - c.x) & 7) + 1);
                ASSERT_EQ(cell_pixel(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(CellRenderer, SpriteCellsAndFlips) {
    const bool flips[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& f : flips) {
        SCOPED_TRACE(testing::Message() << "h " << f[0] << " v " << f[1]);
        cell_scene(true);
        put_sprite_patterns();
        // A sprite two cells by two of pattern 8 in palette 2, 16 by 16 pixels at (50, 30); the
        // checked area adds a 2-pixel border of background.
        put_sprite(SPRITES, 0, 128 + 30, 2, 2, 0, name(8, 2, false, f[0], f[1]), 128 + 50);
        render_cells();
        for (int y = 28; y < 48; y++)
            for (int x = 48; x < 68; x++) {
                int u = x - 50, v = y - 30;
                uint8_t want = BACKGROUND;
                if (u >= 0 && u < 16 && v >= 0 && v < 16)
                    want = uint8_t(32 + sprite_image(f[0] ? 15 - u : u, f[1] ? 15 - v : v));
                ASSERT_EQ(cell_pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(CellRenderer, AtMostEightySpritesOfTheLinkList) {
    cell_scene(true);
    for (int i = 1; i <= 15; i++) put_solid(i, i);
    for (int i = 0; i < 100; i++) {
        // The sprites form one chain 0 to 99 in rows of 40, sprite i at cell (i % 40, i / 40) in
        // colour i % 15 + 1; sprite 99 links to 0 to end it.
        put_sprite(SPRITES, i, uint16_t(128 + (i / 40) * 8), 1, 1, i < 99 ? i + 1 : 0,
                   name(i % 15 + 1), uint16_t(128 + (i % 40) * 8));
    }
    fake_logs.clear();
    render_cells();
    for (int i = 0; i < 100; i++) {
        // Only the first 80 of the chain are drawn: sprite 85 at (40, 16) shows the background.
        uint8_t want = i < 80 ? uint8_t(i % 15 + 1) : BACKGROUND;
        EXPECT_EQ(cell_pixel((i % 40) * 8 + 3, (i / 40) * 8 + 3), want) << "sprite " << i;
    }
    // Once for each priority pass.
    EXPECT_EQ(fake_log_count("[VDP] Maximum of 80 sprites exceeded"), 2);
}

TEST(CellRenderer, LinkLoopsEndAfterEightyAndSpriteZeroIsOnTop) {
    // Each row gives the links of sprites 0, 1 and 2: 0-1-2-1 and 2 to itself loop, 1 to itself
    // loops, and 1-2-0 ends after three.
    const int loops[][3] = {{1, 2, 1}, {1, 1, 0}, {1, 2, 2}, {1, 2, 0}};
    for (const auto& links : loops) {
        SCOPED_TRACE(testing::Message() << links[0] << links[1] << links[2]);
        cell_scene(true);
        // Sprite 0 is clear on its left four pixels and colour 1 on the right, over solid sprites
        // 1 (colour 2) and 2 (colour 3) at the same place, so x 40 to 43 must show sprite 1 and x
        // 44 to 47 sprite 0.
        put_rows(4, 0x00001111);
        put_solid(5, 2);
        put_solid(6, 3);
        for (int s = 0; s < 3; s++)
            put_sprite(SPRITES, s, 128, 1, 1, links[s], name(4 + s), 128 + 40);
        fake_logs.clear();
        render_cells();
        for (int x = 40; x < 44; x++) EXPECT_EQ(cell_pixel(x, 0), 2) << x;
        for (int x = 44; x < 48; x++) EXPECT_EQ(cell_pixel(x, 0), 1) << x;
        bool loops_for_ever = links[2] != 0 || links[1] == 1;
        EXPECT_EQ(fake_log_count("Maximum of 80 sprites"), loops_for_ever ? 2 : 0);
    }
}

}  // namespace

namespace {

// A cell drawn from a pattern that lies in one piece and from the same pattern split
// across the top of VRAM (rows wrap to address 0) gives the same pixels, and each is
// the pattern's nibbles placed by the flips, with colour 0 leaving the destination.
TEST(CellRenderer, PlotcellFlipsAndTransparencyWhereverThePatternLies) {
    const uint32_t rows[8] = {0x01234567, 0x89ABCDEF, 0x00000000, 0xF000000F,
                              0x10203040, 0x0A0B0C0D, 0x11111111, 0x76543210};
    constexpr uint32_t WHOLE = 0x1000;
    // Rows 0 to 3 lie at 0xFFF0 to 0xFFFF.
    constexpr uint32_t SPLIT = 0xFFF0;   // rows 4-7 wrap to 0x0000-0x000F
    for (int flags = 0; flags < 4; flags++) {
        for (uint32_t at : {WHOLE, SPLIT}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " at " << std::hex << at);
            fake_vdp_reset();
            for (uint32_t r = 0; r < 8; r++) {
                // Masking to 0xFFFC wraps addresses past 0xFFFF to the bottom of VRAM.
                uint32_t a = (at + 4 * r) & 0xFFFC;
                vdp_state.vram[a] = uint8_t(rows[r] >> 24);
                vdp_state.vram[a + 1] = uint8_t(rows[r] >> 16);
                vdp_state.vram[a + 2] = uint8_t(rows[r] >> 8);
                vdp_state.vram[a + 3] = uint8_t(rows[r]);
            }
            uint8_t dest[10 * 16];
            // The cell is drawn at (1, 1) in a 16-wide buffer with 10 rows, so the one-pixel frame
            // around it catches any stray write.
            for (int i = 0; i < 160; i++) dest[i] = uint8_t(0xC0 + i % 7);
            // Flags bit 0 mirrors the columns and bit 1 the rows; the palette is 2, so colour n
            // shows as 32 + n.
            vdp_plotcell(at, 2, flags, dest + 16 + 1, 16);
            for (int y = 0; y < 10; y++)
                for (int x = 0; x < 16; x++) {
                    uint8_t want = uint8_t(0xC0 + (y * 16 + x) % 7);
                    int u = x - 1, v = y - 1;
                    if (u >= 0 && u < 8 && v >= 0 && v < 8) {
                        int pu = (flags & 1) ? 7 - u : u;
                        int pv = (flags & 2) ? 7 - v : v;
                        int nibble = int(rows[pv] >> (28 - 4 * pu) & 0xF);
                        if (nibble) want = uint8_t(32 + nibble);
                    }
                    ASSERT_EQ(dest[y * 16 + x], want) << x << "," << y;
                }
        }
    }
}

// With the shadow-and-highlight flag, palette 3's colours 14 and 15 highlight and
// shadow the pixel below (whatever it was) and its other colours are plain, while other
// palettes stay plain; the same wherever the pattern lies.
TEST(CellRenderer, PlotcellOperatorsWhereverThePatternLies) {
    const uint32_t rows[8] = {0xEF0EF0EF, 0x0123EF45, 0xFFFFFFFF, 0xEEEEEEEE,
                              0x00000000, 0xE000000F, 0x6789ABCD, 0xF0E0D0C0};
    constexpr uint32_t WHOLE = 0x2000;
    constexpr uint32_t SPLIT = 0xFFF0;
    for (int palette : {3, 1}) {
        // Flags 4 to 7 add bit 2, which turns on the shadow and highlight colours, to each
        // combination of flips.
        for (int flags = 4; flags < 8; flags++) {
            for (uint32_t at : {WHOLE, SPLIT}) {
                SCOPED_TRACE(testing::Message() << "palette " << palette << " flags " << flags
                                                << " at " << std::hex << at);
                fake_vdp_reset();
                for (uint32_t r = 0; r < 8; r++) {
                    uint32_t a = (at + 4 * r) & 0xFFFC;
                    vdp_state.vram[a] = uint8_t(rows[r] >> 24);
                    vdp_state.vram[a + 1] = uint8_t(rows[r] >> 16);
                    vdp_state.vram[a + 2] = uint8_t(rows[r] >> 8);
                    vdp_state.vram[a + 3] = uint8_t(rows[r]);
                }
                // Below: plain, highlighted and shadowed values.
                uint8_t dest[10 * 16];
                // The values 0 to 191 cover plain indices below 64, highlighted ones 64 to 127 and
                // shadowed ones 128 to 191.
                for (int i = 0; i < 160; i++) dest[i] = uint8_t((i * 37) % 192);
                uint8_t before[10 * 16];
                std::memcpy(before, dest, sizeof dest);
                vdp_plotcell(at, palette, flags, dest + 16 + 1, 16);
                for (int y = 0; y < 10; y++)
                    for (int x = 0; x < 16; x++) {
                        uint8_t old = before[y * 16 + x];
                        uint8_t want = old;
                        int u = x - 1, v = y - 1;
                        if (u >= 0 && u < 8 && v >= 0 && v < 8) {
                            int pu = (flags & 1) ? 7 - u : u;
                            int pv = (flags & 2) ? 7 - v : v;
                            int nibble = int(rows[pv] >> (28 - 4 * pu) & 0xF);
                            // The state below is dropped before the new one is added: a shadowed
                            // 0x85 under colour 14 becomes 0x45.
                            if (nibble && palette == 3 && nibble == 14)
                                want = uint8_t((old & 0x3F) + 0x40);
                            else if (nibble && palette == 3 && nibble == 15)
                                want = uint8_t((old & 0x3F) + 0x80);
                            else if (nibble)
                                want = uint8_t(palette * 16 + nibble);
                        }
                        ASSERT_EQ(dest[y * 16 + x], want) << x << "," << y;
                    }
            }
        }
    }
}

}  // namespace
