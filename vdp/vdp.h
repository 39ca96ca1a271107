#pragma once
// The video display processor: registers, memories, ports, DMA, status and timing,
// and the two renderers (line by line, and cell by cell once per frame).
#include <cstdint>

struct vdp_state_t {
    uint8_t  regs[25];       // registers 0-24
    uint8_t  vram[0x10000];  // big-endian words: the even byte is the high byte
    uint8_t  cram[128];      // 64 big-endian words 0000 BBB0 GGG0 RRR0
    uint8_t  vsram[80];      // 40 big-endian words; word 0 plane A, word 1 plane B
    uint8_t  pending;        // a first control word waits for its second
    uint16_t first;          // the last first control word
    uint16_t second;         // the last second control word, kept after the command
    int      code;           // access code of the current command, 0-15
    uint16_t address;        // current address, wraps at 0x10000
    uint8_t  vblank;
    uint8_t  hblank;
    uint8_t  vint_pending;   // V interrupt happened; cleared by a status read
    uint8_t  dma_busy;
    uint8_t  fill_armed;     // a fill waits for the data write that starts it
    uint8_t  odd_frame;
    int      collision;      // nothing sets it
    int      overflow;       // nothing sets it
    int      fifo_full;      // 0 from reset on
    int      fifo_empty;     // 1 from reset on
    int32_t  dma_bytes;      // fill or copy bytes still to drain
    uint32_t hint_counter;   // lines left before the next H interrupt
};

extern vdp_state_t vdp_state;

// Frame geometry of the current TV standard and the frame walk's position in it.
struct vdp_timing_t {
    uint32_t clock_master;   // 53693100 NTSC, 53200000 PAL
    uint32_t clock_68k;      // clock_master / 7
    uint32_t fps;            // 60 or 50
    uint32_t lines_total;    // 262 or 312
    uint32_t lines_visible;  // 224
    uint32_t line_first;     // first visible line: 19 NTSC, 54 PAL
    uint32_t line_vblank;    // line_first + lines_visible
    int32_t  cpl;            // 68000 clocks per line, 487 in both standards
    uint32_t line;           // current line, 0 .. lines_total - 1
    int32_t  line_clock;     // 68000 clock within the frame at which the line began
    uint8_t  hint_passed;    // the line's H-interrupt point has passed
};

extern vdp_timing_t vdp_timing;

// The VDP's points within a line, in 68000 clocks from the line's start: the V interrupt,
// the H interrupt (where horizontal blanking begins), the moment the line is drawn, and
// the line's end.
constexpr int32_t VDP_VINT_CLOCK = 38;
inline int32_t vdp_hint_clock() { return vdp_timing.cpl - 74; }
inline int32_t vdp_render_clock() { return vdp_timing.cpl - 38; }
inline int32_t vdp_line_end_clock() { return vdp_timing.cpl; }

// Access codes of the control port (bits 3-0 of the code).
constexpr int VDP_CODE_VRAM_READ = 0;
constexpr int VDP_CODE_VRAM_WRITE = 1;
constexpr int VDP_CODE_CRAM_WRITE = 3;
constexpr int VDP_CODE_VSRAM_READ = 4;
constexpr int VDP_CODE_VSRAM_WRITE = 5;
constexpr int VDP_CODE_CRAM_READ = 8;

// Targets of a DMA from 68000 memory.
constexpr int VDP_DMA_VRAM = 0;
constexpr int VDP_DMA_CRAM = 1;
constexpr int VDP_DMA_VSRAM = 2;

// VSRAM holds 40 words; addresses from here on read 0 and ignore writes.
constexpr uint32_t VDP_VSRAM_BYTES = 0x50;

// Status word bits.
constexpr uint16_t VDP_STATUS_PAL = 1 << 0;
constexpr uint16_t VDP_STATUS_DMA = 1 << 1;
constexpr uint16_t VDP_STATUS_HBLANK = 1 << 2;
constexpr uint16_t VDP_STATUS_VBLANK = 1 << 3;
constexpr uint16_t VDP_STATUS_ODD = 1 << 4;
constexpr uint16_t VDP_STATUS_COLLISION = 1 << 5;
constexpr uint16_t VDP_STATUS_OVERFLOW = 1 << 6;
constexpr uint16_t VDP_STATUS_VINT = 1 << 7;
constexpr uint16_t VDP_STATUS_FIFO_FULL = 1 << 8;
constexpr uint16_t VDP_STATUS_FIFO_EMPTY = 1 << 9;

// Every renderer read of VRAM goes through here: large planes at high bases, sprite
// entries near the top and patterns past 0x7FF can all compute addresses beyond 64 KB,
// and the address wraps back into VRAM. `bytes` is 2 or 4; the read is aligned to it,
// so it never runs past the end either.
inline const uint8_t* vdp_vram_at(uint32_t addr, uint32_t bytes) {
    return vdp_state.vram + (addr & (0x10000 - bytes));
}

inline uint16_t vdp_vram_word(uint32_t addr) {
    const uint8_t* p = vdp_vram_at(addr, 2);
    return uint16_t(p[0] << 8 | p[1]);
}

// One pattern row: 4 bytes, 8 pixels, the leftmost in the top nibble.
inline uint32_t vdp_vram_long(uint32_t addr) {
    const uint8_t* p = vdp_vram_at(addr, 4);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint16_t vdp_cram_word(int index) {
    index = (index & 63) * 2;
    return uint16_t(vdp_state.cram[index] << 8 | vdp_state.cram[index + 1]);
}

inline uint16_t vdp_vsram_word(int index) {
    index *= 2;
    if (index < 0 || index >= int(VDP_VSRAM_BYTES)) return 0;
    return uint16_t(vdp_state.vsram[index] << 8 | vdp_state.vsram[index + 1]);
}

// The VDP's block in saved states, little-endian where wider than a byte: VRAM, CRAM,
// VSRAM and the registers as the VDP holds them, one byte that is not the VDP's (the
// machine puts its region there), the control latch (pending flag, access code, first
// and second word), the DMA count and the address.
constexpr uint32_t VDP_STATE_AT_CRAM = 0x10000;
constexpr uint32_t VDP_STATE_AT_VSRAM = 0x10080;
constexpr uint32_t VDP_STATE_AT_REGS = 0x100D0;
constexpr uint32_t VDP_STATE_SPARE = 0x100E9;
constexpr uint32_t VDP_STATE_AT_PENDING = 0x100EA;
constexpr uint32_t VDP_STATE_AT_CODE = 0x100EB;
constexpr uint32_t VDP_STATE_AT_FIRST = 0x100EC;
constexpr uint32_t VDP_STATE_AT_SECOND = 0x100EE;
constexpr uint32_t VDP_STATE_AT_DMA = 0x100F0;
constexpr uint32_t VDP_STATE_AT_ADDRESS = 0x100F4;
constexpr uint32_t VDP_STATE_BYTES = 0x100F6;
// Writes the block, all but its spare byte.
void vdp_save_state(uint8_t* out);
// Takes a block, bringing each value into the range the VDP holds: the pending flag 0
// or 1, the access code 4 bits, a DMA count never negative.
void vdp_restore_state(const uint8_t* in);

int  vdp_init();
// Registers, memories, flags and timing to their power-on state, at line 0.
void vdp_reset();
void vdp_setmode();
// The line's timing back to the start of line 0.
void vdp_resetlinetiming();
void vdp_endframe();

// The VDP's work at its points of each line, run by the frame walk in this order:
// vdp_line_start as the line begins, vdp_vint at VDP_VINT_CLOCK, vdp_hint at
// vdp_hint_clock(), then vdp_line_end at the line's end, before the Z80 and the sound
// catch up with it, and vdp_next_line once they have.
void vdp_line_start();
// On the first line of vertical blanking: the V interrupt (level 6 when enabled).
void vdp_vint();
// Horizontal blanking begins: the H-interrupt counter (level 4 when enabled) and a
// line's share of a draining fill or copy.
void vdp_hint();
void vdp_line_end();
// Moves to the next line; returns its number (lines_total at the frame's end, where
// vdp_endframe takes over).
uint32_t vdp_next_line();
// Bytes of a DMA that drain in one line: few while the display is being drawn, many
// while it is blanked or switched off.
int32_t vdp_dma_bytes_per_line(bool h40);

// Ports as the 68000 reaches them.
void     vdp_ctrlwrite(uint16_t word);
void     vdp_datawrite(uint16_t word);
uint16_t vdp_dataread();
uint16_t vdp_status();
uint8_t  vdp_hcounter();

// DMA from ROM or work RAM into VRAM, CRAM or VSRAM (VDP_DMA_*); stalls the 68000 for
// the time the transfer takes.
void vdp_dma_m68k(int target);

// What the VDP needs of the machine around it, handed over at start-up: a big-endian
// word of the cartridge at byte `offset` (0 past its end), for a DMA from ROM; and the
// stall of the 68000 for the time a DMA of `bytes` takes, with the frame's events that
// fall into it. Until they are set, a DMA reads 0 from the cartridge and stalls nothing.
using vdp_rom_word_fn = uint16_t (*)(uint32_t offset);
using vdp_stall_fn = void (*)(int32_t bytes);
void vdp_set_machine(vdp_rom_word_fn rom_word, vdp_stall_fn stall);
// VRAM to VRAM copy; its time is drained line by line by the frame walk.
void vdp_dma_copy();

// Line renderer: display line `line` (0 .. visible lines - 1) into `buf` with `stride`,
// at row line + 8 from column 16 (H32 pictures from column 48), drawn at once.
void vdp_render_line(uint8_t* buf, int stride, int line);

// The same, drawn lazily: the display hands over each line at its render point, and
// the lines handed over are drawn together, as vdp_render_line would have drawn each of
// them then, when something they read is about to change (vdp_before_change) or when
// vdp_flush_lines is called at the frame's end. Each line keeps the vertical scroll
// words it was handed over with, so VSRAM may change in between. A line that does not
// follow the ones waiting, or goes to another buffer, has those drawn first.
void vdp_defer_line(uint8_t* buf, int stride, int line);
void vdp_flush_lines();
// Lines handed over and not yet drawn.
extern int vdp_lines_waiting;
// Drops what the line renderer keeps from one call to the next (name-table rows and
// the sprite list, each checked against VRAM before use); the pictures stay the same.
void vdp_drop_line_caches();

// Registers the line renderer reads: 0 (first-column blank), 1 (display on), 2-5
// (tables), 11 (scroll modes), 12 (width, interlace), 13 (scroll table), 16 (plane
// size), 17 and 18 (window).
constexpr uint32_t VDP_LINE_REGS = 0x3F | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 16 |
                                   1u << 17 | 1u << 18;

// Every change of VRAM or of a register of VDP_LINE_REGS calls this first, so the lines
// waiting are drawn from the state they were handed over in. CRAM is not read until
// the frame's end, and the VSRAM words are kept with each line.
inline void vdp_before_change() {
    if (vdp_lines_waiting) vdp_flush_lines();
}

// The layers of one line, in the order vdp_render_line draws them, from the state as it
// is at the call. They draw into the buffer row that the last vdp_render_line call set
// up.
void vdp_line_plane_b_low(int line);
void vdp_line_plane_a_low(int line);
void vdp_line_plane_b_high(int line);
void vdp_line_plane_a_high(int line);
void vdp_line_window(int line, int priority);
void vdp_line_sprites(int line, int priority);

// Cell renderer: the whole picture, `buf` at its top-left (the caller leaves 8 bytes
// of margin on every side for partly visible cells).
void vdp_renderframe(uint8_t* buf, int stride);
// One plane's cells of one priority (plane 0 A, 1 B).
void vdp_frame_plane(int plane, int priority, uint8_t* buf, int stride);
// Shadows everything drawn so far.
void vdp_frame_shadow(uint8_t* buf, int stride);
// The sprites of one priority, along the link list from sprite 0.
void vdp_frame_sprites(int priority, uint8_t* buf, int stride);
// Sprite `entry` of the table at VRAM address `table`, after its successors in the
// link list; returns the number of sprites visited (at most 80 deep).
int vdp_frame_sprite(int priority, uint8_t* buf, int stride, int depth, uint32_t table,
                     int entry);
// One 8x8 cell of the pattern at VRAM address `pattern`. Flags: bit 0 horizontal flip,
// bit 1 vertical flip, bit 2 shadow and highlight (palette 3 colours 14 and 15 highlight
// and shadow the pixel below).
void vdp_plotcell(uint32_t pattern, int palette, int flags, uint8_t* dest, int stride);
