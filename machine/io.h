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
    pad_record pads[8];  // 0-3 port A, 4-7 port B
};

extern io_block_t io_block;
extern int io_six_button;  // the pads answer as 6-button pads
extern int io_four_way;    // a 4-way adapter sits on port A

// One controller port. A set control bit makes that pin an output, which reads back
// from the data latch. Ports A and B count rising TH edges for the 6-button protocol;
// its timer is armed at the third edge and runs out 8192 clocks later.
struct io_port_t {
    uint8_t  data;         // data latch: the last byte written
    uint8_t  control;      // pin directions
    uint32_t edges;        // rising TH edges since the protocol last started over
    uint8_t  armed;        // the time-out timer runs
    uint32_t timer_start;  // cpu68k_clocks when the timer was last armed
    uint32_t timer_base;   // clocks of the frame that ended since, handed over at frame ends
};

constexpr int IO_PORT_A = 0;
constexpr int IO_PORT_B = 1;
constexpr int IO_PORT_C = 2;
// A 6-button pad starts its sequence over once this many clocks pass without TH edges.
constexpr uint32_t IO_SIX_BUTTON_TIMEOUT = 8192;

extern io_port_t io_port[3];  // A, B, C

// Machine reset: latches, control registers, edge counts, armed flags and the whole
// io_block to 0. Timer starts and bases stay. Called by mem68k_init.
void io_reset();

// Pad-protocol timers: the frame end hands the frame's clock count to the armed
// timers (before cpu68k_clocks goes back to 0); the 68000 reset zeroes their bases.
void io_take_clocks(int32_t frame_clocks);
void io_reset_timers();

// The I/O area's page handlers, 0xA10000-0xA10FFF (24-bit address).
uint8_t  mem68k_fetch_io_byte(uint32_t address);
uint16_t mem68k_fetch_io_word(uint32_t address);
uint32_t mem68k_fetch_io_long(uint32_t address);
void     mem68k_store_io_byte(uint32_t address, uint8_t value);
void     mem68k_store_io_word(uint32_t address, uint16_t value);
void     mem68k_store_io_long(uint32_t address, uint32_t value);
