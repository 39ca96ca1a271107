// Interpreter speed on a busy loop the speed-ups do not recognise: loads, ALU, memory
// through the page tables, a CB and an ED instruction, and a conditional jump.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/memz80_map.h"
#include "z80/cpuz80.h"
#include "z80/memz80.h"
#include "z80/z80.h"

namespace {

const uint8_t LOOP[] = {
    0x21, 0x00, 0x10,  // LD HL,0x1000
    0x06, 0x40,        // LD B,0x40
    0x7E,              // loop: LD A,(HL)
    0x87,              // ADD A,A
    0xCB, 0x27,        // SLA A
    0x77,              // LD (HL),A
    0x23,              // INC HL
    0xED, 0x44,        // NEG
    0xE6, 0x0F,        // AND 0x0F
    0x10, 0xF4,        // DJNZ loop
    0xC3, 0x00, 0x00,  // JP 0
};

void BM_Z80Frame(benchmark::State& state) {
    memz80_init();
    cpuz80_reset();
    std::memcpy(cpuz80_ram, LOOP, sizeof LOOP);
    z80_context.pc = 0;
    int64_t cycles = 0;
    for (auto _ : state) cycles += z80_execute(59659);  // one NTSC frame of Z80 time
    state.counters["T-states/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80Frame);

}  // namespace

BENCHMARK_MAIN();
