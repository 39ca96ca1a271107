// The PSG: its tables, the latch and data bytes, the noise, the rendered squares and the
// register save and restore.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sound/psg.h"

namespace {

// The PAL master clock divided by 15 gives 3546666 Hz.
constexpr int NTSC_CLOCK = 53693100 / 15;
constexpr int PAL_CLOCK = 53200000 / 15;
constexpr int RATE = 24000;

struct rendered {
    std::vector<int32_t> left, right;
};

// psg_update adds into its buffers, so starting from zeros yields the PSG output alone.
rendered render(int n) {
    rendered r{std::vector<int32_t>(size_t(n)), std::vector<int32_t>(size_t(n))};
    psg_update({r.left.data(), r.right.data()}, n);
    return r;
}

void write(std::initializer_list<int> bytes) {
    for (int b : bytes) psg_write(uint8_t(b));
}

class Psg : public ::testing::Test {
protected:
    // Every test starts from a chip just powered on at the NTSC clock.
    void SetUp() override { psg_init(NTSC_CLOCK, RATE); }
};

TEST_F(Psg, TablesForTheNtscClock) {
    // A tone's square wave has a full cycle of 2^17 phase units at clock / (32 × tone) Hz. Period
    // 1 therefore steps 3579540 / 768000 × 131072 ≈ 610908 per sample. Period 0 takes the same
    // step as 1, and 1023 gives 610908 / 1023 ≈ 597.
    EXPECT_EQ(psg_tone_steps[0], 610908u);
    EXPECT_EQ(psg_tone_steps[1], 610908u);
    EXPECT_EQ(psg_tone_steps[2], 305454u);
    EXPECT_EQ(psg_tone_steps[3], 203636u);
    EXPECT_EQ(psg_tone_steps[1023], 597u);
    // The noise shifts once per 2^16 phase units. At rate 0 that is clock / 512 shifts per second:
    // 3579540 / 512 / 24000 × 65536 ≈ 19090.
    EXPECT_EQ(psg_noise_steps[0], 19090u);
    EXPECT_EQ(psg_noise_steps[1], 9545u);
    EXPECT_EQ(psg_noise_steps[2], 4772u);
    // The power-on noise runs at rate 0.
    EXPECT_EQ(psg_state.step[3], 19090u);
    // Each level is about 0.794 of the one before (2 dB), for example 8191 × 0.794 ≈ 6506. Level
    // 15 is silent.
    const uint32_t volumes[16] = {8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634,
                                  1298, 1031, 819,  650,  516,  410,  326,  0};
    for (int k = 0; k < 16; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(psg_volumes[k], volumes[k]);
    }
}

TEST_F(Psg, PowerOnStateIsSilent) {
    // Tones at 0 and every volume at 15 (silent).
    const int regs[8] = {0, 15, 0, 15, 0, 15, 0, 15};
    for (int i = 0; i < 8; i++) EXPECT_EQ(psg_state.registers[i], regs[i]) << i;
    for (int c = 0; c < 4; c++) EXPECT_EQ(psg_state.amplitude[c], 0) << c;
    EXPECT_EQ(psg_state.noise_feedback, 0x10000u);
    EXPECT_EQ(psg_state.noise_shift, 0xF35u);
    rendered r = render(400);
    for (int i = 0; i < 400; i++) ASSERT_EQ(r.left[size_t(i)], 0) << i;
}

struct write_case {
    const char* name;
    std::vector<int> bytes;
    int reg;
    int value;
};

TEST_F(Psg, LatchAndDataBytes) {
    // A latch byte selects register (byte >> 4) & 7 and sets its low four bits. For example, 0xC3
    // selects register 4 with 3. A data byte then sets a tone's upper six bits.
    const write_case cases[] = {
        {"latch sets the low bits of tone 0", {0x85}, 0, 0x005},
        {"data byte sets the upper six bits", {0x80, 0x3F}, 0, 0x3F0},
        {"a second data byte replaces only the upper bits", {0x8A, 0x3F, 0x01}, 0, 0x01A},
        {"data byte beyond six bits is masked", {0x80, 0x7F}, 0, 0x3F0},
        {"tone 2 through its latch", {0xC3, 0x12}, 4, 0x123},
        {"full volume 0", {0x90}, 1, 0},
        {"volume ignores data bytes", {0x91, 0x05}, 1, 1},
        {"noise control ignores data bytes", {0xE4, 0x3F}, 6, 4},
        {"noise volume", {0xF7}, 7, 7},
        {"tone after a volume latch keeps its value", {0xA5, 0x10, 0xB3, 0x22}, 2, 0x105},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects power-on registers, so the chip is reset between cases.
        psg_init(NTSC_CLOCK, RATE);
        for (int b : c.bytes) psg_write(uint8_t(b));
        EXPECT_EQ(psg_state.registers[c.reg], c.value);
    }
}

TEST_F(Psg, VolumesGiveTheirAmplitude) {
    write({0x90});
    EXPECT_EQ(psg_state.amplitude[0], 8191);
    write({0x9F});
    EXPECT_EQ(psg_state.amplitude[0], 0);
    // 0xD4 is channel 2's volume at level 4, which gives amplitude 3261.
    write({0xD4});
    EXPECT_EQ(psg_state.amplitude[2], 3261);
    write({0xF1});
    EXPECT_EQ(psg_state.amplitude[3], 6506);
}

TEST_F(Psg, NoiseControl) {
    // Rates 0-2 shift at clock / 512, / 1024, / 2048.
    for (int rate = 0; rate < 3; rate++) {
        SCOPED_TRACE(rate);
        write({0xE0 | rate});
        EXPECT_EQ(psg_state.step[3], psg_noise_steps[rate]);
        EXPECT_EQ(psg_state.noise_feedback, 0x10000u);
        // With control bit 2 set the feedback is 0x12000; otherwise it is 0x10000.
        write({0xE4 | rate});
        EXPECT_EQ(psg_state.noise_feedback, 0x12000u);
    }
    // Rate 3 follows tone 2, also when tone 2 changes later.
    write({0xC0, 0x10});   // tone 2 = 0x100
    write({0xE7});
    // Halving tone 2's step gives one shift per tone-2 period of 2^17 phase units.
    EXPECT_EQ(psg_state.step[3], psg_tone_steps[0x100] >> 1);
    EXPECT_EQ(psg_state.noise_feedback, 0x12000u);
    write({0xC0, 0x20});
    EXPECT_EQ(psg_state.step[3], psg_tone_steps[0x200] >> 1);
}

TEST_F(Psg, EveryNoiseWriteReloadsTheShiftRegister) {
    // 0xF0 sets full noise volume so the shift register runs during the render. Writing the
    // control again reloads it.
    write({0xE4, 0xF0});
    render(400);
    EXPECT_NE(psg_state.noise_shift, 0xF35u);
    write({0xE4});
    EXPECT_EQ(psg_state.noise_shift, 0xF35u);
}

TEST_F(Psg, QuietNoiseDoesNotShift) {
    write({0xE4, 0xFF});
    render(400);
    EXPECT_EQ(psg_state.noise_shift, 0xF35u);
    // At volume 15 the shift register stays put while the phase still advances: 400 × 19090.
    EXPECT_EQ(psg_state.phase[3], psg_noise_steps[0] * 400u);
}

TEST_F(Psg, PeriodicNoiseRepeatsEverySixteenShifts) {
    write({0xE0, 0xF0});
    // The periodic register rotates all its 16 bits: 0xF35 comes back after 16 shifts,
    // so the noise's pitch is the shift rate / 16.
    std::vector<uint32_t> seen;
    uint32_t last = psg_state.noise_shift;
    // At step 19090 the register shifts about every 65536 / 19090 ≈ 3.4 samples. The 17 changes
    // therefore fit easily within 2000 samples.
    for (int i = 0; i < 2000 && seen.size() < 17; i++) {
        render(1);
        if (psg_state.noise_shift != last) {
            last = psg_state.noise_shift;
            seen.push_back(last);
        }
    }
    ASSERT_EQ(seen.size(), 17u);
    for (int k = 0; k < 15; k++) EXPECT_NE(seen[k], 0xF35u) << k;
    EXPECT_EQ(seen[15], 0xF35u);
    EXPECT_EQ(seen[16], seen[0]);
    for (uint32_t v : seen) EXPECT_LT(v, 0x10000u);
}

TEST_F(Psg, WhiteNoiseOutputsItsLowBit) {
    write({0xE4, 0xF0});
    int ones = 0;
    for (int i = 0; i < 24000; i++) {
        // The low bit before rendering decides the sample: 1 gives full volume 8191 and 0 gives
        // silence. The test covers one second of samples.
        uint32_t bit = psg_state.noise_shift & 1;
        rendered r = render(1);
        ASSERT_EQ(r.left[0], bit ? 8191 : 0);
        ASSERT_EQ(r.right[0], r.left[0]);
        ones += int(bit);
    }
    // Roughly half the samples sound.
    EXPECT_GT(ones, 24000 * 3 / 10);
    EXPECT_LT(ones, 24000 * 7 / 10);
}

// Rising edges of the square over a second give its frequency.
int rising_edges(const std::vector<int32_t>& s) {
    int edges = 0;
    for (size_t i = 1; i < s.size(); i++)
        if (s[i] > 0 && s[i - 1] == 0) edges++;
    return edges;
}

TEST_F(Psg, ToneHasItsPitchAndAmplitude) {
    struct {
        const char* name;
        int clock;
        int tone;
    } cases[] = {
        {"A4 on NTSC", NTSC_CLOCK, 254},
        {"low tone on NTSC", NTSC_CLOCK, 1000},
        {"high tone on PAL", PAL_CLOCK, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psg_init(c.clock, RATE);
        write({0x80 | (c.tone & 0xF), c.tone >> 4, 0x90});
        rendered r = render(RATE);
        // For A4 on NTSC: 3579540 / (32 × 254) ≈ 440.4 Hz, counted as rising edges, with 1% plus
        // one edge allowed.
        double hz = double(c.clock) / (32.0 * c.tone);
        EXPECT_NEAR(rising_edges(r.left), hz, hz * 0.01 + 1);
        int32_t high = 0, low = 1 << 30;
        for (int32_t v : r.left) {
            high = std::max(high, v);
            low = std::min(low, v);
        }
        EXPECT_EQ(high, 8191);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(r.left, r.right);
    }
}

TEST_F(Psg, ToneNineIsSilentAndToneTenAudible) {
    for (int clock : {NTSC_CLOCK, PAL_CLOCK}) {
        SCOPED_TRACE(clock);
        for (int tone = 0; tone <= 10; tone++) {
            SCOPED_TRACE(tone);
            psg_init(clock, RATE);
            write({0x80 | tone, 0x00, 0x90});
            uint32_t before = psg_state.phase[0];
            rendered r = render(400);
            bool sounds = false;
            for (int32_t v : r.left) sounds |= v != 0;
            EXPECT_EQ(sounds, tone == 10);
            // Silent or not, the phase still advances by its step on every sample.
            EXPECT_EQ(psg_state.phase[0], before + psg_state.step[0] * 400u);
        }
    }
}

TEST_F(Psg, FourChannelsAtFullVolumeAddUp) {
    // Each tone high at the first sample: its phase passes bit 16 at once.
    write({0x8C, 0x00, 0x90, 0xAC, 0x00, 0xB0, 0xCC, 0x00, 0xD0, 0xE4, 0xF0});
    // 0xFFFF plus any step of at least 597 sets bit 16 on the first sample. The noise sounds too,
    // because the power-on shift value 0xF35 has its low bit set.
    psg_state.phase[0] = psg_state.phase[1] = psg_state.phase[2] = 0xFFFF;
    rendered r = render(1);
    EXPECT_EQ(r.left[0], 4 * 8191);
    EXPECT_EQ(r.right[0], 4 * 8191);
}

TEST_F(Psg, RendererAddsIntoTheMix) {
    write({0x8C, 0x00, 0x90});
    std::vector<int32_t> left(400, 1000), right(400, -1000);
    psg_state_t before = psg_state;
    rendered alone = render(400);
    // Restoring the earlier state makes the second render produce the same samples, this time on
    // top of the preset buffer contents.
    psg_state = before;
    psg_update({left.data(), right.data()}, 400);
    for (size_t i = 0; i < 400; i++) {
        ASSERT_EQ(left[i], alone.left[i] + 1000);
        ASSERT_EQ(right[i], alone.right[i] - 1000);
    }
}

// A tone channel one sample at a time: the phase steps on, the square is high while bit
// 16 is set.
void reference_tone(uint32_t& phase, uint32_t step, int32_t amp, int32_t* out, int n) {
    for (int i = 0; i < n; i++) {
        phase += step;
        if (phase & 0x10000) out[i] += amp;
    }
}

TEST_F(Psg, TonesMatchASampleBySampleRendering) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        psg_init(round % 2 ? PAL_CLOCK : NTSC_CLOCK, RATE);
        for (int c = 0; c < 3; c++) {
            // Tones 10-1023 and volumes 0-14 keep every channel audible. Random phases and render
            // lengths of 1-480 samples test the renderer's arbitrary starting points.
            int tone = 10 + int(rng() % 1014);
            write({0x80 | c << 5 | (tone & 0xF), tone >> 4, 0x90 | c << 5 | int(rng() % 15)});
            psg_state.phase[c] = uint32_t(rng());
        }
        for (int frame = 0; frame < 3; frame++) {
            psg_state_t before = psg_state;
            int n = 1 + int(rng() % 480);
            rendered r = render(n);
            std::vector<int32_t> want(size_t(n), 0);
            for (int c = 0; c < 3; c++) {
                uint32_t phase = before.phase[c];
                reference_tone(phase, before.step[c], before.amplitude[c], want.data(), n);
                // The renderer's final phase must match the reference's, so the next frame starts
                // where the reference would.
                ASSERT_EQ(psg_state.phase[c], phase) << c;
            }
            ASSERT_EQ(r.left, want);
            ASSERT_EQ(r.right, want);
        }
    }
}

TEST_F(Psg, SaveAndRestoreTheRegisters) {
    write({0x8E, 0x2B, 0x93, 0xA1, 0x05, 0xBF, 0xC7, 0x3F, 0xD2, 0xE5, 0xF6});
    uint8_t block[PSG_STATE_BYTES];
    psg_save_regs(block);
    // For example, 0x8E, 0x2B gives 0x2B << 4 | 0xE = 0x2BE, and 0xF6 sets noise volume 6.
    const int expected[8] = {0x2BE, 3, 0x051, 15, 0x3F7, 2, 5, 6};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        // Little-endian words.
        EXPECT_EQ(block[4 * i], expected[i] & 0xFF);
        EXPECT_EQ(block[4 * i + 1], expected[i] >> 8);
        EXPECT_EQ(block[4 * i + 2], 0);
        EXPECT_EQ(block[4 * i + 3], 0);
    }
    psg_state_t saved = psg_state;

    psg_init(NTSC_CLOCK, RATE);
    psg_restore_regs(block);
    for (int i = 0; i < 8; i++) EXPECT_EQ(psg_state.registers[i], expected[i]) << i;
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(psg_state.step[c], saved.step[c]) << c;
        EXPECT_EQ(psg_state.amplitude[c], saved.amplitude[c]) << c;
    }
    // Control 5 has bit 2 set, so the feedback is 0x12000. The restore also reloads the shift
    // register with 0xF35, as a control write does.
    EXPECT_EQ(psg_state.noise_feedback, 0x12000u);
    EXPECT_EQ(psg_state.noise_shift, 0xF35u);
}

}  // namespace
