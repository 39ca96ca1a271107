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
    s.ksr = k;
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

// The live envelope of one operator, kept in locals for the length of an update.
struct env_regs {
    int32_t counter, step, limit;
};

inline int32_t op(uint32_t phase, int32_t modulation, int32_t attenuation) {
    uint32_t pos = ((phase + uint32_t(modulation)) >> 14) & 4095;
    return ym2612_att_to_amp[ym2612_log_sine[pos] + attenuation];
}

[[gnu::noinline]] void env_transition(ym2612_slot& s, env_regs& e) {
    s.env_counter = e.counter;
    ym2612_env_next(&s);
    e.counter = s.env_counter;
    e.step = s.env_step;
    e.limit = s.env_limit;
}

template <int ALG>
void generate(ym2612_channel& ch, mix_buffers mix, int n) {
    if (n <= 0) return;
    bool sounding = false;
    for (int k = 0; k < 4; k++)
        if ((CARRIERS[ALG] >> k & 1) && ch.slots[k].env_counter != YM_ENV_END) sounding = true;
    if (!sounding) return;

    ym2612_slot& s0 = ch.slots[0];
    ym2612_slot& s1 = ch.slots[1];
    ym2612_slot& s2 = ch.slots[2];
    ym2612_slot& s3 = ch.slots[3];
    uint32_t p0 = s0.phase, p1 = s1.phase, p2 = s2.phase, p3 = s3.phase;
    const uint32_t st0 = s0.phase_step, st1 = s1.phase_step, st2 = s2.phase_step, st3 = s3.phase_step;
    const int32_t at0 = s0.attenuation, at1 = s1.attenuation, at2 = s2.attenuation, at3 = s3.attenuation;
    env_regs e0{s0.env_counter, s0.env_step, s0.env_limit};
    env_regs e1{s1.env_counter, s1.env_step, s1.env_limit};
    env_regs e2{s2.env_counter, s2.env_step, s2.env_limit};
    env_regs e3{s3.env_counter, s3.env_step, s3.env_limit};
    int32_t h0 = ch.history[0], h1 = ch.history[1];
    const int fb = ch.feedback_shift;
    const int32_t lmask = ch.left_mask, rmask = ch.right_mask;
    int32_t* left = mix.left;
    int32_t* right = mix.right;
    int32_t out = ch.output;

    for (int i = 0; i < n; i++) {
        p0 += st0;
        p1 += st1;
        p2 += st2;
        p3 += st3;
        // Attenuations from the envelopes as they stood before this sample's step.
        const int32_t a0 = ym2612_env_curve[e0.counter >> 16] + at0;
        const int32_t a1 = ym2612_env_curve[e1.counter >> 16] + at1;
        const int32_t a2 = ym2612_env_curve[e2.counter >> 16] + at2;
        const int32_t a3 = ym2612_env_curve[e3.counter >> 16] + at3;
        e0.counter += e0.step;
        if (e0.counter >= e0.limit) [[unlikely]] env_transition(s0, e0);
        e2.counter += e2.step;
        if (e2.counter >= e2.limit) [[unlikely]] env_transition(s2, e2);
        e1.counter += e1.step;
        if (e1.counter >= e1.limit) [[unlikely]] env_transition(s1, e1);
        e3.counter += e3.step;
        if (e3.counter >= e3.limit) [[unlikely]] env_transition(s3, e3);

        const int32_t o1 = op(p0, (h0 + h1) >> fb, a0);
        h1 = h0;
        h0 = o1;
        int32_t sum;
        if constexpr (ALG == 0) {
            int32_t o2 = op(p2, o1, a2);
            int32_t o3 = op(p1, o2, a1);
            sum = op(p3, o3, a3);
        } else if constexpr (ALG == 1) {
            int32_t o2 = op(p2, 0, a2);
            int32_t o3 = op(p1, o1 + o2, a1);
            sum = op(p3, o3, a3);
        } else if constexpr (ALG == 2) {
            int32_t o2 = op(p2, 0, a2);
            int32_t o3 = op(p1, o2, a1);
            sum = op(p3, o1 + o3, a3);
        } else if constexpr (ALG == 3) {
            int32_t o2 = op(p2, o1, a2);
            int32_t o3 = op(p1, 0, a1);
            sum = op(p3, o2 + o3, a3);
        } else if constexpr (ALG == 4) {
            int32_t o2 = op(p2, o1, a2);
            int32_t o3 = op(p1, 0, a1);
            sum = o2 + op(p3, o3, a3);
        } else if constexpr (ALG == 5) {
            sum = op(p2, o1, a2) + op(p1, o1, a1) + op(p3, o1, a3);
        } else if constexpr (ALG == 6) {
            sum = op(p2, o1, a2) + op(p1, 0, a1) + op(p3, 0, a3);
        } else {
            sum = o1 + op(p2, 0, a2) + op(p1, 0, a1) + op(p3, 0, a3);
        }
        out = sum >> 14;
        if constexpr (ALG >= 4) {
            // Several carriers together are held to three quarters of the range.
            out = out > 0x5FFF ? 0x5FFF : out;
            out = out < -0x5FFF ? -0x5FFF : out;
        }
        left[i] += out & lmask;
        right[i] += out & rmask;
    }

    s0.phase = p0;
    s1.phase = p1;
    s2.phase = p2;
    s3.phase = p3;
    s0.env_counter = e0.counter;
    s1.env_counter = e1.counter;
    s2.env_counter = e2.counter;
    s3.env_counter = e3.counter;
    ch.history[0] = h0;
    ch.history[1] = h1;
    ch.output = out;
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
