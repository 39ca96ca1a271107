/*
 * Records every call the frame walk makes into the 68000, Z80, sound, pad timers and display,
 * while the VDP and the walk themselves are real. Each entry is stamped with the 68000 clock and
 * the VDP line at that moment. fake_machine_reset zeroes the VDP and walk state, sets the region,
 * rebuilds mode and line timing, and hooks the recording display in. cpu68k_execute spends each
 * budget through fake_cpu_run.
 */
#include "event_fakes.h"

#include <cstring>

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "machine/io.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

std::vector<trace_entry> trace;
std::function<int32_t(int32_t)> fake_cpu_run;

cpu68k_state cpu68k_regs;
uint8_t* cpu68k_ram;
int32_t cpu68k_clocks;
int cpu68k_halted;
int cpu68k_hold_irq;
uint8_t cpuz80_in_run;

namespace {

void record(const char* what, int value = 0, int aux = 0) {
    trace.push_back({what, cpu68k_clocks, int(vdp_timing.line), value, aux});
}

void render_line(int line) { record("render", line, vdp_state.dma_bytes); }
void end_frame() { record("display_end_frame"); }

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
    std::memset(&event_state, 0, sizeof event_state);
    vdp_setmode();
    vdp_resetlinetiming();
    event_restart_line();
    event_set_display({render_line, end_frame});
    cpu68k_clocks = 0;
    cpu68k_halted = 0;
    cpu68k_hold_irq = 0;
}

// The return value is the overshoot: a budget of 375 run as 455 returns 80, and a halt after 300
// clocks returns -75.
int32_t cpu68k_execute(int32_t budget) {
    record("execute", budget);
    int32_t ran = fake_cpu_run ? fake_cpu_run(budget) : budget;
    cpu68k_clocks += ran;
    return ran - budget;
}

// Zeroing the count makes the next frame's clocks start from 0.
int32_t cpu68k_take_clocks() {
    record("cpu68k_take_clocks");
    int32_t clocks = cpu68k_clocks;
    cpu68k_clocks = 0;
    return clocks;
}

void io_take_clocks(int32_t frame_clocks) { record("io_take_clocks", frame_clocks); }

void cpu68k_interrupt(int level) {
    // aux keeps the hold flag, so tests can see whether an interrupt was raised inside a DMA
    // stall.
    record("irq", level, cpu68k_hold_irq);
}

void cpuz80_sync() { record("cpuz80_sync"); }
void cpuz80_pulse_irq() { record("cpuz80_pulse_irq"); }
void cpuz80_end_frame() { record("cpuz80_end_frame"); }
void sound_start_frame() { record("sound_start_frame"); }
void sound_update_line() { record("sound_update_line"); }
void sound_end_frame() { record("sound_end_frame"); }
