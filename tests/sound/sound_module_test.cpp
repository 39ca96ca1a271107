// The sound module: frame sizes, the lines' shares of the DAC and the timers, the clamp,
// the rate doubling and the output's DC blocking, and the chips' entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/runtime.h"
#include "sound/psg.h"
#include "sound/sound.h"
#include "sound/ym2612.h"
#include "vdp/vdp.h"

namespace {

struct standard {
    const char* name;
    int fps;
    uint32_t master, lines;
    uint32_t samples;
    int32_t output;
};

// The module's buffers: the mix, the clamped frame and the frame as sent.
const mix_buffers mix = sound_view_mix();
const sound_samples clamped = sound_view_frame();
const sound_samples sent = sound_view_output();

// The mix goes out at half its sum: a full FM operator or the DAC at 0xFF (16256 in the
// mix) leaves as 8128.
constexpr int32_t HALF = 2;

const standard NTSC = {"NTSC", 60, 53693100, 262, 400, 800};
const standard PAL = {"PAL", 50, 53200000, 312, 480, 960};

void use(const standard& s) {
    system_set_fps(s.fps);
    vdp_timing.clock_master = s.master;
    vdp_timing.lines_total = s.lines;
}

void ym(int reg, int value) {
    sound_ym2612_write(0, reg);
    sound_ym2612_write(1, value);
}

// One frame through the module as the scheduler walks it; `during(line)` runs while a
// line is emulated, before its end.
template <typename F>
void frame(F during) {
    sound_start_frame();
    for (uint32_t l = 0; l < vdp_timing.lines_total; l++) {
        vdp_timing.line = l;
        during(l);
        sound_update_line();
    }
    sound_end_frame();
}

void frame() {
    frame([](uint32_t) {});
}

class SoundModule : public ::testing::Test {
protected:
    void SetUp() override {
        use(NTSC);
        ASSERT_EQ(sound_init(), 0);
    }
    void TearDown() override {
        use(NTSC);
        sound_init();
    }
};

TEST_F(SoundModule, SamplesPerFrame) {
    struct {
        const char* name;
        standard s;
    } cases[] = {
        {"NTSC", NTSC},
        {"PAL", PAL},
        {"no rate yet is taken as 60", {"none", 0, 53693100, 262, 400, 800}},
        {"an odd rate is taken as 60", {"odd", 30, 53693100, 262, 400, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.s);
        EXPECT_EQ(sound_reset(), 0);
        EXPECT_EQ(sound_state.frame_samples, c.s.samples);
        EXPECT_EQ(sound_state.output_samples, c.s.output);
        EXPECT_EQ(sound_state.started, 1);
        EXPECT_EQ(ym2612_state.clock, int(c.s.master / 7));
    }
}

TEST_F(SoundModule, ZeroClockFailsTheYm2612) {
    vdp_timing.clock_master = 0;
    EXPECT_EQ(sound_init(), 1);
    EXPECT_EQ(sound_state.started, 0);
}

TEST_F(SoundModule, LinesShareTheFrameOnce) {
    for (const standard& s : {NTSC, PAL}) {
        SCOPED_TRACE(s.name);
        use(s);
        ASSERT_EQ(sound_reset(), 0);
        ym(0x2B, 0x80);
        ym(0x2A, 0x81);   // 128 a sample
        ym(0x27, 0x01);   // timer A counts, value 0
        mix.left[s.samples] = 777;
        sound_start_frame();
        uint32_t before = 0;
        for (uint32_t l = 0; l < s.lines; l++) {
            vdp_timing.line = l;
            sound_update_line();
            uint32_t now = 0;
            for (uint32_t i = 0; i < s.samples; i++) now += uint32_t(mix.left[i] / 128);
            EXPECT_TRUE(now - before == 1 || now - before == 2) << l;
            before = now;
        }
        for (uint32_t i = 0; i < s.samples; i++) ASSERT_EQ(mix.left[i], 128) << i;
        EXPECT_EQ(mix.left[s.samples], 777);
        // The timer stepped once a line, 487 chip clocks of which every 144 count one
        // (4096 in the counter), and overflowed once in PAL's longer frame.
        int counter = 0x400000 - int(s.lines) * (487 * 4096 / 144);
        if (counter <= 0) counter += 0x400000;
        EXPECT_EQ(ym2612_state.timer_a_counter, counter);
    }
}

TEST_F(SoundModule, DacIsHeardFromTheLineOfItsLastWrite) {
    ym(0x2B, 0x80);
    sound_start_frame();
    for (uint32_t l = 0; l < 262; l++) {
        vdp_timing.line = l;
        if (l == 100) {
            ym(0x2A, 0x00);
            ym(0x2A, 0xC0);   // the later write of the line wins
        }
        sound_update_line();
    }
    uint32_t first = 400 * 100 / 262;
    for (uint32_t i = 0; i < 400; i++) ASSERT_EQ(mix.left[i], i < first ? 0 : 64 * 128) << i;
}

TEST_F(SoundModule, ClampsTheMix) {
    // Sums whose half lies beyond 16 bits are held at the ends; within, they pass at half.
    struct {
        const char* name;
        int32_t mix;
        int16_t left, right;   // the mix on the left, its negation on the right
    } cases[] = {
        {"far out", 200000, 32767, -32768},
        {"just out", 2 * 32768, 32767, -32768},
        {"at the ends", 2 * 32767, 32767, -32767},
        {"far out, down", -200000, -32768, 32767},
        {"the bottom end", 2 * -32768, -32768, 32767},
        {"a full operator", 16384, 8192, -8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sound_reset(), 0);
        sound_start_frame();
        mix.left[0] = c.mix;
        mix.right[0] = -c.mix;
        sound_end_frame();
        EXPECT_EQ(clamped.left[0], c.left);
        EXPECT_EQ(sent.left[0], c.left);
        EXPECT_EQ(sent.left[1], c.left);
        EXPECT_EQ(clamped.right[0], c.right);
    }
}

// Six FM channels of algorithm 7 with every operator at full level, in phase (each
// clipped at one operator's range), and the PSG's four channels at full: about
// 98000 + 33000 in the mix, twice what 16 bits hold after the gain. Every such sample is clamped, none wraps to the other sign. (The
// PSG's squares carry an offset that the DC blocker takes out over a few frames, up to
// 8200 after the gain: the bounds leave room for it.)
TEST_F(SoundModule, WorstCaseIsClampedNeverWrapped) {
    for (int ch = 0; ch < 6; ch++) {
        int part = ch / 3, c = ch % 3;
        auto reg = [&](int r, int v) {
            sound_ym2612_write(part ? 2 : 0, r);
            sound_ym2612_write(part ? 3 : 1, v);
        };
        for (int o = 0; o < 16; o += 4) {
            reg(0x30 + o + c, 0x01);   // multiple 1, no detune
            reg(0x40 + o + c, 0x00);   // TL 0
            reg(0x50 + o + c, 0x1F);   // fastest attack
            reg(0x60 + o + c, 0x00);
            reg(0x70 + o + c, 0x00);
            reg(0x80 + o + c, 0x0F);
        }
        reg(0xB0 + c, 0x07);
        reg(0xB4 + c, 0xC0);
        reg(0xA4 + c, 0x22);
        reg(0xA0 + c, 0x69);
        ym(0x28, 0xF0 | part << 2 | c);
    }
    for (int r : {0x90, 0xB0, 0xD0, 0xF0}) sound_psg_write(r);   // full volume
    for (int r : {0x8A, 0xAA, 0xCA}) {
        sound_psg_write(r);    // tone 0x3FA: about 110 Hz
        sound_psg_write(0x3F);
    }
    int clamped_high = 0, clamped_low = 0;
    for (int f = 0; f < 10; f++) {
        frame();
        for (uint32_t i = 0; i < 400; i++) {
            int32_t half = mix.left[i] / HALF;
            ASSERT_GT(std::abs(mix.left[i]), 0) << f << " " << i;
            if (half > 32767 + 8200) {
                ASSERT_EQ(clamped.left[i], 32767) << f << " " << i;
                clamped_high++;
            } else if (half < -32768 - 8200) {
                ASSERT_EQ(clamped.left[i], -32768) << f << " " << i;
                clamped_low++;
            } else if (std::abs(half) > 8200) {
                ASSERT_EQ(half > 0, clamped.left[i] > 0) << f << " " << i;
            }
        }
    }
    EXPECT_GT(clamped_high, 100);
    EXPECT_GT(clamped_low, 100);
    EXPECT_GT(*std::max_element(mix.left, mix.left + 400) / HALF, 65000);
}

TEST_F(SoundModule, EverySampleIsSentTwice) {
    for (const standard& s : {NTSC, PAL}) {
        SCOPED_TRACE(s.name);
        use(s);
        ASSERT_EQ(sound_reset(), 0);
        sound_start_frame();
        for (uint32_t i = 0; i < s.samples; i++) {
            // A ramp with steps large against the DC blocker's slow drift.
            mix.left[i] = int32_t(i) * 64 - 24000;
            mix.right[i] = 24000 - int32_t(i) * 64;
        }
        sound_end_frame();
        for (uint32_t i = 0; i < s.samples; i++) {
            ASSERT_EQ(sent.left[2 * i], clamped.left[i]) << i;
            ASSERT_EQ(sent.left[2 * i + 1], clamped.left[i]) << i;
            ASSERT_EQ(sent.right[2 * i + 1], clamped.right[i]) << i;
            if (i > 0) {
                ASSERT_GT(clamped.left[i], clamped.left[i - 1]) << i;
            }
        }
        EXPECT_EQ(clamped.left[0], -24000 / HALF);
        EXPECT_EQ(sent.left[2 * s.samples - 1], clamped.left[s.samples - 1]);
    }
}

TEST_F(SoundModule, SilentAfterReset) {
    frame();
    for (uint32_t i = 0; i < 400; i++) {
        ASSERT_EQ(clamped.left[i], 0);
        ASSERT_EQ(clamped.right[i], 0);
    }
}

TEST_F(SoundModule, OutputCarriesNoLastingOffset) {
    // The DAC held away from its centre: the step is heard, the offset fades.
    ym(0x2B, 0x80);
    ym(0x2A, 0xFF);
    frame();
    EXPECT_EQ(clamped.left[0], 16256 / HALF);
    for (int f = 0; f < 60; f++) frame();
    for (uint32_t i = 0; i < 400; i++) ASSERT_LT(std::abs(clamped.left[i]), 16256 / HALF / 100) << i;
}

TEST_F(SoundModule, OffsetsFadeAllTheWayToZero) {
    // A DAC left one or more steps from its centre, on either side: after some seconds
    // the output is silent again, not a few LSB off.
    const struct {
        const char* name;
        int dac;
    } cases[] = {
        {"one step up", 0x81},
        {"one step down", 0x7F},
        {"far up", 0xFF},
        {"far down", 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sound_reset(), 0);
        ym(0x2B, 0x80);
        ym(0x2A, c.dac);
        for (int f = 0; f < 300; f++) frame();
        for (uint32_t i = 0; i < 400; i++) {
            ASSERT_EQ(clamped.left[i], 0) << i;
            ASSERT_EQ(clamped.right[i], 0) << i;
        }
    }
}

TEST_F(SoundModule, FmWriteGovernsTheWholeFrame) {
    frame([](uint32_t line) {
        if (line != 200) return;
        // Channel 0, operator 4 alone at full level, keyed on late in the frame.
        ym(0x4C, 0x00);
        ym(0x5C, 0x1F);
        ym(0x8C, 0x0F);
        ym(0xA4, 0x22);
        ym(0xA0, 0x69);
        ym(0x28, 0x80);
    });
    int32_t early = 0;
    for (int i = 0; i < 40; i++) early = std::max(early, int32_t(std::abs(clamped.left[i])));
    EXPECT_GT(early, 8000 / HALF);
}

TEST_F(SoundModule, ChipEntryPoints) {
    // Ports and values reach the chips as bytes.
    EXPECT_EQ(sound_ym2612_write(0x100, 0x140), 0);
    EXPECT_EQ(ym2612_state.address[0], 0x40);
    EXPECT_EQ(sound_ym2612_write(1, 0x17F), 0);
    EXPECT_EQ(ym2612_state.channels[0].slots[0].tl, 0x7F);
    EXPECT_EQ(sound_ym2612_write(1, 0x7F), 2);
    sound_psg_write(0x190);
    EXPECT_EQ(psg_state.amplitude[0], 8191);
    // The status read returns the timer flags, whatever the port.
    ym(0x24, 0xFF);
    ym(0x25, 0x03);
    ym(0x27, 0x05);
    EXPECT_EQ(sound_ym2612_read(0), 0);
    vdp_timing.line = 0;
    sound_update_line();
    for (int port = 0; port < 4; port++) EXPECT_EQ(sound_ym2612_read(port), 1) << port;
    EXPECT_EQ(sound_ym2612_reset(), 0);
    EXPECT_EQ(sound_ym2612_read(0), 0);
    EXPECT_EQ(ym2612_state.ym2612_regs[0][0x40], 0);
}

}  // namespace
