// The sound module: frame sizes, the lines' shares of the DAC and the timers, the clamp,
// the rate doubling and the output's DC blocking, and the chips' entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

constexpr double PI = 3.14159265358979323846;
// The corner of the output's high-pass filter.
constexpr double HIGH_PASS_HZ = 12.5;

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
// 98000 + 33000 in the mix, twice what 16 bits hold after the gain. Every such sample is
// clamped, none wraps to the other sign. What leaves is the mix through the output's
// high-pass, which leads and lifts a 110 Hz wave a little: the expected values take it
// from a one-pole filter at the output's corner.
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
    const double pole = 1.0 - 2 * PI * HIGH_PASS_HZ / 24000.0;
    double x_before = 0, y = 0;
    int clamped_high = 0, clamped_low = 0;
    for (int f = 0; f < 10; f++) {
        frame();
        for (uint32_t i = 0; i < 400; i++) {
            y = (double(mix.left[i]) - x_before) / HALF + y * pole;
            x_before = mix.left[i];
            ASSERT_GT(std::abs(mix.left[i]), 0) << f << " " << i;
            if (y > 32767 + 300) {
                ASSERT_EQ(clamped.left[i], 32767) << f << " " << i;
                clamped_high++;
            } else if (y < -32768 - 300) {
                ASSERT_EQ(clamped.left[i], -32768) << f << " " << i;
                clamped_low++;
            } else if (std::abs(y) < 32767 - 300) {
                ASSERT_NEAR(clamped.left[i], y, 32) << f << " " << i;
            }
        }
    }
    EXPECT_GT(clamped_high, 100);
    EXPECT_GT(clamped_low, 100);
    EXPECT_GT(*std::max_element(mix.left, mix.left + 400) / HALF, 65000);
}

// The output's high-pass: a one-pole filter with its corner at about 12.5 Hz. A sine in
// the mix leaves at half its level a decade above the corner, 3 dB under that at the
// corner (leading by 45 degrees), and 20 dB under it a decade below, where a sample
// played off its centre, or a swell a few hertz wide, lies.
TEST_F(SoundModule, HighPassCorner) {
    struct {
        const char* name;
        double hz;
        double gain;      // of the output against half the mix
        double lead;      // degrees
    } cases[] = {
        {"a decade above", 10 * HIGH_PASS_HZ, 0.995, 5.7},
        {"at the corner", HIGH_PASS_HZ, 0.707, 45.0},
        {"a decade below", HIGH_PASS_HZ / 10, 0.0995, 84.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sound_reset(), 0);
        // Two seconds to settle, then whole periods, two seconds' worth or one at least.
        const double amplitude = 16000;
        const int settle = 2 * 24000;
        const int periods = std::max(1, int(2 * c.hz));
        const int measured = int(std::lround(periods * 24000 / c.hz));
        const int frames = (settle + measured) / 400 + 1;
        double re = 0, im = 0;
        int n = 0;
        for (int f = 0; f < frames; f++) {
            sound_start_frame();
            for (uint32_t i = 0; i < 400; i++) {
                double t = double(f * 400 + int(i)) / 24000.0;
                mix.left[i] = mix.right[i] = int32_t(std::lround(amplitude * std::sin(2 * PI * c.hz * t)));
            }
            sound_end_frame();
            for (uint32_t i = 0; i < 400; i++) {
                int at = f * 400 + int(i);
                if (at < settle || at >= settle + measured) continue;
                double t = double(at) / 24000.0;
                re += clamped.left[i] * std::sin(2 * PI * c.hz * t);
                im += clamped.left[i] * std::cos(2 * PI * c.hz * t);
                n++;
            }
        }
        double gain = 2 * std::hypot(re, im) / n / (amplitude / HALF);
        double lead = std::atan2(im, re) * 180 / PI;
        EXPECT_NEAR(gain, c.gain, c.gain * 0.04);
        EXPECT_NEAR(lead, c.lead, 3.0);
    }
}

// The PSG swings between 0 and its amplitude, as the chip does; the output's high-pass
// takes the offset out within a few hundredths of a second. A note that starts is heard
// with a short lift, then swings around the centre; one that stops leaves no offset.
TEST_F(SoundModule, PsgNoteSettlesAroundTheCentre) {
    // Tone 0 at 0xFE (440 Hz, 54.5 samples a period), full volume: 8191 in the mix.
    sound_psg_write(0x8E);
    sound_psg_write(0x0F);
    sound_psg_write(0x90);
    std::vector<int32_t> out;
    for (int f = 0; f < 12; f++) {
        if (f == 6) sound_psg_write(0x9F);   // silent from 100 ms on
        frame();
        out.insert(out.end(), clamped.left, clamped.left + 400);
    }
    // Means over ten periods.
    auto mean = [&](size_t from) {
        double sum = 0;
        for (size_t i = from; i < from + 545; i++) sum += out[i];
        return sum / 545;
    };
    const double offset = 8191.0 / 2 / HALF;   // the square's mean after the gain
    EXPECT_GT(mean(0), offset * 0.3);          // the lift as it starts
    EXPECT_LT(std::abs(mean(1635)), offset * 0.02);
    // The swing stays the chip's.
    int32_t high = *std::max_element(out.begin() + 1635, out.begin() + 2180);
    int32_t low = *std::min_element(out.begin() + 1635, out.begin() + 2180);
    EXPECT_NEAR(high - low, 8191 / HALF, 8191 / HALF * 0.12);
    // 70 ms after it stopped, nothing is left.
    for (size_t i = 2400 + 1680; i < out.size(); i++) ASSERT_LT(std::abs(out[i]), offset * 0.01) << i;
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
