#include "vdp/vdp.h"

#include <cstring>

#include "core/emu.h"
#include "core/event.h"

vdp_state_t vdp_state;
vdp_timing_t vdp_timing;

int vdp_init() {
    vdp_reset();
    return 0;
}

void vdp_reset() {
    std::memset(&vdp_state, 0, sizeof vdp_state);
    vdp_setmode();
    vdp_state.fifo_empty = 1;
    for (int i = 0; i < 64; i++) {
        uint16_t v = uint16_t(i & 7);
        uint16_t grey = uint16_t(v << 9 | v << 5 | v << 1);
        vdp_state.cram[i * 2] = uint8_t(grey >> 8);
        vdp_state.cram[i * 2 + 1] = uint8_t(grey);
    }
    vdp_resetlinetiming();
    emu_log_info("VDP: totlines = %d (%s)", int(vdp_timing.lines_total),
                 (emu_region & 1) ? "PAL" : "NTSC");
}

void vdp_setmode() {
    bool pal = emu_region & 1;
    vdp_timing.clock_master = pal ? 53200000 : 53693100;
    vdp_timing.clock_68k = vdp_timing.clock_master / 7;
    vdp_timing.fps = pal ? 50 : 60;
    vdp_timing.lines_total = pal ? 312 : 262;
    vdp_timing.lines_visible = 224;
    vdp_timing.line_first = pal ? 54 : 19;
    vdp_timing.line_vblank = vdp_timing.line_first + vdp_timing.lines_visible;
    vdp_timing.cpl = int32_t(vdp_timing.clock_68k / vdp_timing.fps / vdp_timing.lines_total);
}

void vdp_resetlinetiming() {
    int32_t cpl = vdp_timing.cpl;
    vdp_timing.event_clocks[0] = 0;
    vdp_timing.event_clocks[1] = 38;
    vdp_timing.event_clocks[2] = cpl - 74;
    vdp_timing.event_clocks[3] = cpl - 38;
    vdp_timing.event_clocks[4] = cpl;
    vdp_timing.event_index = 0;
    event_state.clocks_to_next = 0;
}

void vdp_endframe() {
    vdp_resetlinetiming();
    vdp_state.odd_frame ^= 1;
    vdp_timing.line = 0;
}

// Stand-ins until the ports and renderers exist.
void vdp_ctrlwrite(uint16_t) {}
void vdp_datawrite(uint16_t) {}
uint16_t vdp_dataread() { return 0; }
uint16_t vdp_status() { return 0; }
uint8_t vdp_hcounter() { return 0; }
void vdp_render_line(uint8_t*, int, int) {}
void vdp_renderframe(uint8_t*, int) {}
