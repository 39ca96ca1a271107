// The line renderer: one display line at a time, at each line's render point, so
// changes made by the 68000 between lines show.
#include "vdp/vdp.h"

#include <climits>

#include "vdp/vdp_pixels.h"

namespace {

// A sprite of the link list, decoded once per line.
struct line_sprite {
    int      x;       // area x of the left edge
    int      y;       // screen line of the top edge
    int      width;   // cells
    int      height;  // cells
    uint16_t attr;
};

// Area x 0 of the line being drawn: row line + 8, column 16. The area is 320 pixels
// wide with 8 pixels of margin on either side; H32 pictures lie at area x 32-287.
uint8_t* line_ptr;
uint32_t sprite_base;
line_sprite sprite_list[256];
int sprite_count;

// Plane sizes in cells by register 16's codes; code 2 is not a real size and is
// taken as 64.
constexpr int PLANE_CELLS[4] = {32, 64, 64, 128};

inline bool h40() {
    return vdp_state.regs[12] & 1;
}

inline bool tall_cells() {
    return vdp_state.regs[12] & 2;
}

// The window covers the whole line when the line's cell row lies on the window's
// side of register 18's boundary.
inline bool window_covers_line(int n) {
    uint8_t r18 = vdp_state.regs[18];
    int row = n >> 3;
    int edge = r18 & 0x1F;
    return (r18 & 0x80) ? row >= edge : row < edge;
}

// The pattern row for a name-table entry and a line within its cell: vertical flip
// counts rows from the bottom; with tall cells a pattern is 64 bytes and only its even
// rows are shown.
inline uint32_t cell_row(uint16_t entry, int y_in_cell) {
    int r = (entry & 0x1000) ? 7 - y_in_cell : y_in_cell;
    uint32_t pattern = entry & 0x7FF;
    uint32_t addr = tall_cells() ? (pattern << 6) + 8 * r : (pattern << 5) + 4 * r;
    return vdp_vram_long(addr);
}

// Draws one cell's row at area x; zero pixels keep what lies below.
inline void draw_cell(int x, uint16_t entry, int y_in_cell) {
    uint32_t row = cell_row(entry, y_in_cell);
    if (row == 0) return;
    vdp_merge8(line_ptr + x, vdp_row_pixels(row, entry & 0x800),
               vdp_palette_bytes((entry >> 13) & 3));
}

// One plane's cells of the line. `priority` -1 draws every cell with all 8 pixels,
// zero pixels as palette x 16, so the line needs no separate background fill.
// Column counters c (from -1) outside [col_lo, col_hi) are left out.
void draw_plane(int n, int plane, int priority, int col_lo, int col_hi) {
    const uint8_t* regs = vdp_state.regs;
    int width = PLANE_CELLS[regs[16] & 3];
    int height = PLANE_CELLS[(regs[16] >> 4) & 3];
    uint32_t base = plane == 0 ? (regs[2] & 0x38) * 0x400u : (regs[4] & 7) * 0x2000u;

    int v = vdp_vsram_word(plane);
    if (tall_cells()) v >>= 1;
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
    int last = wide ? 39 : 31;
    int col = (-(h >> 3) - 1) & (width - 1);
    int x = (h & 7) - 8 + (wide ? 0 : 32);
    for (int c = -1; c <= last; c++, x += 8, col = (col + 1) & (width - 1)) {
        if (c < col_lo || c >= col_hi) continue;
        uint16_t entry = vdp_vram_word(row_base + 2u * uint32_t(col));
        if (priority < 0) {
            uint64_t pixels = vdp_row_pixels(cell_row(entry, y_in_cell), entry & 0x800);
            vdp_store8(line_ptr + x, pixels + vdp_palette_bytes((entry >> 13) & 3));
        } else if ((entry >> 15) == priority) {
            draw_cell(x, entry, y_in_cell);
        }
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

void build_sprite_list() {
    sprite_base = (vdp_state.regs[5] & 0x7F) * 0x200u;
    bool tall = tall_cells();
    int xoff = h40() ? 128 : 96;
    int s = 0;
    sprite_count = 0;
    do {
        uint32_t entry = sprite_base + 8u * uint32_t(s);
        uint16_t yword = vdp_vram_word(entry);
        uint16_t size_link = vdp_vram_word(entry + 2);
        line_sprite& sp = sprite_list[sprite_count++];
        sp.y = (tall ? (yword & 0x3FE) >> 1 : yword & 0x1FF) - 128;
        sp.width = ((size_link >> 10) & 3) + 1;
        sp.height = ((size_link >> 8) & 3) + 1;
        sp.attr = vdp_vram_word(entry + 4);
        sp.x = (vdp_vram_word(entry + 6) & 0x1FF) - xoff;
        s = size_link & 0x7F;
    } while (s != 0 && sprite_count < 256);
}

}  // namespace

void vdp_line_plane_b_low(int line) {
    draw_plane(line, 1, -1, INT_MIN, INT_MAX);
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
    int width = wide ? 64 : 32;
    // The whole of register 3 forms the base; the read helper keeps it inside VRAM.
    uint32_t row_base = regs[3] * 0x400u + 2u * uint32_t(((line >> 3) & 0x3F) * width);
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
    int xoff = wide ? 0 : 32;
    for (int c = col_lo; c < col_hi; c++) {
        // Column -1 lies in the left margin and shows the row's last entry.
        uint16_t entry = vdp_vram_word(row_base + 2u * uint32_t(c & (width - 1)));
        if ((entry >> 15) != priority) continue;
        draw_cell(8 * c + xoff, entry, y_in_cell);
    }
}

void vdp_line_sprites(int line, int priority) {
    // The list is drawn from its end, so sprite 0 comes last and lies on top.
    for (int i = sprite_count - 1; i >= 0; i--) {
        const line_sprite& sp = sprite_list[i];
        if ((sp.attr >> 15) != priority) continue;
        int r = line - sp.y;
        if (r < 0 || r > 8 * (sp.height - 1) + 7) continue;
        if (sp.x + 8 * (sp.width - 1) < -7 || sp.x >= 320) continue;

        bool vflip = sp.attr & 0x1000;
        int k = r >> 3;
        if (vflip) k = sp.height - 1 - k;
        // Cells are stored column by column: the next column's cell is `height`
        // patterns on.
        uint16_t entry = uint16_t(sp.attr + k);
        int step = 8;
        int x = sp.x;
        if (sp.attr & 0x800) {
            x += 8 * (sp.width - 1);
            step = -8;
        }
        for (int j = 0; j < sp.width; j++, x += step, entry = uint16_t(entry + sp.height)) {
            if (x < -7 || x > 319) continue;
            draw_cell(x, entry, r & 7);
        }
    }
}

void vdp_render_line(uint8_t* buf, int stride, int line) {
    line_ptr = buf + stride * (line + 8) + 16;
    if (!(vdp_state.regs[1] & 0x40)) {
        for (int i = 0; i < 320; i++) line_ptr[i] = 0;
        return;
    }
    build_sprite_list();
    vdp_line_plane_b_low(line);
    vdp_line_plane_a_low(line);
    vdp_line_window(line, 0);
    vdp_line_sprites(line, 0);
    vdp_line_plane_b_high(line);
    vdp_line_plane_a_high(line);
    vdp_line_window(line, 1);
    vdp_line_sprites(line, 1);
}
