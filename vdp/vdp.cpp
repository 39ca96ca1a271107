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
    vdp_before_change();
    std::memset(vdp_state.regs, 0, sizeof vdp_state.regs);
    vdp_setmode();

    vdp_state.vblank = 0;
    vdp_state.hblank = 0;
    vdp_state.odd_frame = 0;
    vdp_state.vint_pending = 0;
    vdp_state.dma_busy = 0;
    vdp_state.fill_armed = 0;
    vdp_state.collision = 0;
    vdp_state.overflow = 0;
    vdp_state.fifo_full = 0;
    vdp_state.fifo_empty = 1;
    vdp_state.pending = 0;
    vdp_state.first = 0;
    vdp_state.second = 0;
    vdp_state.code = 0;
    vdp_state.address = 0;
    vdp_state.dma_bytes = 0;

    std::memset(vdp_state.vram, 0, sizeof vdp_state.vram);
    std::memset(vdp_state.vsram, 0, sizeof vdp_state.vsram);
    // Colour RAM powers up as eight grey ramps, so a cartridge that shows a picture
    // before loading its palette shows something rather than black.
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
    vdp_timing.event_clocks[EVENT_LINE_START] = 0;
    vdp_timing.event_clocks[EVENT_VINT] = 38;
    vdp_timing.event_clocks[EVENT_HINT] = cpl - 74;
    vdp_timing.event_clocks[EVENT_RENDER] = cpl - 38;
    vdp_timing.event_clocks[EVENT_LINE_END] = cpl;
    vdp_timing.event_index = EVENT_LINE_START;
    event_restart_line();
}

void vdp_endframe() {
    vdp_resetlinetiming();
    vdp_state.odd_frame ^= 1;
    vdp_timing.line = 0;
}
