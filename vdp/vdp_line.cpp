// The line renderer: one display line at a time, at each line's render point, so
// changes made by the 68000 between lines show.
#include "vdp/vdp.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vdp/vdp_pixels.h"

namespace {

// A sprite of the link list that lies on the line being drawn.
struct line_sprite {
    int      x;       // area x of the left edge
    int      width;   // cells
    int      height;  // cells
    int      row;     // line within the sprite
    uint16_t attr;
};

constexpr int MAX_COLUMNS = 41;
// Cells are decoded four at a time; the last group is padded with empty cells.
constexpr int PADDED_COLUMNS = 44;

// One plane's cells across the line, fetched once per line for the base and both
// priority passes: the 8 pixels of every cell with the palette added (zero pixels as
// palette x 16), which of them are 0, and for each priority a bit per cell that has a
// non-zero pixel, so a pass visits only what it draws.
struct plane_line {
    bool     valid;   // fetched during the current call of vdp_render_line ...
    int      line;    // ... for this line
    int      x0;      // area x of the first cell, counter -1
    int      count;
    alignas(16) uint64_t pixels[PADDED_COLUMNS];
    alignas(16) uint64_t clear[PADDED_COLUMNS];   // 0xFF in each byte whose pixel is 0
    uint64_t shown[2];   // bit i: cell i has a non-zero pixel; by priority
};

constexpr uint64_t PALETTE_BYTES[4] = {vdp_palette_bytes(0), vdp_palette_bytes(1),
                                       vdp_palette_bytes(2), vdp_palette_bytes(3)};

// A pattern row as it lies in VRAM, loaded in host order, with its 8 pixels in
// reverse: the 4 bytes swapped end for end and the two nibbles of each byte swapped.
inline uint32_t mirror_row(uint32_t raw) {
    raw = __builtin_bswap32(raw);
    return (raw >> 4 & 0x0F0F0F0Fu) | (raw & 0x0F0F0F0Fu) << 4;
}

// The cells' pattern rows (4 bytes each, in VRAM order, mirrored where flipped), each
// cell's palette bytes and a bit per high-priority cell become the plane line's
// pixels, zero masks and bits.
void decode_cells(plane_line& pl, const uint32_t* rows, const uint64_t* palette, uint64_t high) {
    uint64_t drawn = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i zero = _mm_setzero_si128();
        for (int i = 0; i < pl.count; i += 4) {
            __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(rows + i));
            // Each byte's high nibble, then its low one: two cells of pixels a register.
            __m128i left = _mm_and_si128(_mm_srli_epi16(row, 4), nibble);
            __m128i right = _mm_and_si128(row, nibble);
            __m128i pixels01 = _mm_unpacklo_epi8(left, right);
            __m128i pixels23 = _mm_unpackhi_epi8(left, right);
            const __m128i* pal = reinterpret_cast<const __m128i*>(palette + i);
            __m128i* out = reinterpret_cast<__m128i*>(pl.pixels + i);
            _mm_store_si128(out, _mm_add_epi8(pixels01, _mm_load_si128(pal)));
            _mm_store_si128(out + 1, _mm_add_epi8(pixels23, _mm_load_si128(pal + 1)));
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
    for (int i = 0; i < pl.count; i++) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rows + i);
        uint64_t pixels = vdp_row_pixels_at(bytes, false);
        pl.pixels[i] = pixels + palette[i];
        pl.clear[i] = ~vdp_opaque_mask(pixels);
        if (pixels != 0) drawn |= uint64_t(1) << i;
    }
    pl.shown[0] = drawn & ~high;
    pl.shown[1] = drawn & high;
}

// The big-endian word at a VRAM address already kept inside VRAM and even.
inline uint32_t vram_word_at(const uint8_t* vram, uint32_t at) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t w;
        std::memcpy(&w, vram + at, 2);
        return __builtin_bswap16(w);
    }
    return uint32_t(vram[at]) << 8 | vram[at + 1];
}

// Area x 0 of the line being drawn: row line + 8, column 16. The area is 320 pixels
// wide with 8 pixels of margin on either side; H32 pictures lie at area x 32-287.
uint8_t* line_ptr;
plane_line planes[2];
uint32_t sprite_base;
line_sprite sprite_list[256];
int sprite_count;
int sprite_line = -1;   // the line sprite_list was built for; -1 none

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

// Draws a name-table entry's cell on a line within it at area x; zero pixels keep
// what lies below. Vertical flip counts rows from the bottom; with tall cells a pattern
// is 64 bytes and only its even rows are shown.
inline void draw_cell(uint8_t* line, int x, uint16_t entry, int y_in_cell, bool tall) {
    int r = (entry & 0x1000) ? 7 - y_in_cell : y_in_cell;
    uint32_t pattern = entry & 0x7FF;
    uint32_t addr = tall ? (pattern << 6) + 8 * r : (pattern << 5) + 4 * r;
    uint64_t pixels = vdp_row_pixels_at(vdp_vram_at(addr, 4), entry & 0x800);
    if (pixels == 0) return;
    vdp_merge8(line + x, pixels, vdp_palette_bytes((entry >> 13) & 3));
}

// A plane's name-table entries of the cell row last fetched, kept for the next lines:
// while the row, the first column, the widths and the entries' bytes in VRAM stay the
// same, a line only reads its pattern rows. `key` holds each cell's pattern address
// for row 0, with the vertical flip as the bits that turn row y into row 7 - y; the
// horizontal flips are the bits of `mirrored`. Each cell's palette x 16 is spread over
// its 8 bytes.
struct cell_row_cache {
    bool     valid;
    bool     tall;
    uint32_t row_base;
    uint32_t col;
    uint32_t width;
    int      count;
    uint8_t  names[2 * PADDED_COLUMNS];   // the entries' bytes as read
    uint32_t key[PADDED_COLUMNS];
    alignas(16) uint64_t palette[PADDED_COLUMNS];
    uint64_t high;      // bit i: cell i has priority
    uint64_t mirrored;  // bit i: cell i is flipped horizontally
};
cell_row_cache cell_rows[2];

// Calls `run`(position, VRAM address, entries) for the pieces in which the entries of
// a row lie in one piece: up to the plane's right edge or the top of VRAM.
template <typename F>
void for_each_run(uint32_t row_base, uint32_t col, uint32_t width, int count, F run) {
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

// True when the cached entries are those the row would read now.
bool cell_row_current(const cell_row_cache& c, uint32_t row_base, uint32_t col, uint32_t width,
                      int count, bool tall) {
    if (!c.valid || c.row_base != row_base || c.col != col || c.width != width ||
        c.count != count || c.tall != tall)
        return false;
    bool same = true;
    for_each_run(row_base, col, width, count, [&](int i, uint32_t at, int n) {
        same = same && std::memcmp(c.names + 2 * i, vdp_state.vram + at, size_t(2 * n)) == 0;
    });
    return same;
}

// Reads `count` name-table entries of the row at `row_base` from column `col` on
// (wrapping at the plane's width) into the cache.
template <bool TALL>
void read_cell_row(cell_row_cache& c, uint32_t row_base, uint32_t col, uint32_t width, int count) {
    // A pattern is 32 bytes, or 64 with tall cells, of which only the even rows show.
    constexpr uint32_t ROW_BYTES = TALL ? 8 : 4;
    constexpr int PATTERN_SHIFT = TALL ? 6 : 5;
    const uint8_t* vram = vdp_state.vram;
    c.valid = true;
    c.tall = TALL;
    c.row_base = row_base;
    c.col = col;
    c.width = width;
    c.count = count;
    c.high = 0;
    c.mirrored = 0;
    for_each_run(row_base, col, width, count, [&](int i, uint32_t at, int n) {
        std::memcpy(c.names + 2 * i, vram + at, size_t(2 * n));
        for (int k = 0; k < n; k++) {
            uint32_t entry = vram_word_at(vram, at + 2u * uint32_t(k));
            // Row 7 - y is y with its three bits inverted.
            uint32_t vflip = (0 - ((entry >> 12) & 1)) & (7 * ROW_BYTES);
            c.key[i + k] = ((entry & 0x7FF) << PATTERN_SHIFT) | vflip;
            c.palette[i + k] = PALETTE_BYTES[(entry >> 13) & 3];
            c.high |= uint64_t(entry >> 15) << (i + k);
            c.mirrored |= uint64_t((entry >> 11) & 1) << (i + k);
        }
    });
    for (int i = count; i < PADDED_COLUMNS; i++) c.palette[i] = 0;
}

// Fetches the plane's cells of line n, unless this call already has them.
const plane_line& fetch_plane(int n, int plane) {
    plane_line& pl = planes[plane];
    if (pl.valid && pl.line == n) return pl;
    pl.valid = true;
    pl.line = n;

    const uint8_t* regs = vdp_state.regs;
    int width = PLANE_CELLS[regs[16] & 3];
    int height = PLANE_CELLS[(regs[16] >> 4) & 3];
    uint32_t base = plane == 0 ? (regs[2] & 0x38) * 0x400u : (regs[4] & 7) * 0x2000u;
    bool tall = tall_cells();

    int v = vdp_vsram_word(plane);
    if (tall) v >>= 1;
    int y = v + n;
    uint32_t row_base = base + 2u * uint32_t(((y >> 3) & (height - 1)) * width);
    int y_in_cell = y & 7;

    uint32_t hbase = (regs[13] & 0x3F) * 0x400u;
    uint32_t hoff;
    switch (regs[11] & 3) {
    case 2:  hoff = uint32_t(n & ~7) * 4; break;
    case 3:  hoff = uint32_t(n) * 4; break;
    default: hoff = 0; break;
    }
    int h = vdp_vram_word(hbase + hoff + (plane == 0 ? 0 : 2));

    bool wide = h40();
    pl.count = wide ? MAX_COLUMNS : 33;
    pl.x0 = (h & 7) - 8 + (wide ? 0 : 32);

    uint32_t col = uint32_t(-(h >> 3) - 1) & uint32_t(width - 1);
    cell_row_cache& c = cell_rows[plane];
    if (!cell_row_current(c, row_base, col, uint32_t(width), pl.count, tall)) {
        if (tall)
            read_cell_row<true>(c, row_base, col, uint32_t(width), pl.count);
        else
            read_cell_row<false>(c, row_base, col, uint32_t(width), pl.count);
    }

    // The pattern row of each cell on this line, mirrored where the cell is flipped.
    uint32_t plain = (tall ? 8u : 4u) * uint32_t(y_in_cell);
    alignas(16) uint32_t rows[PADDED_COLUMNS];
#pragma GCC unroll 4
    for (int i = 0; i < pl.count; i++) std::memcpy(rows + i, vdp_vram_at(c.key[i] ^ plain, 4), 4);
    for (uint64_t bits = c.mirrored; bits != 0; bits &= bits - 1) {
        int i = std::countr_zero(bits);
        rows[i] = mirror_row(rows[i]);
    }
    for (int i = pl.count; i < PADDED_COLUMNS; i++) rows[i] = 0;
    decode_cells(pl, rows, c.palette, c.high);
    return pl;
}

// One plane's cells of the line of one priority, non-zero pixels only. Column
// counters c (from -1) outside [col_lo, col_hi) are left out.
void draw_plane(int n, int plane, int priority, int col_lo, int col_hi) {
    const plane_line& pl = fetch_plane(n, plane);
    uint8_t* line = line_ptr + pl.x0;
    int first = col_lo < -1 ? 0 : col_lo + 1;
    int last = col_hi >= pl.count ? pl.count : col_hi + 1;
    if (first >= last) return;
    // Cells [first, last) as bits.
    uint64_t range = (last >= 64 ? ~0ull : (1ull << last) - 1) & ~((1ull << first) - 1);
    for (uint64_t bits = pl.shown[priority] & range; bits != 0; bits &= bits - 1) {
        int i = std::countr_zero(bits);
        uint64_t old;
        std::memcpy(&old, line + 8 * i, 8);
        old = ((old ^ pl.pixels[i]) & pl.clear[i]) ^ pl.pixels[i];
        std::memcpy(line + 8 * i, &old, 8);
    }
}

// Plane A is left out where the window lies: on a line the window covers, and
// otherwise outside the columns on the far side of register 17's boundary. The
// columns kept may reach up to 7 pixels under the window, which is drawn later.
void draw_plane_a(int n, int priority) {
    if (window_covers_line(n)) return;
    uint8_t r17 = vdp_state.regs[17];
    int edge = 2 * (r17 & 0x1F);
    if (r17 & 0x80)
        draw_plane(n, 0, priority, INT_MIN, edge);
    else
        draw_plane(n, 0, priority, edge - 1, INT_MAX);
}

// The link list from sprite 0 as last walked (at most 256 entries, so a looping list
// ends), every entry decoded, with a copy of the table bytes the walk read: while those
// bytes, the table base and the modes stay as they were, a line picks its sprites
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
    uint32_t span;              // bytes read: 8 x (highest sprite number + 1)
    uint8_t  table[128 * 8];
    int      count;
    entry    list[256];
};
sprite_walk walk;

void walk_sprites(bool tall, int xoff) {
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

    // A table that would run past the top of VRAM wraps; it is simply walked each time.
    walk.valid = sprite_base + sizeof walk.table <= 0x10000;
    if (!walk.valid) return;
    walk.base = sprite_base;
    walk.tall = tall;
    walk.xoff = xoff;
    walk.span = 8u * uint32_t(highest + 1);
    std::memcpy(walk.table, vdp_state.vram + sprite_base, walk.span);
}

// The sprites of the link list that lie on line n, in link order.
void build_sprite_list(int n) {
    // In H40 the table lies on a 1 KB boundary: bit 0 of register 5 is not wired.
    sprite_base = (vdp_state.regs[5] & (h40() ? 0x7E : 0x7F)) * 0x200u;
    bool tall = tall_cells();
    int xoff = h40() ? 128 : 96;
    sprite_count = 0;
    sprite_line = n;
    if (!walk.valid || walk.base != sprite_base || walk.tall != tall || walk.xoff != xoff ||
        std::memcmp(walk.table, vdp_state.vram + sprite_base, walk.span) != 0)
        walk_sprites(tall, xoff);
    for (int k = 0; k < walk.count; k++) {
        const sprite_walk::entry& e = walk.list[k];
        int row = n - e.y;
        if (row < 0 || row > 8 * (e.height - 1) + 7) continue;
        line_sprite& sp = sprite_list[sprite_count++];
        sp.row = row;
        sp.height = e.height;
        sp.width = e.width;
        sp.attr = e.attr;
        sp.x = e.x;
    }
}

}  // namespace

void vdp_line_plane_b_low(int line) {
    // Every cell, whatever its priority, with all 8 pixels: the opaque base of the line.
    const plane_line& pl = fetch_plane(line, 1);
    uint8_t* dst = line_ptr + pl.x0;
    std::memcpy(dst, pl.pixels, sizeof(uint64_t) * size_t(pl.count));
}

void vdp_line_plane_a_low(int line) {
    draw_plane_a(line, 0);
}

void vdp_line_plane_b_high(int line) {
    draw_plane(line, 1, 1, INT_MIN, INT_MAX);
}

void vdp_line_plane_a_high(int line) {
    draw_plane_a(line, 1);
}

void vdp_line_window(int line, int priority) {
    const uint8_t* regs = vdp_state.regs;
    bool wide = h40();
    bool tall = tall_cells();
    int width = wide ? 64 : 32;
    // The table lies on a 2 KB boundary in H32 and a 4 KB one in H40: the low bits of
    // register 3 below that are not wired.
    uint32_t base = (regs[3] & (wide ? 0x3C : 0x3E)) * 0x400u;
    uint32_t row_base = base + 2u * uint32_t(((line >> 3) & 0x1F) * width);
    int y_in_cell = line & 7;

    int col_lo = -1;
    int col_hi = wide ? 40 : 32;
    if (!window_covers_line(line)) {
        int edge = 2 * (regs[17] & 0x1F);
        if (regs[17] & 0x80)
            col_lo = edge < col_lo ? col_lo : edge;
        else
            col_hi = edge < col_hi ? edge : col_hi;
    }
    // Without a column on screen there is nothing to see: column -1 alone lies wholly
    // in the margin.
    if (col_hi <= 0 || col_lo >= col_hi) return;
    uint8_t* dst = line_ptr + (wide ? 0 : 32);
    for (int c = col_lo; c < col_hi; c++) {
        // Column -1 lies in the left margin and shows the row's last entry.
        uint16_t entry = vdp_vram_word(row_base + 2u * uint32_t(c & (width - 1)));
        if ((entry >> 15) != priority) continue;
        draw_cell(dst, 8 * c, entry, y_in_cell, tall);
    }
}

void vdp_line_sprites(int line, int priority) {
    if (sprite_line != line) build_sprite_list(line);
    uint8_t* dst = line_ptr;
    bool tall = tall_cells();
    // The list is drawn from its end, so sprite 0 comes last and lies on top.
    for (int i = sprite_count - 1; i >= 0; i--) {
        const line_sprite& sp = sprite_list[i];
        if ((sp.attr >> 15) != priority) continue;
        if (sp.x + 8 * (sp.width - 1) < -7 || sp.x >= 320) continue;

        int k = sp.row >> 3;
        if (sp.attr & 0x1000) k = sp.height - 1 - k;
        // Cells are stored column by column: the next column's cell is `height`
        // patterns on. The pattern number counts in its 11 bits and wraps there,
        // leaving the flips and the palette as the attribute gives them.
        uint16_t flags = sp.attr & 0xF800;
        uint16_t pattern = uint16_t((sp.attr + k) & 0x7FF);
        int step = 8;
        int x = sp.x;
        if (sp.attr & 0x800) {
            x += 8 * (sp.width - 1);
            step = -8;
        }
        for (int j = 0; j < sp.width; j++, x += step, pattern = (pattern + sp.height) & 0x7FF) {
            if (x < -7 || x > 319) continue;
            draw_cell(dst, x, uint16_t(flags | pattern), sp.row & 7, tall);
        }
    }
}

int vdp_lines_waiting;

namespace {

// The lines handed over and not drawn yet: vdp_lines_waiting lines from waiting_first.
uint8_t* waiting_buf;
int waiting_stride;
int waiting_first;

}  // namespace

void vdp_defer_line(uint8_t* buf, int stride, int line) {
    if (vdp_lines_waiting &&
        (buf != waiting_buf || stride != waiting_stride || line != waiting_first + vdp_lines_waiting))
        vdp_flush_lines();
    if (!vdp_lines_waiting) {
        waiting_buf = buf;
        waiting_stride = stride;
        waiting_first = line;
    }
    vdp_lines_waiting++;
}

void vdp_flush_lines() {
    int count = vdp_lines_waiting;
    vdp_lines_waiting = 0;
    for (int i = 0; i < count; i++) vdp_render_line(waiting_buf, waiting_stride, waiting_first + i);
}

void vdp_render_line(uint8_t* buf, int stride, int line) {
    line_ptr = buf + stride * (line + 8) + 16;
    // Cells fetched by an earlier call belong to another line or another state.
    planes[0].valid = false;
    planes[1].valid = false;
    sprite_line = -1;
    if (!(vdp_state.regs[1] & 0x40)) {
        std::memset(line_ptr, 0, 320);
        return;
    }
    vdp_line_plane_b_low(line);
    vdp_line_plane_a_low(line);
    vdp_line_window(line, 0);
    vdp_line_sprites(line, 0);
    vdp_line_plane_b_high(line);
    vdp_line_plane_a_high(line);
    vdp_line_window(line, 1);
    vdp_line_sprites(line, 1);
    // Register 0 bit 5 blanks the picture's first column to the background colour,
    // which hides the cells that horizontal scrolling brings in there.
    if (vdp_state.regs[0] & 0x20) std::memset(line_ptr + (h40() ? 0 : 32), 0, 8);
}
