// The YM2612's register side: reset, ports and decoders, keys and envelope phases,
// timers, CSM, the DAC and the register image's save and replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/ym2612.h"

namespace {

constexpr int NTSC_CLOCK = 53693100 / 7;
constexpr int RATE = 24000;

void reg1(int reg, int value) {
    ym2612_write(0, reg);
    ym2612_write(1, value);
}

void reg2(int reg, int value) {
    ym2612_write(2, reg);
    ym2612_write(3, value);
}

// One line of the per-line step, with a throw-away buffer.
void line() {
    int32_t l[2] = {0, 0}, r[2] = {0, 0};
    ym2612_update_dac_and_timers({l, r}, 1);
}

class Ym2612 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ym2612_init(NTSC_CLOCK, RATE), 0); }
    ym2612_slot& slot(int channel, int s) { return ym2612_state.channels[channel].slots[s]; }
};

TEST_F(Ym2612, ResetImage) {
    for (int part = 0; part < 2; part++) {
        for (int r = 0; r < 256; r++) {
            SCOPED_TRACE(testing::Message() << "part " << part + 1 << " register " << std::hex << r);
            int want = -1;
            if (r >= 0xB4 && r <= 0xB6) want = 0xC0;
            else if (r >= (part ? 0x30 : 0x22) && r <= 0xB2) want = 0;
            if (part == 0 && r == 0x2A) want = 0x80;
            ASSERT_EQ(ym2612_state.ym2612_regs[part][r], want);
        }
    }
}

TEST_F(Ym2612, ResetState) {
    const ym2612_state_t& y = ym2612_state;
    EXPECT_EQ(y.mode, 0);
    EXPECT_EQ(y.status, 0);
    EXPECT_EQ(y.timer_a_limit, 0x400000);
    EXPECT_EQ(y.timer_a_counter, 0x400000);
    EXPECT_EQ(y.timer_b_limit, 0x1000000);
    EXPECT_EQ(y.timer_b_counter, 0x1000000);
    EXPECT_EQ(y.dac_enable, 0);
    EXPECT_EQ(y.dac_sample, 0);
    for (int c = 0; c < 6; c++) {
        SCOPED_TRACE(c);
        const ym2612_channel& ch = y.channels[c];
        EXPECT_EQ(ch.left_mask, -1);
        EXPECT_EQ(ch.right_mask, -1);
        EXPECT_EQ(ch.algorithm, 0);
        EXPECT_EQ(ch.feedback_shift, YM_NO_FEEDBACK);
        for (const ym2612_slot& s : ch.slots) {
            EXPECT_EQ(s.mul, 1);
            EXPECT_EQ(s.detune_row, 0);
            EXPECT_EQ(s.tl, 0);
            EXPECT_EQ(s.ksr_shift, 3);
            EXPECT_EQ(s.attack_rate, ym2612_zero_rates);
            EXPECT_EQ(s.decay_rate, ym2612_zero_rates);
            EXPECT_EQ(s.sustain_rate, ym2612_zero_rates);
            EXPECT_EQ(s.release_rate, ym2612_decay_rates + 2);
            EXPECT_EQ(s.sustain_level, 0x10000000);
            EXPECT_EQ(s.env_phase, YM_ENV_RELEASE);
            EXPECT_EQ(s.env_counter, YM_ENV_END);
            EXPECT_EQ(s.key_on_mask, 0);
        }
    }
}

struct port_case {
    const char* name;
    int address_port, address, data_port, value;
    int first, second;   // results of writing the data twice
};

TEST_F(Ym2612, WriteResults) {
    const port_case cases[] = {
        {"slot register, same value twice", 0, 0x40, 1, 0x11, 0, 2},
        {"channel register, same value twice", 0, 0xA4, 1, 0x22, 0, 2},
        {"part 2 slot register", 2, 0x44, 3, 0x11, 0, 2},
        {"global register processed every time", 0, 0x28, 1, 0xF0, 0, 0},
        {"timer register processed every time", 0, 0x26, 1, 0x10, 0, 0},
        {"part 2 has no global registers", 2, 0x28, 3, 0xF0, 1, 1},
        {"part 2 below 0x30", 2, 0x2A, 3, 0x10, 1, 1},
    };
    for (const port_case& c : cases) {
        SCOPED_TRACE(c.name);
        ym2612_reset();
        int part = c.data_port == 3;
        int before = ym2612_state.ym2612_regs[part][c.address];
        EXPECT_EQ(ym2612_write(c.address_port, c.address), 0);
        EXPECT_EQ(ym2612_write(c.data_port, c.value), c.first);
        EXPECT_EQ(ym2612_write(c.data_port, c.value), c.second);
        EXPECT_EQ(ym2612_state.ym2612_regs[part][c.address], c.first == 1 ? before : c.value);
    }
    // The address ports latch.
    ym2612_write(0, 0x55);
    ym2612_write(2, 0x66);
    EXPECT_EQ(ym2612_state.address[0], 0x55);
    EXPECT_EQ(ym2612_state.address[1], 0x66);
}

TEST_F(Ym2612, SlotRegisters) {
    reg1(0x31, 0x75);   // channel 1, operator 1: detune 7, multiple 5
    EXPECT_EQ(slot(1, 0).detune_row, 7);
    EXPECT_EQ(slot(1, 0).mul, 10);
    EXPECT_EQ(ym2612_state.channels[1].recalc, 1);
    reg2(0x4A, 0xFF);   // channel 5, operator 2 (slot 2): TL 127
    EXPECT_EQ(slot(5, 2).tl, 127);
    EXPECT_EQ(slot(5, 2).attenuation, 127 << 5);
    reg1(0x54, 0xDF);   // channel 0, operator 3 (slot 1): KS 3, AR 31
    EXPECT_EQ(slot(0, 1).ksr_shift, 0);
    EXPECT_EQ(slot(0, 1).attack_rate, ym2612_attack_rates + 62);
    reg1(0x6C, 0x8A);   // channel 0, operator 4: AM bit, D1R 10
    EXPECT_EQ(slot(0, 3).decay_rate, ym2612_decay_rates + 20);
    reg1(0x70, 0x03);
    EXPECT_EQ(slot(0, 0).sustain_rate, ym2612_decay_rates + 6);
    reg1(0x70, 0x00);
    EXPECT_EQ(slot(0, 0).sustain_rate, ym2612_zero_rates);
    reg1(0x88, 0x5F);   // SL 5, RR 15
    EXPECT_EQ(slot(0, 2).sustain_level, ym2612_sustain_levels[5]);
    EXPECT_EQ(slot(0, 2).release_rate, ym2612_decay_rates + 62);
    // Channel bits 3 name no channel.
    EXPECT_EQ(ym2612_set_slot_reg(0x33, 0x0F), 1);
    EXPECT_EQ(ym2612_set_slot_reg(0x133, 0x0F), 1);
}

TEST_F(Ym2612, ChannelRegisters) {
    reg1(0xA5, 0x2C);   // channel 1: block 5, F-number high 4
    reg1(0xA1, 0x9A);
    const ym2612_channel& ch1 = ym2612_state.channels[1];
    EXPECT_EQ(ch1.fnum[0], 0x49A);
    EXPECT_EQ(ch1.block[0], 5);
    EXPECT_EQ(ch1.keycode[0], 5 << 2 | ym2612_keycode_low[0x49A >> 7]);
    reg2(0xB2, 0x3D);   // channel 5: feedback 7, algorithm 5
    EXPECT_EQ(ym2612_state.channels[5].algorithm, 5);
    EXPECT_EQ(ym2612_state.channels[5].feedback_shift, 2);
    reg2(0xB4, 0x80);   // channel 3: left only
    EXPECT_EQ(ym2612_state.channels[3].left_mask, -1);
    EXPECT_EQ(ym2612_state.channels[3].right_mask, 0);
    // Channel 2's special-mode frequencies: 0xA9/0xAD are operator 1's (index 2).
    reg1(0xAD, 0x13);
    reg1(0xA9, 0x45);
    const ym2612_channel& ch2 = ym2612_state.channels[2];
    EXPECT_EQ(ch2.fnum[2], 0x345);
    EXPECT_EQ(ch2.block[2], 2);
    EXPECT_EQ(ch2.fnum[0], 0);
    // Part 2 keeps 0xA8-0xAE in its image only.
    reg2(0xA9, 0x77);
    EXPECT_EQ(ym2612_state.ym2612_regs[1][0xA9], 0x77);
    EXPECT_EQ(ch2.fnum[2], 0x345);
    for (int c = 3; c < 6; c++) EXPECT_EQ(ym2612_state.channels[c].fnum[2], 0);
}

TEST_F(Ym2612, KeyOnAndOff) {
    reg1(0x50, 0x1F);   // channel 0, operator 1: AR 31
    reg1(0x28, 0x10);   // operator 1 on
    ym2612_slot& op1 = slot(0, 0);
    EXPECT_EQ(op1.env_phase, YM_ENV_ATTACK);
    // The first key-on after a reset starts at counter 0, near silence.
    EXPECT_EQ(op1.env_counter, 0);
    EXPECT_EQ(op1.env_limit, YM_ENV_DECAY_START);
    EXPECT_EQ(op1.env_step, op1.attack_step);
    EXPECT_EQ(op1.key_on_mask, -1);
    for (int s : {1, 2, 3}) EXPECT_EQ(slot(0, s).env_phase, YM_ENV_RELEASE) << s;

    // A second key-on of an operator out of release does nothing.
    op1.env_counter = 0x01230000;
    op1.phase = 1234;
    reg1(0x28, 0x10);
    EXPECT_EQ(op1.env_counter, 0x01230000);
    EXPECT_EQ(op1.phase, 1234u);

    // Key-off in the attack keeps the level, on the decay scale.
    reg1(0x28, 0x00);
    EXPECT_EQ(op1.env_phase, YM_ENV_RELEASE);
    EXPECT_EQ(op1.env_counter, (ym2612_env_curve[0x0123] << 16) + YM_ENV_DECAY_START);
    EXPECT_EQ(op1.env_limit, YM_ENV_END);
    EXPECT_EQ(op1.env_step, op1.release_step);

    // Key-on from a release goes on from the level it reached.
    op1.env_counter = YM_ENV_DECAY_START + (600 << 16);
    reg1(0x28, 0x10);
    EXPECT_EQ(op1.env_counter, ym2612_level_to_attack[600]);
    EXPECT_EQ(ym2612_env_curve[op1.env_counter >> 16] >= 600, true);
    EXPECT_EQ(op1.phase, 0u);

    // An algorithm change leaves the envelopes alone: the next attack still goes on from
    // the level the release reached.
    reg1(0x28, 0x00);
    op1.env_counter = YM_ENV_DECAY_START + (600 << 16);
    reg1(0xB0, 0x03);
    reg1(0x28, 0x10);
    EXPECT_EQ(op1.env_counter, ym2612_level_to_attack[600]);
}

// A note still sounding is keyed off and on again within one frame after its channel
// took a new algorithm, as drivers do when a new instrument's note follows at once: with
// a slow attack it goes on near its level and is not cut to silence first (a click).
TEST_F(Ym2612, InstrumentChangeDoesNotCutASoundingNote) {
    for (int o = 0; o < 16; o += 4) {
        reg1(0x30 + o, 0x01);
        reg1(0x40 + o, 0x00);
        reg1(0x50 + o, 0x0A);   // AR 10: a full attack takes about 40 ms
        reg1(0x80 + o, 0x0F);
    }
    reg1(0xB0, 0x07);
    reg1(0xA4, 0x22);
    reg1(0xA0, 0x69);
    reg1(0x28, 0xF0);
    std::vector<int32_t> l(400), r(400);
    for (int f = 0; f < 30; f++) {
        std::fill(l.begin(), l.end(), 0);
        ym2612_update({l.data(), r.data()}, 400);
    }
    int32_t before = 0;
    for (int i = 300; i < 400; i++) before = std::max(before, std::abs(l[i]));
    ASSERT_GT(before, 16000);   // four carriers at the channel's limit

    reg1(0xB0, 0x06);
    reg1(0x28, 0x00);
    reg1(0x28, 0xF0);
    std::fill(l.begin(), l.end(), 0);
    ym2612_update({l.data(), r.data()}, 400);
    int32_t after = 0;
    for (int i = 0; i < 24; i++) after = std::max(after, std::abs(l[i]));
    EXPECT_GT(after, before / 2);
}

TEST_F(Ym2612, KeyCommandChoosesChannelAndOperators) {
    struct {
        const char* name;
        int value;
        int channel;
        int slots_on;   // bit k: slot k in attack
    } cases[] = {
        {"operator 2 of channel 0", 0x20, 0, 1 << 2},
        {"operator 3 of channel 1", 0x41, 1, 1 << 1},
        {"operator 4 of channel 4", 0x85, 4, 1 << 3},
        {"all of channel 5", 0xF6, 5, 0xF},
        {"channel bits 3 name none", 0xF3, -1, 0},
        {"channel bits 7 name none", 0xF7, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ym2612_reset();
        EXPECT_EQ(ym2612_set_global_reg(0x28, c.value), c.channel < 0 ? 1 : 0);
        for (int ch = 0; ch < 6; ch++) {
            for (int s = 0; s < 4; s++) {
                bool on = ch == c.channel && (c.slots_on >> s & 1);
                EXPECT_EQ(slot(ch, s).env_phase, on ? YM_ENV_ATTACK : YM_ENV_RELEASE) << ch << " " << s;
            }
        }
    }
}

TEST_F(Ym2612, EnvelopePhaseTransitions) {
    ym2612_slot s{};
    s.decay_step = 11;
    s.sustain_step = 22;
    s.sustain_level = ym2612_sustain_levels[3];
    s.env_phase = YM_ENV_ATTACK;
    ym2612_env_next(&s);
    EXPECT_EQ(s.env_phase, YM_ENV_DECAY);
    EXPECT_EQ(s.env_counter, YM_ENV_DECAY_START);
    EXPECT_EQ(s.env_step, 11);
    EXPECT_EQ(s.env_limit, ym2612_sustain_levels[3]);
    ym2612_env_next(&s);
    EXPECT_EQ(s.env_phase, YM_ENV_SUSTAIN);
    EXPECT_EQ(s.env_counter, ym2612_sustain_levels[3]);
    EXPECT_EQ(s.env_step, 22);
    EXPECT_EQ(s.env_limit, YM_ENV_END);
    for (int phase : {YM_ENV_SUSTAIN, YM_ENV_RELEASE}) {
        SCOPED_TRACE(phase);
        s.env_phase = phase;
        s.env_counter = YM_ENV_END + 5;
        s.env_step = 99;
        ym2612_env_next(&s);
        EXPECT_EQ(s.env_phase, phase);
        EXPECT_EQ(s.env_counter, YM_ENV_END);
        EXPECT_EQ(s.env_step, 0);
        EXPECT_EQ(s.env_limit, YM_ENV_END + 1);
    }
}

// Lines until the status shows `bit`, at most `limit`.
int lines_until(int bit, int limit) {
    for (int n = 1; n <= limit; n++) {
        line();
        if (ym2612_read() & bit) return n;
    }
    return -1;
}

// The timers count chip clocks: timer A once every 144 (one FM sample), timer B once
// every 16 x 144; a line is 487 of them.
TEST_F(Ym2612, TimerAOverflowsEvery303Lines) {
    reg1(0x27, 0x05);   // load and flag timer A (value 0)
    EXPECT_EQ(lines_until(1, 2000), 303);   // 1024 x 144 / 487 = 302.78
    reg1(0x27, 0x15);   // the reset bit clears the flag; the timer runs on
    EXPECT_EQ(ym2612_read() & 1, 0);
    int total = 303;
    for (int k = 0; k < 20; k++) {
        int n = lines_until(1, 2000);
        EXPECT_TRUE(n == 302 || n == 303) << n;
        total += n;
        reg1(0x27, 0x15);
    }
    // 21 overflows of 302.78 lines on average.
    EXPECT_NEAR(total, 21 * 1024 * 144 / 487.0, 1.0);
}

TEST_F(Ym2612, TimerBOverflowsAfter1212Lines) {
    reg1(0x27, 0x0A);   // load and flag timer B (value 0)
    EXPECT_EQ(lines_until(2, 5000), 1212);   // 256 x 16 x 144 / 487 = 1211.1
    EXPECT_EQ(ym2612_read() & 1, 0);
    reg1(0x27, 0x2A);
    EXPECT_EQ(ym2612_read(), 0);
    // Timer B 0xF0: 16 x 16 x 144 / 487 = 75.7 lines.
    reg1(0x26, 0xF0);
    EXPECT_EQ(lines_until(2, 5000), 76);
}

TEST_F(Ym2612, TimerFlagsNeedTheirEnableBits) {
    reg1(0x27, 0x03);   // both timers run, neither flags
    EXPECT_EQ(lines_until(3, 3000), -1);
    reg1(0x24, 0xFF);   // timer A 0x3FC: (1024 - 1020) x 4096 = 16384, over one line
    reg1(0x27, 0x07);
    EXPECT_EQ(lines_until(1, 10), 2);
    // A mode without the enable bit drops the flag.
    reg1(0x27, 0x03);
    EXPECT_EQ(ym2612_read() & 1, 0);
}

TEST_F(Ym2612, TimerUnchangedValueKeepsCounting) {
    reg1(0x27, 0x05);
    for (int i = 0; i < 100; i++) line();
    int counter = ym2612_state.timer_a_counter;
    reg1(0x24, 0x00);
    reg1(0x25, 0x00);
    EXPECT_EQ(ym2612_state.timer_a_counter, counter);
    reg1(0x25, 0x01);   // a new value restarts it
    EXPECT_EQ(ym2612_state.timer_a_counter, (1024 - 1) << 12);
}

TEST_F(Ym2612, FastTimerAOverflowsEveryLineWithoutDrifting) {
    for (int value : {1021, 1022, 1023}) {
        SCOPED_TRACE(value);
        ym2612_reset();
        reg1(0x24, value >> 2);
        reg1(0x25, value & 3);
        reg1(0x27, 0x05);
        int limit = (1024 - value) << 12;
        for (int n = 0; n < 100000; n++) {
            reg1(0x27, 0x15);
            line();
            ASSERT_EQ(ym2612_read() & 1, 1) << n;
            ASSERT_GT(ym2612_state.timer_a_counter, 0) << n;
            ASSERT_LE(ym2612_state.timer_a_counter, limit) << n;
        }
    }
}

TEST_F(Ym2612, CsmKeysChannel2OnAtEveryTimerAOverflow) {
    for (int mode : {0x05, 0x85}) {
        SCOPED_TRACE(mode);
        ym2612_reset();
        reg1(0x27, mode);
        for (int n = 0; n < 302; n++) line();
        for (int s = 0; s < 4; s++) ASSERT_EQ(slot(2, s).env_phase, YM_ENV_RELEASE);
        line();
        for (int s = 0; s < 4; s++)
            EXPECT_EQ(slot(2, s).env_phase, mode & 0x80 ? YM_ENV_ATTACK : YM_ENV_RELEASE) << s;
        for (int c : {0, 1, 3, 4, 5})
            for (int s = 0; s < 4; s++) EXPECT_EQ(slot(c, s).env_phase, YM_ENV_RELEASE);
        // No key-off follows; the next overflow keys on again those back in release.
        reg1(0x28, 0x02);
        for (int n = 0; n < 303; n++) line();
        for (int s = 0; s < 4; s++)
            EXPECT_EQ(slot(2, s).env_phase, mode & 0x80 ? YM_ENV_ATTACK : YM_ENV_RELEASE) << s;
    }
}

struct dac_case {
    const char* name;
    int data;
    int enable;
    int pan;   // register 0xB6 of part 2
    int32_t left, right;
};

TEST_F(Ym2612, DacValuesAndPanning) {
    // 128 a step; below the centre every level sits three steps lower still, so the
    // step from 0x80 to 0x7F is four steps.
    const dac_case cases[] = {
        {"centre value adds nothing", 0x80, 0x80, 0xC0, 0, 0},
        {"top", 0xFF, 0x80, 0xC0, 16256, 16256},
        {"bottom", 0x00, 0x80, 0xC0, -16384 - 384, -16384 - 384},
        {"a step above centre", 0x81, 0x80, 0xC0, 128, 128},
        {"a step below centre", 0x7F, 0x80, 0xC0, -128 - 384, -128 - 384},
        {"two steps below centre", 0x7E, 0x80, 0xC0, -256 - 384, -256 - 384},
        {"right only", 0xFF, 0x80, 0x40, 0, 16256},
        {"left only", 0x10, 0x80, 0x80, -14336 - 384, 0},
        {"disabled", 0xFF, 0x00, 0xC0, 0, 0},
    };
    for (const dac_case& c : cases) {
        SCOPED_TRACE(c.name);
        ym2612_reset();
        reg2(0xB6, c.pan);
        reg1(0x2B, c.enable);
        reg1(0x2A, c.data);
        int32_t l[3] = {1, 1, 1}, r[3] = {2, 2, 2};
        ym2612_update_dac_and_timers({l, r}, 2);
        EXPECT_EQ(l[0], 1 + c.left);
        EXPECT_EQ(l[1], 1 + c.left);
        EXPECT_EQ(r[0], 2 + c.right);
        EXPECT_EQ(r[1], 2 + c.right);
        EXPECT_EQ(l[2], 1);
        EXPECT_EQ(r[2], 2);
    }
}

TEST_F(Ym2612, SaveAndReplayTheImage) {
    // A voice on channel 4 with a key-on, timers, panning and special-mode frequencies.
    const int part1[][2] = {{0x22, 0x0F}, {0x24, 0x80}, {0x26, 0x40}, {0x27, 0x45}, {0x2B, 0x80},
                            {0x2A, 0x9C}, {0xA9, 0x21}, {0xAD, 0x12}, {0x32, 0x71}, {0x42, 0x22},
                            {0x28, 0xF0}};
    const int part2[][2] = {{0x31, 0x13}, {0x41, 0x1F}, {0x51, 0x9F}, {0x61, 0x05}, {0x71, 0x02},
                            {0x81, 0x37}, {0xA5, 0x22}, {0xA1, 0x69}, {0xB1, 0x3C}, {0xB5, 0x80}};
    for (auto& w : part1) reg1(w[0], w[1]);
    for (auto& w : part2) reg2(w[0], w[1]);
    uint8_t saved[YM2612_STATE_BYTES];
    EXPECT_EQ(ym2612_save_regs(saved), 0);
    for (auto& w : part1) EXPECT_EQ(saved[w[0]], w[1]);
    for (auto& w : part2) EXPECT_EQ(saved[256 + w[0]], w[1]);
    EXPECT_EQ(saved[0x00], 0xFF);
    EXPECT_EQ(saved[256 + 0x28], 0xFF);
    EXPECT_EQ(saved[0xB7], 0xFF);
    ym2612_state_t before = ym2612_state;

    // The chip runs on and changes; then the saved image comes back.
    for (int i = 0; i < 500; i++) line();
    reg2(0xB1, 0x07);
    reg1(0x32, 0x0F);
    reg1(0x27, 0x00);
    EXPECT_EQ(ym2612_restore_regs(saved), 0);

    uint8_t again[YM2612_STATE_BYTES];
    ym2612_save_regs(again);
    EXPECT_EQ(std::memcmp(saved, again, sizeof saved), 0);
    const ym2612_state_t& y = ym2612_state;
    EXPECT_EQ(y.mode, before.mode);
    EXPECT_EQ(y.timer_a_value, before.timer_a_value);
    EXPECT_EQ(y.timer_a_counter, y.timer_a_limit);   // the timers restart
    EXPECT_EQ(y.timer_b_limit, before.timer_b_limit);
    EXPECT_EQ(y.dac_sample, before.dac_sample);
    EXPECT_EQ(y.dac_enable, before.dac_enable);
    for (int c = 0; c < 6; c++) {
        SCOPED_TRACE(c);
        const ym2612_channel& a = y.channels[c];
        const ym2612_channel& b = before.channels[c];
        EXPECT_EQ(a.algorithm, b.algorithm);
        EXPECT_EQ(a.feedback_shift, b.feedback_shift);
        EXPECT_EQ(a.left_mask, b.left_mask);
        EXPECT_EQ(a.right_mask, b.right_mask);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(a.fnum[i], b.fnum[i]);
            EXPECT_EQ(a.block[i], b.block[i]);
        }
        for (int s = 0; s < 4; s++) {
            EXPECT_EQ(a.slots[s].mul, b.slots[s].mul);
            EXPECT_EQ(a.slots[s].detune_row, b.slots[s].detune_row);
            EXPECT_EQ(a.slots[s].tl, b.slots[s].tl);
            EXPECT_EQ(a.slots[s].attack_rate, b.slots[s].attack_rate);
            EXPECT_EQ(a.slots[s].sustain_level, b.slots[s].sustain_level);
            EXPECT_EQ(a.slots[s].release_rate, b.slots[s].release_rate);
        }
    }
    // The key command is replayed once: channel 0's operators are in their attack.
    for (int s = 0; s < 4; s++) EXPECT_EQ(slot(0, s).env_phase, YM_ENV_ATTACK);
}

TEST_F(Ym2612, ResetLineKeepsTheTables) {
    uint32_t step = ym2612_fnum_steps[700];
    reg1(0x40, 0x33);
    ym2612_reset();
    EXPECT_EQ(ym2612_fnum_steps[700], step);
    EXPECT_EQ(ym2612_state.ym2612_regs[0][0x40], 0);
    EXPECT_EQ(slot(0, 0).tl, 0);
    EXPECT_EQ(ym2612_state.clock, NTSC_CLOCK);
}

}  // namespace
