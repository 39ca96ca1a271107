// Bitmap-font text against a pipe that records what it is asked to draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/bfntFont.h"
#include "platform/gsPipe.h"

namespace {

// Tests bfntFont, the bitmap-font drawer, by giving it a recordingPipe that stores each texture
// upload, texture selection and rectangle instead of drawing anything. make_font builds an
// in-memory font file: a signature, six 32-bit little-endian header fields, a table of 256 advance
// widths at byte 32, then an image filled with 0x55. The Font fixture uploads that file in SetUp,
// and each test then calls print or measureLine and compares the recorded calls against a table of
// cases. The upload tests check that malformed files return an error code and leave the previously
// loaded font in place.
struct draw_call {
    char kind;  // 'T' textured rectangle, 'F' flat rectangle
    // Screen rectangle of the call. For textured calls the u/v fields below are the texel
    // rectangle; for flat calls they stay 0.
    int x0, y0, x1, y1;
    int u0, v0, u1, v1;
    int z;
    uint32_t colour;
};

struct select_call {
    uint32_t address;
    int buffer_width, log2w, log2h, psm;
};

// Overrides four gsPipe methods. uploads counts the calls, but only the last upload's arguments
// are kept, so a test that needs one particular upload must check it straight away.
class recordingPipe : public gsPipe {
public:
    std::vector<draw_call> calls;
    std::vector<select_call> selects;
    int uploads = 0;
    uint32_t upload_address = 0;
    int upload_width = 0, upload_height = 0, upload_psm = -1;
    const void* upload_pixels = nullptr;

    // The unnamed arguments are not recorded, so no test here can check them.
    void uploadTexture(uint32_t address, int, int, int, int psm, const void* pixels, int width,
                       int height) override {
        uploads++;
        upload_address = address;
        upload_psm = psm;
        upload_pixels = pixels;
        upload_width = width;
        upload_height = height;
    }
    // The last two arguments are not recorded; the font tests only look at the image that was
    // selected.
    void selectTexture(uint32_t address, int bufferWidth, int log2w, int log2h, int psm, uint32_t,
                       int) override {
        selects.push_back({address, bufferWidth, log2w, log2h, psm});
    }
    void drawRectTextured(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, int z,
                          uint32_t colour) override {
        calls.push_back({'T', x0, y0, x1, y1, u0, v0, u1, v1, z, colour});
    }
    void drawRectFlat(int x0, int y0, int x1, int y1, int z, uint32_t colour) override {
        calls.push_back({'F', x0, y0, x1, y1, 0, 0, 0, 0, z, colour});
    }
};

// Writes v little-endian, low byte first. For example, put32(f, 4, 0x80) sets f[4] = 0x80 and
// f[5..7] = 0. The caller must size f to at least at + 4.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A 32-bit font: 16 glyphs a row in cells of 8 x 8. Printable characters advance 6,
// with a few exceptions that the cases below rely on.
std::vector<uint8_t> make_font(int width = 128, int height = 128, int psm = GS_PSM_CT32) {
    // If gs_psm_bytes reports 0 bytes per pixel, the size falls back to 1, so a file with a
    // rejected format still carries an image and reaches upload's format check.
    int bytes = gs_psm_bytes(psm) ? gs_psm_bytes(psm) : 1;
    // With the defaults the image is 128 x 128 x 4 = 65536 bytes after the header. The 0x55 fill
    // is what the image bytes hold.
    std::vector<uint8_t> f(BFNT_HEADER_BYTES + size_t(width) * size_t(height) * size_t(bytes), 0x55);
    std::memcpy(f.data(), "BFNT", 4);
    put32(f, 4, uint32_t(width));
    put32(f, 8, uint32_t(height));
    put32(f, 12, uint32_t(psm));
    // Offset 16 holds glyphs per row and offset 20 the reserved field. Offsets 24 and 28 hold the
    // cell width and height; UploadTakesTheHeaderAndTheImage reads these back as glyphsPerRow,
    // reserved, cellWidth and cellHeight.
    put32(f, 16, 16);
    put32(f, 20, 8);
    put32(f, 24, 8);
    put32(f, 28, 8);
    // Widths are indexed by character code: codes 0-31 get 0 and every other code gets 6. The
    // lines after this override particular codes.
    for (int c = 0; c < 256; c++) f[32 + size_t(c)] = c < 32 ? 0 : 6;
    // Control codes carry widths in the file; printing must not use them.
    for (int c : {7, 8, 10, 13}) f[32 + size_t(c)] = 6;
    // 'W' fills the 8-wide cell exactly. 'i' and code 200 are narrower than the rest, and the tab
    // (9) is 7 wide.
    f[32 + 'W'] = 8;
    f[32 + 'i'] = 3;
    f[32 + 200] = 5;
    f[32 + 9] = 7;
    // A stored 100 must be clamped to the cell width of 8 (see AdvanceWidthsAreClampedToTheCell).
    f[32 + 'X'] = 100;            // wider than the cell
    // Stored as byte 251, which upload must read as -5 and clamp to 0.
    f[32 + '-'] = uint8_t(-5);    // negative
    return f;
}

// COLOUR has alpha 0x40. The full-alpha toggle ORs in 0xFF000000, and underlines are expected as
// COLOUR | 0x7F000000 = 0x7F806020.
constexpr uint32_t COLOUR = 0x40806020;
constexpr int DEPTH = 3;

class Font : public ::testing::Test {
protected:
    // The pipe is set before upload because upload with no pipe fails (see NeedsAPipeAndAFile).
    // The font goes to address 0x2000 with buffer width 128.
    void SetUp() override {
        file = make_font();
        font.pipe = &pipe;
        ASSERT_EQ(font.upload(file.data(), file.size(), 0x2000, 128, 0, 0), 0);
    }

    // Returns the recorded calls of one kind, in the order they were made, so glyph and underline
    // sequences can be checked separately.
    std::vector<draw_call> only(char kind) const {
        std::vector<draw_call> out;
        for (const draw_call& c : pipe.calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

    recordingPipe pipe;
    bfntFont font;
    std::vector<uint8_t> file;
};

// upload_pixels must equal the address just past the file's header, so the image handed to the
// pipe is the caller's buffer at that offset.
TEST_F(Font, UploadTakesTheHeaderAndTheImage) {
    EXPECT_EQ(pipe.uploads, 1);
    EXPECT_EQ(pipe.upload_address, 0x2000u);
    EXPECT_EQ(pipe.upload_width, 128);
    EXPECT_EQ(pipe.upload_height, 128);
    EXPECT_EQ(pipe.upload_psm, GS_PSM_CT32);
    EXPECT_EQ(pipe.upload_pixels, file.data() + BFNT_HEADER_BYTES);
    EXPECT_EQ(font.cellWidth, 8);
    EXPECT_EQ(font.cellHeight, 8);
    EXPECT_EQ(font.glyphsPerRow, 16);
    EXPECT_EQ(font.reserved, 8);
    EXPECT_EQ(font.address, 0x2000u);
    EXPECT_EQ(font.bufferWidth, 128);
}

// 'X' (100) is held to 8 and '-' (-5) to 0. 'W' is exactly the cell width and is kept, and code
// 200 (5) is unchanged.
TEST_F(Font, AdvanceWidthsAreClampedToTheCell) {
    EXPECT_EQ(font.advance[int('X')], 8);
    EXPECT_EQ(font.advance[int('-')], 0);
    EXPECT_EQ(font.advance[int('W')], 8);
    EXPECT_EQ(font.advance[200], 5);
}

struct glyph_at {
    int c, x, y;
};

// The box is x1..x2. An alignment of 2 centres and 3 right-aligns; the cases show that 1, 0, 4 and
// -1 all lay text out from the left.
struct layout_case {
    const char* name;
    int x1, x2, alignment;
    const char* text;
    std::vector<glyph_at> glyphs;
};

// Traced from the cases, with a line height of 8 and y starting at 20. Centring "ABC" (18 wide) in
// 10..31 leaves 3, half of which is 1, so A is at 11; right alignment gives 31 - 18 = 13. With x2
// = 28, C ends exactly at 28 and stays on the line, while D would end at 34 and moves to y 28.
// Centring W (8) in a 5-wide box gives (5 - 8) / 2 = -1, so x 9. The tab puts B at 16 + 7 = 23.
const layout_case LAYOUT_CASES[] = {
    {"last line without a newline", 10, 100, 1, "AB", {{'A', 10, 20}, {'B', 16, 20}}},
    {"a newline at the end adds nothing", 10, 100, 1, "AB\n", {{'A', 10, 20}, {'B', 16, 20}}},
    {"an empty line is one cell high", 10, 100, 1, "A\n\nB", {{'A', 10, 20}, {'B', 10, 36}}},
    {"breaks at the character that crosses x2", 10, 28, 1, "ABCDE",
     {{'A', 10, 20}, {'B', 16, 20}, {'C', 22, 20}, {'D', 10, 28}, {'E', 16, 28}}},
    {"a space is an ordinary character", 10, 28, 1, "AB CD",
     {{'A', 10, 20}, {'B', 16, 20}, {' ', 22, 20}, {'C', 10, 28}, {'D', 16, 28}}},
    {"centring an odd remainder rounds toward x1", 10, 31, 2, "ABC",
     {{'A', 11, 20}, {'B', 17, 20}, {'C', 23, 20}}},
    {"centring is per line", 10, 31, 2, "A\nABC", {{'A', 17, 20}, {'A', 11, 28}, {'B', 17, 28}, {'C', 23, 28}}},
    {"right alignment", 10, 31, 3, "ABC", {{'A', 13, 20}, {'B', 19, 20}, {'C', 25, 20}}},
    {"alignment 0 is left", 10, 31, 0, "AB", {{'A', 10, 20}, {'B', 16, 20}}},
    {"alignment 4 is left", 10, 31, 4, "AB", {{'A', 10, 20}, {'B', 16, 20}}},
    {"alignment -1 is left", 10, 31, -1, "AB", {{'A', 10, 20}, {'B', 16, 20}}},
    {"a character wider than the box gets its own line", 10, 15, 1, "WWW",
     {{'W', 10, 20}, {'W', 10, 28}, {'W', 10, 36}}},
    {"centring a too-wide character truncates toward zero", 10, 15, 2, "W", {{'W', 9, 20}}},
    {"a box turned round still ends", 30, 10, 1, "AB", {{'A', 30, 20}, {'B', 30, 28}}},
    {"code 13 is skipped and takes no width", 10, 100, 1, "A\rB", {{'A', 10, 20}, {'B', 16, 20}}},
    {"codes 7 and 8 take no width", 10, 100, 1, "\aA\bB", {{'A', 10, 20}, {'B', 16, 20}}},
    {"codes 7 and 8 do not break a full line", 10, 22, 1, "A\aB\bC", {{'A', 10, 20}, {'B', 16, 20}, {'C', 10, 28}}},
    {"a tab advances by its width", 10, 100, 1, "A\tB", {{'A', 10, 20}, {'B', 23, 20}}},
    {"high characters use their own width and cell", 10, 100, 1, "\xC8" "A", {{200, 10, 20}, {'A', 15, 20}}},
    {"a width beyond the cell is held to the cell", 10, 100, 1, "XA", {{'X', 10, 20}, {'A', 18, 20}}},
    {"a negative width draws nothing and takes none", 10, 100, 1, "-A", {{'A', 10, 20}}},
};

// Each glyph is sampled from cell (c % 16, c / 16) of the 8 x 8 grid; for example 'A' (65) gives
// u0 8, v0 32. The sampled span is the glyph's clamped advance wide and 9 texels high, and the
// screen rectangle matches it one texel per pixel.
TEST_F(Font, LaysTextOutByLines) {
    for (const layout_case& c : LAYOUT_CASES) {
        SCOPED_TRACE(c.name);
        // The calls are cleared for each case so that only this print's rectangles are compared.
        pipe.calls.clear();
        font.print(c.x1, c.x2, 20, DEPTH, COLOUR, c.alignment, c.text);
        std::vector<draw_call> drawn = only('T');
        ASSERT_EQ(drawn.size(), c.glyphs.size());
        for (size_t i = 0; i < drawn.size(); i++) {
            SCOPED_TRACE(i);
            const draw_call& d = drawn[i];
            const glyph_at& g = c.glyphs[i];
            int w = font.advance[g.c];
            EXPECT_EQ(d.u0, 8 * (g.c % 16));
            EXPECT_EQ(d.v0, 8 * (g.c / 16));
            EXPECT_EQ(d.u1, d.u0 + w);
            EXPECT_EQ(d.v1, d.v0 + 9) << "the glyph and the row under it";
            EXPECT_EQ(d.x0, g.x);
            EXPECT_EQ(d.y0, g.y);
            EXPECT_EQ(d.x1, g.x + w);
            EXPECT_EQ(d.y1, g.y + 9);
            EXPECT_EQ(d.z, DEPTH);
        }
    }
}

// The 128 x 128 image is selected as log2 7 by 7, at the upload address and buffer width, once per
// print.
TEST_F(Font, PrintSelectsTheFontImage) {
    font.print(0, 100, 0, 1, COLOUR, 1, "A");
    ASSERT_EQ(pipe.selects.size(), 1u);
    EXPECT_EQ(pipe.selects[0].address, 0x2000u);
    EXPECT_EQ(pipe.selects[0].buffer_width, 128);
    EXPECT_EQ(pipe.selects[0].log2w, 7);
    EXPECT_EQ(pipe.selects[0].log2h, 7);
    EXPECT_EQ(pipe.selects[0].psm, GS_PSM_CT32);
}

struct colour_case {
    const char* name;
    const char* text;
    std::vector<uint32_t> glyph_colours;
    // The x0 of each flat underline rectangle. Each underline is expected to span one advance of 6
    // and to be 1 pixel high.
    std::vector<int> underlined_x;  // x0 of each underline, in order
};

// Code 7 toggles underlining and code 8 toggles full alpha; neither is drawn. After a newline,
// glyphs start in the given colour while the alpha flag keeps its state, so in the fourth case the
// next code 8 turns the flag off (C is plain) and the one after turns it on (D is 0xFF).
// Underlines always use COLOUR | 0x7F000000, whatever the alpha flag is.
const colour_case COLOUR_CASES[] = {
    {"code 7 underlines until the next 7", "\aAB\aC", {COLOUR, COLOUR, COLOUR}, {10, 16}},
    {"code 8 gives full alpha until the next 8", "\bA\bB", {COLOUR | 0xFF000000, COLOUR}, {}},
    {"each line starts in the given colour", "\bA\nB", {COLOUR | 0xFF000000, COLOUR}, {}},
    {"the full-alpha flag carries to the next line", "\bA\nB\bC\bD",
     {COLOUR | 0xFF000000, COLOUR, COLOUR, COLOUR | 0xFF000000}, {}},
    {"underline carries to the next line", "\aA\nB", {COLOUR, COLOUR}, {10, 10}},
    {"the underline keeps the given colour", "\a\bA", {COLOUR | 0xFF000000}, {10}},
};

TEST_F(Font, ControlCodesToggleUnderlineAndAlpha) {
    for (const colour_case& c : COLOUR_CASES) {
        SCOPED_TRACE(c.name);
        pipe.calls.clear();
        font.print(10, 100, 20, DEPTH, COLOUR, 1, c.text);
        std::vector<draw_call> glyphs = only('T'), lines = only('F');
        ASSERT_EQ(glyphs.size(), c.glyph_colours.size());
        for (size_t i = 0; i < glyphs.size(); i++) EXPECT_EQ(glyphs[i].colour, c.glyph_colours[i]) << i;
        ASSERT_EQ(lines.size(), c.underlined_x.size());
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].x0, c.underlined_x[i]);
            EXPECT_EQ(lines[i].x1, c.underlined_x[i] + 6);
            EXPECT_EQ(lines[i].y1 - lines[i].y0, 1);
            EXPECT_EQ(lines[i].colour, COLOUR | 0x7F000000);
            EXPECT_EQ(lines[i].z, DEPTH);
        }
    }
}

// Each underline lies one cell height below its line's top: 20 + 8 = 28 for the first line and 28
// + 8 = 36 for the second.
TEST_F(Font, UnderlineSitsUnderTheCellOfItsLine) {
    font.print(10, 100, 20, DEPTH, COLOUR, 1, "\aA\nB");
    std::vector<draw_call> lines = only('F');
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].y0, 28);
    EXPECT_EQ(lines[1].y0, 36);
}

// print leaves underline and alphaToggle at 1 after toggling each once, yet the next print draws
// with neither, so both are reset at the start of print and not at its end.
TEST_F(Font, EveryPrintStartsWithBothTogglesOff) {
    font.print(10, 100, 20, DEPTH, COLOUR, 1, "\a\bA");
    EXPECT_EQ(font.underline, 1);
    EXPECT_EQ(font.alphaToggle, 1);
    pipe.calls.clear();
    font.print(10, 100, 20, DEPTH, COLOUR, 1, "B");
    EXPECT_TRUE(only('F').empty());
    ASSERT_EQ(only('T').size(), 1u);
    EXPECT_EQ(only('T')[0].colour, COLOUR);
}

struct measure_case {
    const char* name;
    const char* text;
    // limit is the width allowed; width and count are the expected pixel width and number of
    // characters consumed.
    int limit, width, count;
};

// "One short": A and B take 12, and C would reach 18 > 17, so 12 and 2. A newline ends the
// measurement but is counted. Codes 7, 8 and 13 count as characters with no width, so "\a\b\rA"
// measures 6 over 4 characters. The tab measures 7 + 6 = 13.
const measure_case MEASURE_CASES[] = {
    {"all fits", "ABC", 100, 18, 3},
    {"exactly full", "ABC", 18, 18, 3},
    {"one short", "ABC", 17, 12, 2},
    {"the newline is counted", "AB\nC", 100, 12, 3},
    {"control codes counted without width", "\a\b\rA", 6, 6, 4},
    {"a tab measures its width", "\tA", 100, 13, 2},
    {"nothing fits", "W", 7, 0, 0},
    {"empty", "", 10, 0, 0},
};

TEST_F(Font, MeasuresWhatFits) {
    for (const measure_case& c : MEASURE_CASES) {
        SCOPED_TRACE(c.name);
        // Starting both outputs at -1 shows whether measureLine writes them, including for empty
        // text and text where nothing fits.
        int w = -1, n = -1;
        font.measureLine(c.text, c.limit, &w, &n);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(n, c.count);
    }
}

// Three refusals: null text, a font with no pipe, and a font with a pipe but no uploaded image.
// None of them may select a texture or draw.
TEST_F(Font, NothingIsDrawnWithoutPipeTextOrImage) {
    font.print(0, 100, 0, 1, COLOUR, 1, nullptr);
    bfntFont bare;
    bare.print(0, 100, 0, 1, COLOUR, 1, "A");
    bfntFont unloaded;
    unloaded.pipe = &pipe;
    unloaded.print(0, 100, 0, 1, COLOUR, 1, "A");
    EXPECT_TRUE(pipe.calls.empty());
    EXPECT_TRUE(pipe.selects.empty());
}

// Uses a 60-row image, so every character's 9-texel span must be clipped to the image. The
// destination must shrink by the same amount so that the scale stays one texel a pixel.
TEST(FontImage, GlyphsAreNeverSampledOutsideTheImage) {
    // 128 x 60: the cells of rows 7 and below are partly or wholly outside the image.
    recordingPipe pipe;
    bfntFont font;
    font.pipe = &pipe;
    std::vector<uint8_t> file = make_font(128, 60);
    ASSERT_EQ(font.upload(file.data(), file.size(), 0, 128, 0, 0), 0);
    for (int c = 1; c < 256; c++) {
        char text[2] = {char(c), 0};
        pipe.calls.clear();
        font.print(0, 300, 0, 1, COLOUR, 1, text);
        for (const draw_call& d : pipe.calls) {
            if (d.kind != 'T') continue;
            SCOPED_TRACE(c);
            EXPECT_GE(d.u0, 0);
            EXPECT_GE(d.v0, 0);
            EXPECT_LE(d.u1, 128);
            EXPECT_LE(d.v1, 60);
            EXPECT_EQ(d.x1 - d.x0, d.u1 - d.u0) << "one texel a pixel";
            EXPECT_EQ(d.y1 - d.y0, d.v1 - d.v0) << "one texel a pixel";
        }
    }
    // 'K' (row 4) is whole; 'p' (row 7, texels 56-64) loses its last rows; character 200
    // (row 12) lies below the image and draws nothing but still advances.
    struct cut_case { const char* text; size_t drawn; int last_rows; int last_x; };
    // 'K' (75) is in row 4, v 32..41, and is whole. 'p' (112) starts at v 56, so 60 - 56 = 4 rows
    // remain. For code 200 only A is drawn, at x 5 after 200's advance of 5.
    const cut_case cuts[] = {{"K", 1, 9, 0}, {"p", 1, 4, 0}, {"\xC8" "A", 1, 9, 5}};
    for (const cut_case& c : cuts) {
        SCOPED_TRACE(c.text);
        pipe.calls.clear();
        font.print(0, 300, 0, 1, COLOUR, 1, c.text);
        ASSERT_EQ(pipe.calls.size(), c.drawn);
        EXPECT_EQ(pipe.calls.back().v1 - pipe.calls.back().v0, c.last_rows);
        EXPECT_EQ(pipe.calls.back().x0, c.last_x);
    }
}

struct bad_font_case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>& f);
    int error;
};

// Each case spoils a 64 x 64 font. A height of 0xFFFFFFFF must be refused as a size error even
// though the size sum overflows. A height of 129 is a legal size but needs more image bytes than
// the file holds, so it gives BFNT_ERR_SHORT.
const bad_font_case BAD_FONTS[] = {
    {"wrong signature", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, BFNT_ERR_SIGNATURE},
    {"header cut short", [](std::vector<uint8_t>& f) { f.resize(100); }, BFNT_ERR_SHORT},
    {"image cut short", [](std::vector<uint8_t>& f) { f.pop_back(); }, BFNT_ERR_SHORT},
    {"8-bit image", [](std::vector<uint8_t>& f) { put32(f, 12, GS_PSM_T8); }, BFNT_ERR_FORMAT},
    {"unknown format", [](std::vector<uint8_t>& f) { put32(f, 12, 0x55); }, BFNT_ERR_FORMAT},
    {"huge format number", [](std::vector<uint8_t>& f) { put32(f, 12, 0x100000000ull - 1); }, BFNT_ERR_FORMAT},
    {"zero width", [](std::vector<uint8_t>& f) { put32(f, 4, 0); }, BFNT_ERR_SIZE},
    {"width beyond 1024", [](std::vector<uint8_t>& f) { put32(f, 4, 4096); }, BFNT_ERR_SIZE},
    {"height overflowing the size sum", [](std::vector<uint8_t>& f) { put32(f, 8, 0xFFFFFFFF); }, BFNT_ERR_SIZE},
    {"zero glyphs a row", [](std::vector<uint8_t>& f) { put32(f, 16, 0); }, BFNT_ERR_SIZE},
    {"zero cell width", [](std::vector<uint8_t>& f) { put32(f, 24, 0); }, BFNT_ERR_SIZE},
    {"zero cell height", [](std::vector<uint8_t>& f) { put32(f, 28, 0); }, BFNT_ERR_SIZE},
    {"larger image than the bytes", [](std::vector<uint8_t>& f) { put32(f, 8, 129); }, BFNT_ERR_SHORT},
};

// A good font is loaded at 0x4000 first. After each refused file, a single pipe upload, the width,
// the address and the 'W' advance must still be those of the good font.
TEST(FontUpload, RefusesBadFilesAndKeepsWhatItHad) {
    for (const bad_font_case& c : BAD_FONTS) {
        SCOPED_TRACE(c.name);
        recordingPipe pipe;
        bfntFont font;
        font.pipe = &pipe;
        // The bad font differs from the good one in size, address and buffer width, so any partial
        // overwrite would show in the checks.
        std::vector<uint8_t> good = make_font(), bad = make_font(64, 64);
        ASSERT_EQ(font.upload(good.data(), good.size(), 0x4000, 128, 0, 0), 0);
        c.spoil(bad);
        EXPECT_EQ(font.upload(bad.data(), bad.size(), 0x8000, 64, 0, 0), c.error);
        EXPECT_EQ(pipe.uploads, 1);
        EXPECT_EQ(font.width, 128);
        EXPECT_EQ(font.address, 0x4000u);
        EXPECT_EQ(font.advance[int('W')], 8);
    }
}

// Both a missing pipe and a null file give BFNT_ERR_NONE_GIVEN, with no upload and the width still
// 0.
TEST(FontUpload, NeedsAPipeAndAFile) {
    std::vector<uint8_t> good = make_font();
    bfntFont font;
    EXPECT_EQ(font.upload(good.data(), good.size(), 0, 128, 0, 0), BFNT_ERR_NONE_GIVEN);
    recordingPipe pipe;
    font.pipe = &pipe;
    EXPECT_EQ(font.upload(nullptr, 0, 0, 128, 0, 0), BFNT_ERR_NONE_GIVEN);
    EXPECT_EQ(pipe.uploads, 0);
    EXPECT_EQ(font.width, 0);
}

}  // namespace
