#pragma once
// The 68000's I/O ports: version register, controller ports and the pad protocol.
#include <cstdint>

// One emulated pad; 1 = pressed.
struct pad_record {
    int a, b, c, x, y, z, up, down, left, right, start, mode;
};

struct io_block_t {
    int port_a_select;   // pad chosen by the 4-way adapter, 0-3
    int port_b_select;   // always 0
    pad_record pads[8];
};

extern io_block_t io_block;
extern int io_six_button;  // the pads answer as 6-button pads
extern int io_four_way;    // a 4-way adapter sits on port A

// Pad-protocol timers: the frame end hands the frame's clock count to the armed
// timers (before cpu68k_clocks goes back to 0); the 68000 reset zeroes their bases.
void io_take_clocks(int32_t frame_clocks);
void io_reset_timers();
