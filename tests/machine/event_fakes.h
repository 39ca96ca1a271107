#pragma once
// Recording stand-ins for everything the frame walk calls but the VDP, which is the
// real one: the walk and the VDP's work at its points are tested together.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct trace_entry {
    std::string what;   // "sound_start_frame", "render", "irq", ...
    int32_t clocks;     // cpu68k_clocks when it happened
    int line;           // vdp_timing.line when it happened
    int value;          // render: display line; irq: level; execute: budget
    int aux;            // irq: cpu68k_hold_irq; render: vdp_state.dma_bytes
};

extern std::vector<trace_entry> trace;

// How the fake 68000 spends a budget: returns the clocks it ran (the default runs the
// budget exactly). It may also set cpu68k_halted.
extern std::function<int32_t(int32_t budget)> fake_cpu_run;

// Puts the fakes and the frame walk in the state a machine reset leaves them in,
// with the given region (bit 0: PAL).
void fake_machine_reset(int region);

// Number of trace entries named `what`.
int trace_count(const std::string& what);
