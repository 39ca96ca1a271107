// A real cartridge's music (FM, PSG and DAC drums from its Z80 driver) against a reference
// recording of the same cartridge and pad script, through the shared comparison tool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/storage/test_support.h"

namespace {

using test_support::shell_quote;

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(RealMusic, PlatformerMatchesItsReference) {
    const std::string shared = std::string(ROVA_SOURCE_DIR) + "/../shared";
    const std::string carts = shared + "/testdata/carts";
    const std::string tool = shared + "/tools/sound-compare.py";
    if (!is_file(carts + "/game_platformer.bin") || !is_file(carts + "/game_platformer.wav") || !is_file(tool))
        GTEST_SKIP() << "no shared test data at " << shared;
    // The tool finds numpy in python3 or in /usr/bin/python3.
    if (std::system("python3 -c 'import numpy' >/dev/null 2>&1 || /usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-numpy is not installed";

    test_support::temp_folder dir{"real-music"};
    ASSERT_TRUE(dir.ok());
    const std::string wav = dir / "game_platformer.wav";
    std::string run = shell_quote(std::string(ROVA_BINARY_DIR) + "/bin/rova-bench") + " " +
                      shell_quote(carts + "/game_platformer.bin") + " --frames 1800 --script " +
                      shell_quote(carts + "/start-every-120.txt") + " --wav " + shell_quote(wav) + " --root " +
                      shell_quote(dir / "console") + " >/dev/null 2>" + shell_quote(dir / "bench.txt");
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::string compare = "python3 " + shell_quote(tool) + " " + shell_quote(wav) + " " +
                          shell_quote(carts + "/game_platformer.wav") + " >" + shell_quote(dir / "compare.txt") + " 2>&1";
    int rc = std::system(compare.c_str());
    std::vector<uint8_t> report = test_support::read_file(dir / "compare.txt");
    EXPECT_EQ(rc, 0) << std::string(report.begin(), report.end());
}

}  // namespace
