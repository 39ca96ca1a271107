#pragma once
// The YM2612: six four-operator FM channels, two timers and the DAC, modelled in the log
// domain with tables built for the chip clock and the output rate. There is no LFO: its
// registers are kept in the register image but modulate nothing.
//
// Operators sit in register order: slot 0 is operator 1 (register offset +0), slot 1
// operator 3 (+4), slot 2 operator 2 (+8), slot 3 operator 4 (+0xC).
#include <cstdint>

#include "sound/mix_buffers.h"

// Envelope counter scale: counter >> 16 indexes ym2612_env_curve. 0-0x0FFFFFFF is the
// attack, 0x10000000-0x1FFFFFFF the decay (index - 4096 = attenuation in 0.0234375 dB
// steps), 0x20000000 the end.
constexpr int32_t YM_ENV_DECAY_START = 0x10000000;
constexpr int32_t YM_ENV_END = 0x20000000;

constexpr int YM_ENV_ATTACK = 0;
constexpr int YM_ENV_DECAY = 1;
constexpr int YM_ENV_SUSTAIN = 2;
constexpr int YM_ENV_RELEASE = 3;

// The chip's block in a saved state: the register image, part 1 then part 2.
constexpr int YM2612_STATE_BYTES = 512;

// A channel's output: a 9-bit DAC level (-256 to 255, one operator's range), the top bits
// of its carriers' amplitudes, in steps of 64 (a full operator at +-16384). Levels below
// the centre come out YM_DAC_CROSSOVER lower.
constexpr int YM_DAC_SHIFT = 20;
constexpr int32_t YM_DAC_MAX = 255;
constexpr int32_t YM_DAC_MIN = -256;
constexpr int32_t YM_DAC_STEP = 64;
constexpr int32_t YM_DAC_CROSSOVER = 4 * YM_DAC_STEP;

// The feedback shift of FB 0: operator 1 takes no feedback at all.
constexpr int YM_NO_FEEDBACK = 31;

struct ym2612_slot {
    uint8_t detune_row;      // 3 bits: a row of ym2612_detune_steps
    uint8_t mul;             // 2 x the multiple, 1 for multiple 0: 1-30
    uint8_t tl;              // total level, 7 bits
    uint8_t ksr_shift;       // 3 - KS: 0-3
    uint8_t ksr;             // key code >> ksr_shift, the rate offset in use: 5 bits
    uint8_t env_phase;       // YM_ENV_ATTACK .. YM_ENV_RELEASE
    int32_t attenuation;     // tl << 5, in envelope units
    int32_t sustain_level;   // envelope counter value of the sustain level
    // Rate positions: a rate table at the register's rate index (or the zero rates); the
    // step in use is the entry at ksr.
    const uint32_t* attack_rate;
    const uint32_t* decay_rate;
    const uint32_t* sustain_rate;
    const uint32_t* release_rate;
    uint32_t phase;          // 2^26 units a sine period
    uint32_t phase_step;
    int32_t env_counter;
    int32_t env_step;
    int32_t env_limit;       // the phase transition runs when the counter reaches it
    int32_t attack_step, decay_step, sustain_step, release_step;
    int32_t key_on_mask;     // 0 after a reset, else -1
};

struct ym2612_channel {
    int32_t history[2];      // operator 1's last two outputs, newest first
    int32_t output;          // the last sample
    int32_t left_mask, right_mask;  // -1 side on, 0 off
    uint8_t algorithm;       // 3 bits
    uint8_t feedback_shift;  // 9 - FB; YM_NO_FEEDBACK for FB 0 and after a reset
    uint16_t fnum[4];        // 11 bits; 1-3 serve channel 2's special mode
    uint8_t block[4];        // 3 bits
    uint8_t keycode[4];      // 5 bits
    uint8_t recalc;          // 1: phase steps and rates are redone before the next rendering
    ym2612_slot slots[4];
};

struct ym2612_state_t {
    int32_t clock;           // Hz
    int32_t rate;            // output samples a second
    uint8_t status;          // bit 0 timer A overflow, bit 1 timer B overflow
    uint8_t address[2];      // last byte written to port 0 and to port 2
    uint16_t timer_a_value;  // 10 bits
    int32_t timer_a_limit, timer_a_counter;
    uint8_t timer_b_value;   // 8 bits
    int32_t timer_b_limit, timer_b_counter;
    uint8_t mode;            // last value written to 0x27
    uint8_t dac_enable;      // 0x2B & 0x80
    int16_t dac_sample;      // (0x2A - 128) * 128, three steps lower below 0x80: -16768 to 16256
    float ratio;             // clock / rate / 144: chip sample periods per output sample
    ym2612_channel channels[6];
    int16_t ym2612_regs[2][256];  // last value written to each register (8 bits), -1 since the reset
};

extern ym2612_state_t ym2612_state;

// Tables, rebuilt by every ym2612_init.
constexpr int YM_ATT_HALF = 12288;              // second half: the negative amplitudes
constexpr int YM_ATT_SILENT = 3328;             // 78 dB: amplitude 0 from here on
extern int32_t ym2612_att_to_amp[2 * YM_ATT_HALF];
extern uint16_t ym2612_log_sine[4096];
extern int32_t ym2612_env_curve[8193];
extern int32_t ym2612_level_to_attack[4096];
extern int32_t ym2612_sustain_levels[16];
extern uint32_t ym2612_fnum_steps[2048];
extern uint32_t ym2612_attack_rates[96];
extern uint32_t ym2612_decay_rates[96];
extern uint32_t ym2612_zero_rates[32];
extern int32_t ym2612_detune_steps[8][32];

extern const uint8_t ym2612_detune_base[4][32];
extern const uint8_t ym2612_keycode_low[16];

// Clock and rate in Hz. 1 when either is 0 (nothing changes), else 0 after building the
// tables and resetting the chip.
int ym2612_init(int clock, int rate);
int ym2612_end();
int ym2612_reset();
// Ports 0 and 2 take a register address, 1 and 3 its data (part 1 and part 2).
// 0 written, 1 rejected, 2 unchanged.
int ym2612_write(int port, int value);
// The status: timer A overflow in bit 0, timer B in bit 1; never busy.
int ym2612_read();
// One line: the DAC sample added to n samples of `mix`, and one timer tick.
void ym2612_update_dac_and_timers(mix_buffers mix, int n);
// n samples of the six FM channels added into `mix`.
void ym2612_update(mix_buffers mix, int n);
// The register image into `buffer` (YM2612_STATE_BYTES): part 1, then part 2; a register
// never written gives 0xFF.
int ym2612_save_regs(uint8_t* buffer);
// Resets the chip and replays a saved image (YM2612_STATE_BYTES) through the write path,
// which takes each field's bits from its byte. Part 2 has no global registers: its
// bytes 0x00-0x2F are dropped and read back as 0xFF.
int ym2612_restore_regs(const uint8_t* buffer);

// Register decoders (register + 0x100 for part 2, value a byte) and the envelope phase
// transition.
int ym2612_set_slot_reg(int reg, int value);
int ym2612_set_channel_reg(int reg, int value);
int ym2612_set_global_reg(int reg, int value);
void ym2612_env_next(ym2612_slot* slot);
