#pragma once
// Text drawn on the GS from a BFNT bitmap font: the glyph image lives in GS memory and
// each character is a textured rectangle cut from it, with its own advance width.
//
// BFNT file, little-endian:
//   0 "BFNT", 4 u32 image width, 8 u32 image height, 12 u32 GS pixel format,
//   16 u32 glyphs per row, 20 u32 reserved, 24 u32 cell width, 28 u32 cell height
//   (also the line advance), 32 256 signed advance widths, 288 the image, rows top down.
// Character c sits in grid column c mod (glyphs per row), row c div (glyphs per row).
//
// In-line codes: 7 toggles underline, 8 toggles full alpha, 10 ends the line, 13 is
// skipped. 9 (tab) advances by its width without drawing.
#include <cstddef>
#include <cstdint>

class gsPipe;

constexpr size_t BFNT_HEADER_BYTES = 288;
constexpr int BFNT_ALIGN_LEFT = 1;
constexpr int BFNT_ALIGN_CENTRE = 2;
constexpr int BFNT_ALIGN_RIGHT = 3;

// Results of bfnt_check and bfntFont::upload.
constexpr int BFNT_ERR_NONE_GIVEN = -1;  // no pipe or no file
constexpr int BFNT_ERR_SHORT = -2;       // fewer bytes than the header and image need
constexpr int BFNT_ERR_SIGNATURE = -3;
constexpr int BFNT_ERR_FORMAT = -4;      // a pixel format the kit cannot draw from
constexpr int BFNT_ERR_SIZE = -5;        // image or cell sizes out of range

struct bfnt_header {
    int32_t width, height, psm;
    int32_t glyphs_per_row, reserved, cell_width, cell_height;
};

// Checks a BFNT file: signature, a drawable format, sizes (image sides 1-1024, cells
// 1-256, glyphs per row 1-256) and the image bytes present. 0 and `out` filled, or a
// BFNT_ERR_* value.
int bfnt_check(const uint8_t* file, size_t size, bfnt_header* out);

class bfntFont {
public:
    gsPipe* pipe = nullptr;       // none until the display starts
    uint32_t address = 0;         // of the image in GS memory
    int32_t bufferWidth = 0;
    int32_t uploadX = 0, uploadY = 0;
    int32_t width = 0, height = 0;
    int32_t glyphsPerRow = 0;
    int32_t reserved = 0;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t psm = 0;
    int32_t alphaToggle = 0;      // both toggles are cleared at the start of every print
    int32_t underline = 0;
    int8_t advance[256] = {};     // clamped to 0 .. cell width at upload

    // Takes the font's header and widths and uploads its image to `address`. Nothing
    // changes unless the file passes bfnt_check; returns 0 or a BFNT_ERR_* value.
    int upload(const uint8_t* file, size_t size, uint32_t gsAddress, int gsBufferWidth,
               int x, int y);
    // Lays `text` out between x1 and x2 from y down, one cell height a line; alignment
    // 2 centres, 3 aligns right, anything else aligns left. A line always takes at least
    // one character, so a character wider than x2 - x1 gets a line of its own.
    void print(int x1, int x2, int y, int depth, uint32_t colour, int alignment,
               const char* text);
    // How much of `text` fits in `limit` pixels: its width and character count.
    void measureLine(const char* text, int limit, int* lineWidth, int* count) const;
    void drawLine(int x, int y, int depth, uint32_t colour, int count, const char* text);
};

extern bfntFont bfnt_body;
extern bfntFont bfnt_title;
