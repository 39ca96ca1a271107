// The software GS: depth, blending, modulation, colour tables, scissor, lines, wrapping,
// filtering and clipping, checked on the pixels of the buffer drawn into.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/gsPipe.h"

namespace {

// Pixels are 16 bits: red in bits 0-4, green 5-9, blue 10-14 and an alpha bit at 15, so 0x03E0
// gives green 31.
int red(uint16_t p) { return p & 0x1F; }
int green(uint16_t p) { return p >> 5 & 0x1F; }
int blue(uint16_t p) { return p >> 10 & 0x1F; }
int alpha_bit(uint16_t p) { return p >> 15; }

// Packs a colour as 0xAABBGGRR. For example, 0x800000F8 is red 248 at alpha 0x80, and 0x80000000
// is opaque black, which lands in the buffer as 0x8000.
uint32_t rgba(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

class Raster : public ::testing::Test {
protected:
    // A pipe that is not ready stops the test here, before any draw or read touches it.
    void SetUp() override { ASSERT_TRUE(pipe.ready()); }

    // Counts pixels of the draw buffer that differ from `background`.
    int changed(uint16_t background) const {
        // Scans the whole GS_WIDTH x GS_HEIGHT buffer; callers clear it to `background` first, so
        // the count equals the pixels a draw touched.
        int n = 0;
        for (int y = 0; y < GS_HEIGHT; y++)
            for (int x = 0; x < GS_WIDTH; x++) n += pipe.pixel(x, y) != background;
        return n;
    }

    // A 32-bit texture of w x h texels at `address`, buffer width w.
    void upload32(uint32_t address, int w, int h, const std::vector<uint32_t>& texels) {
        // Places the texels at offset 0,0 of a buffer w texels wide, so row y starts w texels
        // after row y-1.
        pipe.uploadTexture(address, w, 0, 0, GS_PSM_CT32, texels.data(), w, h);
    }

    gsPipe pipe;
};

struct depth_case {
    const char* name;
    // The first depth is laid down with the test off, so it is always stored. The second is drawn
    // with test_on as given.
    bool test_on;
    int first, second;
    bool second_drawn;
    int depth_after;
};

// The expected values mean a pixel passes only with depth strictly greater. Depth clamps to
// 0-65535 before the test, so 70000 becomes 65535 and fails as equal. With the test off, -3 is
// written as 0.
const depth_case DEPTH_CASES[] = {
    {"greater passes", true, 5, 6, true, 6},
    {"equal fails", true, 5, 5, false, 5},
    {"less fails", true, 5, 4, false, 5},
    {"test off passes and writes a lower depth", false, 5, 1, true, 1},
    {"test off passes at equal depth", false, 5, 5, true, 5},
    {"depth above 16 bits clamps", true, 65535, 70000, false, 65535},
    {"negative depth clamps to 0", false, 9, -3, true, 0},
};

// The same depth rules on every way a pixel can be drawn.
struct primitive {
    const char* name;
    // Every primitive draws green over a red-only background. A nonzero green channel at (2,2)
    // therefore means the second draw reached that pixel.
    void (*draw)(gsPipe& pipe, int z);
};

const primitive DEPTH_PRIMITIVES[] = {
    {"opaque rectangle", [](gsPipe& p, int z) { p.drawRectFlat(0, 0, 4, 4, z, 0x80001F00); }},
    {"blended rectangle",
     [](gsPipe& p, int z) {
         p.setAlphaEnable(true);
         // Alpha 0x60 sends this rectangle through the blending path. Its green stays nonzero over
         // the red background, so the drawn check still holds.
         p.drawRectFlat(0, 0, 4, 4, z, 0x60001F00);
         p.setAlphaEnable(false);
     }},
    {"line", [](gsPipe& p, int z) { p.drawLine(0, 2, 3, 2, z, 0x80001F00); }},
    {"8-bit picture one texel a pixel",
     [](gsPipe& p, int z) {
         const uint8_t image[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
         // Every texel is index 1, and entry 1 is pure green 31. Entry 0 is black.
         const uint16_t clut[2] = {0, 0x03E0};
         p.uploadTexture(0x100000, 4, 0, 0, GS_PSM_T8, image, 4, 4);
         p.uploadTexture(0x101000, 2, 0, 0, GS_PSM_CT16, clut, 2, 1);
         // The size arguments are consistent throughout these tests with powers of two: 2,2 for
         // 4x4 here, 3,3 for 8x8 and 9,8 for 512x256.
         p.selectTexture(0x100000, 4, 2, 2, GS_PSM_T8, 0x101000, GS_PSM_CT16);
         p.drawRectTextured(0, 0, 4, 4, 0, 0, 4, 4, z, 0x80808080);
     }},
    {"8-bit image from main memory",
     [](gsPipe& p, int z) {
         const uint8_t image[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
         // The entries after the two given are zero-initialised, so the full 256-entry table
         // drawImage8 may index is defined.
         uint16_t clut[256] = {0, 0x03E0};
         p.drawImage8(0, 0, 4, 4, image, 4, clut, z);
     }},
};

TEST_F(Raster, DepthTestIsStrictlyGreaterAndDepthIsAlwaysWritten) {
    for (const primitive& prim : DEPTH_PRIMITIVES) {
        for (const depth_case& c : DEPTH_CASES) {
            SCOPED_TRACE(std::string(prim.name) + ": " + c.name);
            // Turning the test off before the reset draw lets each case start from c.first,
            // whatever depth the previous case left behind.
            pipe.setZTestEnable(false);
            pipe.drawRectFlat(0, 0, 4, 4, c.first, 0x80000010);
            pipe.setZTestEnable(c.test_on);
            prim.draw(pipe, c.second);
            uint16_t p = pipe.pixel(2, 2);
            EXPECT_EQ(green(p) != 0, c.second_drawn);
            // Depth is stored whenever the colour is, with the test on or off, including when the
            // new depth is lower.
            EXPECT_EQ(pipe.depth(2, 2), c.depth_after);
        }
    }
}

// The 1:1 picture path over rows of mixed depths: each pixel keeps its own test, whether
// no pixel, some or all of a row lie below the picture's depth.
TEST_F(Raster, PicturePathTestsEveryPixelOfMixedRows) {
    struct row_case { const char* name; int depths[4]; };
    const row_case cases[] = {
        {"all below, their bits reaching the depth", {1, 2, 1, 2}},
        {"all below, zero", {0, 0, 0, 0}},
        {"some above, some below", {0, 3, 4, 2}},
        {"all equal to the depth", {3, 3, 3, 3}},
    };
    // z = 3 is equal to some of the row depths, so the strict comparison is exercised per pixel as
    // well.
    const int z = 3;
    uint8_t image[16];
    for (int i = 0; i < 16; i++) image[i] = uint8_t(1 + i);
    uint16_t clut[256] = {};
    // Entry i is green i, so a drawn pixel's green reveals which texel landed there: 1 + x for
    // column x.
    for (int i = 1; i < 17; i++) clut[i] = uint16_t(i << 5);
    pipe.uploadTexture(0x100000, 16, 0, 0, GS_PSM_T8, image, 16, 1);
    pipe.uploadTexture(0x101000, 256, 0, 0, GS_PSM_CT16, clut, 256, 1);
    // A 16x1 texture (sizes 4 and 0), drawn 1:1 onto row 5, takes the one-texel-a-pixel path.
    pipe.selectTexture(0x100000, 16, 4, 0, GS_PSM_T8, 0x101000, GS_PSM_CT16);
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.name);
        pipe.setZTestEnable(false);
        // One-pixel rectangles give column x the depth depths[x % 4], repeating the four-value
        // pattern four times across the 16 pixels.
        for (int x = 0; x < 16; x++) pipe.drawRectFlat(x, 5, x + 1, 6, c.depths[x % 4], 0x80000010);
        pipe.setZTestEnable(true);
        pipe.drawRectTextured(0, 5, 16, 6, 0, 0, 16, 1, z, 0x80808080);
        for (int x = 0; x < 16; x++) {
            // Each pixel's expected outcome is computed from its own depth alone, so a whole-row
            // shortcut would fail here.
            bool drawn = z > c.depths[x % 4];
            EXPECT_EQ(green(pipe.pixel(x, 5)), drawn ? 1 + x : 0) << x;
            EXPECT_EQ(pipe.depth(x, 5), drawn ? z : c.depths[x % 4]) << x;
        }
    }
}

TEST_F(Raster, AlphaZeroWritesNeitherColourNorDepth) {
    // Red 248 at depth 3 is the background the alpha-zero draw must leave untouched.
    pipe.drawRectFlat(0, 0, 8, 8, 3, 0x800000F8);
    for (bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "blending" : "no blending");
        pipe.setAlphaEnable(blend);
        // White at depth 9 would win the depth test and overwrite everything if alpha 0 were not
        // skipped outright.
        pipe.drawRectFlat(0, 0, 8, 8, 9, 0x00F8F8F8);
        EXPECT_EQ(red(pipe.pixel(4, 4)), 31);
        EXPECT_EQ(green(pipe.pixel(4, 4)), 0);
        EXPECT_EQ(pipe.depth(4, 4), 3);
    }
}

struct blend_case {
    const char* name;
    int alpha;
    bool enabled;
    int r, g, b;      // expected 5-bit channels
    int alpha_bit;
};

// Source (240, 16, 128) over destination (80, 160, 40): ((s - d) * alpha >> 7) + d,
// clamped to 0-255, then the top five bits.
const blend_case BLEND_CASES[] = {
    {"alpha 0x56 mixes", 0x56, true, 23, 7, 12, 0},
    {"alpha 0x80 is the source", 0x80, true, 30, 2, 16, 1},
    {"alpha 0xB4 over-weights and clamps", 0xB4, true, 31, 0, 20, 1},
    {"blending off writes the source", 0x56, false, 30, 2, 16, 0},
};

TEST_F(Raster, BlendsWithAlphaOneAt0x80AndClamps) {
    for (const blend_case& c : BLEND_CASES) {
        SCOPED_TRACE(c.name);
        // The destination is rewritten opaque each time, so every case blends over the same (80,
        // 160, 40).
        pipe.setAlphaEnable(false);
        pipe.drawRectFlat(0, 0, 16, 16, 0, rgba(80, 160, 40, 0x80));
        pipe.setAlphaEnable(c.enabled);
        pipe.drawRectFlat(4, 4, 12, 12, 1, rgba(240, 16, 128, c.alpha));
        uint16_t p = pipe.pixel(6, 6);
        EXPECT_EQ(red(p), c.r);
        EXPECT_EQ(green(p), c.g);
        EXPECT_EQ(blue(p), c.b);
        // The stored alpha bit follows the source alpha: 0x56 leaves it clear, while 0x80 and
        // above set it.
        EXPECT_EQ(alpha_bit(p), c.alpha_bit);
        // Pixel (2,2) lies outside the 4-12 rectangle and must keep the destination's red: 80 >> 3
        // = 10.
        EXPECT_EQ(red(pipe.pixel(2, 2)), 10) << "outside the rectangle";
    }
}

TEST_F(Raster, BlendingDarkensDownToZeroAndNoLower) {
    pipe.drawRectFlat(0, 0, 4, 4, 0, rgba(200, 200, 200, 0x80));
    pipe.setAlphaEnable(true);
    pipe.drawRectFlat(0, 0, 2, 4, 1, rgba(0, 0, 0, 0xB4));  // -282 + 200 clamps to 0
    pipe.drawRectFlat(2, 0, 4, 4, 1, rgba(0, 0, 0, 0x56));  // -135 + 200 = 65
    EXPECT_EQ(red(pipe.pixel(0, 0)), 0);
    // 65 >> 3 = 8.
    EXPECT_EQ(red(pipe.pixel(3, 0)), 8);
}

struct modulate_case {
    const char* name;
    uint32_t colour;
    int texel;   // 8-bit value of every channel
    int out;     // expected 5-bit value
};

const modulate_case MODULATE_CASES[] = {
    {"0x80 leaves the texel", 0x80808080, 200, 25},
    {"0x40 halves it", 0x80404040, 200, 12},
    {"0xFF doubles it and clamps", 0x80FFFFFF, 200, 31},
    {"0 blacks it out", 0x80000000, 200, 0},
};

TEST_F(Raster, TexturesAreModulatedByTheVertexColour) {
    std::vector<uint32_t> tex(16, rgba(0, 0, 0, 0x80));
    for (const modulate_case& c : MODULATE_CASES) {
        SCOPED_TRACE(c.name);
        // Each case re-uploads a uniform texture, overwriting the initial fill, and reselects it
        // before drawing.
        tex.assign(16, rgba(c.texel, c.texel, c.texel, 0x80));
        upload32(0x100000, 4, 4, tex);
        pipe.selectTexture(0x100000, 4, 2, 2, GS_PSM_CT32);
        pipe.drawRectTextured(0, 0, 4, 4, 0, 0, 4, 4, 1, c.colour);
        uint16_t p = pipe.pixel(1, 1);
        EXPECT_EQ(red(p), c.out);
        EXPECT_EQ(green(p), c.out);
        EXPECT_EQ(blue(p), c.out);
    }
}

TEST_F(Raster, Modulation0x80808080IsTheIdentityOnEveryTexel) {
    // Every 8-bit value on every channel once, in an image drawn 1:1 with blending on.
    std::vector<uint32_t> tex(256 * 4);
    for (int i = 0; i < 256 * 4; i++)
        tex[size_t(i)] = rgba(i & 0xFF, (i * 7 + 3) & 0xFF, (255 - i) & 0xFF, 0x80);
    upload32(0x100000, 256, 4, tex);
    // With texel and vertex alpha both 0x80, blending must give back the source exactly, so the
    // check also covers blending at full alpha.
    pipe.setAlphaEnable(true);
    pipe.selectTexture(0x100000, 256, 8, 2, GS_PSM_CT32);
    // The 256x4 rectangle matches the texture size (sizes 8 and 2), one texel a pixel, placed at
    // 10,10 away from the buffer's edge.
    pipe.drawRectTextured(10, 10, 266, 14, 0, 0, 256, 4, 1, 0x80808080);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 256; x++) {
            uint32_t t = tex[size_t(y * 256 + x)];
            uint16_t p = pipe.pixel(10 + x, 10 + y);
            // ASSERT stops at the first bad texel instead of flooding the log with up to 1024
            // failures.
            ASSERT_EQ(red(p), int(t & 0xFF) >> 3) << x << "," << y;
            ASSERT_EQ(green(p), int(t >> 8 & 0xFF) >> 3) << x << "," << y;
            ASSERT_EQ(blue(p), int(t >> 16 & 0xFF) >> 3) << x << "," << y;
        }
}

// An 8-bit image whose colour table entries have the alpha bit clear.
class ColourTable : public Raster {
protected:
    static constexpr uint32_t IMAGE = 0x100000;
    static constexpr uint32_t CLUT = 0x110000;

    void SetUp() override {
        Raster::SetUp();
        uint16_t clut[256];
        // Entry i has red i & 31, blue 31 minus that, green 0 and bit 15 clear. The red channel
        // therefore reveals the index's low five bits.
        for (int i = 0; i < 256; i++) clut[i] = uint16_t((i & 31) | ((31 - (i & 31)) << 10));
        pipe.uploadTexture(CLUT, 256, 0, 0, GS_PSM_CT16, clut, 256, 1);
        for (int i = 0; i < 64; i++) image[i] = uint8_t(i * 3);
        pipe.uploadTexture(IMAGE, 8, 0, 0, GS_PSM_T8, image, 8, 8);
        // The full-screen green 248 background is opaque at alpha 0x80. With blending now on, any
        // texel treated as transparent would let that green show through.
        pipe.setAlphaEnable(true);
        pipe.drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, rgba(0, 248, 0, 0x80));
        // Selecting after both uploads matters, because the table is taken at selection time (see
        // TheTableIsTakenAtSelection).
        pipe.selectTexture(IMAGE, 8, 3, 3, GS_PSM_T8, CLUT, GS_PSM_CT16);
    }

    uint8_t image[64];
};

TEST_F(ColourTable, EntriesCountAsOpaque) {
    struct rect_case { const char* name; int x1, y1; };
    // 1:1 takes the presenting path, 2:1 the general one: both must agree.
    const rect_case cases[] = {{"one texel a pixel", 8, 8}, {"magnified twice", 16, 16}};
    for (const rect_case& c : cases) {
        SCOPED_TRACE(c.name);
        pipe.drawRectTextured(0, 0, c.x1, c.y1, 0, 0, 8, 8, 1, 0x80808080);
        // The scale is 1 or 2. When magnified, the test samples the top-left pixel of each 2x2
        // block, which must hold that texel's entry.
        int scale = c.x1 / 8;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                int index = image[y * 8 + x] & 31;
                uint16_t p = pipe.pixel(x * scale, y * scale);
                ASSERT_EQ(red(p), index);
                ASSERT_EQ(green(p), 0) << "the destination must not show through";
                ASSERT_EQ(blue(p), 31 - index);
                // Output pixels carry bit 15 set, even though every table entry has it clear.
                ASSERT_EQ(alpha_bit(p), 1);
            }
    }
}

TEST_F(ColourTable, TheTableIsTakenAtSelection) {
    uint16_t white[256];
    for (uint16_t& w : white) w = 0x7FFF;
    // The table in GS memory is replaced with white, but selectTexture is not called again.
    pipe.uploadTexture(CLUT, 256, 0, 0, GS_PSM_CT16, white, 256, 1);
    pipe.drawRectTextured(0, 0, 8, 8, 0, 0, 8, 8, 1, 0x80808080);
    // Texel 3 holds index 9 (3 * 3). The table selected in SetUp gives red 9, while the white
    // upload would give 31.
    EXPECT_EQ(red(pipe.pixel(3, 0)), 9) << "entry 9 of the table selected earlier";
}

// The picture path keeps work from one draw to the next; a table selected anew with
// other colours must show at once, and the old one again when it comes back.
TEST_F(ColourTable, EachSelectionsTableShowsOnThePicturePath) {
    uint16_t other[256];
    // Entry i of this table is green (i + 7) & 31 with red, blue and bit 15 clear, so it differs
    // from the first table in every entry.
    for (int i = 0; i < 256; i++) other[i] = uint16_t(((i + 7) & 31) << 5);
    uint16_t first[256];
    for (int i = 0; i < 256; i++) first[i] = uint16_t((i & 31) | ((31 - (i & 31)) << 10));
    struct step { const char* name; const uint16_t* table; };
    const step steps[] = {{"first table", first}, {"other table", other}, {"first again", first}};
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        pipe.uploadTexture(CLUT, 256, 0, 0, GS_PSM_CT16, s.table, 256, 1);
        // Reselecting after each upload is what must bring the new table onto the picture path.
        pipe.selectTexture(IMAGE, 8, 3, 3, GS_PSM_T8, CLUT, GS_PSM_CT16);
        pipe.drawRectTextured(0, 0, 8, 8, 0, 0, 8, 8, 1, 0x80808080);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                // The expected pixel is exactly the entry for the texel's index with bit 15 forced
                // on.
                uint16_t want = uint16_t(s.table[image[y * 8 + x]] | 0x8000);
                ASSERT_EQ(pipe.pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(ColourTable, VertexAlphaStillBlends) {
    pipe.drawRectTextured(0, 0, 8, 8, 0, 0, 8, 8, 1, 0x40808080);
    // Texel (index 0: blue 31) at alpha 0x40 over green 248: half and half.
    uint16_t p = pipe.pixel(0, 0);
    EXPECT_EQ(blue(p), 15);
    // Green: (0 - 248) * 0x40 >> 7 = -124, and -124 + 248 = 124, whose top five bits are 15.
    EXPECT_EQ(green(p), 15);
}

TEST_F(Raster, SixteenBitTexelsCountAsOpaque) {
    uint16_t tex[4] = {0x001F, 0x03E0, 0x7C00, 0x0000};  // alpha bits clear
    pipe.uploadTexture(0x100000, 2, 0, 0, GS_PSM_CT16, tex, 2, 2);
    // Drawn with blending still off, this puts an opaque white background under the texture.
    pipe.drawRectFlat(0, 0, 8, 8, 0, rgba(248, 248, 248, 0x80));
    pipe.setAlphaEnable(true);
    pipe.selectTexture(0x100000, 2, 1, 1, GS_PSM_CT16);
    pipe.drawRectTextured(0, 0, 2, 2, 0, 0, 2, 2, 1, 0x80808080);
    // Only the colour bits are compared. Seeing the texel's own colour instead of the white shows
    // it was treated as opaque.
    EXPECT_EQ(pipe.pixel(0, 0) & 0x7FFF, 0x001F);
    EXPECT_EQ(pipe.pixel(1, 0) & 0x7FFF, 0x03E0);
    EXPECT_EQ(pipe.pixel(0, 1) & 0x7FFF, 0x7C00);
    EXPECT_EQ(pipe.pixel(1, 1) & 0x7FFF, 0x0000) << "black is drawn, not skipped";
}

struct probe { const char* name; int x, y; bool inside; };

TEST_F(Raster, ScissorIsHalfOpen) {
    // The arguments are x0, y0, x1, y1, half-open: columns 10-29 and rows 20-39, 400 pixels.
    pipe.setScissorRect(10, 20, 30, 40);
    // The rectangle overhangs the screen on every side, so only the scissor decides what is
    // written.
    pipe.drawRectFlat(-5, -5, 400, 400, 1, 0x800000F8);
    const probe probes[] = {
        {"top-left corner", 10, 20, true},      {"bottom-right corner", 29, 39, true},
        {"right edge", 30, 25, false},          {"left of it", 9, 25, false},
        {"bottom edge", 15, 40, false},         {"above it", 15, 19, false},
    };
    for (const probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(red(pipe.pixel(p.x, p.y)), p.inside ? 31 : 0);
    }
    // Every pixel inside the scissor changes and none outside it does: 20 * 20.
    EXPECT_EQ(changed(0), 20 * 20);
}

TEST_F(Raster, RectanglesAreHalfOpenInEitherCornerOrder) {
    struct rect_case { const char* name; int x0, y0, x1, y1; };
    const rect_case cases[] = {{"top-left first", 5, 5, 8, 7}, {"bottom-right first", 8, 7, 5, 5}};
    for (const rect_case& c : cases) {
        SCOPED_TRACE(c.name);
        pipe.setZTestEnable(false);
        // Clearing to opaque black leaves 0x8000 in each pixel, the background changed() compares
        // against.
        pipe.drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0x80000000);
        pipe.drawRectFlat(c.x0, c.y0, c.x1, c.y1, 1, 0x800000F8);
        // Columns 5-7 and rows 5-6: the far corner (8,7) is excluded whichever corner comes first.
        EXPECT_EQ(changed(0x8000), 3 * 2);
        EXPECT_NE(pipe.pixel(7, 6), 0x8000);
        EXPECT_EQ(pipe.pixel(8, 6), 0x8000);
        EXPECT_EQ(pipe.pixel(7, 7), 0x8000);
    }
}

struct line_case {
    const char* name;
    int x0, y0, x1, y1;
    int pixels;
};

// The counts equal the longer axis span plus one. For example, the steep line rises 6 rows, so it
// lights 7 pixels, one per row.
const line_case LINE_CASES[] = {
    {"horizontal", 2, 3, 6, 3, 5},
    {"vertical", 4, 1, 4, 9, 9},
    {"diagonal", 0, 0, 4, 4, 5},
    {"drawn backwards", 6, 3, 2, 3, 5},
    {"steep", 10, 10, 12, 16, 7},
    {"one point", 5, 5, 5, 5, 1},
};

TEST_F(Raster, LinesIncludeBothEnds) {
    for (const line_case& c : LINE_CASES) {
        SCOPED_TRACE(c.name);
        pipe.drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0x80000000);
        pipe.drawLine(c.x0, c.y0, c.x1, c.y1, 1, 0x800000F8);
        EXPECT_EQ(changed(0x8000), c.pixels);
        EXPECT_EQ(red(pipe.pixel(c.x0, c.y0)), 31);
        EXPECT_EQ(red(pipe.pixel(c.x1, c.y1)), 31);
    }
}

TEST_F(Raster, OutlineDrawsEachBorderPixelOnce) {
    pipe.setAlphaEnable(true);
    pipe.drawRectOutline(10, 10, 15, 14, 1, rgba(248, 0, 0, 0x40));
    // Unlike filled rectangles, the outline includes x1 and y1: six columns 10-15 on the top and
    // bottom edges, and three rows 11-13 on each side, with the corners counted only once.
    EXPECT_EQ(changed(0), 2 * 6 + 2 * 3);
    // Once at alpha 0x40 over black: 248 * 0x40 >> 7 = 124.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{10, 10}, {15, 10}, {10, 14}, {15, 14}, {12, 10}, {10, 12}})
        EXPECT_EQ(red(pipe.pixel(x, y)), 124 >> 3) << x << "," << y;
}

TEST_F(Raster, TextureCoordinatesWrapAtTheSelectedSize) {
    std::vector<uint32_t> tex(16);
    // Texel i has red i * 8, whose top five bits are i. A pixel's red therefore names the texel v
    // * 4 + u it came from.
    for (int i = 0; i < 16; i++) tex[size_t(i)] = rgba(i * 8, 0, 0, 0x80);
    upload32(0x100000, 4, 4, tex);
    pipe.selectTexture(0x100000, 4, 2, 2, GS_PSM_CT32);
    struct wrap_case { const char* name; int u0, v0; };
    // The & 3 on the expected coordinates wraps negatives upward too: -4 & 3 = 0, 1000 & 3 = 0 and
    // -7 & 3 = 1.
    const wrap_case cases[] = {{"past the end", 0, 0}, {"negative", -4, -4}, {"far out", 1000, -7}};
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.name);
        pipe.drawRectTextured(0, 0, 12, 8, c.u0, c.v0, c.u0 + 12, c.v0 + 8, 1, 0x80808080);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 12; x++) {
                // The same wrap the pipe must apply, computed here per pixel from the coordinate
                // origin.
                int u = (c.u0 + x) & 3, v = (c.v0 + y) & 3;
                ASSERT_EQ(red(pipe.pixel(x, y)), v * 4 + u) << x << "," << y;
            }
    }
}

TEST_F(Raster, FilterIsCapturedAtSelection) {
    // Black and white texels, magnified four times.
    upload32(0x100000, 2, 1, {rgba(0, 0, 0, 0x80), rgba(255, 255, 255, 0x80)});
    struct filter_case { const char* name; bool at_select, at_draw, smooth; };
    const filter_case cases[] = {
        {"on at selection, off at drawing", true, false, true},
        {"off at selection, on at drawing", false, true, false},
    };
    for (const filter_case& c : cases) {
        SCOPED_TRACE(c.name);
        pipe.setTextureFilter(c.at_select);
        pipe.selectTexture(0x100000, 2, 1, 0, GS_PSM_CT32);
        // Changing the filter after selection must not matter; only the setting at selectTexture
        // counts.
        pipe.setTextureFilter(c.at_draw);
        // Two texels stretched across 8 pixels give filtering room to mix black and white between
        // them.
        pipe.drawRectTextured(0, 0, 8, 1, 0, 0, 2, 1, 1, 0x80808080);
        int between = 0;
        for (int x = 0; x < 8; x++) {
            int r = red(pipe.pixel(x, 0));
            // A red strictly between 0 and 31 can only come from mixing the two texels.
            between += r != 0 && r != 31;
        }
        if (c.smooth) EXPECT_GT(between, 0);
        else EXPECT_EQ(between, 0);
    }
}

TEST_F(Raster, BilinearAtOneTexelAPixelIsExact) {
    std::vector<uint32_t> tex(64);
    // Reds are multiples of 8, so each keeps its exact value in five bits. Any bleeding between
    // neighbours at 1:1 would show as a changed red.
    for (int i = 0; i < 64; i++) tex[size_t(i)] = rgba((i * 37) & 0xF8, 0, 0, 0x80);
    upload32(0x100000, 8, 8, tex);
    pipe.setTextureFilter(true);
    pipe.selectTexture(0x100000, 8, 3, 3, GS_PSM_CT32);
    pipe.drawRectTextured(0, 0, 8, 8, 0, 0, 8, 8, 1, 0x80808080);
    for (int i = 0; i < 64; i++) ASSERT_EQ(red(pipe.pixel(i % 8, i / 8)), int(tex[size_t(i)] & 0xFF) >> 3);
}

TEST_F(Raster, GouraudQuadCoversItsRectangleOnceAndShadesAcross) {
    // A single white texel modulated at 0x80 passes the vertex colour through unchanged.
    upload32(0x100000, 1, 1, {rgba(255, 255, 255, 0x80)});
    pipe.selectTexture(0x100000, 1, 0, 0, GS_PSM_CT32);
    pipe.setAlphaEnable(true);
    // Alpha 0x40 everywhere, red rising from left to right: a pixel blended twice along
    // the shared diagonal would come out brighter in green.
    gsVertex tl{10, 20, 0, 0, rgba(0, 0x80, 0, 0x40)}, tr{40, 20, 0, 0, rgba(0x80, 0x80, 0, 0x40)};
    gsVertex bl{10, 30, 0, 0, rgba(0, 0x80, 0, 0x40)}, br{40, 30, 0, 0, rgba(0x80, 0x80, 0, 0x40)};
    pipe.drawRectTexturedGouraud(tl, tr, bl, br, 1);
    // The vertices span x 10-40 and y 20-30, and only the 30 x 10 half-open interior may change.
    EXPECT_EQ(changed(0), 30 * 10) << "exactly the half-open rectangle";
    for (int y = 20; y < 30; y++) {
        int last = -1;
        for (int x = 10; x < 40; x++) {
            uint16_t p = pipe.pixel(x, y);
            ASSERT_EQ(green(p), 15) << x << "," << y;
            ASSERT_GE(red(p), last) << x << "," << y;
            last = red(p);
        }
    }
    // Column 40 and row 30 are the excluded far edges.
    EXPECT_EQ(pipe.pixel(40, 25), 0);
    EXPECT_EQ(pipe.pixel(25, 30), 0);
    EXPECT_LE(red(pipe.pixel(10, 25)), 1);
    // Red runs from 0 at the left to just under the right vertices' 127 (15), leaving room for
    // interpolation that stops short of x = 40.
    EXPECT_GE(red(pipe.pixel(39, 25)), 14);
}

TEST_F(Raster, GouraudFadeToZeroAlphaLeavesTheLastPixelsAlone) {
    upload32(0x100000, 1, 1, {rgba(255, 255, 255, 0x80)});
    pipe.selectTexture(0x100000, 1, 0, 0, GS_PSM_CT32);
    pipe.setAlphaEnable(true);
    // Alpha falls from 0x80 at x 0 to 0 at x 200, so the last columns interpolate to an alpha
    // below 1.
    gsVertex tl{0, 0, 0, 0, 0x80808080}, tr{200, 0, 0, 0, 0x00808080};
    gsVertex bl{0, 4, 0, 0, 0x80808080}, br{200, 4, 0, 0, 0x00808080};
    pipe.drawRectTexturedGouraud(tl, tr, bl, br, 1);
    EXPECT_EQ(red(pipe.pixel(0, 1)), 31);
    EXPECT_EQ(pipe.pixel(199, 1), 0) << "alpha below 1 is not written";
    // Skipped pixels keep depth 0 as well as colour 0.
    EXPECT_EQ(pipe.depth(199, 1), 0);
}

TEST_F(Raster, PresentingPathMatchesTheTrianglePath) {
    uint8_t image[64 * 32];
    // The formulas give an irregular spread of indices. Entries i * 0x1357 vary in bit 15 as well
    // as in colour.
    for (int i = 0; i < 64 * 32; i++) image[i] = uint8_t(i * 13 + (i >> 5));
    uint16_t clut[256];
    for (int i = 0; i < 256; i++) clut[i] = uint16_t(i * 0x1357);
    pipe.uploadTexture(0x100000, 64, 0, 0, GS_PSM_T8, image, 64, 32);
    pipe.uploadTexture(0x120000, 256, 0, 0, GS_PSM_CT16, clut, 256, 1);
    pipe.selectTexture(0x100000, 64, 6, 5, GS_PSM_T8, 0x120000, GS_PSM_CT16);
    pipe.setZTestEnable(true);
    // Texel offset (2,1) makes the sampling start away from the texture's origin.
    pipe.drawRectTextured(0, 0, 60, 30, 2, 1, 62, 31, 1, 0x80808080);
    std::vector<uint16_t> fast;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 60; x++) fast.push_back(pipe.pixel(x, y));
    pipe.setZTestEnable(false);
    // This clears colour and resets depth to 0 with the test off, so the Gouraud draw at depth 1
    // passes the test just as the first draw did.
    pipe.drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0x80000000);
    pipe.setZTestEnable(true);
    // The same texel rectangle and a uniform 0x80808080 colour on all four corners must reproduce
    // the fast path's pixels bit for bit.
    pipe.drawRectTexturedGouraud({0, 0, 2, 1, 0x80808080}, {60, 0, 62, 1, 0x80808080},
                                 {0, 30, 2, 31, 0x80808080}, {60, 30, 62, 31, 0x80808080}, 1);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 60; x++) ASSERT_EQ(pipe.pixel(x, y), fast[size_t(y * 60 + x)]) << x << "," << y;
}

// drawImage8 against what each pixel must become: the colour-table entry of its index,
// opaque, where the image lies inside the scissor and passes the depth test; the old
// pixel and depth elsewhere. And against the textured rectangle of the same image and
// table in GS memory, which must leave the very same buffers. Both ways of looking the
// colours up (vector gathers, where the host has them, and the portable one) are run.
struct image_case {
    const char* name;
    int x0, y0, width, height;
    // Scissor given as x0, y0, x1, y1, half-open.
    int scissor[4];
    bool ztest;
};

const image_case IMAGE_CASES[] = {
    {"whole screen", 0, 0, 320, 240, {0, 0, 320, 240}, false},
    {"H32 picture, 224 lines", 32, 0, 256, 224, {0, 0, 320, 240}, false},
    {"whole screen over mixed depths", 0, 0, 320, 240, {0, 0, 320, 240}, true},
    {"one pixel", 5, 7, 1, 1, {0, 0, 320, 240}, false},
    {"odd widths: 3", 10, 10, 3, 5, {0, 0, 320, 240}, true},
    {"odd widths: 17", 11, 10, 17, 5, {0, 0, 320, 240}, false},
    {"odd widths: 31", 10, 10, 31, 5, {0, 0, 320, 240}, false},
    {"odd widths: 33", 10, 10, 33, 5, {0, 0, 320, 240}, true},
    {"odd widths: 47", 1, 1, 47, 9, {0, 0, 320, 240}, false},
    {"hanging off the top left", -20, -7, 100, 50, {0, 0, 320, 240}, false},
    {"hanging off the bottom right", 250, 200, 100, 50, {0, 0, 320, 240}, true},
    {"inside a scissor", 0, 0, 320, 240, {13, 17, 301, 200}, false},
    {"scissor cutting the right edge", 40, 30, 64, 20, {0, 0, 90, 240}, false},
    {"wholly off the screen", 330, 10, 40, 40, {0, 0, 320, 240}, false},
};

TEST_F(Raster, ImageFromMainMemoryDrawsWhatTheTexturePathDraws) {
    constexpr int STRIDE = 512, ROWS = 256;
    std::vector<uint8_t> image(STRIDE * ROWS);
    uint32_t seed = 99;
    for (uint8_t& b : image) {
        // A fixed linear congruential sequence, so every run draws the same pseudo-random indices.
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 16);
    }
    uint16_t clut[256];
    for (int i = 0; i < 256; i++) clut[i] = uint16_t(i * 0x1357 + (i >> 3));  // bit 15 set and clear
    for (bool wide : {true, false}) {
        gsPipe::useWideLookups(wide);
        for (const image_case& c : IMAGE_CASES) {
            SCOPED_TRACE(std::string(c.name) + (wide ? ", gathers" : ", portable"));
            // Fresh pipes for each case, so no selection, scissor or cached work carries over
            // between cases.
            gsPipe texture_path, image_path;
            ASSERT_TRUE(texture_path.ready() && image_path.ready());
            for (gsPipe* p : {&texture_path, &image_path}) {
                // A background of stripes at depths 0-4 under the image's depth 3.
                p->setZTestEnable(false);
                for (int x = 0; x < GS_WIDTH; x += 4)
                    p->drawRectFlat(x, 0, x + 4, GS_HEIGHT, (x / 4) % 5, rgba(8 * (x % 32), 80, 0, 0x80));
                p->setScissorRect(c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
                p->setZTestEnable(c.ztest);
            }
            // Both pipes drew the same background, so one snapshot serves as the expected "before"
            // for both.
            std::vector<uint16_t> before_pixels, before_depths;
            for (int y = 0; y < GS_HEIGHT; y++)
                for (int x = 0; x < GS_WIDTH; x++) {
                    before_pixels.push_back(image_path.pixel(x, y));
                    before_depths.push_back(image_path.depth(x, y));
                }

            texture_path.uploadTexture(0x100000, STRIDE, 0, 0, GS_PSM_T8, image.data(), STRIDE, ROWS);
            texture_path.uploadTexture(0x140000, 256, 0, 0, GS_PSM_CT16, clut, 256, 1);
            // Sizes 9 and 8 give 512 x 256, matching STRIDE and ROWS, so texel (u,v) is image byte
            // v * STRIDE + u.
            texture_path.selectTexture(0x100000, STRIDE, 9, 8, GS_PSM_T8, 0x140000, GS_PSM_CT16);
            texture_path.drawRectTextured(c.x0, c.y0, c.x0 + c.width, c.y0 + c.height, 0, 0, c.width,
                                          c.height, 3, 0x80808080);
            image_path.drawImage8(c.x0, c.y0, c.width, c.height, image.data(), STRIDE, clut, 3);

            for (int y = 0; y < GS_HEIGHT; y++)
                for (int x = 0; x < GS_WIDTH; x++) {
                    size_t at = size_t(y * GS_WIDTH + x);
                    // The image rectangle intersected with the scissor, both half-open.
                    bool inside = x >= c.x0 && x < c.x0 + c.width && y >= c.y0 && y < c.y0 + c.height &&
                                  x >= c.scissor[0] && x < c.scissor[2] && y >= c.scissor[1] &&
                                  y < c.scissor[3];
                    bool drawn = inside && (!c.ztest || 3 > before_depths[at]);
                    // Bit 15 is forced on in the expected pixel, because the table entries have it
                    // set in some cases and clear in others.
                    uint16_t want = drawn ? uint16_t(clut[image[size_t((y - c.y0) * STRIDE + x - c.x0)]] | 0x8000)
                                          : before_pixels[at];
                    ASSERT_EQ(image_path.pixel(x, y), want) << x << "," << y;
                    ASSERT_EQ(image_path.depth(x, y), drawn ? 3 : before_depths[at]) << x << "," << y;
                    ASSERT_EQ(texture_path.pixel(x, y), want) << x << "," << y;
                    ASSERT_EQ(texture_path.depth(x, y), image_path.depth(x, y)) << x << "," << y;
                }
        }
    }
    // Leaves the process-wide setting at gathers, so later tests do not run on the portable
    // lookups.
    gsPipe::useWideLookups(true);
}

TEST_F(Raster, OffScreenPrimitivesAreClipped) {
    std::vector<uint32_t> tex(16, rgba(248, 0, 0, 0x80));
    upload32(0x100000, 4, 4, tex);
    pipe.selectTexture(0x100000, 4, 2, 2, GS_PSM_CT32);
    struct clip_case { const char* name; void (*draw)(gsPipe&); int pixels; };
    // Each expected count is the draw's intersection with the screen. For example, -100 to 5
    // covers columns 0-4 and rows 0-4, 25 pixels.
    const clip_case cases[] = {
        {"rectangle over the top-left", [](gsPipe& p) { p.drawRectFlat(-100, -100, 5, 5, 1, 0x800000F8); }, 25},
        {"rectangle past the bottom-right",
         [](gsPipe& p) { p.drawRectFlat(315, 235, 400000, 300000, 1, 0x800000F8); }, 25},
        {"rectangle wholly outside", [](gsPipe& p) { p.drawRectFlat(-50, -50, -1, -1, 1, 0x800000F8); }, 0},
        {"rectangle at the int limits",
         [](gsPipe& p) { p.drawRectFlat(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, 0x800000F8); },
         GS_WIDTH * GS_HEIGHT},
        {"line across the world", [](gsPipe& p) { p.drawLine(-1000000, 10, 1000000, 10, 1, 0x800000F8); },
         GS_WIDTH},
        {"line at the int limits", [](gsPipe& p) { p.drawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, 0x800000F8); },
         GS_HEIGHT},
        {"textured rectangle far out",
         [](gsPipe& p) { p.drawRectTextured(-70000, 230, 70000, 70000, INT_MIN, 0, INT_MAX, 9, 1, 0x80808080); },
         GS_WIDTH * 10},
        {"Gouraud quad far out",
         [](gsPipe& p) {
             p.drawRectTexturedGouraud({INT_MIN, INT_MIN, 0, 0, 0x80808080}, {INT_MAX, INT_MIN, 4, 0, 0x80808080},
                                       {INT_MIN, INT_MAX, 0, 4, 0x80808080}, {INT_MAX, INT_MAX, 4, 4, 0x80808080}, 1);
         },
         GS_WIDTH * GS_HEIGHT},
        {"outline around the screen",
         [](gsPipe& p) { p.drawRectOutline(-1, -1, GS_WIDTH, GS_HEIGHT, 1, 0x800000F8); }, 0},
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(c.name);
        pipe.setZTestEnable(false);
        pipe.drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0x80000000);
        c.draw(pipe);
        EXPECT_EQ(changed(0x8000), c.pixels);
    }
}

TEST_F(Raster, MemoryEdgesAreNeverCrossed) {
    std::vector<uint32_t> tex(64 * 64, rgba(248, 248, 248, 0x80));
    // An upload running off the end of GS memory keeps what fits.
    pipe.uploadTexture(GS_MEMORY_BYTES - 64 * 4 * 2, 64, 0, 0, GS_PSM_CT32, tex.data(), 64, 64);
    // The last byte holds 0x80, the texel's alpha, which shows row 1 was written right up to the
    // end.
    EXPECT_EQ(pipe.memory()[GS_MEMORY_BYTES - 1], 0x80);
    // A texture whose wrap area lies partly beyond the end reads black there.
    pipe.selectTexture(GS_MEMORY_BYTES - 64 * 4 * 2, 64, 6, 6, GS_PSM_CT32);
    pipe.drawRectTextured(0, 0, 64, 64, 0, 0, 64, 64, 1, 0x80808080);
    EXPECT_EQ(red(pipe.pixel(0, 0)), 31);
    EXPECT_EQ(red(pipe.pixel(0, 1)), 31);
    // Row 2 of the texture would start at the end of GS memory, so it samples as black.
    EXPECT_EQ(pipe.pixel(0, 2), 0) << "beyond GS memory";
    // Colour tables and 8-bit images at the very end, on the presenting path too.
    pipe.selectTexture(GS_MEMORY_BYTES - 16, 512, 9, 8, GS_PSM_T8, GS_MEMORY_BYTES - 100, GS_PSM_CT32);
    pipe.drawRectTextured(0, 0, 320, 240, 0, 0, 320, 240, 1, 0x80808080);
    // These uploads carry no expectations; each must simply return. They use an address near 2^32,
    // a negative buffer width, a negative x offset and a format value not used elsewhere here.
    pipe.uploadTexture(0xFFFFFFF0u, 4096, 4000, 4000, GS_PSM_CT32, tex.data(), 64, 64);
    pipe.uploadTexture(0, -1, 0, 0, GS_PSM_CT32, tex.data(), 64, 64);
    pipe.uploadTexture(0, 64, -5, 0, GS_PSM_CT32, tex.data(), 64, 64);
    pipe.uploadTexture(0, 64, 0, 0, 0x55, tex.data(), 64, 64);
}

TEST_F(Raster, UnknownFormatsAndMissingTexturesDrawNothing) {
    // No texture has been selected on this pipe yet.
    pipe.drawRectTextured(0, 0, 10, 10, 0, 0, 10, 10, 1, 0x80808080);
    // Format value 0x14 is not among the formats the other tests use.
    pipe.selectTexture(0, 64, 6, 6, 0x14);
    pipe.drawRectTextured(0, 0, 10, 10, 0, 0, 10, 10, 1, 0x80808080);
    pipe.drawRectTexturedGouraud({0, 0, 0, 0, 0x80808080}, {9, 0, 9, 0, 0x80808080},
                                 {0, 9, 0, 9, 0x80808080}, {9, 9, 9, 9, 0x80808080}, 1);
    // The fresh pipe's buffer is all zeros, so any pixel drawn by these three calls would count.
    EXPECT_EQ(changed(0), 0);
}

}  // namespace
