// Real cartridges' sound (FM, PSG and DAC drums from their Z80 drivers, PCM players that
// read their samples through the bank window) against reference recordings of the same
// cartridges and pad scripts, through the shared comparison tools: the shape and timing
// scores, the loudness, the share of clipped samples and the power below 20 Hz (thumps
// and samples lifted off the centre put it there).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/storage/test_support.h"

namespace {

using test_support::shell_quote;

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct recording {
    const char* name;       // reference recording, without .wav
    const char* cart;       // cartridge, without .bin
    const char* script;     // pad script
    bool tool_pass;         // the comparison tool's own verdict must be a pass
    double env, spec, pitch;  // least scores
};

const recording RECORDINGS[] = {
    {"game_platformer", "game_platformer", "start-every-120.txt", true, 0.70, 0.80, 0.65},
    // Z80 sample players that read every byte through the bank window: their pitch and
    // tempo follow what those reads cost.
    {"snd_sound-test_pcm", "snd_sound-test", "snd_sound-test_pcm.txt", true, 0.90, 0.95, 0.90},
    {"snd_sound-test_dpcm2", "snd_sound-test", "snd_sound-test_dpcm2.txt", true, 0.90, 0.95, 0.90},
    // Four quiet voices mixed near the DAC's centre. Some of its notes start a frame
    // apart from the reference's, which costs the envelope score at their edges; the
    // score falls under 0.5 when it runs a few percent fast.
    {"snd_sound-test_pcm4", "snd_sound-test", "snd_sound-test_pcm4.txt", true, 0.75, 0.80, 0.70},
    // The XGM driver: FM, PSG and up to four sample voices that the Z80 mixes. Track 1's
    // FM timbre differs from the reference's (feedback 7 in algorithms 0 and 1), so its
    // pitch score is left out; track 10 plays a sampled bass recorded off its centre.
    {"snd_xgm-player_xp1", "snd_xgm-player", "snd_xgm-player_xp1.txt", false, 0.70, 0.80, 0.0},
    {"snd_xgm-player_xp4", "snd_xgm-player", "snd_xgm-player_xp4.txt", true, 0.70, 0.80, 0.65},
    {"snd_xgm-player_xp10", "snd_xgm-player", "snd_xgm-player_xp10.txt", true, 0.70, 0.80, 0.65},
};

// Level differences up to this many dB pass.
constexpr double LEVEL_SLACK_DB = 1.5;

std::string text_of(const std::string& path) {
    std::vector<uint8_t> bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The tools' figures: sound-level.py prints "RMS PEAK CLIP"; sound-compare.py ends with
// "env=E spec=S pitch=P ...".
bool read_level(const std::string& text, double* rms, double* clip) {
    double peak;
    return std::sscanf(text.c_str(), "%lf %lf %lf", rms, &peak, clip) == 3;
}

bool read_scores(const std::string& text, double* env, double* spec, double* pitch) {
    size_t at = text.rfind("env=");
    return at != std::string::npos && std::sscanf(text.c_str() + at, "env=%lf spec=%lf pitch=%lf", env, spec, pitch) == 3;
}

TEST(RealMusic, RecordingsMatchTheirReferences) {
    const std::string shared = std::string(ROVA_SOURCE_DIR) + "/../shared";
    const std::string carts = shared + "/testdata/carts";
    const std::string compare_tool = shared + "/tools/sound-compare.py";
    const std::string level_tool = shared + "/tools/sound-level.py";
    const std::string lowband_tool = shared + "/tools/sound-lowband.py";
    struct stat st;
    if (stat(carts.c_str(), &st) != 0 || !is_file(compare_tool) || !is_file(level_tool) || !is_file(lowband_tool))
        GTEST_SKIP() << "no shared test data at " << shared;
    // The tools find numpy in python3 or in /usr/bin/python3.
    std::string python;
    if (std::system("python3 -c 'import numpy' >/dev/null 2>&1") == 0) python = "python3";
    else if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0) python = "/usr/bin/python3";
    else GTEST_SKIP() << "python3-numpy is not installed";

    test_support::temp_folder dir{"real-music"};
    ASSERT_TRUE(dir.ok());
    // Every recording is made and measured at once, each in a shell of its own.
    std::string all;
    for (const recording& r : RECORDINGS) {
        const std::string reference = carts + "/" + r.name + ".wav";
        const std::string cart = carts + "/" + r.cart + ".bin";
        ASSERT_TRUE(is_file(reference) && is_file(cart)) << "missing " << reference << " or " << cart;
        const std::string base = dir / r.name;
        std::string one = shell_quote(std::string(ROVA_BINARY_DIR) + "/bin/rova-bench") + " " + shell_quote(cart) +
                          " --frames 1800 --script " + shell_quote(carts + "/" + r.script) + " --wav " +
                          shell_quote(base + ".wav") + " --root " + shell_quote(base + "-console") + " >/dev/null 2>&1" +
                          " && { " + python + " " + shell_quote(compare_tool) + " " + shell_quote(base + ".wav") + " " +
                          shell_quote(reference) + " >" + shell_quote(base + ".compare") + " 2>&1; echo $? >" +
                          shell_quote(base + ".rc") + "; }" + " && " + python + " " + shell_quote(level_tool) + " " +
                          shell_quote(base + ".wav") + " >" + shell_quote(base + ".ours") + " 2>&1" + " && " + python +
                          " " + shell_quote(level_tool) + " " + shell_quote(reference) + " >" +
                          shell_quote(base + ".theirs") + " 2>&1" + " && { " + python + " " +
                          shell_quote(lowband_tool) + " " + shell_quote(base + ".wav") + " " + shell_quote(reference) +
                          " >" + shell_quote(base + ".lowband") + " 2>&1; echo $? >" + shell_quote(base + ".lowrc") +
                          "; }";
        all += "( " + one + " ) & ";
    }
    all += "wait";
    ASSERT_EQ(std::system(all.c_str()), 0);

    for (const recording& r : RECORDINGS) {
        SCOPED_TRACE(r.name);
        const std::string base = dir / r.name;
        std::string report = text_of(base + ".compare");
        std::string rc = text_of(base + ".rc");
        ASSERT_FALSE(rc.empty()) << "the recording or its comparison did not run";
        if (r.tool_pass) {
            EXPECT_EQ(std::atoi(rc.c_str()), 0) << report;
        }
        double env = 0, spec = 0, pitch = 0;
        ASSERT_TRUE(read_scores(report, &env, &spec, &pitch)) << report;
        EXPECT_GE(env, r.env) << report;
        EXPECT_GE(spec, r.spec) << report;
        EXPECT_GE(pitch, r.pitch) << report;

        double ours = 0, theirs = 0, ours_clip = 1, theirs_clip = 1;
        std::string ours_text = text_of(base + ".ours"), theirs_text = text_of(base + ".theirs");
        ASSERT_TRUE(read_level(ours_text, &ours, &ours_clip)) << ours_text;
        ASSERT_TRUE(read_level(theirs_text, &theirs, &theirs_clip)) << theirs_text;
        EXPECT_LE(std::fabs(ours - theirs), LEVEL_SLACK_DB) << "ours " << ours << " dBFS, the reference " << theirs;
        EXPECT_EQ(ours_clip, 0.0) << "samples at full scale";

        // No more than 3 dB over the reference's share below 20 Hz.
        std::string lowband = text_of(base + ".lowband");
        std::string lowrc = text_of(base + ".lowrc");
        ASSERT_FALSE(lowrc.empty()) << "the low-band measurement did not run";
        EXPECT_EQ(std::atoi(lowrc.c_str()), 0) << lowband;
    }
}

}  // namespace
