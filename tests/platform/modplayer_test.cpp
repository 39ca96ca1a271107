// The MOD player's client over a song renderer of the test's own (in the host's table,
// where rova's desktop puts libxmp): binding, loading, play and pause, the volume, and
// what reaches the renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/backend.h"
#include "platform/modplayer.h"

namespace {

// A renderer that keeps what it was given and plays one constant sample.
struct fake_renderer {
    // The bytes are copied when the load happens, so the check does not depend on the caller's
    // buffer.
    std::vector<uint8_t> song;   // the bytes of the last load, as they were then
    bool holding = false;
    int loads = 0;
    int unloads = 0;
    int renders = 0;
    int interpolation = -1;
    int16_t sample = 20000;
    // When set, every render fails, as when no song is held.
    bool damaged = false;        // renders fail
};

fake_renderer fake;

// Songs start with "SONG"; the rest of the first line is the title.
int fake_load(const void* data, int size, char* title, int title_size) {
    const char* text = static_cast<const char*>(data);
    if (size < 4 || std::memcmp(text, "SONG", 4) != 0) return -1;
    fake.song.assign(text, text + size);
    fake.holding = true;
    fake.loads++;
    std::string name(text + 4, text + size);
    std::snprintf(title, size_t(title_size), "%s", name.substr(0, name.find('\n')).c_str());
    return 0;
}

void fake_unload() {
    fake.holding = false;
    fake.unloads++;
}

void fake_interpolate(int linear) {
    fake.interpolation = linear;
}

// Writes interleaved stereo, two samples per frame, all equal to fake.sample. Fails without
// touching the output when damaged or when nothing is held.
int fake_render(int16_t* out, int frames) {
    fake.renders++;
    if (fake.damaged || !fake.holding) return -1;
    for (int i = 0; i < 2 * frames; i++) out[i] = fake.sample;
    return 0;
}

std::vector<int16_t> render(int frames = 800) {
    // The buffer starts filled with 0x5555, so all(..., 0) proves that modplayer_render wrote
    // silence over every sample rather than leaving the buffer alone.
    std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
    modplayer_render(out.data(), frames, nullptr);
    return out;
}

bool all(const std::vector<int16_t>& pcm, int16_t value) {
    for (int16_t s : pcm)
        if (s != value) return false;
    return true;
}

modplayer_status_t status() {
    modplayer_status_t st;
    modplayer_status(&st);
    return st;
}

const std::string SUNRISE = "SONGSunrise Boot\nnotes...";
const std::string HARBOUR = "SONGHarbour Lights\nmore notes";

class ModPlayerClient : public ::testing::Test {
protected:
    void SetUp() override {
        host_backend.song_load = fake_load;
        host_backend.song_unload = fake_unload;
        host_backend.song_interpolate = fake_interpolate;
        host_backend.song_render = fake_render;
        // Quit runs before the fake is reset, so an unload made by a player left bound from before
        // does not count in this test.
        amigaModQuit();
        fake = fake_renderer{};
    }
    void TearDown() override {
        amigaModQuit();
        // The headless backend is put back, so no other test reaches the fake.
        host_backend = host_backend_headless;
    }

    static int load(const std::string& song) { return amigaModLoad(song.data(), int(song.size())); }

    // Binds, loads and starts a song as the menu music does.
    static void start(const std::string& song, int interpolate = 1, int volume = MODPLAYER_VOLUME_MAX) {
        // The result of init is not checked, so start can be called again on a client that is
        // already bound, as the loops below do.
        amigaModInit(1);
        amigaModPause();
        // An ASSERT here returns only from start. The calling test goes on unless it checks
        // HasFatalFailure.
        ASSERT_EQ(load(song), 0);
        ASSERT_EQ(amigaModPlay(interpolate), 0);
        ASSERT_EQ(amigaModSetVolume(volume), 0);
    }
};

TEST_F(ModPlayerClient, MustBeBoundOnce) {
    EXPECT_EQ(amigaModInit(1), 0);
    EXPECT_EQ(amigaModInit(1), -1);  // already bound: harmless
    EXPECT_EQ(status().bound, 1);
    EXPECT_EQ(amigaModQuit(), 0);
    struct op_case {
        const char* name;
        int (*op)();
    };
    const op_case unbound[] = {
        {"pause", [] { return amigaModPause(); }},
        {"load", [] { return load(SUNRISE); }},
        {"play", [] { return amigaModPlay(1); }},
        {"volume", [] { return amigaModSetVolume(0x3FFF); }},
        {"quit", [] { return amigaModQuit(); }},
    };
    for (const op_case& c : unbound) {
        SCOPED_TRACE(c.name);
        // Every operation, including a second quit, returns -1 once the client is unbound.
        EXPECT_EQ(c.op(), -1);
    }
    EXPECT_EQ(fake.loads, 0) << "an unbound client hands nothing to the renderer";
    EXPECT_TRUE(all(render(), 0));
}

TEST_F(ModPlayerClient, LoadHandsTheSongToTheRendererAndNamesIt) {
    amigaModInit(1);
    std::string copy = SUNRISE;
    ASSERT_EQ(amigaModLoad(copy.data(), int(copy.size())), 0);
    copy.assign(copy.size(), 'x');   // the caller may free its buffer
    EXPECT_EQ(std::string(fake.song.begin(), fake.song.end()), SUNRISE);
    modplayer_status_t st = status();
    EXPECT_EQ(st.loaded, 1);
    EXPECT_EQ(st.playing, 0) << "a load does not start the song";
    EXPECT_STREQ(st.title, "Sunrise Boot");
    int loads = st.loads;

    // The next song replaces it: the renderer lets the first go before it takes the next.
    ASSERT_EQ(load(HARBOUR), 0);
    // The renderer must have let go of the first song exactly once before it took the second.
    EXPECT_EQ(fake.unloads, 1);
    EXPECT_STREQ(status().title, "Harbour Lights");
    EXPECT_EQ(status().loads, loads + 1);
}

TEST_F(ModPlayerClient, RefusedSongsLeaveNothingLoaded) {
    start(SUNRISE);
    int loads = status().loads;
    struct bad_case {
        const char* name;
        std::string bytes;
    };
    const bad_case cases[] = {
        {"empty", ""},
        {"not a song", "hello"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty song is passed as a null pointer with size 0.
        EXPECT_EQ(amigaModLoad(c.bytes.empty() ? nullptr : c.bytes.data(), int(c.bytes.size())), -1);
        modplayer_status_t st = status();
        EXPECT_EQ(st.loaded, 0);
        EXPECT_EQ(st.playing, 0);
        EXPECT_STREQ(st.title, "");
        EXPECT_EQ(st.loads, loads);
        EXPECT_EQ(amigaModPlay(1), -1);
        EXPECT_TRUE(all(render(), 0));
    }
    // The first refused load lets go of the song held from start. The second finds nothing to let
    // go.
    EXPECT_EQ(fake.unloads, 1) << "the song before was let go once";
}

TEST_F(ModPlayerClient, PlayTakesTheInterpolation) {
    struct interp_case {
        const char* name;
        int asked, given;
    };
    // Any nonzero value asks for linear interpolation, and the renderer sees exactly 1.
    const interp_case cases[] = {{"linear", 1, 1}, {"nearest", 0, 0}, {"any other value is linear", 7, 1}};
    for (const interp_case& c : cases) {
        SCOPED_TRACE(c.name);
        start(SUNRISE, c.asked);
        EXPECT_EQ(fake.interpolation, c.given);
        EXPECT_EQ(status().interpolate, c.given);
        EXPECT_EQ(status().playing, 1);
    }
}

TEST_F(ModPlayerClient, VolumeAndPauseShapeTheOutput) {
    struct volume_case {
        const char* name;
        int volume;
        int16_t sample, heard;
    };
    // Only the low 14 bits of the volume count, so 0x4000 is silent. Half volume halves negative
    // samples as well as positive ones.
    const volume_case cases[] = {
        {"full", 0x3FFF, 20000, 20000},
        {"half", 0x2000, 20000, 10000},
        {"half of a negative sample", 0x2000, -20000, -10000},
        {"silent", 0, 20000, 0},
        {"only the low 14 bits count", 0x4000, 20000, 0},
    };
    for (const volume_case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.sample = c.sample;
        start(SUNRISE, 1, c.volume);
        EXPECT_EQ(status().volume, c.volume & 0x3FFF);
        EXPECT_TRUE(all(render(), c.heard));
    }
    start(SUNRISE);
    // While paused, the player writes silence and does not call the renderer at all.
    amigaModPause();
    int renders = fake.renders;
    EXPECT_TRUE(all(render(), 0));
    EXPECT_EQ(fake.renders, renders) << "a paused song is not rendered on";
    ASSERT_EQ(amigaModPlay(1), 0);
    // fake.sample still holds 20000 from the last volume case, and start left the volume at its
    // maximum.
    EXPECT_TRUE(all(render(), fake.sample));
}

TEST_F(ModPlayerClient, ADamagedSongStaysSilent) {
    start(SUNRISE);
    fake.damaged = true;
    EXPECT_TRUE(all(render(), 0));
    // A failing render gives silence whatever the number of frames, down to one.
    EXPECT_TRUE(all(render(1), 0));
}

TEST_F(ModPlayerClient, QuitEndsThePlayback) {
    start(SUNRISE);
    EXPECT_EQ(amigaModQuit(), 0);
    EXPECT_FALSE(fake.holding) << "the renderer let the song go";
    EXPECT_TRUE(all(render(), 0));
    modplayer_status_t st = status();
    EXPECT_EQ(st.bound, 0);
    EXPECT_EQ(st.loaded, 0);
    EXPECT_EQ(st.playing, 0);
}

TEST(ModPlayerHeadless, WithoutARendererEverySongIsRefused) {
    // With the headless backend, binding still succeeds, but every load is refused and nothing
    // plays.
    host_backend = host_backend_headless;
    amigaModQuit();
    ASSERT_EQ(amigaModInit(1), 0);
    EXPECT_EQ(amigaModLoad(SUNRISE.data(), int(SUNRISE.size())), -1);
    EXPECT_EQ(status().loaded, 0);
    EXPECT_EQ(amigaModPlay(1), -1);
    EXPECT_TRUE(all(render(), 0));
    amigaModQuit();
}

}  // namespace
