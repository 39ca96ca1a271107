// The cell renderer: the whole picture once per drawn frame, cell by cell, from the
// VDP state at the frame end; it applies shadow and highlight.
#include "vdp/vdp.h"

#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "vdp/vdp_pixels.h"

namespace {

constexpr int MAX_SPRITES = 80;

inline int picture_height() {
    return (vdp_state.regs[1] & 0x08) ? 240 : 224;
}

inline int screen_cells() {
    return (vdp_state.regs[12] & 1) ? 40 : 32;
}

// Fixed window settings that hide plane A everywhere: a full-height window from the
// top or from row 31 down, or any right-hand window on the whole height.
bool plane_a_hidden() {
    uint8_t r17 = vdp_state.regs[17];
    uint8_t r18 = vdp_state.regs[18];
    if (r18 == 0x9F && (r17 == 0x9F || r17 == 0x80)) return true;
    if (r18 == 0x80) return true;
    return r18 == 0 && r17 > 2 * screen_cells();
}

// Palette 3 pixels of a shadow-and-highlight sprite: colour 14 highlights and colour
// 15 shadows what lies below instead of covering it.
void plot_row_operators(uint8_t* dst, uint64_t pixels) {
    uint8_t px[8];
    std::memcpy(px, &pixels, 8);
    for (int i = 0; i < 8; i++) {
        switch (px[i]) {
        case 0:  break;
        case 14: dst[i] = uint8_t((dst[i] & 0x3F) + 0x40); break;
        case 15: dst[i] = uint8_t((dst[i] & 0x3F) + 0x80); break;
        default: dst[i] = uint8_t(48 + px[i]); break;
        }
    }
}

#if defined(__SSE2__)
// A whole cell at once, for a pattern that lies in one piece in VRAM: its 32 bytes
// become 64 pixel bytes in four registers (two rows each), and each pair of rows is
// merged over the destination where pixels are not 0. With `operators` (palette 3 in
// shadow and highlight), colour 14 highlights and colour 15 shadows the pixel below.
void plot_cell_sse2(const uint8_t* pattern, int palette, bool hflip, bool vflip, bool operators,
                    uint8_t* dest, int stride) {
    __m128i rows[4];
    if (!vdp_cell_registers(pattern, hflip, vflip, rows)) return;
    __m128i zero = _mm_setzero_si128();
    __m128i pal = _mm_set1_epi8(char(palette << 4));
    uint8_t* row = dest;
    for (int pair = 0; pair < 4; pair++) {
        __m128i* first = reinterpret_cast<__m128i*>(row);
        __m128i* second = reinterpret_cast<__m128i*>(row + stride);
        __m128i old = _mm_unpacklo_epi64(_mm_loadl_epi64(first), _mm_loadl_epi64(second));
        __m128i keep = _mm_cmpeq_epi8(rows[pair], zero);
        __m128i out;
        if (operators) {
            __m128i light = _mm_cmpeq_epi8(rows[pair], _mm_set1_epi8(14));
            __m128i dark = _mm_cmpeq_epi8(rows[pair], _mm_set1_epi8(15));
            __m128i below = _mm_and_si128(old, _mm_set1_epi8(0x3F));
            __m128i lit = _mm_add_epi8(below, _mm_set1_epi8(0x40));
            __m128i shaded = _mm_add_epi8(below, _mm_set1_epi8(char(0x80)));
            __m128i plain = _mm_andnot_si128(_mm_or_si128(keep, _mm_or_si128(light, dark)),
                                             _mm_add_epi8(rows[pair], pal));
            out = _mm_or_si128(_mm_or_si128(_mm_and_si128(keep, old), plain),
                               _mm_or_si128(_mm_and_si128(light, lit), _mm_and_si128(dark, shaded)));
        } else {
            out = _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, _mm_add_epi8(rows[pair], pal)));
        }
        _mm_storel_epi64(first, out);
        _mm_storel_epi64(second, _mm_unpackhi_epi64(out, out));
        row += 2 * stride;
    }
}
#endif

// One cell, as vdp_plotcell draws it.
inline void plot(uint32_t pattern, int palette, int flags, uint8_t* dest, int stride) {
    bool hflip = flags & 1;
    bool vflip = flags & 2;
    bool operators = (flags & 4) && palette == 3;
#if defined(__SSE2__)
    // A pattern row's address wraps within VRAM on its own; a pattern that starts
    // below the last 32 bytes lies in one piece.
    uint32_t start = pattern & 0xFFFC;
    if (start <= 0x10000 - 32) {
        plot_cell_sse2(vdp_state.vram + start, palette, hflip, vflip, operators, dest, stride);
        return;
    }
#endif
    // All rows first: the stores below cannot then force VRAM to be read again.
    uint32_t rows[8];
    uint32_t any = 0;
    for (int r = 0; r < 8; r++) {
        rows[r] = vdp_vram_long(pattern + 4u * uint32_t(vflip ? 7 - r : r));
        any |= rows[r];
    }
    if (any == 0) return;
    uint64_t pal = vdp_palette_bytes(palette);
    for (int r = 0; r < 8; r++, dest += stride) {
        if (rows[r] == 0) continue;
        uint64_t pixels = vdp_row_pixels(rows[r], hflip);
        if (operators)
            plot_row_operators(dest, pixels);
        else
            vdp_merge8(dest, pixels, pal);
    }
}

// A plane's cells over the picture in drawing order (column by column, top down), each
// with its entry and where it goes, gathered once for both priority passes. Cells
// whose pattern is all 0 draw nothing and are left out.
struct plane_cells {
    struct cell {
        uint16_t entry;
        int16_t  x;
        int16_t  y;
    };
    int  count[2];
    cell list[2][41 * 29];   // by priority
};
plane_cells cells_of[2];

void gather_plane(int plane, plane_cells& pc) {
    const uint8_t* regs = vdp_state.regs;
    // Sizes here run 32, 64, 96, 128 cells; the masks below are size - 1 all the same.
    int width = ((regs[16] & 3) + 1) * 32;
    int height = (((regs[16] >> 4) & 3) + 1) * 32;
    uint32_t wmask = uint32_t(width * 8 - 1);
    uint32_t hmask = uint32_t(height * 8 - 1);
    uint32_t base = plane == 0 ? (regs[2] & 0x38) * 0x400u : (regs[4] & 7) * 0x2000u;
    uint32_t hbase = (regs[13] & 0x3F) * 0x400u + (plane == 0 ? 0 : 2);
    bool per_row = (regs[11] & 3) >= 2;
    bool column_vscroll = regs[11] & 4;
    int last = screen_cells();

    // Horizontal scroll per cell row; the last row repeats the scroll of row 26.
    uint32_t hscroll[29];
    for (int k = 0; k < 29; k++) {
        int line = !per_row ? 0 : k < 28 ? 8 * k : 8 * (k - 2);
        hscroll[k] = (-vdp_vram_word(hbase + 4u * uint32_t(line))) & 0x3FF;
    }

    pc.count[0] = pc.count[1] = 0;
    const uint8_t* vram = vdp_state.vram;
    // The last entry seen with a blank pattern: screens repeat one blank cell a lot.
    uint32_t blank = 0x10000;
    for (int i = 0; i <= last; i++) {
        int word = plane;
        if (column_vscroll) word = (i == last ? ((last - 2) & ~1) : (i & ~1)) + plane;
        uint32_t v = vdp_vsram_word(word) & 0x3FF;
        for (int k = 0; k < 29; k++) {
            uint32_t px = (hscroll[k] + 8u * uint32_t(i)) & wmask;
            uint32_t py = (v + 8u * uint32_t(k)) & hmask;
            uint16_t entry = vdp_vram_word(base + 2u * ((px >> 3) + (py >> 3) * uint32_t(width)));
            if (entry == blank) continue;
            const uint8_t* pattern = vram + (entry & 0x7FFu) * 32;
            uint64_t rows[4];
            std::memcpy(rows, pattern, 32);
            if ((rows[0] | rows[1] | rows[2] | rows[3]) == 0) {
                blank = entry;
                continue;
            }
            int priority = entry >> 15;
            pc.list[priority][pc.count[priority]++] = {entry, int16_t(8 * i - int(px & 7)),
                                                       int16_t(8 * k - int(v & 7))};
        }
    }
}

void draw_plane_cells(const plane_cells& pc, int priority, uint8_t* buf, int stride) {
    for (int c = 0; c < pc.count[priority]; c++) {
        const plane_cells::cell& cell = pc.list[priority][c];
        plot((cell.entry & 0x7FFu) * 32, (cell.entry >> 13) & 3, (cell.entry >> 11) & 3,
             buf + cell.y * stride + cell.x, stride);
    }
}

}  // namespace

void vdp_plotcell(uint32_t pattern, int palette, int flags, uint8_t* dest, int stride) {
    // Our own callers pass two flip bits and the shadow-and-highlight bit, no more.
    assert(flags >= 0 && flags < 8);
    plot(pattern, palette, flags, dest, stride);
}

void vdp_frame_shadow(uint8_t* buf, int stride) {
    int lines = picture_height();
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi8(0x3F);
    const __m128i shadow = _mm_set1_epi8(char(0x80));
    for (int y = 0; y < lines; y++, buf += stride)
        for (int x = 0; x < 320; x += 16) {
            __m128i* at = reinterpret_cast<__m128i*>(buf + x);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), keep), shadow));
        }
    return;
#endif
    for (int y = 0; y < lines; y++, buf += stride)
        for (int x = 0; x < 320; x += 8) {
            uint64_t px;
            std::memcpy(&px, buf + x, 8);
            px = (px & 0x3F3F3F3F3F3F3F3Full) | 0x8080808080808080ull;
            std::memcpy(buf + x, &px, 8);
        }
}

void vdp_frame_plane(int plane, int priority, uint8_t* buf, int stride) {
    if (plane == 0 && plane_a_hidden()) return;
    plane_cells& pc = cells_of[plane];
    gather_plane(plane, pc);
    draw_plane_cells(pc, priority, buf, stride);
}

int vdp_frame_sprite(int priority, uint8_t* buf, int stride, int depth, uint32_t table,
                     int entry) {
    if (depth > MAX_SPRITES) {
        emu_log_info("%08X [VDP] Maximum of 80 sprites exceeded", cpu68k_regs.pc);
        return 0;
    }
    uint32_t at = table + 8u * uint32_t(entry);
    uint16_t yword = vdp_vram_word(at);
    uint16_t size_link = vdp_vram_word(at + 2);
    uint16_t attr = vdp_vram_word(at + 4);
    int x = (vdp_vram_word(at + 6) & 0x1FF) - 128;
    // Outside double-resolution interlace the VDP compares 9 bits of y.
    int y = (yword & ((vdp_state.regs[12] & 6) == 6 ? 0x3FF : 0x1FF)) - 128;
    int width = ((size_link >> 10) & 3) + 1;
    int height = ((size_link >> 8) & 3) + 1;
    int link = size_link & 0x7F;

    // Successors first, so that sprite 0 ends on top.
    int visited = 1;
    if (link != 0) visited += vdp_frame_sprite(priority, buf, stride, depth + 1, table, link);

    if ((attr >> 15) != priority) return visited;
    if (y >= 240 || x >= 320 || y + 8 * height <= 0 || x + 8 * width <= 0) return visited;

    int flags = (attr >> 11) & 3;
    if (vdp_state.regs[12] & 0x08) flags |= 4;
    bool hflip = attr & 0x800;
    bool vflip = attr & 0x1000;
    uint32_t pattern = attr & 0x7FF;
    int palette = (attr >> 13) & 3;
    for (int r = 0; r < height; r++) {
        int cy = y + 8 * r;
        if (cy < -7 || cy > 239) continue;
        int rr = vflip ? height - 1 - r : r;
        for (int j = 0; j < width; j++) {
            int cx = x + 8 * j;
            if (cx < -7 || cx > 319) continue;
            int jj = hflip ? width - 1 - j : j;
            plot((pattern + uint32_t(jj * height + rr)) * 32, palette, flags,
                 buf + cy * stride + cx, stride);
        }
    }
    return visited;
}

void vdp_frame_sprites(int priority, uint8_t* buf, int stride) {
    // In H40 the table lies on a 1 KB boundary: bit 0 of register 5 is not wired.
    uint32_t table = (vdp_state.regs[5] & ((vdp_state.regs[12] & 1) ? 0x7E : 0x7F)) * 0x200u;
    vdp_frame_sprite(priority, buf, stride, 1, table, 0);
}

void vdp_renderframe(uint8_t* buf, int stride) {
    int lines = picture_height();
    uint8_t background = vdp_state.regs[7] & 0x3F;
    for (int y = 0; y < lines; y++) std::memset(buf + y * stride, background, 320);
    if (!(vdp_state.regs[1] & 0x40)) return;

    // Each plane's cells are gathered once for both of its passes.
    bool plane_a = !plane_a_hidden();
    gather_plane(1, cells_of[1]);
    if (plane_a) gather_plane(0, cells_of[0]);
    draw_plane_cells(cells_of[1], 0, buf, stride);
    if (plane_a) draw_plane_cells(cells_of[0], 0, buf, stride);
    if (vdp_state.regs[12] & 0x08) vdp_frame_shadow(buf, stride);
    vdp_frame_sprites(0, buf, stride);
    draw_plane_cells(cells_of[1], 1, buf, stride);
    if (plane_a) draw_plane_cells(cells_of[0], 1, buf, stride);
    vdp_frame_sprites(1, buf, stride);
    // Register 0 bit 5 blanks the picture's first column to the background colour.
    if (vdp_state.regs[0] & 0x20)
        for (int y = 0; y < lines; y++) std::memset(buf + y * stride, background, 8);
}
