#pragma once
// The frame walk: five events on every line, the 68000 running in slices between them.
// The scheduler owns only its clocks and its event index; what happens at each point is
// the work of the chips (the VDP's line, interrupts and DMA drain, the Z80's catch-up,
// the sound's lines and frame) and of the display, which the frame walk calls in a fixed
// order.
#include <cstdint>

// Event indices within a line.
constexpr int EVENT_LINE_START = 0;
constexpr int EVENT_VINT = 1;
constexpr int EVENT_HINT = 2;
constexpr int EVENT_RENDER = 3;
constexpr int EVENT_LINE_END = 4;

struct event_state_t {
    int32_t  clocks_to_next; // budget of the next 68000 slice; <= 0: the next event is due
    uint32_t frame_count;    // +1 at each frame end
    // Absolute 68000 clocks within the frame: [0] line start, [1] V-interrupt point,
    // [2] H-interrupt point, [3] render point, [4] line end.
    int32_t  event_clocks[5];
    int      event_index;    // the event that comes next, 0-4
};

extern event_state_t event_state;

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
// The walk starts over at line 0: the event clocks take line 0's values from the VDP's
// timing and the line-start event is due at once.
void event_restart_line();
// The machine reset: frames are counted from 0 again.
void event_reset_frame_count();

// The display's part of the walk, installed by the display: at each line's render point
// the line counted from the first visible line's predecessor (0 for the line above the
// picture, so 1 .. visible lines for the picture's own), and the frame's end. Null hooks
// draw nothing.
struct event_display_hooks {
    void (*render_line)(int line);
    void (*end_frame)();
};
void event_set_display(const event_display_hooks& hooks);
