// The MOD player's client over the desktop's libxmp renderer, as rova plays the menu songs.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/modplayer.h"

namespace {

// Opens the song built under ROVA_BINARY_DIR/gen/songs; if the file cannot be opened the stream
// yields no bytes and the vector comes back empty, which SetUp's size check turns into a failed
// setup.
std::vector<uint8_t> read_song(const char* name) {
    std::ifstream in(std::string(ROVA_BINARY_DIR) + "/gen/songs/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Two seconds of music, rendered in the audio device's blocks.
std::vector<int16_t> render(int seconds = 2) {
    // The samples are interleaved stereo, left then right, so each second needs MODPLAYER_RATE
    // times 2 values; one call renders 800 frames, which is 1600 values, hence the step.
    std::vector<int16_t> out(size_t(MODPLAYER_RATE) * 2 * size_t(seconds));
    for (size_t at = 0; at < out.size(); at += 1600) modplayer_render(&out[at], 800, nullptr);
    return out;
}

bool silent(const std::vector<int16_t>& pcm) {
    for (int16_t s : pcm)
        if (s != 0) return false;
    return true;
}

class ModPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Unbinds whatever an earlier test left bound; on an unbound client quit returns -1, which
        // is ignored here.
        amigaModQuit();
        song = read_song("01-sunrise-boot.mod");
        ASSERT_GT(song.size(), 1084u) << "the menu songs are built into gen/songs";
    }
    void TearDown() override { amigaModQuit(); }

    // Binds, loads the song and starts it as the menu music does.
    void start(int interpolate = 1, int volume = MODPLAYER_VOLUME_MAX) {
        amigaModInit(1);
        amigaModPause();
        ASSERT_EQ(amigaModLoad(song.data(), int(song.size())), 0);
        ASSERT_EQ(amigaModPlay(interpolate), 0);
        ASSERT_EQ(amigaModSetVolume(volume), 0);
    }

    std::vector<uint8_t> song;
};

TEST_F(ModPlayerTest, ClientMustBeBoundOnce) {
    EXPECT_EQ(amigaModInit(1), 0);
    // After quit the client is unbound, so each call below, quit included, must return -1 and
    // rendering must stay silent.
    EXPECT_EQ(amigaModInit(1), -1);  // already bound: harmless
    EXPECT_EQ(amigaModQuit(), 0);
    struct op_case {
        const char* name;
        int (*op)(const std::vector<uint8_t>&);
    };
    const op_case unbound[] = {
        {"pause", [](const std::vector<uint8_t>&) { return amigaModPause(); }},
        {"load", [](const std::vector<uint8_t>& s) { return amigaModLoad(s.data(), int(s.size())); }},
        {"play", [](const std::vector<uint8_t>&) { return amigaModPlay(1); }},
        {"volume", [](const std::vector<uint8_t>&) { return amigaModSetVolume(0x3FFF); }},
        {"quit", [](const std::vector<uint8_t>&) { return amigaModQuit(); }},
    };
    for (const op_case& c : unbound) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.op(song), -1);
    }
    EXPECT_TRUE(silent(render(1)));
}

TEST_F(ModPlayerTest, PlaysTheLoadedSongAndNamesIt) {
    start();
    modplayer_status_t st;
    modplayer_status(&st);
    EXPECT_EQ(st.bound, 1);
    EXPECT_EQ(st.playing, 1);
    EXPECT_STREQ(st.title, "Sunrise Boot");
    std::vector<int16_t> pcm = render();
    EXPECT_FALSE(silent(pcm));
    // Both channels carry sound: the song is stereo.
    bool left = false, right = false;
    // Even indices are the left channel and odd ones the right, following render's interleaving.
    for (size_t i = 0; i < pcm.size(); i += 2) {
        left |= pcm[i] != 0;
        right |= pcm[i + 1] != 0;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST_F(ModPlayerTest, CopiesTheSongSoTheCallerMayFreeIt) {
    std::vector<uint8_t> copy = song;
    amigaModInit(1);
    ASSERT_EQ(amigaModLoad(copy.data(), int(copy.size())), 0);
    // Overwriting the caller's buffer after the load must not change what plays, so the render is
    // expected to equal a fresh start from the untouched song.
    copy.assign(copy.size(), 0xAA);
    ASSERT_EQ(amigaModPlay(1), 0);
    std::vector<int16_t> from_copy = render();
    start();
    EXPECT_EQ(render(), from_copy);
}

TEST_F(ModPlayerTest, PauseAndVolumeShapeTheOutput) {
    start();
    std::vector<int16_t> full = render();
    start(1, 0x2000);
    std::vector<int16_t> half = render();
    ASSERT_EQ(full.size(), half.size());
    for (size_t i = 0; i < full.size(); i++) {
        // The expected sample scales against 0x3FFF with integer division; a full sample of 1000
        // gives 1000 * 8192 / 16383 = 500.
        ASSERT_EQ(half[i], int16_t(int32_t(full[i]) * 0x2000 / 0x3FFF)) << "sample " << i;
    }
    // The volume takes its low 14 bits.
    start(1, 0x4000);
    EXPECT_TRUE(silent(render(1)));
    start();
    amigaModPause();
    EXPECT_TRUE(silent(render(1)));
}

TEST_F(ModPlayerTest, InterpolationChangesTheSound) {
    start(1);
    std::vector<int16_t> linear = render();
    start(0);
    std::vector<int16_t> nearest = render();
    EXPECT_FALSE(silent(nearest));
    EXPECT_NE(linear, nearest);
}

TEST_F(ModPlayerTest, RefusesWhatIsNoSong) {
    amigaModInit(1);
    struct bad_case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut(song.begin(), song.begin() + 600);
    const bad_case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"cut inside the instruments", cut},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty case passes a null pointer with size 0; every refused load must leave nothing
        // loaded, make play fail and render silence.
        EXPECT_EQ(amigaModLoad(c.bytes.empty() ? nullptr : c.bytes.data(), int(c.bytes.size())), -1);
        modplayer_status_t st;
        modplayer_status(&st);
        EXPECT_EQ(st.loaded, 0);
        EXPECT_EQ(amigaModPlay(1), -1);
        EXPECT_TRUE(silent(render(1)));
    }
}

TEST_F(ModPlayerTest, QuitEndsThePlayback) {
    start();
    EXPECT_EQ(amigaModQuit(), 0);
    EXPECT_TRUE(silent(render(1)));
    modplayer_status_t st;
    modplayer_status(&st);
    EXPECT_EQ(st.bound, 0);
    EXPECT_EQ(st.playing, 0);
}

}  // namespace
