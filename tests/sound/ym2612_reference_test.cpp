// The generators against a plain sample-by-sample rendering of the same channels: every
// phase, every envelope step and transition, every connection of the eight algorithms,
// the DAC levels, the clamp and the pan masks, over patches whose envelopes attack, decay, sustain and
// release while the frames go by.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "sound/ym2612.h"

namespace {

// A frame here is N samples: 400 at 24000 Hz is 1/60 s.
constexpr int NTSC_CLOCK = 53693100 / 7;
constexpr int RATE = 24000;
constexpr int N = 400;

int32_t amp(uint32_t phase, int32_t modulation, int32_t attenuation) {
    // The modulation is added in phase units before the shift, and bits 14-25 pick one of 4096
    // log-sine entries. For example, phase 0x00400000 with no modulation gives entry 256.
    uint32_t pos = ((phase + uint32_t(modulation)) >> 14) & 4095;
    // The attenuation is added in the log domain, and only then does att_to_amp make the value
    // linear.
    return ym2612_att_to_amp[ym2612_log_sine[pos] + attenuation];
}

// One channel for n samples, one sample at a time.
void reference(ym2612_channel& ch, int32_t* left, int32_t* right, int n) {
    // Bit k marks slot k as a carrier. Algorithms 0-3 have only slot 3, 4 has slots 2 and 3, 5 and
    // 6 have slots 1-3, and 7 has all four, matching the switch below.
    static constexpr int carriers[8] = {0x8, 0x8, 0x8, 0x8, 0xC, 0xE, 0xE, 0xF};
    bool sounding = false;
    for (int k = 0; k < 4; k++)
        if ((carriers[ch.algorithm] >> k & 1) && ch.slots[k].env_counter != YM_ENV_END) sounding = true;
    // A channel whose carriers have all ended is skipped entirely, so its phases, envelopes,
    // history and output stay as copied. The state checks in the test expect the generator to do
    // the same.
    if (!sounding) return;
    ym2612_slot* s = ch.slots;
    for (int i = 0; i < n; i++) {
        uint32_t p[4];
        int32_t a[4];
        for (int k = 0; k < 4; k++) {
            // The phase advances before it is sampled, so the first sample already uses one step.
            s[k].phase += s[k].phase_step;
            p[k] = s[k].phase;
            // The level is read before the envelope steps, so a step or phase change shows only
            // from the next sample.
            a[k] = ym2612_env_curve[s[k].env_counter >> 16] + s[k].attenuation;
        }
        // Envelopes step in operator order (slots 0, 2, 1, 3).
        for (int k : {0, 2, 1, 3}) {
            s[k].env_counter += s[k].env_step;
            // Reaching the limit moves the slot to its next envelope phase, which sets a new
            // counter, step and limit.
            if (s[k].env_counter >= s[k].env_limit) ym2612_env_next(&s[k]);
        }
        // FB 0 (shift YM_NO_FEEDBACK) feeds nothing back.
        int32_t fed = ch.feedback_shift == YM_NO_FEEDBACK ? 0 : (ch.history[0] + ch.history[1]) >> ch.feedback_shift;
        int32_t op1 = amp(p[0], fed, a[0]);
        // History shifts only after op1 is computed, so feedback always uses the two previous
        // outputs.
        ch.history[1] = ch.history[0];
        ch.history[0] = op1;
        // Operators 2, 3, 4 live in slots 2, 1, 3. Each carrier reaches the channel's
        // 9-bit DAC level by its top bits.
        auto bits = [](int32_t x) { return x >> 20; };
        int32_t op2, op3, op4, sum;
        switch (ch.algorithm) {
        case 0: op2 = amp(p[2], op1, a[2]); op3 = amp(p[1], op2, a[1]); sum = bits(amp(p[3], op3, a[3])); break;
        case 1: op2 = amp(p[2], 0, a[2]); op3 = amp(p[1], op1 + op2, a[1]); sum = bits(amp(p[3], op3, a[3])); break;
        case 2: op2 = amp(p[2], 0, a[2]); op3 = amp(p[1], op2, a[1]); sum = bits(amp(p[3], op1 + op3, a[3])); break;
        case 3: op2 = amp(p[2], op1, a[2]); op3 = amp(p[1], 0, a[1]); sum = bits(amp(p[3], op2 + op3, a[3])); break;
        case 4: op2 = amp(p[2], op1, a[2]); op3 = amp(p[1], 0, a[1]); sum = bits(op2) + bits(amp(p[3], op3, a[3])); break;
        case 5: sum = bits(amp(p[2], op1, a[2])) + bits(amp(p[1], op1, a[1])) + bits(amp(p[3], op1, a[3])); break;
        case 6: sum = bits(amp(p[2], op1, a[2])) + bits(amp(p[1], 0, a[1])) + bits(amp(p[3], 0, a[3])); break;
        default:
            op4 = amp(p[3], 0, a[3]);
            sum = bits(op1) + bits(amp(p[2], 0, a[2])) + bits(amp(p[1], 0, a[1])) + bits(op4);
            break;
        }
        // Up to four carriers can leave the 9-bit range, so the sum is clamped to -256..255.
        sum = std::max(-256, std::min(255, sum));
        // Negative levels sit a further YM_DAC_CROSSOVER lower. For example, a sum of -1 gives -64
        // - YM_DAC_CROSSOVER.
        int32_t out = sum * 64 - (sum < 0 ? YM_DAC_CROSSOVER : 0);
        ch.output = out;
        // The masks are -1 or 0, so each side keeps or drops the whole value. The sum is added so
        // that all six channels mix into the same buffers.
        left[i] += out & ch.left_mask;
        right[i] += out & ch.right_mask;
    }
}

void reg(int part, int r, int v) {
    // Part 0 uses ports 0 and 1 and part 1 uses ports 2 and 3, always writing the address before
    // the data.
    ym2612_write(part ? 2 : 0, r);
    ym2612_write(part ? 3 : 1, v);
}

TEST(Ym2612Reference, GeneratorsRenderSampleBySample) {
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 24; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(ym2612_init(NTSC_CLOCK, RATE), 0);
        for (int ch = 0; ch < 6; ch++) {
            int part = ch / 3, c = ch % 3;
            for (int o = 0; o < 16; o += 4) {
                reg(part, 0x30 + o + c, pick(128));
                // TL is mostly below 24, so most operators are loud enough to matter. One time in
                // four it can be anything.
                reg(part, 0x40 + o + c, pick(4) == 0 ? pick(128) : pick(24));
                reg(part, 0x50 + o + c, pick(256));
                reg(part, 0x60 + o + c, pick(32));
                reg(part, 0x70 + o + c, pick(32));
                reg(part, 0x80 + o + c, pick(256));
            }
            // The algorithm (round + ch) % 8 puts every algorithm on some channel in each round.
            reg(part, 0xB0 + c, (round + ch) % 8 | pick(8) << 3);
            // The pan is left or right alone, or both sides one time in three.
            reg(part, 0xB4 + c, 0x40 << pick(2) | (pick(3) == 0 ? 0xC0 : 0));
            reg(part, 0xA4 + c, pick(64));
            reg(part, 0xA0 + c, pick(256));
            // The key command uses the high nibble for operators, bit 2 for the part and the low
            // bits for the channel.
            reg(0, 0x28, pick(16) << 4 | part << 2 | c);
        }
        for (int frame = 0; frame < 12; frame++) {
            SCOPED_TRACE(frame);
            // Keys change between frames: attacks restart, releases begin.
            if (frame % 3 == 2) {
                int ch = pick(6);
                reg(0, 0x28, pick(16) << 4 | (ch / 3) << 2 | ch % 3);
            }
            std::vector<int32_t> l(N), r(N), rl(N), rr(N);
            ym2612_update({l.data(), r.data()}, 0);   // phase steps and rates brought up to date
            ym2612_channel copy[6];
            // The snapshot is taken after the zero-length update, so both renderings start from
            // identical state.
            std::memcpy(copy, ym2612_state.channels, sizeof copy);
            ym2612_update({l.data(), r.data()}, N);
            // The reference writes into its own zeroed buffers, and the output must match bit for
            // bit.
            for (int ch = 0; ch < 6; ch++) reference(copy[ch], rl.data(), rr.data(), N);
            ASSERT_EQ(l, rl);
            ASSERT_EQ(r, rr);
            // End states are compared too, which catches divergence in envelopes or phases that
            // has not reached the output yet.
            for (int ch = 0; ch < 6; ch++) {
                for (int k = 0; k < 4; k++) {
                    const ym2612_slot& a = ym2612_state.channels[ch].slots[k];
                    const ym2612_slot& b = copy[ch].slots[k];
                    ASSERT_EQ(a.phase, b.phase) << ch << " " << k;
                    ASSERT_EQ(a.env_counter, b.env_counter) << ch << " " << k;
                    ASSERT_EQ(a.env_phase, b.env_phase) << ch << " " << k;
                    ASSERT_EQ(a.env_step, b.env_step) << ch << " " << k;
                }
                ASSERT_EQ(ym2612_state.channels[ch].history[0], copy[ch].history[0]);
                ASSERT_EQ(ym2612_state.channels[ch].output, copy[ch].output);
            }
        }
    }
}

}  // namespace
