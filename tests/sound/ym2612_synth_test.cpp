// The YM2612's rendering, judged on the samples: pitch, purity, level, the clamp of the
// multi-carrier algorithms, the missing LFO, and what the DAC and the ended carriers stop.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/ym2612.h"

namespace {

constexpr int NTSC_CLOCK = 53693100 / 7;
constexpr int RATE = 24000;
constexpr int FRAME = 400;
constexpr double PI = 3.14159265358979323846;

void reg(int part, int r, int v) {
    ym2612_write(part ? 2 : 0, r);
    ym2612_write(part ? 3 : 1, v);
}

struct voice {
    int algorithm = 0;
    int feedback = 0;
    int fnum = 1083;       // 440 Hz at block 4
    int block = 4;
    int multiple[4] = {1, 1, 1, 1};   // by operator 1-4
    int tl[4] = {0, 0, 0, 0};
    int keys = 0x80;      // 0x28 operator bits: operator 4 alone
};

// Register offsets of operators 1-4.
constexpr int OP_OFFSET[4] = {0x0, 0x8, 0x4, 0xC};

void play(int channel, const voice& v) {
    int part = channel / 3, c = channel % 3;
    for (int op = 0; op < 4; op++) {
        int o = OP_OFFSET[op] + c;
        reg(part, 0x30 + o, v.multiple[op] & 0x0F);
        reg(part, 0x40 + o, v.tl[op]);
        reg(part, 0x50 + o, 0x1F);   // fastest attack
        reg(part, 0x60 + o, 0x00);   // no decay: sustain at full level
        reg(part, 0x70 + o, 0x00);
        reg(part, 0x80 + o, 0x0F);
    }
    reg(part, 0xB0 + c, v.feedback << 3 | v.algorithm);
    reg(part, 0xA4 + c, v.block << 3 | v.fnum >> 8);
    reg(part, 0xA0 + c, v.fnum & 0xFF);
    reg(0, 0x28, v.keys | (part ? 4 : 0) | c);
}

std::vector<int32_t> render(int frames, std::vector<int32_t>* right = nullptr) {
    std::vector<int32_t> left(size_t(frames * FRAME)), r(size_t(frames * FRAME));
    for (int f = 0; f < frames; f++)
        ym2612_update({left.data() + f * FRAME, r.data() + f * FRAME}, FRAME);
    if (right) *right = r;
    return left;
}

// Magnitude of the Hann-windowed signal at `hz`, scaled so a sine of amplitude A gives A.
double magnitude(const std::vector<int32_t>& x, size_t from, double hz) {
    size_t n = x.size() - from;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; i++) {
        double w = 0.5 - 0.5 * std::cos(2 * PI * double(i) / double(n));
        double a = 2 * PI * hz * double(i) / RATE;
        re += w * x[from + i] * std::cos(a);
        im -= w * x[from + i] * std::sin(a);
    }
    return 4.0 * std::sqrt(re * re + im * im) / double(n);
}

// The pitch from the sign changes of one second.
double zero_crossing_hz(const std::vector<int32_t>& x, size_t from) {
    int changes = 0;
    for (size_t i = from + 1; i < from + RATE && i < x.size(); i++)
        if ((x[i] >= 0) != (x[i - 1] >= 0)) changes++;
    return changes / 2.0;
}

int32_t peak(const std::vector<int32_t>& x, size_t from) {
    int32_t p = 0;
    for (size_t i = from; i < x.size(); i++) p = std::max(p, std::abs(x[i]));
    return p;
}

double chip_hz(int fnum, int block, int multiple) {
    // The chip's formula: F-number x 2^(block - 1) x (clock / 144) / 2^20, times the multiple.
    double m = multiple == 0 ? 0.5 : multiple;
    return fnum * std::pow(2.0, block - 1) * (NTSC_CLOCK / 144.0) / 1048576.0 * m;
}

class Ym2612Synth : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ym2612_init(NTSC_CLOCK, RATE), 0); }
};

TEST_F(Ym2612Synth, SilentAfterReset) {
    std::vector<int32_t> right;
    std::vector<int32_t> left = render(3, &right);
    for (size_t i = 0; i < left.size(); i++) {
        ASSERT_EQ(left[i], 0);
        ASSERT_EQ(right[i], 0);
    }
}

TEST_F(Ym2612Synth, SineAtTheChipsFrequency) {
    struct {
        const char* name;
        int fnum, block, multiple;
    } cases[] = {
        {"A4", 1083, 4, 1},
        {"low note", 700, 2, 1},
        {"multiple 3", 600, 3, 3},
        {"multiple 0 is half", 1500, 5, 0},
        {"high note", 1200, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ym2612_reset();
        voice v;
        v.fnum = c.fnum;
        v.block = c.block;
        v.multiple[3] = c.multiple;
        play(1, v);
        std::vector<int32_t> right;
        std::vector<int32_t> x = render(62, &right);
        EXPECT_EQ(x, right);
        double hz = chip_hz(c.fnum, c.block, c.multiple);
        EXPECT_NEAR(zero_crossing_hz(x, 2 * FRAME), hz, hz * 0.002 + 1.0);
        double fundamental = magnitude(x, 2 * FRAME, hz);
        EXPECT_NEAR(fundamental, 16384, 16384 * 0.02);
        for (int k = 2; k <= 5; k++) {
            if (k * hz > RATE / 2) break;
            double db = 20 * std::log10(magnitude(x, 2 * FRAME, k * hz) / fundamental);
            EXPECT_LT(db, -40.0) << "harmonic " << k;
        }
    }
}

TEST_F(Ym2612Synth, TotalLevelSteps) {
    // A total-level step is 0.75 dB: TL 8 halves the level (6 dB), TL 16 quarters it. The
    // DAC's crossover puts the negative half-waves a fixed step lower: a square wave in
    // phase with the note, which adds 2 x step / pi to its fundamental at every level.
    struct {
        int tl;
        double ratio;
    } cases[] = {{0, 1.0}, {8, 0.5}, {16, 0.25}, {4, 0.708}, {40, 0.0316}};
    const double crossover = 2.0 * YM_DAC_CROSSOVER / PI;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tl);
        EXPECT_NEAR(std::pow(10.0, -0.75 * c.tl / 20), c.ratio, c.ratio * 0.01);
        ym2612_reset();
        voice v;
        v.tl[3] = c.tl;
        play(0, v);
        double m = magnitude(render(30), 2 * FRAME, chip_hz(1083, 4, 1));
        double want = 16384.0 * std::pow(10.0, -0.75 * c.tl / 20) + crossover;
        // The DAC's steps of 64 take at most one step off a crest.
        EXPECT_NEAR(m, want, want * 0.003 + 64);
    }
}

TEST_F(Ym2612Synth, SeveralCarriersAreClamped) {
    // The chip sums a channel's carriers in a 9-bit accumulator of one operator's range
    // (-256 to 255 DAC steps of 64), so two to four carriers in phase at full level clip
    // where one carrier alone peaks, and stand at the limit for much of every period.
    // Levels below the centre come out a crossover lower.
    constexpr int32_t HIGH = 255 * 64, LOW = -256 * 64 - YM_DAC_CROSSOVER;
    struct {
        int algorithm;
        int keys;    // carriers only
        bool several;
    } cases[] = {
        {0, 0x80, false}, {3, 0x80, false},
        {4, 0xA0, true},   // operators 2 and 4
        {5, 0xE0, true},   // operators 2, 3 and 4
        {6, 0xE0, true},
        {7, 0xF0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        ym2612_reset();
        voice v;
        v.algorithm = c.algorithm;
        v.keys = c.keys;
        play(2, v);
        std::vector<int32_t> x = render(10);
        int32_t high = 0, low = 0;
        int at_limit = 0;
        for (int32_t s : x) {
            high = std::max(high, s);
            low = std::min(low, s);
            at_limit += s == HIGH;
        }
        EXPECT_EQ(high, HIGH);
        EXPECT_EQ(low, LOW);
        if (c.several) {
            EXPECT_GT(at_limit, 10 * FRAME / 4);
        } else {
            EXPECT_LT(at_limit, 10 * FRAME / 10);
        }
    }
}

// A released note keeps its pitch to the end: once its level is under one DAC step
// (48 dB) its negative half-waves still reach the step below the centre, and only when
// the operator's amplitude is gone (78 dB) is the channel silent.
TEST_F(Ym2612Synth, FadingNoteEndsInTheDacsSmallestSteps) {
    struct {
        const char* name;
        int tl;            // operator 4's total level
        int fnum, block;
    } cases[] = {
        {"A4 at full level", 0, 1083, 4},
        {"A4 at -15 dB", 20, 1083, 4},
        {"a low note", 0, 700, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ym2612_reset();
        voice v;
        v.tl[3] = c.tl;
        v.fnum = c.fnum;
        v.block = c.block;
        play(0, v);
        reg(0, 0x8C, 0x04);   // operator 4: release rate 4, about 25 dB a second
        render(5);
        reg(0, 0x28, 0x00);
        const ym2612_slot& op4 = ym2612_state.channels[0].slots[3];
        const double hz = chip_hz(c.fnum, c.block, 1);
        std::vector<int32_t> tail;
        int lows = 0;
        for (int f = 0; f < 60 * 5; f++) {
            double db = (ym2612_env_curve[op4.env_counter >> 16] + op4.attenuation) * 0.0234375;
            std::vector<int32_t> x = render(1);
            if (db > 50 && db < 76) {
                // Under one step: 0 on the positive half-waves, one step and the
                // crossover below the centre on the negative ones.
                for (int32_t s : x) {
                    ASSERT_TRUE(s == 0 || s == -YM_DAC_STEP - YM_DAC_CROSSOVER) << s;
                    lows += s != 0;
                }
                tail.insert(tail.end(), x.begin(), x.end());
            }
            if (db > 78.5) {
                for (int32_t s : x) ASSERT_EQ(s, 0);
            }
        }
        ASSERT_GT(tail.size(), size_t(RATE / 2));
        // The negative half-waves, less their ends where the amplitude is gone.
        EXPECT_GT(lows, int(tail.size() / 5));
        EXPECT_LT(lows, int(tail.size() / 2));
        // One low stretch a period: the note's pitch.
        int starts = 0;
        for (size_t i = 1; i < tail.size(); i++) starts += tail[i] != 0 && tail[i - 1] == 0;
        EXPECT_NEAR(starts * double(RATE) / double(tail.size()), hz, hz * 0.05 + 2);
    }
}

// Operator 1 alone as a carrier (algorithm 7) against operator 4 alone, which never
// takes feedback, with the same settings: with FB 0 they give the same sine, sample for
// sample; FB 1 already bends operator 1's wave.
TEST_F(Ym2612Synth, FeedbackZeroFeedsNothingBack) {
    struct {
        const char* name;
        int feedback;
        bool same;
    } cases[] = {
        {"FB 0", 0, true},
        {"FB 1", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alone = [&](int keys) {
            ym2612_reset();
            voice v;
            v.algorithm = 7;
            v.feedback = c.feedback;
            v.keys = keys;
            play(0, v);
            return render(5);
        };
        std::vector<int32_t> op1 = alone(0x10);
        std::vector<int32_t> op4 = alone(0x80);
        EXPECT_GT(peak(op4, 0), 16000);
        if (c.same) {
            EXPECT_EQ(op1, op4);
        } else {
            EXPECT_NE(op1, op4);
        }
    }
}

TEST_F(Ym2612Synth, LfoRegistersChangeNothing) {
    auto patch = [](bool lfo) {
        ym2612_reset();
        reg(0, 0x22, lfo ? 0x0F : 0x00);
        for (int ch = 0; ch < 6; ch++) {
            voice v;
            v.algorithm = ch + 1;
            v.feedback = ch;
            v.fnum = 500 + 97 * ch;
            v.tl[0] = 20;
            v.tl[1] = 30;
            v.keys = 0xF0;
            play(ch, v);
            reg(ch / 3, 0xB4 + ch % 3, lfo ? 0xFF : 0xC0);
            for (int op = 0; op < 4; op++) reg(ch / 3, 0x60 + OP_OFFSET[op] + ch % 3, lfo ? 0x80 : 0x00);
        }
        std::vector<int32_t> right;
        std::vector<int32_t> left = render(20, &right);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    std::vector<int32_t> plain = patch(false);
    std::vector<int32_t> with_lfo = patch(true);
    EXPECT_GT(peak(plain, 0), 1000);
    EXPECT_EQ(plain, with_lfo);
}

TEST_F(Ym2612Synth, PanningMasksTheSides) {
    voice v;
    play(4, v);
    reg(1, 0xB5, 0x80);   // channel 4: left only
    std::vector<int32_t> right;
    std::vector<int32_t> left = render(5, &right);
    EXPECT_GT(peak(left, 0), 16000);
    EXPECT_EQ(peak(right, 0), 0);
}

TEST_F(Ym2612Synth, DacReplacesChannel5) {
    voice v;
    play(5, v);
    render(2);
    EXPECT_GT(peak(render(1), 0), 16000);
    ym2612_slot before = ym2612_state.channels[5].slots[3];
    reg(0, 0x2B, 0x80);
    std::vector<int32_t> right;
    std::vector<int32_t> left = render(3, &right);
    EXPECT_EQ(peak(left, 0), 0);
    EXPECT_EQ(peak(right, 0), 0);
    // Frozen while the DAC plays, and going on from there after.
    EXPECT_EQ(ym2612_state.channels[5].slots[3].phase, before.phase);
    EXPECT_EQ(ym2612_state.channels[5].slots[3].env_counter, before.env_counter);
    reg(0, 0x2B, 0x00);
    render(1);
    EXPECT_EQ(ym2612_state.channels[5].slots[3].phase, before.phase + before.phase_step * FRAME);
}

TEST_F(Ym2612Synth, EndedCarrierFreezesItsModulators) {
    voice v;
    v.keys = 0x10;   // operator 1 only: a modulator in algorithm 0
    play(0, v);
    ym2612_slot op1 = ym2612_state.channels[0].slots[0];
    std::vector<int32_t> x = render(2);
    EXPECT_EQ(peak(x, 0), 0);
    EXPECT_EQ(ym2612_state.channels[0].slots[0].phase, op1.phase);
    EXPECT_EQ(ym2612_state.channels[0].slots[0].env_counter, op1.env_counter);
    // Keying the carrier on lets them move again.
    reg(0, 0x28, 0x90);
    render(1);
    EXPECT_NE(ym2612_state.channels[0].slots[0].phase, op1.phase);
    EXPECT_GT(ym2612_state.channels[0].slots[0].env_counter, op1.env_counter);
}

TEST_F(Ym2612Synth, ReleaseFadesToSilenceAndStops) {
    voice v;
    play(3, v);
    render(2);
    reg(0, 0x28, 0x04);   // channel 3 off
    std::vector<int32_t> x = render(120);
    // Release rate 15 falls 96 dB in well under a second.
    EXPECT_EQ(peak(x, x.size() - FRAME), 0);
    EXPECT_EQ(ym2612_state.channels[3].slots[3].env_counter, YM_ENV_END);
    EXPECT_LT(peak(x, FRAME * 10), peak(x, 0));
}

TEST_F(Ym2612Synth, SpecialModeGivesOperator1ItsOwnFrequency) {
    voice v;
    v.keys = 0xF0;
    play(2, v);
    reg(0, 0xAD, 0x22);   // operator 1: block 4, F-number 0x2xx
    reg(0, 0xA9, 0x10);
    render(1);
    const ym2612_channel& ch = ym2612_state.channels[2];
    // Outside special mode the extra frequencies are not used.
    for (int s = 1; s < 4; s++) EXPECT_EQ(ch.slots[s].phase_step, ch.slots[0].phase_step);
    reg(0, 0x27, 0x40);
    render(1);
    EXPECT_EQ(ch.slots[0].phase_step, (ym2612_fnum_steps[0x210] >> 3) * 2);
    EXPECT_EQ(ch.slots[3].phase_step, (ym2612_fnum_steps[1083] >> 3) * 2);
    EXPECT_EQ(ch.slots[1].phase_step, 0u);   // 0xA8/0xAC never written
    reg(0, 0x27, 0x00);
    render(1);
    for (int s = 0; s < 3; s++) EXPECT_EQ(ch.slots[s].phase_step, ch.slots[3].phase_step);
}

}  // namespace
