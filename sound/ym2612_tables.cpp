#include "sound/ym2612.h"

#include <cmath>
#include <cstring>

// Every table is computed in single precision, and every conversion to an integer
// truncates toward zero.

int32_t ym2612_att_to_amp[2 * YM_ATT_HALF];
uint16_t ym2612_log_sine[4096];
int32_t ym2612_env_curve[8193];
int32_t ym2612_level_to_attack[4096];
int32_t ym2612_sustain_levels[16];
uint32_t ym2612_fnum_steps[2048];
uint32_t ym2612_attack_rates[96];
uint32_t ym2612_decay_rates[96];
uint32_t ym2612_zero_rates[32];
int32_t ym2612_detune_steps[8][32];

// Detune in chip phase units by key code; rows 4-7 are the same values downwards.
const uint8_t ym2612_detune_base[4][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// The low two bits of the key code from the top four bits of the F-number.
const uint8_t ym2612_keycode_low[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};

namespace {

constexpr float ATT_STEP_DB = 0.0234375f;      // 96 dB over 4096 steps
constexpr float AMP_FULL = 268435456.0f;       // 2^28 at 0 dB
constexpr float TWO_PI = 6.2831855f;
// The chip's envelope moves every third sample; at the slowest rate that moves (rate
// index 4) once in 1024 of those, by half a step on average: one step takes
// 2 x 1024 x 3 chip samples there. A decay walks 1024 steps (96 dB) at that pace; an
// attack takes ATTACK_STEPS.
constexpr float STEP_PERIODS = 6144.0f;
constexpr float DECAY_PERIODS = 1024.0f * STEP_PERIODS;
// From rate 60 on the chip's decay moves its largest step, 8, every third sample: rates
// 61-63 decay no faster than 60.
constexpr int FASTEST_DECAY = 60 - 4;
// From rate 62 on the chip's attack is no curve at all: a key-on sets full level.
constexpr int INSTANT_ATTACK = 62;

// The chip's attack takes (attenuation + 1) / 16, rounded up, off its 10-bit attenuation
// (0.09375 dB units) at every step, from 1023 to 0: fast at first in decibels, slowing
// as it nears full level. ATTACK_LEVELS.level[k] is the attenuation after k steps.
constexpr int ATTACK_STEPS = 73;
struct attack_path {
    int32_t level[ATTACK_STEPS + 1];
    constexpr attack_path() : level{} {
        int32_t a = 1023;
        for (int k = 0; k <= ATTACK_STEPS; k++) {
            level[k] = a;
            a -= (a + 16) >> 4;
            if (a < 0) a = 0;
        }
    }
};
constexpr attack_path ATTACK_LEVELS;
static_assert(ATTACK_LEVELS.level[ATTACK_STEPS - 1] > 0 && ATTACK_LEVELS.level[ATTACK_STEPS] == 0,
              "the attack reaches full level in ATTACK_STEPS steps");
constexpr float ATTACK_PERIODS = float(ATTACK_STEPS) * STEP_PERIODS;

void build_att_to_amp() {
    for (int i = 0; i < YM_ATT_HALF; i++) {
        int32_t v = 0;
        if (i < YM_ATT_SILENT)
            v = int32_t(AMP_FULL / powf(10.0f, (float(i) * ATT_STEP_DB) / 20.0f));
        ym2612_att_to_amp[i] = v;
        ym2612_att_to_amp[YM_ATT_HALF + i] = -v;
    }
}

void build_log_sine() {
    ym2612_log_sine[0] = YM_ATT_SILENT;
    ym2612_log_sine[2048] = YM_ATT_SILENT;
    for (int j = 1; j <= 1024; j++) {
        float x = sinf(float(j) * TWO_PI * (1.0f / 4096.0f));
        int y = int(20.0f * log10f(1.0f / x) / ATT_STEP_DB);
        if (y > YM_ATT_SILENT) y = YM_ATT_SILENT;
        ym2612_log_sine[j] = uint16_t(y);
        ym2612_log_sine[2048 - j] = uint16_t(y);
        ym2612_log_sine[2048 + j] = uint16_t(YM_ATT_HALF + y);
        ym2612_log_sine[4096 - j] = uint16_t(YM_ATT_HALF + y);
    }
}

// The attack part follows the chip's steps, spread evenly over the counter and joined
// by straight lines (4 curve units to an attenuation unit of the chip).
void build_env_curve() {
    for (int i = 0; i < 4096; i++) {
        float x = float(i) * (float(ATTACK_STEPS) / 4096.0f);
        int k = int(x);
        float a = float(ATTACK_LEVELS.level[k]);
        float b = float(ATTACK_LEVELS.level[k + 1]);
        ym2612_env_curve[i] = int32_t(4.0f * (a + (b - a) * (x - float(k))));
        ym2612_env_curve[4096 + i] = i;
    }
    ym2612_env_curve[8192] = 4095;
}

// Entry a: the attack counter whose curve value is a, found by walking down the
// falling attack curve.
void build_level_to_attack() {
    uint32_t j = 4095;
    for (uint32_t a = 0; a < 4096; a++) {
        while (j > 0 && uint32_t(ym2612_env_curve[j]) < a) j--;
        ym2612_level_to_attack[a] = int32_t(j << 16);
    }
}

void build_sustain_levels() {
    for (int k = 0; k < 15; k++)
        ym2612_sustain_levels[k] = (int32_t(float(k) * 3.0f / ATT_STEP_DB) << 16) + YM_ENV_DECAY_START;
    ym2612_sustain_levels[15] = 0x1FFF0000;
}

void build_rates(float ratio) {
    for (int i = 0; i < 4; i++) {
        ym2612_attack_rates[i] = 0;
        ym2612_decay_rates[i] = 0;
    }
    auto speed = [ratio](int i) { return ratio * (1.0f + float(i % 4) * 0.25f) * powf(2.0f, float(i / 4)) * AMP_FULL; };
    for (int i = 0; i < 60; i++) {
        ym2612_attack_rates[4 + i] = uint32_t(speed(i) / ATTACK_PERIODS);
        // One sample covers the whole attack.
        if (4 + i >= INSTANT_ATTACK) ym2612_attack_rates[4 + i] = uint32_t(YM_ENV_DECAY_START);
        ym2612_decay_rates[4 + i] = uint32_t(speed(i < FASTEST_DECAY ? i : FASTEST_DECAY) / DECAY_PERIODS);
    }
    for (int i = 64; i < 96; i++) {
        ym2612_attack_rates[i] = ym2612_attack_rates[63];
        ym2612_decay_rates[i] = ym2612_decay_rates[63];
    }
    for (uint32_t& z : ym2612_zero_rates) z = 0;
}

}  // namespace

int ym2612_init(int clock, int rate) {
    if (clock == 0 || rate == 0) return 1;
    std::memset(&ym2612_state, 0, sizeof ym2612_state);
    ym2612_state.clock = clock;
    ym2612_state.rate = rate;
    float ratio = float(clock) / float(rate) / 144.0f;
    ym2612_state.ratio = ratio;

    build_att_to_amp();
    build_log_sine();
    build_env_curve();
    build_level_to_attack();
    build_sustain_levels();
    for (int f = 0; f < 2048; f++)
        ym2612_fnum_steps[f] = uint32_t(float(f) * ratio * 4096.0f * 0.5f);
    build_rates(ratio);
    for (int d = 0; d < 4; d++) {
        for (int k = 0; k < 32; k++) {
            int32_t v = int32_t(float(ym2612_detune_base[d][k]) * ratio * 32.0f);
            ym2612_detune_steps[d][k] = v;
            ym2612_detune_steps[d + 4][k] = -v;
        }
    }
    ym2612_reset();
    return 0;
}
