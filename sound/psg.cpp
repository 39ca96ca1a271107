#include "sound/psg.h"

#include "base/byteorder.h"

psg_state_t psg_state;
uint32_t psg_tone_steps[1024];
uint32_t psg_noise_steps[4];
uint32_t psg_volumes[16];

namespace {

// The noise is a 16-bit shift register. A set bit 0 that leaves it comes back in at
// bit 15: alone for periodic noise, which so repeats every 16 shifts; with bit 12
// toggled as well for white noise.
constexpr uint32_t NOISE_WHITE = 0x12000;
constexpr uint32_t NOISE_PERIODIC = 0x10000;
constexpr uint32_t NOISE_SEED = 0xF35;
// A step of 0x10000 toggles the square every sample: anything faster is above the
// output's range and is left out rather than aliased.
constexpr uint32_t MAX_AUDIBLE_STEP = 0xFFFF;

// The registers' widths: tones 10 bits, volumes and the noise control 4.
constexpr uint16_t REGISTER_MASKS[8] = {0x3FF, 0x0F, 0x3FF, 0x0F, 0x3FF, 0x0F, 0x0F, 0x0F};

// Rate 3 of the noise shifts once per period of tone 2.
void follow_tone2() {
    if ((psg_state.registers[6] & 3) == 3) psg_state.step[3] = psg_state.step[2] >> 1;
}

void set_tone_step(int channel, int reg) {
    psg_state.step[channel] = psg_tone_steps[psg_state.registers[reg] & 0x3FF];
    if (channel == 2) follow_tone2();
}

}  // namespace

void psg_init(int clock, int rate) {
    float fclock = float(clock);
    float frate = float(rate);
    for (int n = 1; n < 1024; n++)
        psg_tone_steps[n] = uint32_t(fclock / (16.0f * float(n)) / frate * 65536.0f);
    psg_tone_steps[0] = psg_tone_steps[1];
    psg_noise_steps[0] = uint32_t(fclock / 512.0f / frate * 65536.0f);
    psg_noise_steps[1] = uint32_t(fclock / 1024.0f / frate * 65536.0f);
    psg_noise_steps[2] = uint32_t(fclock / 2048.0f / frate * 65536.0f);
    psg_noise_steps[3] = 0;
    // 2 dB a step.
    float v = 8191.6665f;
    for (int k = 0; k < 15; k++) {
        psg_volumes[k] = uint32_t(v);
        v /= 1.2589254f;
    }
    psg_volumes[15] = 0;

    psg_state.latched_channel = 0;
    psg_state.latched_register = 0;
    psg_state.noise_shift = 0;
    psg_state.noise_feedback = 0;
    for (int c = 0; c < 4; c++) {
        psg_state.amplitude[c] = 0;
        psg_state.phase[c] = 0;
        psg_state.step[c] = 0;
    }
    // Tones 0, volumes 15 (silent), periodic noise at rate 0.
    uint8_t power_on[PSG_STATE_BYTES];
    for (int i = 0; i < 8; i++) write_le32(power_on + 4 * i, i & 1 ? 15 : 0);
    psg_restore_regs(power_on);
}

void psg_write(uint8_t v) {
    psg_state_t& s = psg_state;
    if (v & 0x80) {
        int channel = (v >> 5) & 3;
        int r = (v >> 4) & 7;
        s.latched_channel = uint8_t(channel);
        s.latched_register = uint8_t(r);
        s.registers[r] = uint16_t((s.registers[r] & 0x3F0) | (v & 0x0F));
        if (r & 1) {
            s.amplitude[channel] = int32_t(psg_volumes[v & 0x0F]);
        } else if (channel == 3) {
            psg_noise_steps[3] = s.step[2] >> 1;
            s.noise_shift = NOISE_SEED;
            s.step[3] = psg_noise_steps[v & 3];
            s.noise_feedback = v & 4 ? NOISE_WHITE : NOISE_PERIODIC;
        } else {
            set_tone_step(channel, r);
        }
        return;
    }
    // Data bytes reach only the upper six bits of a tone.
    int r = s.latched_register;
    if ((r & 1) || s.latched_channel == 3) return;
    s.registers[r] = uint16_t((s.registers[r] & 0x0F) | ((v & 0x3F) << 4));
    set_tone_step(s.latched_channel, r);
}

void psg_update(mix_buffers mix, int n) {
    psg_state_t& s = psg_state;
    if (n <= 0) return;
    for (int c = 0; c < 3; c++) {
        uint32_t phase = s.phase[c];
        uint32_t step = s.step[c];
        int32_t amp = s.amplitude[c];
        if (amp == 0 || step > MAX_AUDIBLE_STEP || step == 0) {
            // A phase that stands still holds its level.
            if (amp != 0 && step == 0 && (phase & 0x10000)) {
                for (int i = 0; i < n; i++) {
                    mix.left[i] += amp;
                    mix.right[i] += amp;
                }
            }
            s.phase[c] = phase + step * uint32_t(n);
            continue;
        }
        // The square is high while bit 16 of the phase is set. Samples go by in runs that
        // keep the level: step <= 0xFFFF moves the phase into the next 0x10000 block, and
        // so flips bit 16, on exactly one sample of each block.
        int i = 0;
        while (i < n) {
            uint32_t to_next = 0x10000 - (phase & 0xFFFF);
            uint32_t adds = (to_next + step - 1) / step;      // the sample that flips it
            int same = adds - 1 < uint32_t(n - i) ? int(adds - 1) : n - i;
            if (phase & 0x10000) {
                for (int j = i; j < i + same; j++) {
                    mix.left[j] += amp;
                    mix.right[j] += amp;
                }
            }
            phase += uint32_t(same) * step;
            i += same;
            if (i < n) {
                phase += step;
                if (phase & 0x10000) {
                    mix.left[i] += amp;
                    mix.right[i] += amp;
                }
                i++;
            }
        }
        s.phase[c] = phase;
    }

    uint32_t step = s.step[3];
    int32_t amp = s.amplitude[3];
    if (amp == 0) {
        s.phase[3] += step * uint32_t(n);
        return;
    }
    uint32_t phase = s.phase[3];
    uint32_t shift = s.noise_shift;
    uint32_t feedback = s.noise_feedback;
    for (int i = 0; i < n; i++) {
        uint32_t bit = shift & 1;
        int32_t out = amp & -int32_t(bit);
        mix.left[i] += out;
        mix.right[i] += out;
        phase += step;
        if (phase & 0x10000) {
            phase &= 0xFFFF;
            shift = (shift ^ (feedback & -bit)) >> 1;
        }
    }
    s.phase[3] = phase;
    s.noise_shift = shift;
}

void psg_save_regs(uint8_t* out) {
    for (int i = 0; i < 8; i++) write_le32(out + 4 * i, psg_state.registers[i]);
}

void psg_restore_regs(const uint8_t* in) {
    for (int i = 0; i < 8; i++) {
        uint32_t value = read_le32(in + 4 * i) & REGISTER_MASKS[i];
        psg_write(uint8_t(0x80 | (i << 4) | (value & 0x0F)));
        psg_write(uint8_t((value >> 4) & 0x3F));
    }
}
