#include "vdp/vdp.h"

#include <cstring>

#include "base/byteorder.h"
#include "base/emu.h"
#include "cpu68k/cpu68k.h"

vdp_state_t vdp_state;
vdp_timing_t vdp_timing;

// Fixes the block layout: a resized memory or register array stops the build instead of shifting
// the later offsets.
static_assert(VDP_STATE_AT_CRAM == sizeof vdp_state.vram && VDP_STATE_AT_VSRAM == VDP_STATE_AT_CRAM + sizeof vdp_state.cram &&
                  VDP_STATE_AT_REGS == VDP_STATE_AT_VSRAM + sizeof vdp_state.vsram &&
                  VDP_STATE_SPARE == VDP_STATE_AT_REGS + sizeof vdp_state.regs,
              "the memories and registers lie back to back");

// The spare byte is never written here.
void vdp_save_state(uint8_t* out) {
    std::memcpy(out, vdp_state.vram, sizeof vdp_state.vram);
    std::memcpy(out + VDP_STATE_AT_CRAM, vdp_state.cram, sizeof vdp_state.cram);
    std::memcpy(out + VDP_STATE_AT_VSRAM, vdp_state.vsram, sizeof vdp_state.vsram);
    std::memcpy(out + VDP_STATE_AT_REGS, vdp_state.regs, sizeof vdp_state.regs);
    out[VDP_STATE_AT_PENDING] = vdp_state.pending;
    out[VDP_STATE_AT_CODE] = uint8_t(vdp_state.code);
    write_le16(out + VDP_STATE_AT_FIRST, vdp_state.first);
    write_le16(out + VDP_STATE_AT_SECOND, vdp_state.second);
    write_le32(out + VDP_STATE_AT_DMA, uint32_t(vdp_state.dma_bytes));
    write_le16(out + VDP_STATE_AT_ADDRESS, vdp_state.address);
}

void vdp_restore_state(const uint8_t* in) {
    std::memcpy(vdp_state.vram, in, sizeof vdp_state.vram);
    std::memcpy(vdp_state.cram, in + VDP_STATE_AT_CRAM, sizeof vdp_state.cram);
    std::memcpy(vdp_state.vsram, in + VDP_STATE_AT_VSRAM, sizeof vdp_state.vsram);
    std::memcpy(vdp_state.regs, in + VDP_STATE_AT_REGS, sizeof vdp_state.regs);
    vdp_state.pending = in[VDP_STATE_AT_PENDING] ? 1 : 0;
    vdp_state.code = in[VDP_STATE_AT_CODE] & 0x0F;
    vdp_state.first = read_le16(in + VDP_STATE_AT_FIRST);
    vdp_state.second = read_le16(in + VDP_STATE_AT_SECOND);
    int32_t dma = int32_t(read_le32(in + VDP_STATE_AT_DMA));
    vdp_state.dma_bytes = dma < 0 ? 0 : dma;
    vdp_state.address = read_le16(in + VDP_STATE_AT_ADDRESS);
}

int vdp_init() {
    vdp_reset();
    return 0;
}

void vdp_reset() {
    // Lines still waiting to be drawn are flushed first, so they are drawn from the state before
    // it is cleared.
    vdp_before_change();
    std::memset(vdp_state.regs, 0, sizeof vdp_state.regs);
    // Timing comes from `emu_region` alone, not from the registers just cleared.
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
    vdp_state.hint_counter = 0;

    std::memset(vdp_state.vram, 0, sizeof vdp_state.vram);
    std::memset(vdp_state.vsram, 0, sizeof vdp_state.vsram);
    // Colour RAM powers up as eight grey ramps, so a cartridge that shows a picture
    // before loading its palette shows something rather than black.
    for (int i = 0; i < 64; i++) {
        uint16_t v = uint16_t(i & 7);
        // The level v, from 0 to 7, goes into the blue, green and red fields alike. For example i
        // = 3 gives 0x0666, stored as 06 66, and each group of eight entries ramps from 0 to 7.
        uint16_t grey = uint16_t(v << 9 | v << 5 | v << 1);
        vdp_state.cram[i * 2] = uint8_t(grey >> 8);
        vdp_state.cram[i * 2 + 1] = uint8_t(grey);
    }

    // A frame abandoned midway must not make the next start mid-frame.
    vdp_timing.line = 0;
    vdp_resetlinetiming();
    emu_log_info("VDP: totlines = %d (%s)", int(vdp_timing.lines_total),
                 (emu_region & 1) ? "PAL" : "NTSC");
}

void vdp_setmode() {
    bool pal = emu_region & 1;
    vdp_timing.clock_master = pal ? 53200000 : 53693100;
    // NTSC: 53693100 / 7 = 7670442, / 60 = 127840, / 262 = 487; PAL: 53200000 / 7 = 7600000, / 50
    // = 152000, / 312 = 487.
    vdp_timing.clock_68k = vdp_timing.clock_master / 7;
    vdp_timing.fps = pal ? 50 : 60;
    vdp_timing.lines_total = pal ? 312 : 262;
    vdp_timing.lines_visible = 224;
    vdp_timing.line_first = pal ? 54 : 19;
    // 243 for NTSC and 278 for PAL.
    vdp_timing.line_vblank = vdp_timing.line_first + vdp_timing.lines_visible;
    vdp_timing.cpl = int32_t(vdp_timing.clock_68k / vdp_timing.fps / vdp_timing.lines_total);
}

void vdp_resetlinetiming() {
    vdp_timing.line_clock = 0;
    vdp_timing.hint_passed = 0;
}

void vdp_endframe() {
    vdp_resetlinetiming();
    vdp_state.odd_frame ^= 1;
    vdp_timing.line = 0;
}

int32_t vdp_dma_bytes_per_line(bool h40) {
    // The display counts as active when register 1 bit 6 is set and vertical blanking is off; the
    // caller passes register 12 bit 0 as `h40`.
    bool active = (vdp_state.regs[1] & 0x40) && !vdp_state.vblank;
    if (active) return h40 ? 18 : 16;
    return h40 ? 205 : 167;
}

void vdp_line_start() {
    vdp_timing.hint_passed = 0;
    // On the line just before the first visible one, vertical blanking ends and the H counter
    // reloads from register 10.
    if (vdp_timing.line == vdp_timing.line_first - 1) {
        vdp_state.vblank = 0;
        vdp_state.hint_counter = vdp_state.regs[10];
    }
}

void vdp_vint() {
    // `vint_pending` is set whatever register 1 says; bit 5 only decides whether the 68000 gets
    // level 6.
    if (vdp_timing.line != vdp_timing.line_vblank) return;
    vdp_state.vblank = 1;
    vdp_state.vint_pending = 1;
    if (vdp_state.regs[1] & 0x20) cpu68k_interrupt(6);
}

void vdp_hint() {
    int line = int(vdp_timing.line);
    int first = int(vdp_timing.line_first);
    int vbl = int(vdp_timing.line_vblank);

    vdp_timing.hint_passed = 1;
    if (line >= first && line < vbl) vdp_state.hblank = 1;
    // The counter also reloads on every blanking line past `line_vblank`, so it starts each frame
    // from register 10.
    if (line == first - 1 || line > vbl) vdp_state.hint_counter = vdp_state.regs[10];
    if (vdp_state.regs[0] & 0x10) {
        // With register 10 at 2, the counter goes 2, 1, 0, and the third line fires and reloads:
        // one interrupt every third line.
        if (vdp_state.hint_counter != 0) {
            vdp_state.hint_counter--;
        } else {
            vdp_state.hint_counter = vdp_state.regs[10];
            // The counter runs on every line, but level 4 is raised only from line_first - 1 to
            // line_vblank - 2.
            if (line >= first - 1 && line < vbl - 1) cpu68k_interrupt(4);
            // An overshoot of the 68000 past this point is dropped, so the handler
            // starts at the same place on the line whatever ran before it.
            cpu68k_clocks = vdp_timing.line_clock + vdp_hint_clock();
        }
    }
    if (vdp_state.dma_bytes != 0) {
        // Each line drains its share; reaching or passing zero ends the DMA and clears `dma_busy`.
        int32_t left = vdp_state.dma_bytes - vdp_dma_bytes_per_line(vdp_state.regs[12] & 1);
        if (left <= 0) {
            vdp_state.dma_bytes = 0;
            vdp_state.dma_busy = 0;
        } else {
            vdp_state.dma_bytes = left;
        }
    }
}

void vdp_line_end() {
    uint32_t line = vdp_timing.line;
    // `hblank` is cleared at the end of each display line, matching where `vdp_hint` set it.
    if (line >= vdp_timing.line_first && line < vdp_timing.line_vblank) vdp_state.hblank = 0;
}

uint32_t vdp_next_line() {
    vdp_timing.line_clock += vdp_timing.cpl;
    return ++vdp_timing.line;
}
