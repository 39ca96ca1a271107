// Host time of one emulated frame with each renderer on a busy scene: both planes
// fully patterned and scrolled, the window off, and 80 sprites of mixed sizes.
#include <benchmark/benchmark.h>

#include <random>

#include "scene.h"
#include "vdp/vdp.h"

namespace {

void busy_scene(bool h40) {
    scene_standard(h40);
    std::mt19937 rng(7);
    // 512 patterns of random pixels, a quarter of them transparent.
    for (uint32_t a = 0; a < 512 * 32; a++) {
        uint8_t b = uint8_t(rng());
        if ((b & 0xF0) < 0x40) b &= 0x0F;
        if ((b & 0x0F) < 0x04) b &= 0xF0;
        vdp_state.vram[a] = b;
    }
    for (int r = 0; r < 32; r++) {
        for (int col = 0; col < 32; col++) {
            put_name(PLANE_A, 32, col, r, uint16_t(rng() & 0xF9FF & ~0x0600));
            put_name(PLANE_B, 32, col, r, uint16_t(rng() & 0xF9FF & ~0x0600));
        }
    }
    for (int line = 0; line < 224; line++) {
        set_hscroll(line, 0, uint16_t(line * 3));
        set_hscroll(line, 1, uint16_t(-line));
    }
    set_vscroll(0, 5);
    set_vscroll(1, 17);
    for (int i = 0; i < 80; i++) {
        int w = i % 4 + 1, h = (i / 4) % 4 + 1;
        put_sprite(SPRITES, i, uint16_t(128 + (i * 37) % 240), w, h, i < 79 ? i + 1 : 0,
                   uint16_t((rng() & 0xF800) | (rng() % 480)), uint16_t(120 + (i * 53) % 330));
    }
}

void BM_LineRendererFrame(benchmark::State& state) {
    busy_scene(state.range(0) != 0);
    for (auto _ : state) {
        for (int n = 0; n < 224; n++) vdp_render_line(frame, FRAME_STRIDE, n);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "H40" : "H32");
}

void BM_CellRendererFrame(benchmark::State& state) {
    busy_scene(state.range(0) != 0);
    for (auto _ : state) {
        render_cells();
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "H40" : "H32");
}

void BM_CellRendererFrameShadowHighlight(benchmark::State& state) {
    busy_scene(true);
    vdp_state.regs[12] |= 0x08;
    for (auto _ : state) {
        render_cells();
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_LineRendererFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellRendererFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellRendererFrameShadowHighlight)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
