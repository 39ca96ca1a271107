// Real cartridges' sound (FM, PSG and DAC drums from their Z80 drivers, PCM players that
// read their samples through the bank window) against reference recordings of the same
// cartridges and pad scripts, through the shared comparison tools: the shape and timing
// scores, the loudness and the share of clipped samples.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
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
    double env, spec, pitch;  // least scores (the tool's own pass is needed as well)
};

const recording RECORDINGS[] = {
    {"game_platformer", "game_platformer", "start-every-120.txt", 0.70, 0.80, 0.65},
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
    if (!is_file(compare_tool) || !is_file(level_tool)) GTEST_SKIP() << "no shared tools at " << shared;
    // The tools find numpy in python3 or in /usr/bin/python3.
    std::string python;
    if (std::system("python3 -c 'import numpy' >/dev/null 2>&1") == 0) python = "python3";
    else if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0) python = "/usr/bin/python3";
    else GTEST_SKIP() << "python3-numpy is not installed";

    test_support::temp_folder dir{"real-music"};
    ASSERT_TRUE(dir.ok());
    for (const recording& r : RECORDINGS) {
        SCOPED_TRACE(r.name);
        const std::string reference = carts + "/" + r.name + ".wav";
        const std::string cart = carts + "/" + r.cart + ".bin";
        if (!is_file(reference) || !is_file(cart)) {
            ADD_FAILURE() << "missing " << reference << " or " << cart;
            continue;
        }
        const std::string wav = dir / (std::string(r.name) + ".wav");
        std::string run = shell_quote(std::string(ROVA_BINARY_DIR) + "/bin/rova-bench") + " " + shell_quote(cart) +
                          " --frames 1800 --script " + shell_quote(carts + "/" + r.script) + " --wav " +
                          shell_quote(wav) + " --root " + shell_quote(dir / "console") + " >/dev/null 2>" +
                          shell_quote(dir / "bench.txt");
        ASSERT_EQ(std::system(run.c_str()), 0);

        std::string compare = python + " " + shell_quote(compare_tool) + " " + shell_quote(wav) + " " +
                              shell_quote(reference) + " >" + shell_quote(dir / "compare.txt") + " 2>&1";
        int rc = std::system(compare.c_str());
        std::string report = text_of(dir / "compare.txt");
        EXPECT_EQ(rc, 0) << report;
        double env = 0, spec = 0, pitch = 0;
        ASSERT_TRUE(read_scores(report, &env, &spec, &pitch)) << report;
        EXPECT_GE(env, r.env) << report;
        EXPECT_GE(spec, r.spec) << report;
        EXPECT_GE(pitch, r.pitch) << report;

        double ours = 0, theirs = 0, ours_clip = 1, theirs_clip = 1;
        for (auto [file, rms, clip] : {std::make_tuple(wav, &ours, &ours_clip), std::make_tuple(reference, &theirs, &theirs_clip)}) {
            std::string level = python + " " + shell_quote(level_tool) + " " + shell_quote(file) + " >" +
                                shell_quote(dir / "level.txt") + " 2>&1";
            ASSERT_EQ(std::system(level.c_str()), 0);
            std::string text = text_of(dir / "level.txt");
            ASSERT_TRUE(read_level(text, rms, clip)) << text;
        }
        EXPECT_LE(std::fabs(ours - theirs), LEVEL_SLACK_DB) << "ours " << ours << " dBFS, the reference " << theirs;
        EXPECT_EQ(ours_clip, 0.0) << "samples at full scale";
    }
}

}  // namespace
