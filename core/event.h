#pragma once
// The frame walk: five events on every line, the 68000 running in slices between them.
#include <cstdint>

struct event_state_t {
    int32_t  clocks_to_next; // budget of the next 68000 slice; <= 0: the next event is due
    uint32_t hint_counter;   // lines left before the next H interrupt
    uint32_t frame_count;    // +1 at each frame end
};

extern event_state_t event_state;

// Event indices within a line.
constexpr int EVENT_LINE_START = 0;
constexpr int EVENT_VINT = 1;
constexpr int EVENT_HINT = 2;
constexpr int EVENT_RENDER = 3;
constexpr int EVENT_LINE_END = 4;

// Runs until the current frame has ended and the next frame's line start has run,
// or until the 68000 halts.
void event_run_frame();
// Stalls the 68000 for as long as a DMA of `bytes` takes, running the events that
// fall into that time. A DMA that the Z80 starts through its bank window does not
// stall: the events must not run inside the Z80's catch-up, which itself runs inside a
// line end.
void event_freeze_for_dma(int32_t bytes);
// Adds `clocks` to cpu68k_clocks and runs every event that has come.
void event_advance_clocks(int32_t clocks);
// The VDP put the line's event clocks back to their line-0 values: the next event is
// due at once.
void event_restart_line();
// The 68000 reset: frames are counted from 0 again.
void event_reset_frame_count();
