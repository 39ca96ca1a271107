// The line renderer: the picture line by line, each line as the VDP state was at its
// render point, so changes made by the 68000 between lines show. Lines handed over
// while nothing they read changes are drawn together as a span: each layer goes over
// the whole span in turn, and a cell whose rows several lines of the span show is
// decoded once for all of them.
#include "vdp/vdp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vdp/vdp_pixels.h"

namespace {

constexpr uint64_t PALETTE_BYTES[4] = {vdp_palette_bytes(0), vdp_palette_bytes(1),
                                       vdp_palette_bytes(2), vdp_palette_bytes(3)};

// Plane sizes in cells by register 16's codes; code 2 is not a real size and is
// taken as 64.
constexpr int PLANE_CELLS[4] = {32, 64, 64, 128};

inline bool h40() {
    return vdp_state.regs[12] & 1;
}

// Cells are 16 lines tall only in double-resolution interlace (register 12 bits 2-1
// both set); the plain interlace mode keeps 8-line cells.
inline bool tall_cells() {
    return (vdp_state.regs[12] & 6) == 6;
}

// The window covers the whole line when the line's cell row lies on the window's
// side of register 18's boundary.
inline bool window_covers_line(int n) {
    uint8_t r18 = vdp_state.regs[18];
    int row = n >> 3;
    int edge = r18 & 0x1F;
    return (r18 & 0x80) ? row >= edge : row < edge;
}

// The most lines a span holds: more than any picture has.
constexpr int SPAN_LINES = 256;

// Display lines first..last, drawn from one state of VRAM and the registers. Each
// line keeps the two vertical scroll words it had at its render point, so VSRAM may
// change between the lines of a span. Row n of the buffer area is `at` + (n - first)
// x stride; area x 0 is column 16 of the line's buffer row, with 8 pixels of margin
// either side of the 320-pixel area (H32 pictures lie at area x 32-287).
struct span {
    uint8_t*        at;
    int             stride;
    int             first;
    int             last;
    const uint16_t* vscroll;   // per line from `first`: VSRAM words 0 and 1
    bool            steady[2]; // every line has the first line's word, by plane

    uint8_t* row(int n) const { return at + (n - first) * stride; }
    int      vscroll_of(int n, int plane) const { return vscroll[2 * (n - first) + plane]; }
};

// Two or more lines of one cell decode the whole cell at once; a single line decodes
// only the row it shows.
constexpr int WHOLE_CELL_LINES = 2;

// The address of row r (0-7, after any vertical flip) of a cell's pattern: 4 bytes of
// a 32-byte pattern, or with tall cells the even rows of a 64-byte one, whose start is
// kept inside VRAM.
inline uint32_t pattern_row(uint32_t pattern, uint32_t r, bool tall) {
    return tall ? ((pattern << 6) & 0xFFC0) + 8 * r : (pattern << 5) + 4 * r;
}

// A cell's 8 rows of pixel bytes in the order they are shown, flips applied. False
// when every pixel is 0.
inline bool cell_rows(const uint8_t* pattern, bool hflip, bool vflip, uint64_t rows[8]) {
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        __m128i regs[4];
        if (!vdp_cell_registers(pattern, hflip, vflip, regs)) return false;
        for (int k = 0; k < 4; k++) _mm_store_si128(reinterpret_cast<__m128i*>(rows + 2 * k), regs[k]);
        return true;
    }
#endif
    uint64_t any = 0;
    for (int k = 0; k < 8; k++) {
        rows[k] = vdp_row_pixels_at(pattern + 4 * (vflip ? 7 - k : k), hflip);
        any |= rows[k];
    }
    return any != 0;
}

// Lines that show rows of one cell: how many, and which row of the cell (0-7, counted
// as shown, that is before any vertical flip) each one shows. `whole` when they are
// 8 lines showing rows 0-7 in order.
struct cell_lines {
    int     count;
    bool    whole;
    uint8_t row[8];
};

// Lines that show rows r0, r0 + 1, ... of a cell.
inline cell_lines consecutive_rows(int r0, int count) {
    cell_lines cl;
    cl.count = count;
    cl.whole = count == 8;
    for (int k = 0; k < count; k++) cl.row[k] = uint8_t(r0 + k);
    return cl;
}

// Draws the cell of name-table entry `entry` at `dst` (its area x on the first of the
// lines), on the lines `cl`, stride apart. OPAQUE writes all 8 pixels, zeros as
// palette x 16; otherwise zero pixels keep what lies below. Vertical flip counts rows
// from the bottom.
template <bool OPAQUE>
[[gnu::always_inline]] inline void draw_cell(uint8_t* dst, int stride, const cell_lines& cl,
                                             uint32_t entry, bool tall) {
    uint64_t pal = PALETTE_BYTES[(entry >> 13) & 3];
    bool hflip = entry & 0x800;
    bool vflip = entry & 0x1000;
    uint32_t pattern = entry & 0x7FF;
    const uint8_t* vram = vdp_state.vram;
    if (!tall && cl.count >= WHOLE_CELL_LINES) {
        const uint8_t* bytes = vram + (pattern << 5);
#if defined(__SSE2__)
        if constexpr (std::endian::native == std::endian::little) {
            if (cl.whole) {
                // Two lines a register.
                __m128i regs[4];
                __m128i pal16 = _mm_set1_epi64x(int64_t(pal));
                if (!vdp_cell_registers(bytes, hflip, vflip, regs)) {
                    if (!OPAQUE) return;
                    for (int k = 0; k < 4; k++) regs[k] = _mm_setzero_si128();
                }
                __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 4
                for (int k = 0; k < 4; k++, dst += 2 * stride) {
                    __m128i pixels = _mm_add_epi8(regs[k], pal16);
                    __m128i* first = reinterpret_cast<__m128i*>(dst);
                    __m128i* second = reinterpret_cast<__m128i*>(dst + stride);
                    if (!OPAQUE) {
                        __m128i keep = _mm_cmpeq_epi8(regs[k], zero);
                        __m128i old = _mm_unpacklo_epi64(_mm_loadl_epi64(first), _mm_loadl_epi64(second));
                        pixels = _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, pixels));
                    }
                    _mm_storel_epi64(first, pixels);
                    _mm_storel_epi64(second, _mm_unpackhi_epi64(pixels, pixels));
                }
                return;
            }
        }
#endif
        alignas(16) uint64_t rows[8];
        if (!cell_rows(bytes, hflip, vflip, rows)) {
            if (!OPAQUE) return;
            for (int k = 0; k < 8; k++) rows[k] = 0;
        }
        for (int k = 0; k < cl.count; k++, dst += stride) {
            uint64_t pixels = rows[cl.row[k]];
            if (OPAQUE)
                vdp_store8(dst, pixels + pal);
            else if (pixels != 0)
                vdp_merge8(dst, pixels, pal);
        }
        return;
    }
    uint32_t flip = vflip ? 7 : 0;
    for (int k = 0; k < cl.count; k++, dst += stride) {
        uint64_t pixels = vdp_row_pixels_at(vram + pattern_row(pattern, cl.row[k] ^ flip, tall), hflip);
        if (OPAQUE)
            vdp_store8(dst, pixels + pal);
        else if (pixels != 0)
            vdp_merge8(dst, pixels, pal);
    }
}

// Calls `run`(position, VRAM address, entries) for the pieces of a row of name-table
// entries that lie in one piece in VRAM: up to the plane's right edge or the top of
// VRAM.
template <typename F>
inline void for_each_run(uint32_t row_base, uint32_t col, uint32_t width, int count, F run) {
    int i = 0;
    while (i < count) {
        uint32_t at = (row_base + 2u * col) & 0xFFFE;
        uint32_t room = std::min(width - col, (0x10000 - at) / 2);
        int n = std::min(count - i, int(room));
        run(i, at, n);
        i += n;
        col = (col + uint32_t(n)) & (width - 1);
    }
}

// The name-table entries of the cells across a line, and which of them have priority.
struct name_row {
    // Room for the pieces of a row that wraps at the plane's width, each copied as 48
    // entries: the row's right-hand part from the first column, then the row from its
    // start as often as the count needs (a 32-cell plane in H40 shows its row once and
    // a bit).
    alignas(16) uint16_t entry[128];
    uint64_t high;   // bit i: entry i has priority
    bool     same;   // every entry is the first one
};

// Reads `count` (at most 48) entries of the row at `row_base` from column `col` on,
// wrapping at the plane's width and at the top of VRAM.
inline void read_names(name_row& r, uint32_t row_base, uint32_t col, uint32_t width, int count) {
    const uint8_t* vram = vdp_state.vram;
    constexpr uint32_t PIECE = 48 * 2;
    uint32_t at = (row_base + 2u * col) & 0xFFFE;
    uint32_t start = row_base & 0xFFFE;
    if (at + PIECE <= 0x10000 && start + PIECE <= 0x10000) {
        // Each copy reads entries past its piece, which the next copy or the count
        // leaves unused.
        std::memcpy(r.entry, vram + at, PIECE);
        for (uint32_t pos = width - col; pos < uint32_t(count); pos += width)
            std::memcpy(r.entry + pos, vram + start, PIECE);
    } else {
        for_each_run(row_base, col, width, count, [&](int i, uint32_t from, int len) {
            std::memcpy(r.entry + i, vram + from, size_t(2 * len));
        });
        std::memset(r.entry + count, 0, sizeof(uint16_t) * size_t(48 - count));
    }
    r.high = 0;
    uint64_t mask = (uint64_t(1) << count) - 1;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t alike = 0;
        __m128i first = _mm_set1_epi16(int16_t(r.entry[0]));   // still in VRAM order
        for (int i = 0; i < 48; i += 16) {
            __m128i* p = reinterpret_cast<__m128i*>(r.entry + i);
            __m128i a = _mm_load_si128(p);
            __m128i b = _mm_load_si128(p + 1);
            __m128i same = _mm_packs_epi16(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, first));
            alike |= uint64_t(unsigned(_mm_movemask_epi8(same))) << i;
            // Big-endian words to host order.
            a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
            b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
            _mm_store_si128(p, a);
            _mm_store_si128(p + 1, b);
            __m128i top = _mm_packs_epi16(_mm_srai_epi16(a, 15), _mm_srai_epi16(b, 15));
            r.high |= uint64_t(unsigned(_mm_movemask_epi8(top))) << i;
        }
        r.high &= mask;
        r.same = (alike & mask) == mask;
        return;
    }
#endif
    r.same = true;
    for (int i = 0; i < count; i++) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(r.entry + i);
        r.entry[i] = uint16_t(b[0] << 8 | b[1]);
        r.high |= uint64_t(r.entry[i] >> 15) << i;
        r.same = r.same && r.entry[i] == r.entry[0];
    }
}

// Which cells of a plane a pass draws.
enum plane_pass { BASE, LOW, HIGH };

// What a plane's drawing needs from the registers, fixed for a span.
struct plane_setup {
    int      plane;    // 0 A, 1 B
    int      width;    // cells
    int      height;   // cells
    uint32_t base;     // name table
    bool     tall;
    bool     wide;
    int      count;    // columns drawn, counter c from -1
    uint32_t hbase;    // the plane's word of the first horizontal scroll entry
    int      mode;     // horizontal scroll mode, register 11 bits 1-0

    explicit plane_setup(int p) {
        const uint8_t* regs = vdp_state.regs;
        plane = p;
        width = PLANE_CELLS[regs[16] & 3];
        height = PLANE_CELLS[(regs[16] >> 4) & 3];
        base = plane == 0 ? (regs[2] & 0x38) * 0x400u : (regs[4] & 7) * 0x2000u;
        tall = tall_cells();
        wide = h40();
        count = wide ? 41 : 33;
        hbase = (regs[13] & 0x3F) * 0x400u + (plane == 0 ? 0 : 2);
        mode = regs[11] & 3;
    }

    // The plane line shown on display line n.
    int y_of(const span& sp, int n) const {
        int v = sp.vscroll_of(n, plane);
        return (tall ? v >> 1 : v) + n;
    }

    // The horizontal scroll word of line n: one for the screen, one per 8 lines, or
    // one per line.
    uint32_t hscroll(int n) const {
        uint32_t off = mode == 3 ? uint32_t(n) * 4 : mode == 2 ? uint32_t(n & ~7) * 4 : 0;
        return vdp_vram_word(hbase + off);
    }

    uint32_t row_of(int y) const { return uint32_t(y >> 3) & uint32_t(height - 1); }
    uint32_t row_base(uint32_t row) const { return base + 2u * row * uint32_t(width); }

    // Area x of the first column (counter -1) under scroll word h.
    int first_x(uint32_t h) const { return int(h & 7) - 8 + (wide ? 0 : 32); }

    // Plane column of the first column under scroll word h.
    uint32_t first_col(uint32_t h) const { return uint32_t(-int(h >> 3) - 1) & uint32_t(width - 1); }
};

// Counts draw_span calls (and single layers drawn on their own), so what one call
// finds is not taken for another's.
uint64_t span_serial;

// Cells are decoded four at a time; the last group is padded with empty cells.
constexpr int PADDED_COLUMNS = 44;

// One plane's cells across a line that shares their rows with no other line of its
// span, decoded four cells at a time: the 8 pixels of every cell with the palette added
// (zero pixels as palette x 16), which of them are 0, and for each priority a bit per
// cell that has a non-zero pixel, so a pass visits only what it draws. Decoded once per
// draw_span call and line for both of the plane's passes.
struct plane_line {
    uint64_t serial;  // the draw_span call it was decoded in ...
    int      line;    // ... and its line
    alignas(16) uint64_t pixels[PADDED_COLUMNS];
    alignas(16) uint64_t clear[PADDED_COLUMNS];   // 0xFF in each byte whose pixel is 0
    uint64_t shown[2];   // bit i: cell i has a non-zero pixel; by priority
};
plane_line plane_lines[2];

#if defined(__SSE2__)
// For each set of four flip bits, all ones in the 32-bit lanes of the flipped cells.
struct flip_lanes_t {
    alignas(16) uint32_t lane[16][4];
    constexpr flip_lanes_t() : lane{} {
        for (int m = 0; m < 16; m++)
            for (int k = 0; k < 4; k++) lane[m][k] = (m >> k & 1) ? 0xFFFFFFFFu : 0;
    }
};
constexpr flip_lanes_t FLIP_LANE_TABLE;
constexpr const uint32_t (&FLIP_LANES)[16][4] = FLIP_LANE_TABLE.lane;
#endif

// The cells' pattern rows (4 bytes each, in VRAM order), each cell's palette x 16 and
// a bit per high-priority and per horizontally flipped cell become the plane line's
// pixels, zero masks and bits. The arrays reach past the count to the next multiple
// of 4.
void decode_cells(plane_line& pl, int count, const uint32_t* rows, const uint8_t* palette,
                  uint64_t high, uint64_t mirrored) {
    uint64_t drawn = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i zero = _mm_setzero_si128();
        for (int i = 0; i < count; i += 4) {
            __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + i));
            if (unsigned flips = unsigned(mirrored >> i) & 15) {
                // The flipped cells' rows in reverse: bytes end for end, then the two
                // nibbles of each byte.
                __m128i m = _mm_shufflehi_epi16(_mm_shufflelo_epi16(row, 0xB1), 0xB1);
                m = _mm_or_si128(_mm_slli_epi16(m, 8), _mm_srli_epi16(m, 8));
                m = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(m, 4), _mm_set1_epi8(char(0xF0))),
                                 _mm_and_si128(_mm_srli_epi16(m, 4), nibble));
                __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(FLIP_LANES[flips]));
                row = _mm_or_si128(_mm_and_si128(lanes, m), _mm_andnot_si128(lanes, row));
            }
            // Each byte's high nibble, then its low one: two cells of pixels a register.
            __m128i left = _mm_and_si128(_mm_srli_epi16(row, 4), nibble);
            __m128i right = _mm_and_si128(row, nibble);
            __m128i pixels01 = _mm_unpacklo_epi8(left, right);
            __m128i pixels23 = _mm_unpackhi_epi8(left, right);
            // The four cells' palette bytes, each spread over its cell's 8 pixels.
            uint32_t four;
            std::memcpy(&four, palette + i, 4);
            __m128i pal = _mm_cvtsi32_si128(int(four));
            pal = _mm_unpacklo_epi8(pal, pal);
            pal = _mm_unpacklo_epi16(pal, pal);
            __m128i* out = reinterpret_cast<__m128i*>(pl.pixels + i);
            _mm_store_si128(out, _mm_add_epi8(pixels01, _mm_unpacklo_epi32(pal, pal)));
            _mm_store_si128(out + 1, _mm_add_epi8(pixels23, _mm_unpackhi_epi32(pal, pal)));
            __m128i* clear = reinterpret_cast<__m128i*>(pl.clear + i);
            _mm_store_si128(clear, _mm_cmpeq_epi8(pixels01, zero));
            _mm_store_si128(clear + 1, _mm_cmpeq_epi8(pixels23, zero));
            unsigned empty = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(row, zero))));
            drawn |= uint64_t(~empty & 0xF) << i;
        }
        pl.shown[0] = drawn & ~high;
        pl.shown[1] = drawn & high;
        return;
    }
#endif
    for (int i = 0; i < count; i++) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rows + i);
        uint64_t pixels = vdp_row_pixels_at(bytes, (mirrored >> i) & 1);
        pl.pixels[i] = pixels + palette[i] * 0x0101010101010101ull;
        pl.clear[i] = ~vdp_opaque_mask(pixels);
        if (pixels != 0) drawn |= uint64_t(1) << i;
    }
    pl.shown[0] = drawn & ~high;
    pl.shown[1] = drawn & high;
}

// Decodes the plane's cells on line n, which shows plane line y, from their entries.
template <bool TALL>
const plane_line& decode_line(const plane_setup& g, const name_row& names, int n, int y) {
    plane_line& pl = plane_lines[g.plane];
    pl.serial = span_serial;
    pl.line = n;
    // The row within a cell, as VRAM offsets: row y of a plain cell is 4 bytes a row
    // on, 8 with tall cells, and a vertical flip inverts the row's three bits.
    constexpr uint32_t ROW_BYTES = TALL ? 8 : 4;
    uint32_t plain = ROW_BYTES * uint32_t(y & 7);
    const uint8_t* vram = vdp_state.vram;
    alignas(16) uint32_t rows[PADDED_COLUMNS];
    uint8_t palette[PADDED_COLUMNS];
    uint64_t mirrored = 0;
    for (int k = 0; k < g.count; k++) {
        uint32_t entry = names.entry[k];
        uint32_t flip = (0 - ((entry >> 12) & 1)) & (7 * ROW_BYTES);
        uint32_t addr = TALL ? ((entry << 6) & 0xFFC0) : (entry & 0x7FF) << 5;
        std::memcpy(rows + k, vram + (addr | (plain ^ flip)), 4);
        palette[k] = uint8_t((entry >> 9) & 0x30);
        mirrored |= uint64_t((entry >> 11) & 1) << k;
    }
    for (int i = g.count; i < PADDED_COLUMNS; i++) {
        rows[i] = 0;
        palette[i] = 0;
    }
    decode_cells(pl, g.count, rows, palette, names.high, mirrored);
    return pl;
}

// Plane rows' name-table entries, kept across spans and frames for the lines that
// show a row of cells on their own, so a line reads only its pattern rows. A kept row
// stands while its entries' bytes in VRAM are those in `raw`. It holds the whole row,
// and after it its start again as often as a line that starts at the last column
// needs, so horizontal scrolling only moves where a line starts reading it: for each
// column the pattern address of row 0 (with the vertical flip as the bits that turn
// row y into row 7 - y), the palette bytes, and bits for the horizontal flip and the
// priority.
constexpr int KEPT_COLUMNS = 128 + 48;
struct kept_row {
    bool     valid;
    bool     tall;
    bool     same;        // every entry of the row is the first
    uint32_t row_base;
    uint32_t width;
    uint16_t first;       // the first entry
    uint8_t  raw[256];
    uint16_t key[KEPT_COLUMNS];
    uint8_t  palette[KEPT_COLUMNS];   // x 16
    uint64_t mirrored[KEPT_COLUMNS / 64 + 2];
    uint64_t high[KEPT_COLUMNS / 64 + 2];
};
constexpr int KEPT_ROWS = 32;   // a plane's rows by row number, modulo this
kept_row kept_rows[2][KEPT_ROWS];

// The 64 bits of a bit array from bit `at` on.
inline uint64_t bits_at(const uint64_t* bits, uint32_t at) {
    uint32_t word = at >> 6, shift = at & 63;
    return shift == 0 ? bits[word] : bits[word] >> shift | bits[word + 1] << (64 - shift);
}

// The plane's kept row at `row_base`, brought up to date; null when the row runs past
// the top of VRAM and is read the long way.
template <bool TALL>
const kept_row* keep_row(const plane_setup& g, uint32_t row_base) {
    uint32_t at = row_base & 0xFFFE;
    uint32_t bytes = 2u * uint32_t(g.width);
    if (at + bytes > 0x10000) return nullptr;
    kept_row& k = kept_rows[g.plane][(row_base / bytes) % KEPT_ROWS];
    const uint8_t* vram = vdp_state.vram;
    if (k.valid && k.row_base == row_base && k.width == uint32_t(g.width) && k.tall == TALL &&
        std::memcmp(k.raw, vram + at, bytes) == 0)
        return &k;
    k.valid = true;
    k.tall = TALL;
    k.row_base = row_base;
    k.width = uint32_t(g.width);
    std::memcpy(k.raw, vram + at, bytes);
    constexpr uint32_t ROW_BYTES = TALL ? 8 : 4;
    k.first = uint16_t(k.raw[0] << 8 | k.raw[1]);
    k.same = true;
    std::memset(k.mirrored, 0, sizeof k.mirrored);
    std::memset(k.high, 0, sizeof k.high);
    int columns = g.width + 48;
    for (int c = 0; c < columns; c++) {
        int from = c & (g.width - 1);
        uint32_t entry = uint32_t(k.raw[2 * from] << 8 | k.raw[2 * from + 1]);
        uint32_t flip = (0 - ((entry >> 12) & 1)) & (7 * ROW_BYTES);
        k.key[c] = uint16_t((TALL ? ((entry << 6) & 0xFFC0) : (entry & 0x7FF) << 5) | flip);
        k.palette[c] = uint8_t((entry >> 9) & 0x30);
        k.mirrored[c >> 6] |= uint64_t((entry >> 11) & 1) << (c & 63);
        k.high[c >> 6] |= uint64_t(entry >> 15) << (c & 63);
        k.same = k.same && entry == k.first;
    }
    return &k;
}

// Decodes the plane's cells on line n, which shows plane line y under scroll word h,
// from a kept row.
template <bool TALL>
const plane_line& decode_kept(const plane_setup& g, const kept_row& k, int n, int y, uint32_t h) {
    plane_line& pl = plane_lines[g.plane];
    pl.serial = span_serial;
    pl.line = n;
    constexpr uint32_t ROW_BYTES = TALL ? 8 : 4;
    uint32_t plain = ROW_BYTES * uint32_t(y & 7);
    const uint8_t* vram = vdp_state.vram;
    uint32_t col = g.first_col(h);
    const uint16_t* key = k.key + col;
    alignas(16) uint32_t rows[PADDED_COLUMNS];
#pragma GCC unroll 4
    for (int i = 0; i < g.count; i++) std::memcpy(rows + i, vram + (key[i] ^ plain), 4);
    uint64_t visible = (uint64_t(1) << g.count) - 1;
    for (int i = g.count; i < PADDED_COLUMNS; i++) rows[i] = 0;
    // The palette bytes past the count are those of the next kept columns; the cells
    // there are empty and nothing is drawn from them.
    decode_cells(pl, g.count, rows, k.palette + col, bits_at(k.high, col) & visible,
                 bits_at(k.mirrored, col) & visible);
    return pl;
}

// One plane's cells of one line from its decoded line at `dst` (the first cell's area
// x): all of them for BASE, else the non-zero pixels of the cells of the pass's
// priority among `range`.
template <plane_pass PASS>
void draw_line(const plane_setup& g, uint8_t* dst, const plane_line& pl, uint64_t range) {
    if (PASS == BASE) {
        std::memcpy(dst, pl.pixels, sizeof(uint64_t) * size_t(g.count));
        return;
    }
    for (uint64_t bits = pl.shown[PASS == HIGH] & range; bits != 0; bits &= bits - 1) {
        int i = std::countr_zero(bits);
        uint64_t old;
        std::memcpy(&old, dst + 8 * i, 8);
        old = ((old ^ pl.pixels[i]) & pl.clear[i]) ^ pl.pixels[i];
        std::memcpy(dst + 8 * i, &old, 8);
    }
}

// A run of lines that show rows of one plane row under one horizontal scroll.
struct plane_run {
    int        first;   // first line
    int        y;       // plane line shown on the first line
    uint32_t   h;       // horizontal scroll word
    cell_lines cl;
    uint64_t   high;    // cells the high-priority pass has to look at
};

// A plane's runs over the span, found by its first pass and walked again by its high
// pass, which learns from the first which runs have no cell for it.
struct plane_runs {
    uint64_t  serial;      // the draw_span call they were found in
    bool      high_known;  // the first pass has filled in `high`
    int       count;
    plane_run run[SPAN_LINES];
};
plane_runs runs_of[2];

// Splits the span into the plane's runs. Plane A leaves out the lines the window
// covers.
void find_runs(const span& sp, const plane_setup& g, bool windowed, plane_runs& pr) {
    pr.serial = span_serial;
    pr.high_known = false;
    pr.count = 0;
    if (sp.first == sp.last) {
        if (windowed && window_covers_line(sp.first)) return;
        plane_run& run = pr.run[0];
        run.first = sp.first;
        run.y = g.y_of(sp, sp.first);
        run.h = g.hscroll(sp.first);
        run.cl.count = 1;
        run.cl.whole = false;
        run.cl.row[0] = uint8_t(run.y & 7);
        pr.count = 1;
        return;
    }
    // While the span keeps one vertical scroll and the screen one horizontal scroll, a
    // run is simply the rest of the plane row.
    bool steady = sp.steady[g.plane] && g.mode < 2;
    for (int n = sp.first; n <= sp.last;) {
        plane_run& run = pr.run[pr.count];
        run.first = n;
        run.y = g.y_of(sp, n);
        run.h = g.hscroll(n);
        bool covered = windowed && window_covers_line(n);
        if (steady) {
            int last = std::min(sp.last, n + 7 - (run.y & 7));
            // The window's edge between display cell rows may cut the run.
            if (windowed && window_covers_line(last) != covered) last = n | 7;
            run.cl = consecutive_rows(run.y & 7, last - n + 1);
            n = last + 1;
        } else {
            uint32_t row = g.row_of(run.y);
            cell_lines& cl = run.cl;
            cl.row[0] = uint8_t(run.y & 7);
            int m = n + 1;
            for (; m <= sp.last && m - n < 8; m++) {
                int ym = g.y_of(sp, m);
                if (g.row_of(ym) != row || (g.mode >= 2 && g.hscroll(m) != run.h) ||
                    (windowed && window_covers_line(m) != covered))
                    break;
                cl.row[m - n] = uint8_t(ym & 7);
            }
            cl.count = m - n;
            cl.whole = cl.count == 8;
            for (int k = 0; cl.whole && k < 8; k++) cl.whole = cl.row[k] == k;
            n = m;
        }
        if (!covered) pr.count++;
    }
}

// True when the 32 bytes of a pattern are all 0.
inline bool empty_pattern(const uint8_t* p) {
#if defined(__SSE2__)
    __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
#else
    uint64_t w[4];
    std::memcpy(w, p, 32);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
#endif
}

// One plane over the span. BASE draws every cell, whatever its priority, with all 8
// pixels: the opaque base of the line. LOW and HIGH draw only the cells of that
// priority and only their non-zero pixels. Plane A is left out where the window lies:
// on lines the window covers, and otherwise outside the columns on the far side of
// register 17's boundary (the columns kept may reach up to 7 pixels under the window,
// which is drawn later).
template <plane_pass PASS, bool TALL>
void span_plane(const span& sp, const plane_setup& g) {
    // Cells [lo, hi) of the count; plane A gives up those on the window's side.
    int lo = 0, hi = g.count;
    bool windowed = g.plane == 0 && PASS != BASE;
    if (windowed) {
        uint8_t r17 = vdp_state.regs[17];
        int edge = 2 * (r17 & 0x1F);
        if (r17 & 0x80)
            hi = edge >= g.count ? g.count : edge + 1;
        else
            lo = edge;
        if (lo >= hi) return;
    }
    uint64_t range = (hi >= 64 ? ~0ull : (1ull << hi) - 1) & ~((1ull << lo) - 1);

    plane_runs& pr = runs_of[g.plane];
    if (pr.serial != span_serial) find_runs(sp, g, windowed, pr);
    bool skip_empty = PASS == HIGH && pr.high_known;
    const uint8_t* vram = vdp_state.vram;
    for (int r = 0; r < pr.count; r++) {
        plane_run& run = pr.run[r];
        if (skip_empty && (run.high & range) == 0) continue;
        const cell_lines& cl = run.cl;

        uint8_t* dst = sp.row(run.first) + g.first_x(run.h);
        uint32_t row_base = g.row_base(g.row_of(run.y));
        uint32_t col = g.first_col(run.h);
        if (cl.count == 1) {
            // One line of these cells: a row of each, decoded together.
            const plane_line* pl = &plane_lines[g.plane];
            if (pl->serial != span_serial || pl->line != run.first) {
                if (const kept_row* k = keep_row<TALL>(g, row_base)) {
                    if (!TALL && k->same && empty_pattern(vram + ((k->first & 0x7FF) << 5))) {
                        run.high = 0;
                        if (PASS == BASE) std::memset(dst, (k->first >> 9) & 0x30, 8 * size_t(g.count));
                        continue;
                    }
                    pl = &decode_kept<TALL>(g, *k, run.first, run.y, run.h);
                } else {
                    name_row names;
                    read_names(names, row_base, col, uint32_t(g.width), g.count);
                    pl = &decode_line<TALL>(g, names, run.first, run.y);
                }
            }
            draw_line<PASS>(g, dst, *pl, range);
            run.high = pl->shown[1];
            continue;
        }
        if (PASS == HIGH && skip_empty && std::popcount(run.high & range) <= 8) {
            // A few cells: their entries one by one.
            for (uint64_t bits = run.high & range; bits != 0; bits &= bits - 1) {
                int i = std::countr_zero(bits);
                uint32_t entry = vdp_vram_word(row_base + 2u * ((col + uint32_t(i)) & uint32_t(g.width - 1)));
                if (!TALL && empty_pattern(vram + ((entry & 0x7FF) << 5))) continue;
                draw_cell<false>(dst + 8 * i, sp.stride, cl, entry, TALL);
            }
            continue;
        }
        name_row names;
        read_names(names, row_base, col, uint32_t(g.width), g.count);
        run.high = names.high;
        if (!TALL && names.same && empty_pattern(vram + ((names.entry[0] & 0x7FF) << 5))) {
            // One blank cell across the line: a fill of its palette, or nothing to draw.
            run.high = 0;
            if (PASS == BASE)
                for (int k = 0; k < cl.count; k++)
                    std::memset(dst + k * sp.stride, (names.entry[0] >> 9) & 0x30, 8 * size_t(g.count));
            continue;
        }
        if (PASS == BASE) {
            for (int i = 0; i < g.count; i++) draw_cell<true>(dst + 8 * i, sp.stride, cl, names.entry[i], TALL);
            continue;
        }
        uint64_t bits = (PASS == HIGH ? names.high : ~names.high) & range;
        for (; bits != 0; bits &= bits - 1) {
            int i = std::countr_zero(bits);
            uint32_t entry = names.entry[i];
            if (!TALL && empty_pattern(vram + ((entry & 0x7FF) << 5))) continue;
            draw_cell<false>(dst + 8 * i, sp.stride, cl, entry, TALL);
        }
    }
    if (PASS != HIGH) pr.high_known = true;
}

template <plane_pass PASS>
void span_plane(const span& sp, int plane) {
    const plane_setup g(plane);
    if (g.tall)
        span_plane<PASS, true>(sp, g);
    else
        span_plane<PASS, false>(sp, g);
}

// Which of the span's window rows have cells of high priority, found by the low pass
// for the high one.
struct window_rows {
    uint64_t serial;                     // the draw_span call they were found in
    uint64_t high[SPAN_LINES / 8 + 2];   // by display cell row from the span's first
};
window_rows window_high;

// The window over the span, the cells of one priority. It does not scroll: line n
// shows row n >> 3 of its table.
void span_window(const span& sp, int priority) {
    const uint8_t* regs = vdp_state.regs;
    bool wide = h40();
    bool tall = tall_cells();
    int width = wide ? 64 : 32;
    // The table lies on a 2 KB boundary in H32 and a 4 KB one in H40: the low bits of
    // register 3 below that are not wired.
    uint32_t base = (regs[3] & (wide ? 0x3C : 0x3E)) * 0x400u;
    int xbase = wide ? 0 : 32;
    const uint8_t* vram = vdp_state.vram;
    bool known = priority == 1 && window_high.serial == span_serial;
    if (priority == 0) window_high.serial = span_serial;

    for (int n = sp.first, row = 0; n <= sp.last; row++) {
        int first = n;
        int last = std::min(sp.last, n | 7);
        n = last + 1;
        if (priority == 0) window_high.high[row] = 0;
        if (known && window_high.high[row] == 0) continue;
        int col_lo = -1;
        int col_hi = wide ? 40 : 32;
        if (!window_covers_line(first)) {
            int edge = 2 * (regs[17] & 0x1F);
            if (regs[17] & 0x80)
                col_lo = edge < col_lo ? col_lo : edge;
            else
                col_hi = edge < col_hi ? edge : col_hi;
        }
        // Without a column on screen there is nothing to see: column -1 alone lies
        // wholly in the margin.
        if (col_hi <= 0 || col_lo >= col_hi) continue;
        // Column -1 lies in the left margin and shows the row's last entry.
        int count = col_hi - col_lo;
        name_row names;
        read_names(names, base + 2u * uint32_t(((first >> 3) & 0x1F) * width),
                   uint32_t(col_lo) & uint32_t(width - 1), uint32_t(width), count);
        if (priority == 0) window_high.high[row] = names.high;
        if (!tall && names.same && empty_pattern(vram + ((names.entry[0] & 0x7FF) << 5))) continue;
        cell_lines cl = consecutive_rows(first & 7, last - first + 1);
        uint8_t* dst = sp.row(first) + xbase + 8 * col_lo;
        uint64_t bits = priority ? names.high : ~names.high & ((uint64_t(1) << count) - 1);
        for (; bits != 0; bits &= bits - 1) {
            int i = std::countr_zero(bits);
            uint32_t entry = names.entry[i];
            if (!tall && empty_pattern(vram + ((entry & 0x7FF) << 5))) continue;
            draw_cell<false>(dst + 8 * i, sp.stride, cl, entry, tall);
        }
    }
}

// The link list from sprite 0 as last walked (at most 256 entries, so a looping list
// ends), every entry decoded, with a copy of the table bytes the walk read: while those
// bytes, the table base and the modes stay as they were, a span takes its sprites
// from here instead of walking the list again.
struct sprite_walk {
    struct entry {
        int      y;        // top line
        int      height;   // cells
        int      width;    // cells
        int      x;        // area x
        uint16_t attr;
    };
    bool     valid;
    uint32_t base;
    bool     tall;
    int      xoff;
    uint32_t bytes;             // bytes read: 8 x (highest sprite number + 1)
    uint8_t  table[128 * 8];
    int      count;
    entry    list[256];
    // For each 8 lines of the picture, the entries within reach of it horizontally that
    // have a line among them, in link order: a single line looks only at its own.
    int      band_count[32];
    uint8_t  band[32][256];
};
sprite_walk walk;

void walk_sprites(uint32_t sprite_base, bool tall, int xoff) {
    int s = 0;
    int highest = 0;
    walk.count = 0;
    do {
        uint32_t at = sprite_base + 8u * uint32_t(s);
        uint32_t head = vdp_vram_long(at);   // y word, size byte, link byte
        uint32_t yword = head >> 16;
        uint32_t size_link = head & 0xFFFF;
        sprite_walk::entry& e = walk.list[walk.count++];
        e.y = int(tall ? (yword & 0x3FE) >> 1 : yword & 0x1FF) - 128;
        e.height = int((size_link >> 8) & 3) + 1;
        e.width = int((size_link >> 10) & 3) + 1;
        e.attr = vdp_vram_word(at + 4);
        e.x = int(vdp_vram_word(at + 6) & 0x1FF) - xoff;
        if (s > highest) highest = s;
        s = int(size_link & 0x7F);
    } while (s != 0 && walk.count < 256);

    std::memset(walk.band_count, 0, sizeof walk.band_count);
    for (int i = 0; i < walk.count; i++) {
        const sprite_walk::entry& e = walk.list[i];
        if (e.x + 8 * (e.width - 1) < -7 || e.x >= 320) continue;
        int top = std::max(e.y, 0), bottom = std::min(e.y + 8 * e.height - 1, 255);
        for (int b = top >> 3; b <= bottom >> 3 && top <= bottom; b++)
            walk.band[b][walk.band_count[b]++] = uint8_t(i);
    }

    // A table that would run past the top of VRAM wraps; it is simply walked each time.
    walk.valid = sprite_base + sizeof walk.table <= 0x10000;
    if (!walk.valid) return;
    walk.base = sprite_base;
    walk.tall = tall;
    walk.xoff = xoff;
    walk.bytes = 8u * uint32_t(highest + 1);
    std::memcpy(walk.table, vdp_state.vram + sprite_base, walk.bytes);
}

// The entries of the walk, in link order, that lie on some line of the span and
// within reach of the picture horizontally, by priority.
uint8_t span_sprite_list[2][256];
int span_sprite_count[2];

// Brings the walk up to date with the table and picks the span's sprites from it.
void pick_sprites(const span& sp) {
    // In H40 the table lies on a 1 KB boundary: bit 0 of register 5 is not wired.
    uint32_t sprite_base = (vdp_state.regs[5] & (h40() ? 0x7E : 0x7F)) * 0x200u;
    bool tall = tall_cells();
    int xoff = h40() ? 128 : 96;
    if (!walk.valid || walk.base != sprite_base || walk.tall != tall || walk.xoff != xoff ||
        std::memcmp(walk.table, vdp_state.vram + sprite_base, walk.bytes) != 0)
        walk_sprites(sprite_base, tall, xoff);
    span_sprite_count[0] = span_sprite_count[1] = 0;
    if (sp.first == sp.last && sp.first >= 0 && sp.first < 256) {
        int n = sp.first;
        const uint8_t* band = walk.band[n >> 3];
        for (int j = 0; j < walk.band_count[n >> 3]; j++) {
            const sprite_walk::entry& e = walk.list[band[j]];
            if (e.y > n || e.y + 8 * e.height - 1 < n) continue;
            int priority = e.attr >> 15;
            span_sprite_list[priority][span_sprite_count[priority]++] = band[j];
        }
        return;
    }
    for (int i = 0; i < walk.count; i++) {
        const sprite_walk::entry& e = walk.list[i];
        if (e.y > sp.last || e.y + 8 * e.height - 1 < sp.first) continue;
        if (e.x + 8 * (e.width - 1) < -7 || e.x >= 320) continue;
        int priority = e.attr >> 15;
        span_sprite_list[priority][span_sprite_count[priority]++] = uint8_t(i);
    }
}

// The sprites of one priority over the span. The list is drawn from its end, so
// sprite 0 comes last and lies on top. A sprite's cells are drawn whole (up to 7 pixels
// may land in the margins) when their area x lies from -7 to 319.
template <bool TALL>
void span_sprites(const span& sp, int priority) {
    const uint8_t* vram = vdp_state.vram;
    for (int i = span_sprite_count[priority] - 1; i >= 0; i--) {
        const sprite_walk::entry& e = walk.list[span_sprite_list[priority][i]];
        int top = std::max(sp.first, e.y);
        int bottom = std::min(sp.last, e.y + 8 * e.height - 1);

        bool vflip = e.attr & 0x1000;
        bool hflip = e.attr & 0x800;
        // Cells are stored column by column: the next column's cell is `height`
        // patterns on. The pattern number counts in its 11 bits and wraps there,
        // leaving the flips and the palette as the attribute gives them.
        uint32_t flags = e.attr & 0xF800;
        uint64_t pal = PALETTE_BYTES[(e.attr >> 13) & 3];
        int x0 = e.x;
        int step = 8;
        if (hflip) {
            x0 += 8 * (e.width - 1);
            step = -8;
        }
        // Cell row by cell row of the sprite.
        for (int n = top; n <= bottom;) {
            int r = n - e.y;
            int last = std::min(bottom, n + 7 - (r & 7));
            int k = r >> 3;
            if (vflip) k = e.height - 1 - k;
            uint32_t pattern = (e.attr + uint32_t(k)) & 0x7FF;
            uint8_t* dst = sp.row(n);
            int x = x0;
            if (last == n) {
                // One line: the same row of each of the sprite's cells.
                uint32_t row = uint32_t(vflip ? 7 - (r & 7) : r & 7);
                for (int j = 0; j < e.width; j++, x += step, pattern = (pattern + uint32_t(e.height)) & 0x7FF) {
                    if (x < -7 || x > 319) continue;
                    uint64_t pixels = vdp_row_pixels_at(vram + pattern_row(pattern, row, TALL), hflip);
                    if (pixels != 0) vdp_merge8(dst + x, pixels, pal);
                }
            } else {
                cell_lines cl = consecutive_rows(r & 7, last - n + 1);
                for (int j = 0; j < e.width; j++, x += step, pattern = (pattern + uint32_t(e.height)) & 0x7FF) {
                    if (x < -7 || x > 319) continue;
                    draw_cell<false>(dst + x, sp.stride, cl, flags | pattern, TALL);
                }
            }
            n = last + 1;
        }
    }
}

void span_sprites(const span& sp, int priority) {
    if (tall_cells())
        span_sprites<true>(sp, priority);
    else
        span_sprites<false>(sp, priority);
}

// The eight layers in their order over the span: each later one overwrites earlier
// pixels only with non-zero pattern pixels, so the order is the whole priority scheme.
void draw_span(const span& sp) {
    span_serial++;
    if (!(vdp_state.regs[1] & 0x40)) {
        for (int n = sp.first; n <= sp.last; n++) std::memset(sp.row(n), 0, 320);
        return;
    }
    span_plane<BASE>(sp, 1);
    span_plane<LOW>(sp, 0);
    span_window(sp, 0);
    pick_sprites(sp);
    span_sprites(sp, 0);
    span_plane<HIGH>(sp, 1);
    span_plane<HIGH>(sp, 0);
    span_window(sp, 1);
    span_sprites(sp, 1);
    // Register 0 bit 5 blanks the picture's first column to the background colour,
    // which hides the cells that horizontal scrolling brings in there.
    if (vdp_state.regs[0] & 0x20) {
        int x = h40() ? 0 : 32;
        for (int n = sp.first; n <= sp.last; n++) std::memset(sp.row(n) + x, 0, 8);
    }
}

// The buffer row of the line the last vdp_render_line call drew, for the layer calls,
// and the scroll words as they were then.
uint8_t* line_ptr;
int line_stride;
uint16_t line_vscroll[2];

// One line at the row vdp_render_line set up, drawn from the state as it is now.
span single_line(int line) {
    span_serial++;
    line_vscroll[0] = vdp_vsram_word(0);
    line_vscroll[1] = vdp_vsram_word(1);
    return span{line_ptr, line_stride, line, line, line_vscroll, {true, true}};
}

// The lines handed over and not drawn yet: vdp_lines_waiting lines from waiting_first,
// with the bytes of their two vertical scroll words, and those words once read.
uint8_t* waiting_buf;
int waiting_stride;
int waiting_first;
uint8_t waiting_vsram[4 * SPAN_LINES];
uint16_t waiting_vscroll[2 * SPAN_LINES];

}  // namespace

int vdp_lines_waiting;

void vdp_drop_line_caches() {
    for (auto& plane : kept_rows)
        for (kept_row& k : plane) k.valid = false;
    walk.valid = false;
}

void vdp_line_plane_b_low(int line) {
    span_plane<BASE>(single_line(line), 1);
}

void vdp_line_plane_a_low(int line) {
    span_plane<LOW>(single_line(line), 0);
}

void vdp_line_plane_b_high(int line) {
    span_plane<HIGH>(single_line(line), 1);
}

void vdp_line_plane_a_high(int line) {
    span_plane<HIGH>(single_line(line), 0);
}

void vdp_line_window(int line, int priority) {
    span_window(single_line(line), priority);
}

void vdp_line_sprites(int line, int priority) {
    span sp = single_line(line);
    pick_sprites(sp);
    span_sprites(sp, priority);
}

void vdp_render_line(uint8_t* buf, int stride, int line) {
    line_ptr = buf + stride * (line + 8) + 16;
    line_stride = stride;
    draw_span(single_line(line));
}

void vdp_defer_line(uint8_t* buf, int stride, int line) {
    if (vdp_lines_waiting &&
        (buf != waiting_buf || stride != waiting_stride || line != waiting_first + vdp_lines_waiting ||
         vdp_lines_waiting == SPAN_LINES))
        vdp_flush_lines();
    if (!vdp_lines_waiting) {
        waiting_buf = buf;
        waiting_stride = stride;
        waiting_first = line;
    }
    // VSRAM words 0 and 1 as they lie there.
    std::memcpy(waiting_vsram + 4 * vdp_lines_waiting, vdp_state.vsram, 4);
    vdp_lines_waiting++;
}

void vdp_flush_lines() {
    int count = vdp_lines_waiting;
    if (count == 0) return;
    vdp_lines_waiting = 0;
    bool steady[2] = {true, true};
    for (int i = 0; i < 2 * count; i++) {
        waiting_vscroll[i] = uint16_t(waiting_vsram[2 * i] << 8 | waiting_vsram[2 * i + 1]);
        steady[i & 1] = steady[i & 1] && waiting_vscroll[i] == waiting_vscroll[i & 1];
    }
    span sp{waiting_buf + waiting_stride * (waiting_first + 8) + 16, waiting_stride, waiting_first,
              waiting_first + count - 1, waiting_vscroll, {steady[0], steady[1]}};
    draw_span(sp);
}
