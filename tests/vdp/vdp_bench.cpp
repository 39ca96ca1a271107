// Host time of one emulated frame with each renderer on a busy scene (both planes fully
// patterned and scrolled, the window off, 80 sprites of mixed sizes), on a text screen
// (a few lines of text on plane A over a blank plane B) and on a window-heavy screen
// (text in a full-height window beside a scrolled plane A). The line renderer draws
// each line at once, as when the VDP changes between every two lines, or hands the
// lines over and draws them together, as when nothing changes during the frame.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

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

// A font of 64 glyphs from pattern 1 on, with transparent pixels, and `rows` lines of
// text across the table at `base` (64 cells a row).
void put_text(uint32_t base, int first_row, int rows, bool high) {
    std::mt19937 rng(3);
    for (uint32_t a = 32; a < 65 * 32; a++) {
        uint8_t b = uint8_t(rng());
        vdp_state.vram[a] = (b & 0x11) == 0 ? uint8_t(b & 0xF0) : 0;
    }
    for (int r = first_row; r < first_row + rows; r++)
        for (int col = 0; col < 38; col++)
            put_name(base, 64, col, r, name(1 + (r * 7 + col) % 64, 0, high));
}

void text_scene() {
    scene_standard(true);
    vdp_state.regs[16] = 0x01;   // 64 x 32 cells
    put_text(PLANE_A, 2, 6, true);
}

void window_scene() {
    busy_scene(true);
    vdp_state.regs[17] = 0x8A;   // the window right of column 20
    put_text(WINDOW, 0, 28, false);
}

void line_renderer(benchmark::State& state, void (*scene)(), bool deferred) {
    scene();
    for (auto _ : state) {
        for (int n = 0; n < 224; n++) {
            if (deferred)
                vdp_defer_line(frame, FRAME_STRIDE, n);
            else
                vdp_render_line(frame, FRAME_STRIDE, n);
        }
        vdp_flush_lines();
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}

void BM_LineRendererFrame(benchmark::State& state) {
    bool h40 = state.range(0) != 0;
    line_renderer(state, h40 ? [] { busy_scene(true); } : [] { busy_scene(false); }, state.range(1) != 0);
    state.SetLabel(std::string(h40 ? "H40" : "H32") + (state.range(1) ? ", deferred" : ", at once"));
}

void BM_LineRendererText(benchmark::State& state) {
    line_renderer(state, text_scene, state.range(0) != 0);
    state.SetLabel(state.range(0) ? "deferred" : "at once");
}

void BM_LineRendererWindow(benchmark::State& state) {
    line_renderer(state, window_scene, state.range(0) != 0);
    state.SetLabel(state.range(0) ? "deferred" : "at once");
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

void BM_CellRendererText(benchmark::State& state) {
    text_scene();
    for (auto _ : state) {
        render_cells();
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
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

BENCHMARK(BM_LineRendererFrame)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineRendererText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineRendererWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellRendererFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellRendererText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellRendererFrameShadowHighlight)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
