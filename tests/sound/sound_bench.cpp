// Speed of the frame-end rendering of the sound module (PSG, six FM channels, clamp,
// doubling, hand-over) under three loads. Not a test: run by hand.
//
//   sound_bench [benchmark options]         host time per frame
//   sound_bench --frames LOAD N             N frames of one load (idle, typical, worst,
//                                           worst-moving),
//                                           for counting instructions with callgrind:
//     valgrind --tool=callgrind --toggle-collect='sound_end_frame()' sound_bench --frames worst 100
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/runtime.h"
#include "sound/sound.h"
#include "vdp/vdp.h"

namespace {

void ym(int part, int reg, int value) {
    sound_ym2612_write(part ? 2 : 0, reg);
    sound_ym2612_write(part ? 3 : 1, value);
}

// A four-operator voice on a channel, every operator at full level and keyed on.
void voice(int channel, int algorithm, int fnum, int block, int decay) {
    int part = channel / 3, c = channel % 3;
    for (int op = 0; op < 4; op++) {
        int o = op * 4 + c;
        ym(part, 0x30 + o, 0x01 + op);
        ym(part, 0x40 + o, op == 3 ? 0x00 : 0x18);
        ym(part, 0x50 + o, 0x1F);
        ym(part, 0x60 + o, decay);
        ym(part, 0x70 + o, 0x00);   // notes hold at their sustain level
        ym(part, 0x80 + o, decay ? 0xEF : 0x0F);
    }
    ym(part, 0xB0 + c, 0x20 | algorithm);
    ym(part, 0xA4 + c, block << 3 | fnum >> 8);
    ym(part, 0xA0 + c, fnum & 0xFF);
    ym(0, 0x28, 0xF0 | (part ? 4 : 0) | c);
}

void setup(const char* load) {
    system_set_fps(60);
    vdp_timing.clock_master = 53693100;
    vdp_timing.lines_total = 262;
    sound_init();
    bool moving = std::strcmp(load, "worst-moving") == 0;
    if (std::strcmp(load, "worst") == 0 || moving) {
        // Six channels in algorithm 7, every operator sounding; four PSG channels on. In
        // "worst-moving" every envelope keeps falling (slow decays to a low sustain level).
        for (int ch = 0; ch < 6; ch++) voice(ch, 7, 600 + 50 * ch, 4, moving ? 0x02 : 0);
        for (int v : {0x8C, 0x08, 0x90, 0xA3, 0x05, 0xB0, 0xC7, 0x03, 0xD0, 0xE4, 0xF0}) sound_psg_write(v);
    } else if (std::strcmp(load, "typical") == 0) {
        // Five FM channels in the common algorithms with decaying notes, two PSG tones and
        // the DAC on channel 5.
        const int algorithms[5] = {4, 2, 0, 5, 3};
        for (int ch = 0; ch < 5; ch++) voice(ch, algorithms[ch], 500 + 70 * ch, 3 + ch % 3, 0x04);
        for (int v : {0x8C, 0x08, 0x94, 0xA3, 0x05, 0xB6}) sound_psg_write(v);
        ym(0, 0x2B, 0x80);
        ym(0, 0x2A, 0xA0);
    }
}

// One frame as the scheduler walks it; the lines' DAC and timer steps included.
void run_frame() {
    sound_start_frame();
    for (uint32_t l = 0; l < vdp_timing.lines_total; l++) {
        vdp_timing.line = l;
        sound_update_line();
    }
    sound_end_frame();
}

void frame_end(benchmark::State& state, const char* load) {
    setup(load);
    for (auto _ : state) {
        state.PauseTiming();
        sound_start_frame();
        state.ResumeTiming();
        sound_end_frame();
        benchmark::DoNotOptimize(sound_view_output().left[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void whole_frame(benchmark::State& state, const char* load) {
    setup(load);
    for (auto _ : state) {
        run_frame();
        benchmark::DoNotOptimize(sound_view_output().left[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(frame_end, idle, "idle");
BENCHMARK_CAPTURE(frame_end, typical, "typical");
BENCHMARK_CAPTURE(frame_end, worst, "worst");
BENCHMARK_CAPTURE(frame_end, worst_moving, "worst-moving");
BENCHMARK_CAPTURE(whole_frame, worst, "worst");

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--frames") == 0) {
        setup(argv[2]);
        int frames = std::atoi(argv[3]);
        for (int f = 0; f < frames; f++) run_frame();
        std::printf("%d frames of %s\n", frames, argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
