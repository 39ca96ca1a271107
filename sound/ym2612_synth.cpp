#include "sound/ym2612.h"

// One generator per algorithm, with the connections fixed at compile time so that no
// per-sample branch depends on the algorithm. An operator costs a log-sine lookup, an
// addition of its attenuation and one lookup back to a linear amplitude.

namespace {

// Channel 2's special mode gives operators 1, 2 and 3 frequencies of their own.
constexpr int SPECIAL_INDEX[4] = {2, 1, 3, 0};   // by slot: op1 0xA9, op3 0xA8, op2 0xAA, op4 0xA2

void recalc_slot(ym2612_slot& s, int fnum, int block, int keycode) {
    uint32_t base = ym2612_fnum_steps[fnum] >> (7 - block);
    s.phase_step = (base + uint32_t(ym2612_detune_steps[s.detune_row][keycode])) * uint32_t(s.mul);
    int k = keycode >> s.ksr_shift;
    if (k == s.ksr) return;
    s.ksr = uint8_t(k);
    s.attack_step = int32_t(s.attack_rate[k]);
    s.decay_step = int32_t(s.decay_rate[k]);
    s.sustain_step = int32_t(s.sustain_rate[k]);
    s.release_step = int32_t(s.release_rate[k]);
    switch (s.env_phase) {
    case YM_ENV_ATTACK: s.env_step = s.attack_step; break;
    case YM_ENV_DECAY: s.env_step = s.decay_step; break;
    case YM_ENV_SUSTAIN:
        if (s.env_counter < YM_ENV_END) s.env_step = s.sustain_step;
        break;
    default:
        if (s.env_counter < YM_ENV_END) s.env_step = s.release_step;
        break;
    }
}

void recalc_channel(int c) {
    ym2612_channel& ch = ym2612_state.channels[c];
    bool special = c == 2 && (ym2612_state.mode & 0x40);
    for (int k = 0; k < 4; k++) {
        int i = special ? SPECIAL_INDEX[k] : 0;
        recalc_slot(ch.slots[k], ch.fnum[i], ch.block[i], ch.keycode[i]);
    }
    ch.recalc = 0;
}

// The operators that reach the output, by slot bit (bit 0 slot 0 = operator 1, bit 1
// slot 1 = operator 3, bit 2 slot 2 = operator 2, bit 3 slot 3 = operator 4).
constexpr int CARRIERS[8] = {0x8, 0x8, 0x8, 0x8, 0xC, 0xE, 0xE, 0xF};

// An operator's output: the log-sine of its (modulated) phase looked up in the amplitude
// table moved on by the operator's attenuation.
inline int32_t op(uint32_t phase, int32_t modulation, const int32_t* amp) {
    uint32_t pos = ((phase + uint32_t(modulation)) >> 14) & 4095;
    return amp[ym2612_log_sine[pos]];
}

// A carrier's contribution to the channel's 9-bit output: its top bits, rounded down.
inline int32_t dac_bits(int32_t amplitude) {
    return amplitude >> YM_DAC_SHIFT;
}

// The channel's output for each sum of its carriers' top bits (a full operator's are
// +-256, so four carriers reach +-1024): the chip sums them in a 9-bit accumulator, which holds one operator's
// range, so several loud carriers clip there, at a full operator. Its DAC puts the levels
// below the centre a few steps lower than the rest of the scale: a fading note ends in a
// small square wave of its own pitch, not in silence.
constexpr int DAC_SUMS = 2 * 4 * 256 + 1;
struct dac_table {
    int32_t out[DAC_SUMS];
    constexpr dac_table() : out{} {
        for (int i = 0; i < DAC_SUMS; i++) {
            int32_t sum = i - DAC_SUMS / 2;
            sum = sum > YM_DAC_MAX ? YM_DAC_MAX : sum < YM_DAC_MIN ? YM_DAC_MIN : sum;
            out[i] = sum * YM_DAC_STEP - (sum < 0 ? YM_DAC_CROSSOVER : 0);
        }
    }
};
constexpr dac_table DAC;
constexpr const int32_t* DAC_OUT = DAC.out + DAC_SUMS / 2;

// Samples are rendered in runs inside which no envelope reaches its limit, so the
// attenuations of a run are worked out slot by slot beforehand and the sample loop has
// no envelope test at all.
constexpr int RUN = 128;

// Samples until the slot's envelope reaches its limit: the transition follows the last
// of them. An envelope already at its limit moves on after one sample, one standing still
// never does.
inline int run_left(const ym2612_slot& s, int most) {
    int32_t c = s.env_counter, limit = s.env_limit, step = s.env_step;
    if (c >= limit) return 1;
    if (step <= 0) return most;
    int64_t k = (int64_t(limit) - c + step - 1) / step;
    return k < most ? int(k) : most;
}

// Four lanes of 32 bits: the straight stretches of the envelopes are worked out four
// samples at a time.
using lanes_u32 = uint32_t __attribute__((vector_size(16)));
using lanes_i32 = int32_t __attribute__((vector_size(16)));

// The attenuation of each sample of the run (the counter before the sample's step), and
// the counter after the run. `att` has room for the run rounded up to four samples.
inline void run_attenuation(ym2612_slot& s, int32_t* att, int len) {
    int32_t c = s.env_counter, step = s.env_step, base = s.attenuation;
    if (step == 0) {
        int32_t a = ym2612_env_curve[c >> 16] + base;
        lanes_i32 v = {a, a, a, a};
        for (int j = 0; j < len; j += 4) __builtin_memcpy(att + j, &v, sizeof v);
        return;
    }
    if (c >= YM_ENV_DECAY_START) {
        // Decay, sustain and release walk the straight part of the curve (index - 4096);
        // inside a run the counter stays below the end. Lanes past the run may wrap, and
        // are not used.
        uint32_t u = uint32_t(c), d = uint32_t(step);
        lanes_u32 counter = {u, u + d, u + 2 * d, u + 3 * d};
        const lanes_u32 advance = {4 * d, 4 * d, 4 * d, 4 * d};
        const int32_t b = base - 4096;
        const lanes_i32 offset = {b, b, b, b};
        for (int j = 0; j < len; j += 4) {
            lanes_i32 v = lanes_i32(counter >> 16) + offset;
            __builtin_memcpy(att + j, &v, sizeof v);
            counter += advance;
        }
    } else {
        for (int j = 0; j < len; j++) att[j] = ym2612_env_curve[(c + j * step) >> 16] + base;
    }
    s.env_counter = c + len * step;
}

// One run of samples. With HELD, no envelope moves during the run (the common case of
// notes at their sustain level or ended), so the four attenuations are constants; with
// BOTH, the channel sounds on both sides and the pan masks need not be applied.
template <int ALG, bool HELD, bool BOTH>
inline void run(ym2612_channel& ch, const int32_t (&att)[4][RUN], int32_t* left, int32_t* right, int len) {
    ym2612_slot* slots = ch.slots;
    uint32_t p0 = slots[0].phase, p1 = slots[1].phase, p2 = slots[2].phase, p3 = slots[3].phase;
    const uint32_t st0 = slots[0].phase_step, st1 = slots[1].phase_step;
    const uint32_t st2 = slots[2].phase_step, st3 = slots[3].phase_step;
    int32_t h0 = ch.history[0], h1 = ch.history[1];
    const int fb = ch.feedback_shift;
    const int32_t fb_mask = fb == YM_NO_FEEDBACK ? 0 : -1;
    const int32_t lmask = ch.left_mask, rmask = ch.right_mask;
    const int32_t* t0 = ym2612_att_to_amp + att[0][0];
    const int32_t* t1 = ym2612_att_to_amp + att[1][0];
    const int32_t* t2 = ym2612_att_to_amp + att[2][0];
    const int32_t* t3 = ym2612_att_to_amp + att[3][0];
    int32_t out = ch.output;

    for (int i = 0; i < len; i++) {
        p0 += st0;
        p1 += st1;
        p2 += st2;
        p3 += st3;
        const int32_t* a0 = HELD ? t0 : ym2612_att_to_amp + att[0][i];
        const int32_t* a1 = HELD ? t1 : ym2612_att_to_amp + att[1][i];
        const int32_t* a2 = HELD ? t2 : ym2612_att_to_amp + att[2][i];
        const int32_t* a3 = HELD ? t3 : ym2612_att_to_amp + att[3][i];
        const int32_t o1 = op(p0, ((h0 + h1) >> fb) & fb_mask, a0);
        h1 = h0;
        h0 = o1;
        int32_t sum;
        if constexpr (ALG == 0) {
            int32_t o2 = op(p2, o1, a2);
            int32_t o3 = op(p1, o2, a1);
            sum = dac_bits(op(p3, o3, a3));
        } else if constexpr (ALG == 1) {
            int32_t o2 = op(p2, 0, a2);
            int32_t o3 = op(p1, o1 + o2, a1);
            sum = dac_bits(op(p3, o3, a3));
        } else if constexpr (ALG == 2) {
            int32_t o2 = op(p2, 0, a2);
            int32_t o3 = op(p1, o2, a1);
            sum = dac_bits(op(p3, o1 + o3, a3));
        } else if constexpr (ALG == 3) {
            int32_t o2 = op(p2, o1, a2);
            int32_t o3 = op(p1, 0, a1);
            sum = dac_bits(op(p3, o2 + o3, a3));
        } else if constexpr (ALG == 4) {
            int32_t o2 = op(p2, o1, a2);
            int32_t o3 = op(p1, 0, a1);
            sum = dac_bits(o2) + dac_bits(op(p3, o3, a3));
        } else if constexpr (ALG == 5) {
            sum = dac_bits(op(p2, o1, a2)) + dac_bits(op(p1, o1, a1)) + dac_bits(op(p3, o1, a3));
        } else if constexpr (ALG == 6) {
            sum = dac_bits(op(p2, o1, a2)) + dac_bits(op(p1, 0, a1)) + dac_bits(op(p3, 0, a3));
        } else {
            sum = dac_bits(o1) + dac_bits(op(p2, 0, a2)) + dac_bits(op(p1, 0, a1)) + dac_bits(op(p3, 0, a3));
        }
        out = DAC_OUT[sum];
        if constexpr (BOTH) {
            left[i] += out;
            right[i] += out;
        } else {
            left[i] += out & lmask;
            right[i] += out & rmask;
        }
    }

    slots[0].phase = p0;
    slots[1].phase = p1;
    slots[2].phase = p2;
    slots[3].phase = p3;
    ch.history[0] = h0;
    ch.history[1] = h1;
    ch.output = out;
}

template <int ALG>
void generate(ym2612_channel& ch, mix_buffers mix, int n) {
    if (n <= 0) return;
    ym2612_slot* slots = ch.slots;
    bool sounding = false;
    for (int k = 0; k < 4; k++)
        if ((CARRIERS[ALG] >> k & 1) && slots[k].env_counter != YM_ENV_END) sounding = true;
    if (!sounding) return;

    alignas(16) int32_t att[4][RUN];
    for (int done = 0; done < n;) {
        int len = n - done < RUN ? n - done : RUN;
        for (int k = 0; k < 4; k++) len = run_left(slots[k], len);
        bool held = true;
        for (int k = 0; k < 4; k++) {
            if (slots[k].env_step == 0) att[k][0] = ym2612_env_curve[slots[k].env_counter >> 16] + slots[k].attenuation;
            else held = false;
        }
        int32_t* left = mix.left + done;
        int32_t* right = mix.right + done;
        bool both = ch.left_mask == -1 && ch.right_mask == -1;
        if (!held)
            for (int k = 0; k < 4; k++) run_attenuation(slots[k], att[k], len);
        if (held && both) run<ALG, true, true>(ch, att, left, right, len);
        else if (held) run<ALG, true, false>(ch, att, left, right, len);
        else if (both) run<ALG, false, true>(ch, att, left, right, len);
        else run<ALG, false, false>(ch, att, left, right, len);
        // Envelopes that reached their limit with the run's last sample move on.
        for (int k = 0; k < 4; k++)
            if (slots[k].env_counter >= slots[k].env_limit) ym2612_env_next(&slots[k]);
        done += len;
    }
}

using generator = void (*)(ym2612_channel&, mix_buffers, int);
constexpr generator GENERATORS[8] = {generate<0>, generate<1>, generate<2>, generate<3>,
                                     generate<4>, generate<5>, generate<6>, generate<7>};

}  // namespace

void ym2612_update(mix_buffers mix, int n) {
    for (int c = 0; c < 6; c++)
        if (ym2612_state.channels[c].recalc) recalc_channel(c);
    for (int c = 0; c < 6; c++) {
        // While the DAC plays, channel 5 is not rendered: its phases and envelopes stand.
        if (c == 5 && ym2612_state.dac_enable) break;
        ym2612_channel& ch = ym2612_state.channels[c];
        GENERATORS[ch.algorithm & 7](ch, mix, n);
    }
}
