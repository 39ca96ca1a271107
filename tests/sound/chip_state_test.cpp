// The sound chips' saved-state blocks: a block a chip wrote comes back unchanged through
// its restore, whatever the chip did in between, and a restore brings the values of a
// block that the chip cannot hold into its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "sound/psg.h"
#include "sound/ym2612.h"

namespace {

// The PSG runs at the master clock divided by 15 (3579540 Hz) and the YM2612 at the master clock
// divided by 7 (7670442 Hz). Both chips render at RATE samples per second.
constexpr int PSG_CLOCK = 53693100 / 15;
constexpr int YM_CLOCK = 53693100 / 7;
constexpr int RATE = 24000;

using block = std::vector<uint8_t>;

// Reads four bytes as one little-endian word, so the caller must leave four bytes from at onward.
// For example, bytes {0xAD, 0x02, 0x00, 0x00} give 0x2AD.
uint32_t word_at(const block& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// ---- The PSG ------------------------------------------------------------------------------

void psg_power_on() { psg_init(PSG_CLOCK, RATE); }

// Latch and data bytes as a program sends them.
void psg_play(std::mt19937& rng) {
    // Random bytes include both latch bytes (bit 7 set) and data bytes, so any of the eight
    // registers may change.
    for (int i = 0; i < 64; i++) psg_write(uint8_t(rng()));
}

// The output goes into zeroed local buffers and is discarded. Only the advanced chip state matters
// to the callers.
void psg_run() {
    int32_t l[400] = {}, r[400] = {};
    psg_update({l, r}, 400);
}

// Eight words within the registers' widths: tones 10 bits, the others 4.
block psg_any_block(std::mt19937& rng) {
    // Words 0, 2 and 4 are masked to 10 bits. Every other word is masked to 4 bits, including word
    // 6, which has an even index but is not below 6. Each word is stored low byte first.
    block b(PSG_STATE_BYTES);
    for (size_t i = 0; i < 8; i++) {
        uint32_t v = rng() & (i < 6 && i % 2 == 0 ? 0x3FF : 0x0F);
        for (size_t k = 0; k < 4; k++) b[4 * i + k] = uint8_t(v >> (8 * k));
    }
    return b;
}

// ---- The YM2612 ---------------------------------------------------------------------------

void ym_power_on() { ym2612_init(YM_CLOCK, RATE); }

// Part 0 goes through address port 0 and data port 1. Part 1 goes through ports 2 and 3.
void ym_reg(int part, int reg, int value) {
    ym2612_write(2 * part, reg);
    ym2612_write(2 * part + 1, value);
}

// Register writes anywhere in both parts, keys and timers included.
void ym_play(std::mt19937& rng) {
    // Each write picks its part, register and value at random, so key commands and timer registers
    // are hit along with everything else.
    for (int i = 0; i < 600; i++) ym_reg(int(rng() & 1), int(rng() & 0xFF), int(rng() & 0xFF));
}

void ym_run() {
    int32_t l[400] = {}, r[400] = {};
    // The DAC and timers advance in 262 single-sample steps before the 400-sample FM render, so
    // both update paths have changed the state before the next save.
    for (int i = 0; i < 262; i++) ym2612_update_dac_and_timers({l, r}, 1);
    ym2612_update({l, r}, 400);
}

// Any bytes, except that part 2 has no global registers (0x00-0x2F): never written, 0xFF.
block ym_any_block(std::mt19937& rng) {
    block b(YM2612_STATE_BYTES);
    for (uint8_t& v : b) v = uint8_t(rng());
    // Bytes 256-303 are part 2's registers 0x00-0x2F. Random bytes there could not come back from
    // a save, so the round trip could never hold.
    for (size_t r = 0; r < 0x30; r++) b[256 + r] = 0xFF;
    return b;
}

// ---- Both -------------------------------------------------------------------------------

struct chip {
    const char* name;
    // The length of the saved block. save writes exactly this many bytes and restore reads them.
    size_t bytes;
    void (*power_on)();
    void (*save)(uint8_t*);
    void (*restore)(const uint8_t*);
    void (*play)(std::mt19937&);
    void (*run)();
    block (*any_block)(std::mt19937&);
};

// The YM2612 save and restore are wrapped in captureless lambdas, which convert to the
// function-pointer fields. The PSG functions are stored directly.
const chip CHIPS[] = {
    {"PSG", PSG_STATE_BYTES, psg_power_on, psg_save_regs, psg_restore_regs, psg_play, psg_run, psg_any_block},
    {"YM2612", YM2612_STATE_BYTES, ym_power_on, [](uint8_t* out) { ym2612_save_regs(out); },
     [](const uint8_t* in) { ym2612_restore_regs(in); }, ym_play, ym_run, ym_any_block},
};

block saved(const chip& c) {
    // Pre-filling with 0xA5 makes any byte the save leaves unwritten show up as 0xA5 in the
    // comparisons.
    block b(c.bytes, 0xA5);
    c.save(b.data());
    return b;
}

TEST(ChipState, BlockSizesAreTheFileFormats) {
    EXPECT_EQ(PSG_STATE_BYTES, 32);        // eight 32-bit registers
    EXPECT_EQ(YM2612_STATE_BYTES, 512);    // two parts of 256 registers
}

// Block a comes from a real write sequence. Each of the 25 seeds per chip gives a different
// sequence.
TEST(ChipState, SavedBlockRestoresToTheSameBlock) {
    for (const chip& c : CHIPS) {
        for (uint32_t seed = 1; seed <= 25; seed++) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            std::mt19937 rng(seed);
            c.power_on();
            c.play(rng);
            const block a = saved(c);

            // The chip plays on, runs, and takes another block entirely before the first
            // comes back.
            c.play(rng);
            c.run();
            const block other = c.any_block(rng);
            // An arbitrary in-range block must round-trip on its own. ASSERT ends the whole test
            // on failure, so the restore of a is not checked against a chip already known to be
            // wrong.
            c.restore(other.data());
            ASSERT_EQ(saved(c), other);
            c.restore(a.data());
            EXPECT_EQ(saved(c), a);

            // The same into a chip just powered on.
            c.power_on();
            // Restoring into a fresh chip shows that no power-on value survives where a saved byte
            // should be.
            c.restore(a.data());
            EXPECT_EQ(saved(c), a);
        }
    }
}

TEST(ChipState, PowerOnBlockRestoresToItself) {
    for (const chip& c : CHIPS) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        c.power_on();
        const block a = saved(c);
        c.play(rng);
        // Restore has to undo every change that play made to the power-on registers.
        c.restore(a.data());
        EXPECT_EQ(saved(c), a);
    }
}

// The block holds all a chip needs: restored, it sounds as the chip that was saved.
TEST(ChipState, RestoredPsgHasTheSavedChannels) {
    for (uint32_t seed = 1; seed <= 25; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        psg_power_on();
        psg_play(rng);
        const block a = saved(CHIPS[0]);
        // The whole derived state is copied before the reset. The comparison is therefore against
        // what the writes themselves produced, not only against what the restore recomputes.
        const psg_state_t before = psg_state;
        psg_power_on();
        psg_restore_regs(a.data());
        // Four channels: the three tones and the noise. Step and amplitude are derived from the
        // registers, so matching them shows the restore recomputes them.
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(psg_state.step[c], before.step[c]) << c;
            EXPECT_EQ(psg_state.amplitude[c], before.amplitude[c]) << c;
        }
        EXPECT_EQ(psg_state.noise_feedback, before.noise_feedback);
    }
}

TEST(ChipState, RestoredYm2612HasTheSavedVoices) {
    for (uint32_t seed = 1; seed <= 25; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        ym_power_on();
        ym_play(rng);
        const block a = saved(CHIPS[1]);
        // Struct copy of the complete state, taken before ym_power_on resets it.
        const ym2612_state_t before = ym2612_state;
        ym_power_on();
        ym2612_restore_regs(a.data());
        const ym2612_state_t& y = ym2612_state;
        EXPECT_EQ(y.mode, before.mode);
        EXPECT_EQ(y.timer_a_value, before.timer_a_value);
        EXPECT_EQ(y.timer_a_limit, before.timer_a_limit);
        EXPECT_EQ(y.timer_b_value, before.timer_b_value);
        EXPECT_EQ(y.timer_b_limit, before.timer_b_limit);
        EXPECT_EQ(y.dac_enable, before.dac_enable);
        EXPECT_EQ(y.dac_sample, before.dac_sample);
        for (int c = 0; c < 6; c++) {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            const ym2612_channel& x = y.channels[c];
            const ym2612_channel& w = before.channels[c];
            EXPECT_EQ(x.algorithm, w.algorithm);
            EXPECT_EQ(x.feedback_shift, w.feedback_shift);
            EXPECT_EQ(x.left_mask, w.left_mask);
            EXPECT_EQ(x.right_mask, w.right_mask);
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(x.fnum[i], w.fnum[i]) << i;
                EXPECT_EQ(x.block[i], w.block[i]) << i;
                EXPECT_EQ(x.keycode[i], w.keycode[i]) << i;
            }
            for (int s = 0; s < 4; s++) {
                SCOPED_TRACE(testing::Message() << "slot " << s);
                const ym2612_slot& p = x.slots[s];
                const ym2612_slot& q = w.slots[s];
                EXPECT_EQ(p.detune_row, q.detune_row);
                EXPECT_EQ(p.mul, q.mul);
                EXPECT_EQ(p.tl, q.tl);
                EXPECT_EQ(p.attenuation, q.attenuation);
                EXPECT_EQ(p.ksr_shift, q.ksr_shift);
                EXPECT_EQ(p.sustain_level, q.sustain_level);
                EXPECT_EQ(p.attack_rate, q.attack_rate);
                EXPECT_EQ(p.decay_rate, q.decay_rate);
                EXPECT_EQ(p.sustain_rate, q.sustain_rate);
                EXPECT_EQ(p.release_rate, q.release_rate);
            }
        }
    }
}

// ---- Clamps -------------------------------------------------------------------------------

struct clamp_case {
    const char* name;
    const chip* c;
    size_t at;                  // offset in the block
    std::vector<uint8_t> put;   // the bytes placed there
    std::vector<uint8_t> back;  // what the chip saves there after the restore
    bool (*holds)();            // the chip's state after the restore
};

// CHIPS[0] is the PSG and CHIPS[1] the YM2612, in the table's order.
const chip& PSG = CHIPS[0];
const chip& YM = CHIPS[1];

// True only when every slot of all channels is in the release phase.
bool all_keys_off() {
    for (const ym2612_channel& ch : ym2612_state.channels)
        for (const ym2612_slot& s : ch.slots)
            if (s.env_phase != YM_ENV_RELEASE) return false;
    return true;
}

// Each block starts as the chip's power-on block.
const clamp_case CLAMP_CASES[] = {
    {"PSG tone 0 to 10 bits", &PSG, 0, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0x03, 0, 0},
     [] { return psg_state.registers[0] == 0x3FF && psg_state.step[0] == 597; }},
    {"PSG tone 1 with only bits above 10 is tone 0", &PSG, 8, {0x00, 0xFC, 0xCD, 0xAB}, {0, 0, 0, 0},
     [] { return psg_state.registers[2] == 0; }},
    {"PSG tone 2 keeps its own 10 bits", &PSG, 16, {0x34, 0x12, 0, 0x80}, {0x34, 0x02, 0, 0},
     [] { return psg_state.registers[4] == 0x234; }},
    {"PSG volume 0 to 4 bits", &PSG, 4, {0xF3, 0, 0, 0}, {0x03, 0, 0, 0},
     [] { return psg_state.registers[1] == 3 && psg_state.amplitude[0] == 4105; }},
    {"PSG volume 2 with only high bits is full volume", &PSG, 20, {0xF0, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0},
     [] { return psg_state.registers[5] == 0 && psg_state.amplitude[2] == 8191; }},
    {"PSG noise control to 4 bits", &PSG, 24, {0x05, 0, 0, 0x80}, {0x05, 0, 0, 0},
     [] { return psg_state.registers[6] == 5 && psg_state.noise_feedback == 0x12000 && psg_state.step[3] == 9545; }},
    {"PSG noise volume to 4 bits", &PSG, 28, {0xF1, 0xFF, 0xFF, 0xFF}, {0x01, 0, 0, 0},
     [] { return psg_state.registers[7] == 1 && psg_state.amplitude[3] == 6506; }},
    {"YM2612 part 2 key command is dropped", &YM, 256 + 0x28, {0xF0}, {0xFF},
     [] { return ym2612_state.ym2612_regs[1][0x28] == -1 && all_keys_off(); }},
    {"YM2612 part 2 timer A is dropped", &YM, 256 + 0x24, {0x80, 0x03}, {0xFF, 0xFF},
     [] { return ym2612_state.timer_a_value == 0; }},
    {"YM2612 part 2 mode is dropped", &YM, 256 + 0x27, {0x3F}, {0xFF},
     [] { return ym2612_state.mode == 0; }},
    {"YM2612 part 2 DAC is dropped", &YM, 256 + 0x2A, {0x00, 0x80}, {0xFF, 0xFF},
     [] { return ym2612_state.dac_sample == 0 && ym2612_state.dac_enable == 0; }},
    {"YM2612 key command for no channel keys nothing", &YM, 0x28, {0xF3}, {0xF3}, all_keys_off},
    {"YM2612 timer A to 10 bits", &YM, 0x24, {0xFF, 0xFF}, {0xFF, 0xFF},
     [] { return ym2612_state.timer_a_value == 0x3FF && ym2612_state.timer_a_limit == 1 << 12; }},
    {"YM2612 total level to 7 bits", &YM, 0x40, {0xFF}, {0xFF},
     [] { return ym2612_state.channels[0].slots[0].tl == 0x7F && ym2612_state.channels[0].slots[0].attenuation == 0x7F << 5; }},
    {"YM2612 algorithm and feedback to 3 bits each", &YM, 0xB0, {0xFF}, {0xFF},
     [] { return ym2612_state.channels[0].algorithm == 7 && ym2612_state.channels[0].feedback_shift == 2; }},
    {"YM2612 frequency to 11 bits and block to 3", &YM, 0xA0, {0xFF, 0, 0, 0, 0xFF}, {0xFF, 0, 0, 0, 0xFF},
     [] { return ym2612_state.channels[0].fnum[0] == 0x7FF && ym2612_state.channels[0].block[0] == 7 &&
                 ym2612_state.channels[0].keycode[0] == 31; }},
};

// Each case patches the power-on block, dirties the chip, and restores the patched block. It then
// checks the resulting state through holds and the saved bytes over the patched range. For
// example, tone 0 bytes FF FF FF FF save back as FF 03 00 00, which is 0x3FF, and step 597 is
// psg_tone_steps[1023].
TEST(ChipState, RestoreClampsWhatTheChipCannotHold) {
    for (const clamp_case& t : CLAMP_CASES) {
        SCOPED_TRACE(t.name);
        const chip& c = *t.c;
        c.power_on();
        block b = saved(c);
        const auto at = b.begin() + std::ptrdiff_t(t.at);
        std::copy(t.put.begin(), t.put.end(), at);
        // A chip that played first: nothing of it may be left.
        std::mt19937 rng(3);
        // The fixed seed dirties the chip the same way in every case.
        c.play(rng);
        c.restore(b.data());
        EXPECT_TRUE(t.holds());
        block back = saved(c);
        const auto back_at = back.begin() + std::ptrdiff_t(t.at);
        // The range saved back must equal back. For example, 00 FC CD AB at offset 8 keeps none of
        // its bits under the 10-bit mask, so it saves as zeros.
        EXPECT_EQ(block(back_at, back_at + std::ptrdiff_t(t.back.size())), t.back);
        // Every other byte is as it was placed.
        std::copy(t.back.begin(), t.back.end(), at);
        EXPECT_EQ(back, b);
    }
}

TEST(ChipState, PsgWordsAreLittleEndian) {
    psg_power_on();
    // Latch 0x8D puts 0xD in tone 0's low four bits. Data 0x2A supplies the upper six bits: 0x2A
    // << 4 | 0xD = 0x2AD.
    psg_write(0x80 | 0x0D);   // tone 0: 0x2AD
    psg_write(0x2A);
    psg_write(0xF0 | 0x07);   // noise volume 7
    block b = saved(PSG);
    EXPECT_EQ(word_at(b, 0), 0x2ADu);
    // Word 4 is volume 0, which keeps its power-on value of 15.
    EXPECT_EQ(word_at(b, 4), 15u);
    EXPECT_EQ(word_at(b, 28), 7u);
}

}  // namespace
