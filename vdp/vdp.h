#pragma once
// The video display processor: registers, memories, ports, DMA, status and timing.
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
    uint8_t  odd_frame;
    int      collision;      // nothing sets it
    int      overflow;       // nothing sets it
    int      fifo_full;      // 0 from reset on
    int      fifo_empty;     // 1 from reset on
    int32_t  dma_bytes;      // fill or copy bytes still to drain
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
    // Absolute clocks within the frame: [0] line start, [1] V-interrupt point,
    // [2] H-interrupt point, [3] render point, [4] line end.
    int32_t  event_clocks[5];
    int      event_index;    // the event that comes next, 0-4
    uint32_t line;           // current line, 0 .. lines_total - 1
};

extern vdp_timing_t vdp_timing;

int  vdp_init();
void vdp_reset();
void vdp_setmode();
void vdp_resetlinetiming();
void vdp_endframe();

// Ports as the 68000 reaches them.
void     vdp_ctrlwrite(uint16_t word);
void     vdp_datawrite(uint16_t word);
uint16_t vdp_dataread();
uint16_t vdp_status();
uint8_t  vdp_hcounter();

// Line renderer: display line `line` (0 .. visible lines - 1) into `buf` with `stride`.
void vdp_render_line(uint8_t* buf, int stride, int line);
// Cell renderer: the whole picture, `buf` at its top-left.
void vdp_renderframe(uint8_t* buf, int stride);
