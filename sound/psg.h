#pragma once
// The PSG: three square-wave tone channels and a noise channel, each with a 4-bit
// attenuation, rendered with 16.16 phase accumulators at the output rate. A channel is
// either at its full amplitude or silent, the same on both sides.
#include <cstdint>

#include "sound/mix_buffers.h"

struct psg_state_t {
    uint8_t latched_channel;   // 2 bits: bits 5-6 of the last latch byte
    uint8_t latched_register;  // 3 bits: bits 4-6 of the last latch byte
    // 0 tone 0, 1 volume 0, 2 tone 1, 3 volume 1, 4 tone 2, 5 volume 2, 6 noise control,
    // 7 noise volume. Tones are 10 bits, the others 4.
    uint16_t registers[8];
    uint32_t phase[4];         // index 3: the noise
    uint32_t step[4];          // phase added per output sample
    int32_t amplitude[4];      // psg_volumes entry of the channel's volume register
    uint32_t noise_feedback;   // 0x12000 white noise, 0x10000 periodic noise
    uint32_t noise_shift;      // reloaded with 0xF35 by every noise control write
};

extern psg_state_t psg_state;

// Built by psg_init for the clock and rate.
extern uint32_t psg_tone_steps[1024];
extern uint32_t psg_noise_steps[4];   // entry 3: half of tone 2's step, set by noise writes
extern uint32_t psg_volumes[16];

// The chip's block in a saved state: the eight registers as little-endian 32-bit words.
constexpr int PSG_STATE_BYTES = 32;

// Builds the tables for a PSG clock and an output rate (Hz, both non-zero) and puts
// the chip in its silent power-on state.
void psg_init(int clock, int rate);
void psg_write(uint8_t value);
// Adds n samples of the four channels into both sides of `mix`.
void psg_update(mix_buffers mix, int n);
// Writes the registers into `out` (PSG_STATE_BYTES).
void psg_save_regs(uint8_t* out);
// Rebuilds the chip from a saved block (PSG_STATE_BYTES) through the write path, each
// register cut to its width first. The phases run on and the noise restarts.
void psg_restore_regs(const uint8_t* in);
