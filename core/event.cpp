/*
 * Walks one frame as five events per line, the 68000 executing in slices whose budget is the
 * distance to the next event's clock. run_due_events performs each due event in the order line
 * start, V interrupt point, H interrupt point, render, line end. After the line end it wraps to
 * the V point, because line_end already runs the next line's start. At the last line the sound,
 * display, VDP and Z80 frames end; otherwise the event clocks shift by one line. DMA stalls add
 * clocks through event_advance_clocks, so the same events fire.
 */
#include "core/event.h"

#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

event_state_t event_state;

namespace {

// Bytes of a DMA that drain in one line: few while the display is being drawn,
// many while it is blanked or switched off.
int32_t dma_bytes_per_line(bool h40) {
    // Register 1 bit 0x40 enables the display. In H40, a drawn line drains 18 bytes and a blanked
    // one 205.
    bool active = (vdp_state.regs[1] & 0x40) && !vdp_state.vblank;
    if (active) return h40 ? 18 : 16;
    return h40 ? 205 : 167;
}

void line_start() {
    int line = int(vdp_timing.line);
    if (line == 0) sound_start_frame();
    // On the line before the first displayed line, vertical blank ends and the H counter starts
    // over from register 10.
    if (line == int(vdp_timing.line_first) - 1) {
        vdp_state.vblank = 0;
        event_state.hint_counter = vdp_state.regs[10];
    }
}

void vint_point() {
    if (vdp_timing.line != vdp_timing.line_vblank) return;
    vdp_state.vblank = 1;
    vdp_state.vint_pending = 1;
    // vint_pending is set on every frame; level 6 is raised only when register 1 bit 0x20 allows
    // it.
    if (vdp_state.regs[1] & 0x20) cpu68k_interrupt(6);
}

void hint_point() {
    int line = int(vdp_timing.line);
    int first = int(vdp_timing.line_first);
    int vbl = int(vdp_timing.line_vblank);

    if (line >= first && line < vbl) vdp_state.hblank = 1;
    // With register 10 at 2, the counter reloads to 2 and drops to 1 on that line, and drops to 0
    // on the next. On the third line it reloads and raises level 4: one interrupt every three
    // lines, while register 0 bit 0x10 is set.
    if (line == first - 1 || line > vbl) event_state.hint_counter = vdp_state.regs[10];
    if (vdp_state.regs[0] & 0x10) {
        if (event_state.hint_counter != 0) {
            event_state.hint_counter--;
        } else {
            event_state.hint_counter = vdp_state.regs[10];
            // Level 4 is raised only from the line before the first displayed line up to two lines
            // before vertical blank; the counter still reloads outside that range.
            if (line >= first - 1 && line < vbl - 1) cpu68k_interrupt(4);
            // An overshoot of the 68000 past this point is dropped, so the handler
            // starts at the same place on the line whatever ran before it.
            cpu68k_clocks = vdp_timing.event_clocks[EVENT_HINT];
        }
    }
    if (vdp_state.dma_bytes != 0) {
        // A DMA left over after this line's share is cleared, along with its busy flag. Register
        // 12 bit 0 picks the H40 rate.
        int32_t left = vdp_state.dma_bytes - dma_bytes_per_line(vdp_state.regs[12] & 1);
        if (left <= 0) {
            vdp_state.dma_bytes = 0;
            vdp_state.dma_busy = 0;
        } else {
            vdp_state.dma_bytes = left;
        }
    }
}

void render_point() {
    display_render_line(int(vdp_timing.line) - int(vdp_timing.line_first) + 1);
}

void line_end() {
    uint32_t line = vdp_timing.line;
    if (line >= vdp_timing.line_first && line < vdp_timing.line_vblank) vdp_state.hblank = 0;
    cpuz80_sync();
    sound_update_line();   // reads the line that ends
    vdp_timing.line = ++line;
    // The Z80's interrupt is pulsed once, as the vertical blank line begins.
    if (line == vdp_timing.line_vblank) cpuz80_pulse_irq();
    if (line == vdp_timing.lines_total) {
        sound_end_frame();
        display_end_frame();
        vdp_endframe();
        cpuz80_end_frame();
        cpu68k_take_clocks();
        event_state.frame_count++;
    } else {
        // On any other line, every event moves one line's clocks later.
        for (int32_t& clock : vdp_timing.event_clocks) clock += vdp_timing.cpl;
    }
    line_start();
}

// Performs the event at the event index and every following one whose clock has
// come; stops with the event index at the first one that lies ahead.
void run_due_events() {
    for (;;) {
        int index = vdp_timing.event_index;
        switch (index) {
        case EVENT_LINE_START: line_start(); break;
        case EVENT_VINT:       vint_point(); break;
        case EVENT_HINT:       hint_point(); break;
        case EVENT_RENDER:     render_point(); break;
        default:               line_end(); break;
        }
        // After the line end the walk goes to the V point, since line_end has already run
        // line_start.
        int next = index == EVENT_LINE_END ? EVENT_VINT : index + 1;
        vdp_timing.event_index = next;
        // A budget of zero or less means the next event is already due, so the loop performs it
        // too.
        event_state.clocks_to_next = vdp_timing.event_clocks[next] - cpu68k_clocks;
        if (event_state.clocks_to_next > 0) return;
    }
}

}  // namespace

void event_run_frame() {
    uint32_t frame = event_state.frame_count;
    for (;;) {
        while (event_state.clocks_to_next > 0) {
            // The negated result of cpu68k_execute becomes the new budget; once it is zero or
            // below, the due events run.
            event_state.clocks_to_next = -cpu68k_execute(event_state.clocks_to_next);
            if (cpu68k_halted) return;
        }
        run_due_events();
        // frame_count changes only in line_end at the frame's last line.
        if (event_state.frame_count != frame) return;
    }
}

void event_advance_clocks(int32_t clocks) {
    cpu68k_clocks += clocks;
    if (vdp_timing.event_clocks[vdp_timing.event_index] > cpu68k_clocks) return;
    run_due_events();
}

void event_freeze_for_dma(int32_t bytes) {
    if (bytes <= 0 || cpuz80_in_run) return;
    bool h40 = vdp_state.regs[12] & 1;
    cpu68k_hold_irq = 1;
    while (bytes > 0) {
        int32_t left = vdp_timing.event_clocks[EVENT_LINE_END] - cpu68k_clocks;
        if (left < 0) left = 0;
        float rate = float(dma_bytes_per_line(h40));
        // With 200 clocks left, cpl 400 and rate 18, movable is 9: 20 bytes advance the full 200
        // clocks and leave 11 for the next line. When no clocks are left, movable is 0, so a zero
        // advance runs the line end and moves on.
        int32_t movable = int32_t(float(left) / float(vdp_timing.cpl) * rate);
        if (bytes >= movable) {
            event_advance_clocks(left);
            bytes -= movable;
        } else {
            // The remaining bytes take their share of the line's clocks. For example, 5 of 18
            // movable bytes over 400 clocks advance 111.
            event_advance_clocks(int32_t(float(bytes) / float(movable) * float(left)));
            bytes = 0;
        }
    }
    cpu68k_hold_irq = 0;
}

void event_restart_line() {
    // A zero budget makes event_run_frame skip the 68000 and run the due events at once.
    event_state.clocks_to_next = 0;
}

void event_reset_frame_count() {
    event_state.frame_count = 0;
}
