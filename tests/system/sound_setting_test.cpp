// The Sound setting over a whole run: on, the WAV file gets every frame's samples; off,
// the frames are still rendered but nothing is streamed, so the file stays empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "cart_run.h"
#include "sound/psg.h"
#include "sound/sound.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

TEST(SoundSetting, OffLeavesTheWavEmpty) {
    std::string dir = cart_run_dir("sound-setting");
    ASSERT_FALSE(dir.empty());
    struct {
        const char* name;
        int sound;
        uint32_t data_bytes;
    } cases[] = {
        {"sound on", 1, 60 * 800 * 4},
        {"sound off", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cart_run run;
        run.cartridge = ROVA_BINARY_DIR "/carts/sound.bin";
        run.frames = 60;
        run.sound = c.sound;
        run.wav = dir + "/" + c.name + ".wav";
        ASSERT_TRUE(cart_run_play(run));
        std::vector<uint8_t> b = bytes_of(run.wav);
        ASSERT_EQ(b.size(), 44 + c.data_bytes);
        EXPECT_EQ(le32(b, 4), 36 + c.data_bytes);
        EXPECT_EQ(le32(b, 40), c.data_bytes);
        // The frames were rendered either way: the PSG's tone 0 moved on.
        EXPECT_EQ(sound_state.frame_samples, 400u);
        EXPECT_NE(psg_state.phase[0], 0u);
        // With Sound on, the file holds the PSG tone of frames 10-39: full volume swings
        // 4096 after the mix's gain, which the output's high-pass soon centres.
        bool loud = false;
        for (size_t at = 44 + size_t(12 * 800 * 4); at + 1 < b.size() && at < 44 + size_t(30 * 800 * 4); at += 2)
            loud |= std::abs(int16_t(b[at] | b[at + 1] << 8)) > 1500;
        EXPECT_EQ(loud, c.sound == 1);
    }
}

}  // namespace
