#pragma once
// The GS drawing kit, drawing side: a software rasteriser in place of the Graphics
// Synthesizer. Draws happen at once, so the flushes only keep the console's calling
// pattern.
//
// Rules every primitive follows:
// - Colours are 32-bit words 0xAABBGGRR. Alpha 0x80 is 1.0; larger values weigh the
//   source more and the blended result clamps to 0-255. A pixel whose final alpha is 0
//   is not written (neither colour nor depth).
// - Textures are modulated by the vertex colour, channel by channel: (texel x colour) >> 7,
//   clamped, so 0x80808080 leaves them unchanged. 16-bit texels and colour-table entries
//   count as opaque (alpha 0x80).
// - The depth test keeps a pixel only where its depth is strictly greater than the stored
//   one; with the test off every pixel passes. A pixel that is kept always writes depth.
// - Rectangles and the scissor are half-open ([x0, x1) x [y0, y1)); lines include both
//   ends; texture coordinates wrap at the selected power-of-two size.
// - The texture filter is captured when a texture is selected.
// - Everything is clipped to the scissor and the 320 x 240 buffers; coordinates are
//   clamped to +-65536 first, so no input reaches outside a buffer or GS memory.
//
// Colour buffers hold 16-bit pixels A1 B5 G5 R5 (bit 15 alpha); a channel keeps the top
// five bits of its 8-bit value.
#include <cstddef>
#include <cstdint>

constexpr int GS_WIDTH = 320;
constexpr int GS_HEIGHT = 240;
constexpr int GS_MAX_BUFFERS = 4;
// GS memory as a flat byte array: texture uploads and selections address it in bytes.
constexpr uint32_t GS_MEMORY_BYTES = 4u << 20;

// GS pixel formats the kit reads and writes.
constexpr int GS_PSM_CT32 = 0x00;   // 8-bit R, G, B, A
constexpr int GS_PSM_CT24 = 0x01;   // 8-bit R, G, B; alpha 0x80
constexpr int GS_PSM_CT16 = 0x02;   // A1 B5 G5 R5
constexpr int GS_PSM_CT16S = 0x0A;  // A1 B5 G5 R5
constexpr int GS_PSM_T8 = 0x13;     // 8-bit index into a 256-entry colour table

// Bytes a pixel of `psm` takes in GS memory; 0 for a format the kit does not know.
int gs_psm_bytes(int psm);

// One corner of a Gouraud-shaded textured rectangle.
struct gsVertex {
    int x, y;         // screen pixels
    int u, v;         // texels
    uint32_t colour;  // 0xAABBGGRR
};

class gsPipe {
public:
    gsPipe();
    virtual ~gsPipe();
    gsPipe(const gsPipe&) = delete;
    gsPipe& operator=(const gsPipe&) = delete;

    // False when GS memory or the buffers could not be allocated; such a pipe draws nothing.
    bool ready() const { return memory_ != nullptr; }

    virtual void flush();
    virtual void texFlushAndFlush();

    virtual void setAlphaEnable(bool on);
    virtual void setZTestEnable(bool on);
    // Bilinear filtering for textures selected from now on.
    virtual void setTextureFilter(bool on);
    virtual void setScissorRect(int x0, int y0, int x1, int y1);

    // Copies width x height pixels of `psm` to (x, y) of the buffer of `bufferWidth`
    // pixels at GS byte `address`; the part that would leave GS memory is dropped.
    virtual void uploadTexture(uint32_t address, int bufferWidth, int x, int y, int psm,
                               const void* pixels, int width, int height);
    // Selects the texture for the textured primitives: 2^log2Width x 2^log2Height texels
    // (each exponent 0-10) of `psm` in the buffer at `address`. An 8-bit image reads its
    // 256 colours (16-bit or 32-bit `clutPsm`) from `clutAddress` now.
    virtual void selectTexture(uint32_t address, int bufferWidth, int log2Width, int log2Height,
                               int psm, uint32_t clutAddress = 0, int clutPsm = GS_PSM_CT16);

    virtual void drawLine(int x0, int y0, int x1, int y1, int z, uint32_t colour);
    virtual void drawRectFlat(int x0, int y0, int x1, int y1, int z, uint32_t colour);
    // The border pixels of the rectangle with corners (x0, y0) and (x1, y1), corners included.
    virtual void drawRectOutline(int x0, int y0, int x1, int y1, int z, uint32_t colour);
    // Screen rectangle (x0, y0)-(x1, y1) showing texels (u0, v0)-(u1, v1).
    virtual void drawRectTextured(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1,
                                  int z, uint32_t colour);
    // An 8-bit image in main memory (`pixels`, rows `stride` bytes apart) drawn 1:1 into
    // (x0, y0)-(x0 + width, y0 + height), each pixel the entry of `colours` (256 16-bit
    // colour-table entries) that it indexes: what selecting that image and table as a
    // texture and drawing it with drawRectTextured at one texel a pixel, modulation
    // 0x80808080 and no filter would show, depth included, without going through GS
    // memory. GS memory and the selected texture stay as they are.
    virtual void drawImage8(int x0, int y0, int width, int height, const uint8_t* pixels,
                            int stride, const uint16_t* colours, int z);
    // A textured quadrilateral whose position, texels and colour are given per corner;
    // drawn as the triangles (topLeft, topRight, bottomLeft) and (topRight, bottomRight,
    // bottomLeft), which share their diagonal without overlap.
    virtual void drawRectTexturedGouraud(const gsVertex& topLeft, const gsVertex& topRight,
                                         const gsVertex& bottomLeft, const gsVertex& bottomRight,
                                         int z);

    // Tests: the 1:1 look-ups and the fills take the portable path when `on` is false,
    // else the host's AVX2 where it has it (the default).
    static void useWideLookups(bool on);

    // What the buffers hold, for presenting, screenshots and tests.
    const uint16_t* colourBuffer(int index) const;
    int drawBufferIndex() const { return draw_index_; }
    uint16_t pixel(int x, int y) const;
    uint16_t depth(int x, int y) const;
    const uint8_t* memory() const { return memory_; }

protected:
    // The colour buffer that drawing goes to.
    void setDrawBuffer(int index);
    // Every colour buffer and the depth buffer to 0.
    void clearBuffers();

private:
    struct texture {
        bool valid;        // a known format was selected
        bool filter;       // bilinear, captured at selection
        bool direct;       // T8 whose whole extent lies in GS memory (fast path allowed)
        uint32_t address;
        uint32_t bufferWidth;
        int width, height; // powers of two
        int psm, bytes;
        uint32_t clut[256];    // 0xAABBGGRR, alpha 0x80
        uint16_t clut16[256];  // the same as buffer pixels, for unmodulated copies
    };

    void plot(int index, uint16_t z, int r, int g, int b, int a);
    void fetch(int u, int v, int rgba[4]) const;
    void sample(int32_t u16, int32_t v16, int rgba[4]) const;
    bool clipRect(int& x0, int& y0, int& x1, int& y1) const;
    void lookupRect(int cx0, int cy0, int cx1, int cy1, const uint8_t* src, size_t stride,
                    const uint16_t* clut, uint16_t z);
    // The pair table for a table of buffer colours, made again when that table changed;
    // null when it cannot be had.
    const uint32_t* pairTable(const uint16_t* clut);
    // Rows y0-y1 of one of the buffers, from x0 to x1, set to v.
    static void fillRect(uint16_t* buffer, int x0, int y0, int x1, int y1, uint16_t v);
    void triangle(const gsVertex& a, const gsVertex& b, const gsVertex& c, uint16_t z);

    uint8_t* memory_ = nullptr;      // GS_MEMORY_BYTES and a few spare bytes
    uint16_t* pixels_ = nullptr;     // GS_MAX_BUFFERS colour buffers, then depth
    uint16_t* target_ = nullptr;
    uint16_t* depth_ = nullptr;
    int draw_index_ = 0;
    bool pixels_zero_ = false;       // nothing drawn since the buffers were last all zero
    bool alpha_ = false;
    bool ztest_ = false;
    bool filter_ = false;
    int sx0_ = 0, sy0_ = 0, sx1_ = GS_WIDTH, sy1_ = GS_HEIGHT;
    texture tex_{};
    // Two 8-bit texels at once: entry (first | second << 8) holds both colours as the
    // buffer stores them, so a pair of pixels costs one load and one store. Made from
    // pairs_clut_, a copy of the colour table it was made for.
    uint32_t* pairs_ = nullptr;
    bool pairs_valid_ = false;
    uint16_t pairs_clut_[256] = {};
    uint16_t image_clut_[256] = {};  // drawImage8's colours as the buffer stores them
    static bool wide_lookups_;       // the host's AVX2 serves the look-ups and fills
};
