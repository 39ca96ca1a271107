// The YM2612's tables for the NTSC clock at 24000 Hz: the check values and their shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sound/ym2612.h"

namespace {

constexpr int NTSC_CLOCK = 53693100 / 7;
constexpr int PAL_CLOCK = 53200000 / 7;
constexpr int RATE = 24000;

class Ym2612Tables : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ym2612_init(NTSC_CLOCK, RATE), 0); }
};

struct value_case {
    const char* name;
    int64_t got;
    int64_t want;
};

TEST_F(Ym2612Tables, CheckValues) {
    EXPECT_EQ(NTSC_CLOCK, 7670442);
    EXPECT_FLOAT_EQ(ym2612_state.ratio, 2.2194567f);
    const value_case cases[] = {
        {"F-number step 1", ym2612_fnum_steps[1], 4545},
        {"F-number step 1024", ym2612_fnum_steps[1024], 4654538},
        {"attack rate 4", ym2612_attack_rates[4], 1328},
        {"attack rate 63 is at once", ym2612_attack_rates[63], YM_ENV_DECAY_START},
        {"decay rate 4", ym2612_decay_rates[4], 94},
        {"detune 1 at key code 4", ym2612_detune_steps[1][4], 71},
        {"detune 3 at key code 31", ym2612_detune_steps[3][31], 1562},
        {"detune 5 is detune 1 downwards", ym2612_detune_steps[5][4], -71},
        {"full amplitude", ym2612_att_to_amp[0], 268435456},
        {"smallest amplitude", ym2612_att_to_amp[3327], 33885},
        {"78 dB is silent", ym2612_att_to_amp[3328], 0},
        {"negative half", ym2612_att_to_amp[YM_ATT_HALF], -268435456},
        {"negative half, smallest", ym2612_att_to_amp[YM_ATT_HALF + 3327], -33885},
        {"negative half, silent", ym2612_att_to_amp[YM_ATT_HALF + 3328], 0},
        {"sine peak", ym2612_log_sine[1024], 0},
        {"sine at 45 degrees", ym2612_log_sine[512], 128},
        {"sine zero", ym2612_log_sine[0], 3328},
        {"sine zero at half period", ym2612_log_sine[2048], 3328},
        {"negative peak", ym2612_log_sine[3072], YM_ATT_HALF},
        {"attack curve start", ym2612_env_curve[0], 4 * 1023},
        {"attack curve end", ym2612_env_curve[4095], 0},
        {"decay line", ym2612_env_curve[4096 + 1000], 1000},
        {"envelope end", ym2612_env_curve[8192], 4095},
        {"full level attacks from the end", ym2612_level_to_attack[0], 4095 << 16},
        {"sustain level 0", ym2612_sustain_levels[0], 0x10000000},
        {"sustain level 1", ym2612_sustain_levels[1], 0x10000000 + (128 << 16)},
        {"sustain level 14", ym2612_sustain_levels[14], 0x10000000 + (14 * 128 << 16)},
        {"sustain level 15", ym2612_sustain_levels[15], 0x1FFF0000},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

// The chip's decay, sustain and release: the envelope moves every third chip sample; at
// rate 4 + 4k + r once every 2^(10 - k) of those, by (4 + r) / 8 of a step on average, up
// to 8 steps every third sample from rate 60 on. A full 96 dB (1024 steps) thus lasts
// 6291456 / ((1 + r / 4) 2^k) chip samples, 384 at rates 60-63.
TEST_F(Ym2612Tables, DecayRatesFollowTheChip) {
    const double ratio = ym2612_state.ratio;   // chip samples per output sample
    for (int rate = 4; rate < 64; rate++) {
        SCOPED_TRACE(rate);
        int k = rate < 60 ? (rate - 4) / 4 : 14;
        int r = rate < 60 ? rate % 4 : 0;
        double chip_samples = 6291456.0 / ((1 + r / 4.0) * std::pow(2.0, k));
        double want = 268435456.0 * ratio / chip_samples;   // counter span per output sample
        EXPECT_NEAR(double(ym2612_decay_rates[rate]), want, want * 1e-5 + 1);
    }
    EXPECT_EQ(ym2612_decay_rates[61], ym2612_decay_rates[60]);
    EXPECT_EQ(ym2612_decay_rates[63], ym2612_decay_rates[60]);
    // A full decay at rate 60 and up: 384 chip samples, 173 at 24000 Hz.
    EXPECT_NEAR(double(YM_ENV_DECAY_START) / ym2612_decay_rates[63], 384 / ratio, 1.0);
}

// The chip's attack below rate 48: every third chip sample the envelope clock ticks; at
// rate 4 + 4k + r the attack moves on ticks that are multiples of 2^(10 - k), one step
// or none after the rate's pattern, and each step takes (attenuation + 1) / 16, rounded
// up, off the 10-bit attenuation. Chip samples until the attenuation is down to `level`,
// from silence.
double chip_attack_samples(int rate, int level) {
    static const int PATTERN[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
                                      {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
    int shift = 11 - rate / 4;
    int att = 1023;
    for (int tick = 1;; tick++) {
        if (tick % (1 << shift)) continue;
        if (PATTERN[rate & 3][(tick >> shift) & 7]) att -= (att + 16) >> 4;
        if (att <= level) return 3.0 * tick;
    }
}

TEST_F(Ym2612Tables, AttackFollowsTheChip) {
    const double ratio = ym2612_state.ratio;   // chip samples per output sample
    struct {
        int level;          // chip attenuation (0.09375 dB units)
        const char* name;
    } levels[] = {{768, "72 dB"}, {256, "24 dB"}, {64, "6 dB"}, {8, "0.75 dB"}};
    for (int rate = 4; rate < 48; rate += 3) {
        for (const auto& l : levels) {
            SCOPED_TRACE(std::to_string(rate) + " " + l.name);
            double want = chip_attack_samples(rate, l.level);
            // Ours: the counter moves by the rate's step every output sample.
            uint32_t step = ym2612_attack_rates[rate];
            ASSERT_GT(step, 0u);
            int64_t n = 0;
            while (ym2612_env_curve[(n * step) >> 16] > 4 * l.level) n++;
            double got = double(n) * ratio;
            // The chip moves in steps of 2^(11 - rate / 4) ticks: a step either way.
            double grain = 3.0 * 2 * (1 << (11 - rate / 4));
            EXPECT_NEAR(got, want, want * 0.04 + 2 * grain);
        }
    }
    // From rate 62 a key-on sets full level: one sample covers the attack.
    for (int rate = 62; rate < 96; rate++) {
        SCOPED_TRACE(rate);
        EXPECT_GE(ym2612_attack_rates[rate], uint32_t(YM_ENV_DECAY_START));
    }
}

TEST_F(Ym2612Tables, Shapes) {
    for (int j = 1; j < 1024; j++) {
        SCOPED_TRACE(j);
        ASSERT_EQ(ym2612_log_sine[j], ym2612_log_sine[2048 - j]);
        ASSERT_EQ(ym2612_log_sine[2048 + j], YM_ATT_HALF + ym2612_log_sine[j]);
        ASSERT_EQ(ym2612_log_sine[4096 - j], ym2612_log_sine[2048 + j]);
        ASSERT_GE(ym2612_log_sine[j], ym2612_log_sine[j + 1]);
    }
    for (int i = 1; i < YM_ATT_HALF; i++) {
        ASSERT_LE(ym2612_att_to_amp[i], ym2612_att_to_amp[i - 1]);
        ASSERT_EQ(ym2612_att_to_amp[YM_ATT_HALF + i], -ym2612_att_to_amp[i]);
    }
    for (int i = 1; i < 4096; i++) ASSERT_LE(ym2612_env_curve[i], ym2612_env_curve[i - 1]);
    // The attack counter for a level lands where the curve has reached that level.
    for (int a = 1; a < 4096; a += 37) {
        SCOPED_TRACE(a);
        int j = ym2612_level_to_attack[a] >> 16;
        EXPECT_GE(ym2612_env_curve[j], a);
        if (j < 4095) {
            EXPECT_LT(ym2612_env_curve[j + 1], a);
        }
    }
    for (int i = 64; i < 96; i++) {
        EXPECT_EQ(ym2612_attack_rates[i], ym2612_attack_rates[63]);
        EXPECT_EQ(ym2612_decay_rates[i], ym2612_decay_rates[63]);
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(ym2612_attack_rates[i] | ym2612_decay_rates[i], 0u);
    for (uint32_t z : ym2612_zero_rates) EXPECT_EQ(z, 0u);
    // Linear in the F-number.
    EXPECT_NEAR(double(ym2612_fnum_steps[1024]) / ym2612_fnum_steps[1], 1024.0, 1.0);
    for (int f = 1; f < 2048; f++) ASSERT_GT(ym2612_fnum_steps[f], ym2612_fnum_steps[f - 1]);
}

TEST_F(Ym2612Tables, PalRatio) {
    ASSERT_EQ(ym2612_init(PAL_CLOCK, RATE), 0);
    EXPECT_FLOAT_EQ(ym2612_state.ratio, 2.1990740f);
    EXPECT_EQ(ym2612_state.clock, PAL_CLOCK);
    EXPECT_EQ(ym2612_state.rate, RATE);
}

TEST_F(Ym2612Tables, ZeroClockOrRateIsRefusedUntouched) {
    ym2612_write(0, 0x40);
    ym2612_write(1, 0x12);
    uint32_t step = ym2612_fnum_steps[1024];
    for (auto [clock, rate] : {std::pair{0, RATE}, std::pair{NTSC_CLOCK, 0}, std::pair{0, 0}}) {
        EXPECT_EQ(ym2612_init(clock, rate), 1);
        EXPECT_EQ(ym2612_state.ym2612_regs[0][0x40], 0x12);
        EXPECT_EQ(ym2612_state.clock, NTSC_CLOCK);
        EXPECT_EQ(ym2612_fnum_steps[1024], step);
    }
}

}  // namespace
