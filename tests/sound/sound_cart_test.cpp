// The sound cartridge run by rova-bench with --wav: the file holds exactly the frames'
// samples, each sent twice, with the PSG tone, the FM note and the DAC staircase at the
// frames where the cartridge played them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/storage/test_support.h"
#include "tests/support/wav_read.h"

namespace {

using test_support::shell_quote;

constexpr double PI = 3.14159265358979323846;
constexpr int FRAMES = 120;
// The mix goes out at half the chips' levels.
constexpr double GAIN = 0.5;

struct standard {
    const char* name;
    const char* region;
    double master;
    int per_frame;   // samples a frame at 24000 Hz
    int lines;
};

const standard STANDARDS[] = {
    {"NTSC", "U", 53693100.0, 400, 262},
    {"PAL", "E", 53200000.0, 480, 312},
};

double magnitude(const std::vector<int32_t>& x, size_t from, size_t to, double hz) {
    double re = 0, im = 0;
    size_t n = to - from;
    for (size_t i = 0; i < n; i++) {
        double w = 0.5 - 0.5 * std::cos(2 * PI * double(i) / double(n));
        double a = 2 * PI * hz * double(i) / 24000.0;
        re += w * x[from + i] * std::cos(a);
        im -= w * x[from + i] * std::sin(a);
    }
    return 4.0 * std::sqrt(re * re + im * im) / double(n);
}

TEST(SoundCartridge, WavHoldsEachChipWhereThePlayedIt) {
    test_support::temp_folder dir{"sound-cart"};
    ASSERT_TRUE(dir.ok());
    for (const standard& s : STANDARDS) {
        SCOPED_TRACE(s.name);
        std::string wav = dir / (std::string(s.name) + ".wav");
        std::string command = shell_quote(std::string(ROVA_BINARY_DIR) + "/bin/rova-bench") + " " +
                              shell_quote(std::string(ROVA_BINARY_DIR) + "/carts/sound.bin") + " --frames " +
                              std::to_string(FRAMES) + " --region " + s.region + " --wav " + shell_quote(wav) +
                              " --root " + shell_quote(dir / "console") + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        wav_file w = wav_load(wav);
        ASSERT_TRUE(w.header_ok) << w.problem;
        ASSERT_EQ(w.left.size(), size_t(FRAMES * 2 * s.per_frame));

        // Every 24000 Hz sample twice in a row; everything sounds on both sides.
        std::vector<int32_t> x;
        for (size_t i = 0; i < w.left.size(); i += 2) {
            ASSERT_EQ(w.left[i], w.left[i + 1]) << i;
            ASSERT_EQ(w.right[i], w.right[i + 1]) << i;
            ASSERT_EQ(w.left[i], w.right[i]) << i;
            x.push_back(w.left[i]);
        }
        auto frame = [&](int f) { return size_t(f - 1) * size_t(s.per_frame); };   // frames from 1

        // Nothing before the first note.
        for (size_t i = 0; i < frame(10); i++) ASSERT_EQ(x[i], 0) << i;

        double psg_hz = double(int(s.master) / 15) / (32.0 * 254);
        double fm_hz = 1083 * 16 * (double(int(s.master) / 7) / 144.0) / 1048576.0;
        // The tone swings 8191 peak to peak in the mix: a fundamental of 4/pi x 4095.5.
        double square = 4 / PI * 4095.5 * GAIN;
        EXPECT_NEAR(magnitude(x, frame(14), frame(39), psg_hz), square, square * 0.05);
        EXPECT_LT(magnitude(x, frame(14), frame(39), fm_hz), square * 0.03);
        // The FM note: one operator at full level, 16384 in the mix.
        double full = 16384 * GAIN;
        EXPECT_NEAR(magnitude(x, frame(53), frame(80), fm_hz), full, full * 0.05);
        EXPECT_LT(magnitude(x, frame(53), frame(80), psg_hz), full * 0.02);
        EXPECT_LT(magnitude(x, frame(84), frame(90), fm_hz), 100);

        // The staircase: seven rises of 0x10 x 128 in the mix and one fall back, a timer A
        // period apart.
        const double rise = 0x10 * 128 * GAIN;
        // Timer A at 0 overflows every 1024 x 144 chip clocks; a line is 487 of them.
        double period = 1024.0 * 144 / 487 * s.per_frame / s.lines;
        std::vector<size_t> rises, falls;
        for (size_t i = frame(90); i < x.size(); i++) {
            int32_t d = x[i] - x[i - 1];
            if (d > rise / 2) {
                EXPECT_NEAR(d, rise, 16) << i;
                rises.push_back(i);
            } else if (d < -rise / 2) {
                EXPECT_NEAR(d, -7 * rise, 7 * 16) << i;
                falls.push_back(i);
            }
        }
        ASSERT_EQ(rises.size(), 7u);
        ASSERT_EQ(falls.size(), 1u);
        rises.push_back(falls[0]);
        for (size_t k = 1; k < rises.size(); k++) EXPECT_NEAR(double(rises[k] - rises[k - 1]), period, 3.0) << k;
        // The timer starts in frame 90, when the Z80 sees the go flag: the first rise comes
        // one period (more than one frame) later.
        EXPECT_GT(rises[0], frame(91));
        EXPECT_LT(rises[0], frame(93));
    }
}

}  // namespace
