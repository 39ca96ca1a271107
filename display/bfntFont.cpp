#include "display/bfntFont.h"

#include <algorithm>
#include <cstring>

#include "base/byteorder.h"
#include "platform/gsPipe.h"

bfntFont bfnt_body;
bfntFont bfnt_title;

namespace {

// The smallest power of two not below `v`, as an exponent of at most 10.
int log2_ceil(int32_t v) {
    int k = 0;
    while (k < 10 && (int32_t(1) << k) < v) k++;
    return k;
}

}  // namespace

int bfnt_check(const uint8_t* file, size_t size, bfnt_header* out) {
    if (!file) return BFNT_ERR_NONE_GIVEN;
    if (size < BFNT_HEADER_BYTES) return BFNT_ERR_SHORT;
    if (std::memcmp(file, "BFNT", 4) != 0) return BFNT_ERR_SIGNATURE;
    uint32_t width = read_le32(file + 4), height = read_le32(file + 8);
    uint32_t psm = read_le32(file + 12), per_row = read_le32(file + 16);
    uint32_t cell_w = read_le32(file + 24), cell_h = read_le32(file + 28);
    // A font is drawn as a plain texture: an indexed image has no colour table here.
    int bytes = psm == uint32_t(GS_PSM_T8) || psm > 0xFF ? 0 : gs_psm_bytes(int(psm));
    if (bytes == 0) return BFNT_ERR_FORMAT;
    if (width < 1 || width > 1024 || height < 1 || height > 1024) return BFNT_ERR_SIZE;
    if (per_row < 1 || per_row > 256 || cell_w < 1 || cell_w > 256 || cell_h < 1 || cell_h > 256)
        return BFNT_ERR_SIZE;
    if (size - BFNT_HEADER_BYTES < size_t(width) * height * size_t(bytes)) return BFNT_ERR_SHORT;
    if (out) {
        out->width = int32_t(width);
        out->height = int32_t(height);
        out->psm = int32_t(psm);
        out->glyphs_per_row = int32_t(per_row);
        out->reserved = int32_t(read_le32(file + 20));
        out->cell_width = int32_t(cell_w);
        out->cell_height = int32_t(cell_h);
    }
    return 0;
}

int bfntFont::upload(const uint8_t* file, size_t size, uint32_t gsAddress, int gsBufferWidth,
                     int x, int y) {
    if (!pipe || !file) return BFNT_ERR_NONE_GIVEN;
    bfnt_header h;
    int result = bfnt_check(file, size, &h);
    if (result != 0) return result;
    address = gsAddress;
    bufferWidth = gsBufferWidth;
    uploadX = x;
    uploadY = y;
    width = h.width;
    height = h.height;
    glyphsPerRow = h.glyphs_per_row;
    reserved = h.reserved;
    cellWidth = h.cell_width;
    cellHeight = h.cell_height;
    psm = h.psm;
    // A width beyond the cell would show the neighbouring glyph, a negative one would run
    // text backwards over itself.
    for (int c = 0; c < 256; c++)
        advance[c] = int8_t(std::clamp(int(int8_t(file[32 + c])), 0, std::min(cellWidth, 127)));
    pipe->uploadTexture(address, bufferWidth, x, y, psm, file + BFNT_HEADER_BYTES, width, height);
    return 0;
}

void bfntFont::print(int x1, int x2, int y, int depth, uint32_t colour, int alignment,
                     const char* text) {
    if (!pipe || !text) return;
    alphaToggle = 0;
    underline = 0;
    if (width <= 0 || height <= 0) return;  // nothing uploaded yet
    pipe->selectTexture(address, bufferWidth, log2_ceil(width), log2_ceil(height), psm);
    while (*text) {
        int w = 0, n = 0;
        measureLine(text, x2 - x1, &w, &n);
        if (n == 0) {
            // The first character is wider than the whole box: it gets a line of its own.
            n = 1;
            w = advance[uint8_t(text[0])];
        }
        int x = x1;
        if (alignment == BFNT_ALIGN_CENTRE) x = x1 + (x2 - x1 - w) / 2;
        else if (alignment == BFNT_ALIGN_RIGHT) x = x2 - w;
        drawLine(x, y, depth, colour, n, text);
        text += n;
        y += cellHeight;
    }
}

void bfntFont::measureLine(const char* text, int limit, int* lineWidth, int* count) const {
    int w = 0, n = 0;
    for (;;) {
        uint8_t c = uint8_t(text[n]);
        if (c == 0) break;
        if (c == 10) {
            n++;
            break;
        }
        if (c == 7 || c == 8 || c == 13) {
            n++;
            continue;
        }
        if (w + advance[c] > limit) break;
        w += advance[c];
        n++;
    }
    *lineWidth = w;
    *count = n;
}

void bfntFont::drawLine(int x, int y, int depth, uint32_t colour, int count, const char* text) {
    if (!pipe || !text) return;
    uint32_t drawing = colour;
    for (int i = 0; i < count && text[i]; i++) {
        uint8_t c = uint8_t(text[i]);
        switch (c) {
        case 7:
            underline ^= 1;
            continue;
        case 8:
            alphaToggle ^= 1;
            drawing = alphaToggle ? colour | 0xFF000000u : colour;
            continue;
        case 10:
        case 13:
            continue;
        case 9:
            x += advance[9];
            continue;
        default:
            break;
        }
        int w = advance[c];
        int u = cellWidth * (c % glyphsPerRow);
        int v = cellHeight * (c / glyphsPerRow);
        // The glyph and the row under it, cut to the image: texels outside it are never
        // read. The screen rectangle shrinks with it, so texels stay 1:1.
        int u1 = std::min(u + w, width), v1 = std::min(v + cellHeight + 1, height);
        if (u1 > u && v1 > v)
            pipe->drawRectTextured(x, y, x + (u1 - u), y + (v1 - v), u, v, u1, v1, depth, drawing);
        if (underline)
            pipe->drawRectFlat(x, y + cellHeight, x + w, y + cellHeight + 1, depth,
                               colour | 0x7F000000u);
        x += w;
    }
}
