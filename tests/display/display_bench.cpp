// Cost of presenting one emulated frame: palette conversion and the picture looked up
// into the drawn buffer (unfiltered), or uploaded with its colour table and drawn as a
// textured rectangle (filtered); and of the kit's drawing paths alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/runtime.h"
#include "display/display.h"
#include "host/video.h"
#include "platform/gsScreen.h"
#include "vdp/vdp.h"

namespace {

// Times how long it takes to present one emulated frame, and also the single textured-rectangle
// draws alone. display_up brings the display up headless for region 'U', with the line renderer,
// the counter off, 224 visible lines and H40 (regs[12] = 0x81). It fills display_frame with seeded
// pseudo-random indices and CRAM with a fixed byte pattern, and its destructor shuts the display
// down. Each benchmark builds its own display_up, reports the drawn pixels per iteration as items,
// and reads one pixel through DoNotOptimize so the drawing is kept.
struct display_up {
    display_up() {
        // The headless mode is requested before display_init sets the display up, as the display
        // tests also do.
        video_request_mode(VIDEO_MODE_HEADLESS);
        display_init('U');
        system_edit_settings([&](settings_record& s) {
            s.renderer = 0;
            s.frame_counter = 0;
        });
        vdp_timing.lines_visible = 224;
        vdp_state.regs[12] = 0x81;
        // A fixed seed makes every run present the same picture. The linear congruential step
        // takes its top byte, masked to 0x3F, giving indices 0-63, the range of the 64 CRAM
        // entries.
        uint32_t seed = 12345;
        for (uint8_t& b : display_frame) {
            seed = seed * 1103515245 + 12345;
            b = uint8_t(seed >> 24 & 0x3F);
        }
        // i * 37 is truncated to a byte, which fills all 128 CRAM bytes (64 words) with varied
        // values.
        for (int i = 0; i < 128; i++) vdp_state.cram[i] = uint8_t(i * 37);
    }
    ~display_up() { display_shutdown(); }
};

void BM_PresentEmulatedFrame(benchmark::State& state) {
    display_up up;
    for (auto _ : state) {
        // The palette is converted inside the loop, so the measured cost covers conversion plus
        // presentation.
        display_convert_palette();
        display_present_frame(0);
        benchmark::DoNotOptimize(display_gs->pixel(100, 100));
    }
    state.SetItemsProcessed(state.iterations() * 320 * 224);
}
BENCHMARK(BM_PresentEmulatedFrame);

void BM_PresentFilteredFrame(benchmark::State& state) {
    display_up up;
    // The filter sends presentation through the texture upload and draw; it is turned back off
    // after the loop.
    system_edit_settings([&](settings_record& s) { s.video_filter = 1; });
    for (auto _ : state) {
        display_convert_palette();
        display_present_frame(0);
        benchmark::DoNotOptimize(display_gs->pixel(100, 100));
    }
    system_edit_settings([&](settings_record& s) { s.video_filter = 0; });
    state.SetItemsProcessed(state.iterations() * 320 * 224);
}
BENCHMARK(BM_PresentFilteredFrame);

void BM_PictureRectangleOnly(benchmark::State& state) {
    display_up up;
    // The palette is converted and both textures uploaded once, outside the loop, so only the
    // rectangle draw is timed.
    display_convert_palette();
    const texture_slot& pic = display_textures[TEXTURE_PICTURE];
    const texture_slot& clut = display_textures[TEXTURE_CLUT];
    display_gs->uploadTexture(pic.address, pic.buffer_width, 0, 0, pic.psm, pic.pixels, pic.width, pic.height);
    display_gs->uploadTexture(clut.address, clut.buffer_width, 0, 0, clut.psm, clut.pixels, clut.width,
                              clut.height);
    // log2 9 by 8 gives a 512 x 256 texture space. The source rectangle at texels 16,8 to 336,232
    // is the 320 x 224 part the line renderer shows in H40.
    display_gs->selectTexture(pic.address, pic.buffer_width, 9, 8, pic.psm, clut.address, clut.psm);
    // Depth test off: every pixel is a table look-up and a store.
    display_gs->setZTestEnable(false);
    for (auto _ : state) {
        display_gs->drawRectTextured(0, 0, 320, 224, 16, 8, 336, 232, 1, 0x80808080);
        benchmark::DoNotOptimize(display_gs->pixel(100, 100));
    }
    state.SetItemsProcessed(state.iterations() * 320 * 224);
}
BENCHMARK(BM_PictureRectangleOnly);

// The menus' background: a 32-bit image through the general path.
void BM_MenuBackground(benchmark::State& state) {
    display_up up;
    const texture_slot& bg = display_textures[TEXTURE_BACKGROUND];
    // Selected with no colour-table arguments. The background is drawn texel for texel over the
    // full 320 x 240.
    display_gs->selectTexture(bg.address, bg.buffer_width, 9, 8, bg.psm);
    for (auto _ : state) {
        display_gs->drawRectTextured(0, 0, 320, 240, 0, 0, 320, 240, 1, 0x80808080);
        benchmark::DoNotOptimize(display_gs->pixel(100, 100));
    }
    state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_MenuBackground);

}  // namespace

BENCHMARK_MAIN();
