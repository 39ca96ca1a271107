#include "machine/event.h"

#include "cpu68k/cpu68k.h"
#include "machine/io.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

event_state_t event_state;

namespace {

event_display_hooks display_hooks;

void line_start() {
    if (vdp_timing.line == 0) sound_start_frame();
    vdp_line_start();
}

void render_point() {
    if (display_hooks.render_line)
        display_hooks.render_line(int(vdp_timing.line) - int(vdp_timing.line_first) + 1);
}

void frame_end() {
    sound_end_frame();
    if (display_hooks.end_frame) display_hooks.end_frame();
    vdp_endframe();
    event_restart_line();
    cpuz80_end_frame();
    // The frame's 68000 clock count goes to the armed pad timers as cpu68k_take_clocks hands it
    // over.
    io_take_clocks(cpu68k_take_clocks());
    event_state.frame_count++;
}

void line_end() {
    vdp_line_end();
    cpuz80_sync();
    sound_update_line();   // reads the line that ends
    uint32_t line = vdp_next_line();
    if (line == vdp_timing.line_vblank) cpuz80_pulse_irq();
    if (line == vdp_timing.lines_total) {
        frame_end();
    } else {
        // Moving every clock on by cpl keeps each one absolute within the frame.
        for (int32_t& clock : event_state.event_clocks) clock += vdp_timing.cpl;
    }
    // The next line's start runs here, so run_due_events skips from the line end straight to the
    // V-interrupt point.
    line_start();
}

// Performs the event at the event index and every following one whose clock has
// come; stops with the event index at the first one that lies ahead.
void run_due_events() {
    for (;;) {
        int index = event_state.event_index;
        switch (index) {
        case EVENT_LINE_START: line_start(); break;
        case EVENT_VINT:       vdp_vint(); break;
        case EVENT_HINT:       vdp_hint(); break;
        case EVENT_RENDER:     render_point(); break;
        default:               line_end(); break;
        }
        int next = index == EVENT_LINE_END ? EVENT_VINT : index + 1;
        event_state.event_index = next;
        event_state.clocks_to_next = event_state.event_clocks[next] - cpu68k_clocks;
        // Events that share a clock run in the same call; the first one still ahead ends it.
        if (event_state.clocks_to_next > 0) return;
    }
}

}  // namespace

void event_run_frame() {
    uint32_t frame = event_state.frame_count;
    for (;;) {
        while (event_state.clocks_to_next > 0) {
            event_state.clocks_to_next = -cpu68k_execute(event_state.clocks_to_next);
            if (cpu68k_halted) return;
        }
        run_due_events();
        // frame_count changes only in frame_end, so the loop stops right after the next frame's
        // line start.
        if (event_state.frame_count != frame) return;
    }
}

void event_advance_clocks(int32_t clocks) {
    cpu68k_clocks += clocks;
    // While the current event still lies ahead, no event runs.
    if (event_state.event_clocks[event_state.event_index] > cpu68k_clocks) return;
    run_due_events();
}

void event_freeze_for_dma(int32_t bytes) {
    if (bytes <= 0 || cpuz80_in_run) return;
    bool h40 = vdp_state.regs[12] & 1;
    cpu68k_hold_irq = 1;
    while (bytes > 0) {
        int32_t left = event_state.event_clocks[EVENT_LINE_END] - cpu68k_clocks;
        if (left < 0) left = 0;
        float rate = float(vdp_dma_bytes_per_line(h40));
        // With cpl 488, rate 18 and left 244, movable is 9. For 20 bytes, the stall first runs to
        // the line end, leaving 11. The next full line moves 18, so it advances 11/18*488 = 298
        // clocks.
        int32_t movable = int32_t(float(left) / float(vdp_timing.cpl) * rate);
        if (bytes >= movable) {
            event_advance_clocks(left);
            bytes -= movable;
        } else {
            event_advance_clocks(int32_t(float(bytes) / float(movable) * float(left)));
            bytes = 0;
        }
    }
    cpu68k_hold_irq = 0;
}

void event_restart_line() {
    int32_t* c = event_state.event_clocks;
    c[EVENT_LINE_START] = 0;
    c[EVENT_VINT] = VDP_VINT_CLOCK;
    c[EVENT_HINT] = vdp_hint_clock();
    c[EVENT_RENDER] = vdp_render_clock();
    c[EVENT_LINE_END] = vdp_line_end_clock();
    event_state.event_index = EVENT_LINE_START;
    // 0 makes the line start due at once.
    event_state.clocks_to_next = 0;
}

void event_reset_frame_count() {
    event_state.frame_count = 0;
}

void event_set_display(const event_display_hooks& hooks) {
    display_hooks = hooks;
}
