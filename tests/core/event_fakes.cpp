#include "event_fakes.h"

#include <cstring>

#include "core/emu.h"
#include "core/event.h"
#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

std::vector<trace_entry> trace;
// When set, returns the clocks actually run for a given budget; when null, the CPU runs exactly
// its budget.
std::function<int32_t(int32_t)> fake_cpu_run;

vdp_state_t vdp_state;
vdp_timing_t vdp_timing;
cpu68k_state cpu68k_regs;
int32_t cpu68k_clocks;
int cpu68k_halted;
int cpu68k_hold_irq;
uint8_t cpuz80_in_run;
int32_t emu_region;

namespace {

// value and aux carry the call's details: the budget for execute, the level and hold flag for an
// interrupt, the line and DMA byte count for a render.
void record(const char* what, int value = 0, int aux = 0) {
    trace.push_back({what, cpu68k_clocks, int(vdp_timing.line), value, aux});
}

}  // namespace

int trace_count(const std::string& what) {
    int n = 0;
    for (const trace_entry& e : trace) n += e.what == what;
    return n;
}

void fake_machine_reset(int region) {
    trace.clear();
    fake_cpu_run = nullptr;
    emu_region = region;
    std::memset(&vdp_state, 0, sizeof vdp_state);
    std::memset(&vdp_timing, 0, sizeof vdp_timing);
    // Event state is zeroed before vdp_resetlinetiming, which calls event_restart_line on it.
    std::memset(&event_state, 0, sizeof event_state);
    vdp_setmode();
    vdp_resetlinetiming();
    cpu68k_clocks = 0;
    cpu68k_halted = 0;
    cpu68k_hold_irq = 0;
}

// The timing a real VDP derives: 224 visible lines and 487 clocks per line.
void vdp_setmode() {
    bool pal = emu_region & 1;
    vdp_timing.fps = pal ? 50 : 60;
    vdp_timing.lines_total = pal ? 312 : 262;
    vdp_timing.lines_visible = 224;
    vdp_timing.line_first = pal ? 54 : 19;
    vdp_timing.line_vblank = vdp_timing.line_first + 224;
    vdp_timing.cpl = 487;
}

void vdp_resetlinetiming() {
    // Event clocks within one 487-clock line: 0, 38, 413, 449 and 487; event_index starts again at
    // the first.
    const int32_t line0[5] = {0, 38, 487 - 74, 487 - 38, 487};
    std::memcpy(vdp_timing.event_clocks, line0, sizeof line0);
    vdp_timing.event_index = 0;
    event_restart_line();
}

void vdp_endframe() {
    record("vdp_endframe");
    vdp_resetlinetiming();
    // The line is cleared after the record, so the vdp_endframe entry shows the line the frame
    // ended on.
    vdp_timing.line = 0;
}

int32_t cpu68k_execute(int32_t budget) {
    record("execute", budget);
    int32_t ran = fake_cpu_run ? fake_cpu_run(budget) : budget;
    cpu68k_clocks += ran;
    // Example: budget 100 with a fake that runs 110 adds 110 to the clock count and returns 10;
    // with no fake it returns 0.
    return ran - budget;
}

void cpu68k_take_clocks() {
    record("cpu68k_take_clocks");
    // Recorded before zeroing, so the entry shows the clocks that were taken.
    cpu68k_clocks = 0;
}

void cpu68k_interrupt(int level) {
    record("irq", level, cpu68k_hold_irq);
}

void display_render_line(int line) { record("render", line, vdp_state.dma_bytes); }
void display_end_frame() { record("display_end_frame"); }
void cpuz80_sync() { record("cpuz80_sync"); }
void cpuz80_pulse_irq() { record("cpuz80_pulse_irq"); }
void cpuz80_end_frame() { record("cpuz80_end_frame"); }
void sound_start_frame() { record("sound_start_frame"); }
void sound_update_line() { record("sound_update_line"); }
void sound_end_frame() { record("sound_end_frame"); }
