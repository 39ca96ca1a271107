// Frames allocate nothing: the whole sound path (chips, module, PCM stream, WAV file) runs
// on static buffers. This program counts every allocation made through operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "base/runtime.h"
#include "host/audio.h"
#include "host/video.h"
#include "platform/pcm.h"
#include "sound/sound.h"
#include "tests/storage/test_support.h"
#include "vdp/vdp.h"

namespace {
int64_t allocations = 0;
}

void* operator new(std::size_t size) {
    allocations++;
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::abort();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void ym(int reg, int value) {
    sound_ym2612_write(0, reg);
    sound_ym2612_write(1, value);
}

TEST(SoundFrames, AllocateNothing) {
    test_support::temp_folder dir{"no-alloc"};
    ASSERT_TRUE(dir.ok());
    video_request_mode(VIDEO_MODE_HEADLESS);
    system_set_fps(60);
    vdp_timing.clock_master = 53693100;
    vdp_timing.lines_total = 262;
    ASSERT_EQ(sound_init(), 0);
    ASSERT_EQ(audio_wav_open((dir / "a.wav").c_str()), 0);
    pcm_init(1);
    // Every chip busy: FM on all channels, the DAC, the PSG tones and noise.
    for (int c = 0; c < 3; c++) {
        ym(0x4C + c, 0);
        ym(0x5C + c, 0x1F);
        ym(0xA4 + c, 0x22);
        ym(0xA0 + c, 0x40 + c);
        ym(0xB0 + c, 7);
        ym(0x28, 0xF0 | c);
    }
    ym(0x2B, 0x80);
    for (int v : {0x8C, 0x08, 0x90, 0xE4, 0xF0}) sound_psg_write(v);

    int64_t before = allocations;
    for (int f = 0; f < 120; f++) {
        sound_start_frame();
        for (uint32_t l = 0; l < 262; l++) {
            vdp_timing.line = l;
            if (l % 8 == 0) ym(0x2A, int(l & 0xFF));
            sound_update_line();
        }
        sound_end_frame();
        audio_vblank(60);
    }
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(audio_wav_frames(), 120u * 800u);
    pcm_quit();
    EXPECT_EQ(audio_wav_close(), 0);
}

}  // namespace
