#pragma once
// Stand-ins for the modules the frame walk calls besides the VDP: a 68000 that spends
// its budget, and recorders for the render points.
#include <cstdint>
#include <vector>

// What the VDP looked like at one line's render point.
struct render_record {
    int      line;       // vdp_timing.line
    int32_t  clocks;     // cpu68k_clocks
    int      dma_busy;
    int32_t  dma_bytes;
    int      hold_irq;   // the 68000 held by a DMA stall
    uint16_t status;     // status word, when status reads are on
};

extern std::vector<render_record> renders;
// Read the status port at every render point (the read clears V-interrupt pending).
extern bool read_status_at_render;

// Starts the frame walk at line 0 with the render recorder as its display (after
// fake_vdp_reset).
void frame_fakes_install();

// Puts the frame walk at the start of `line` with the 68000 exactly there and the
// line-start event done.
void place_at_line_start(int line);
