// Speed of the block-cached 68000 run loop, in emulated 68000 clocks per host second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>

#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "machine/mem68k_map.h"
#include "tests/support/cpu68k_test.h"

namespace {

constexpr int32_t FRAME_CLOCKS = 487 * 262;
constexpr double NTSC_68000_HZ = 53693175.0 / 7.0;

constexpr uint32_t TIGHT_LOOP = 0x2000;
constexpr uint32_t MIXED_LOOP = 0x1000;

void code_at(uint8_t* mem, uint32_t a, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        mem[a] = uint8_t(w >> 8);
        mem[a + 1] = uint8_t(w);
        a += 2;
    }
}

bool set_up(uint32_t start) {
    if (cpu68k_init() != 0) return false;
    mem68k_init();
    uint8_t* mem = cpu68k_test_install_memory();
    if (!mem) return false;
    std::memset(mem, 0, 0x10000);
    code_at(mem, 0, {0x00FF, 0x8000, 0x0000, uint16_t(start)});

    // ADDQ.L #1,D0; DBF D1,back; BRA.B to the start.
    code_at(mem, TIGHT_LOOP, {0x5280, 0x51C9, 0xFFFC, 0x60F8});

    // MOVEA.L #0x8000,A0; MOVEA.L #0xFF0000,A1; MOVEQ #15,D1
    code_at(mem, MIXED_LOOP, {0x207C, 0x0000, 0x8000, 0x227C, 0x00FF, 0x0000, 0x720F});
    // inner: MOVE.L (A0)+,D2; MOVE.W D2,(A1)+; ADDQ.W #1,D3; CMP.W D3,D4; TST.L D2;
    //        CMPI.W #7,D3; MOVE.L D2,D5; DBF D1,inner
    code_at(mem, MIXED_LOOP + 0x0E, {0x2418, 0x32C2, 0x5243, 0xB843, 0x4A82, 0x0C43, 0x0007, 0x2A02, 0x51C9, 0xFFEE});
    // BSR.B sub; BRA.B to the start; sub: MOVE.L D0,-(A7); MOVE.L (A7)+,D0; RTS
    code_at(mem, MIXED_LOOP + 0x22, {0x6102, 0x60DA, 0x2F00, 0x201F, 0x4E75});
    cpu68k_halted = 0;
    cpu68k_reset();
    return cpu68k_regs.pc == start;
}

void run_loop(benchmark::State& state, uint32_t start) {
    if (!set_up(start)) {
        state.SkipWithError("set-up failed");
        return;
    }
    double clocks = 0;
    for (auto _ : state) {
        int32_t over = cpu68k_execute(FRAME_CLOCKS);
        clocks += double(FRAME_CLOCKS + over);
        cpu68k_take_clocks();
        if (cpu68k_halted) {
            state.SkipWithError("the CPU halted");
            return;
        }
    }
    state.counters["clocks_per_second"] = benchmark::Counter(clocks, benchmark::Counter::kIsRate);
    state.counters["times_realtime"] = benchmark::Counter(clocks / NTSC_68000_HZ, benchmark::Counter::kIsRate);
}

void BM_TightRomLoop(benchmark::State& state) { run_loop(state, TIGHT_LOOP); }
void BM_MixedLoop(benchmark::State& state) { run_loop(state, MIXED_LOOP); }

BENCHMARK(BM_TightRomLoop);
BENCHMARK(BM_MixedLoop);

}  // namespace

BENCHMARK_MAIN();
