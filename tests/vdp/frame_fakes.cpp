/*
 * Stubs out the 68000, Z80, sound and IO so the real frame walk can run around the VDP, and
 * records the VDP's state at every line's render point. frame_fakes_install makes render_line the
 * walk's display. place_at_line_start seeds the walk's clocks for one line. cpu68k_execute spends
 * its whole budget at once, and cpu68k_take_clocks hands the total back.
 */
#include "frame_fakes.h"

#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "machine/io.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "vdp_fakes.h"
#include "z80/cpuz80.h"

std::vector<render_record> renders;
bool read_status_at_render;
uint8_t cpuz80_in_run;

// The VDP's stalls run the real frame walk.
const vdp_stall_fn fake_stall = event_freeze_for_dma;

namespace {

void render_line(int) {
    // The status port is read only when asked, because the read clears V-interrupt pending.
    uint16_t status = read_status_at_render ? vdp_status() : 0;
    renders.push_back({int(vdp_timing.line), cpu68k_clocks, vdp_state.dma_busy,
                       vdp_state.dma_bytes, cpu68k_hold_irq, status});
}

void end_frame() {}

}  // namespace

void frame_fakes_install() {
    event_restart_line();
    event_set_display({render_line, end_frame});
}

void place_at_line_start(int line) {
    int32_t start = line * vdp_timing.cpl;
    vdp_timing.line = uint32_t(line);
    const int32_t offsets[5] = {0, 38, vdp_timing.cpl - 74, vdp_timing.cpl - 38,
                                vdp_timing.cpl};
    vdp_timing.line_clock = start;
    for (int i = 0; i < 5; i++) event_state.event_clocks[i] = start + offsets[i];
    event_state.event_index = EVENT_VINT;
    cpu68k_clocks = start;
    // 38 is the gap from the line start to the second event (offsets[1] - offsets[0]).
    event_state.clocks_to_next = 38;
}

int32_t cpu68k_execute(int32_t budget) {
    cpu68k_clocks += budget;
    return 0;
}

int32_t cpu68k_take_clocks() {
    int32_t clocks = cpu68k_clocks;
    // Zeroing the counter means a second call returns only the clocks spent since the first.
    cpu68k_clocks = 0;
    return clocks;
}

void io_take_clocks(int32_t) {}

void cpu68k_interrupt(int) {}

void cpuz80_sync() {}
void cpuz80_pulse_irq() {}
void cpuz80_end_frame() {}
void sound_start_frame() {}
void sound_update_line() {}
void sound_end_frame() {}
