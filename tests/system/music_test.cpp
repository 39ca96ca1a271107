/*
 * Checks the music module against the song archive the build carries and against ZIP archives
 * built in the test. music_open or music_open_archive sets the song list, music_play_next steps
 * through it, and modplayer_status reports what the player then holds. The expected titles come
 * from the MOD files the build wrote to gen/songs, sorted by name. The fixture calls amigaModQuit
 * before and after each test so every test starts silent. TearDown also calls music_open again, so
 * tests that opened their own archive leave the carried one in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/modplayer.h"
#include "system/music.h"
#include "tests/storage/zip_builder.h"

namespace {

using test_support::make_entry;
using test_support::zip_archive;

std::string song_dir() {
    return std::string(ROVA_BINARY_DIR) + "/gen/songs";
}

std::vector<uint8_t> file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, because the stream iterator starts at
    // its end.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The songs the build wrote, in name order, which is the order they are zipped in.
std::vector<std::string> song_files() {
    std::vector<std::string> names;
    // A missing folder gives an empty list, which the tests' size assertions then catch.
    if (DIR* d = opendir(song_dir().c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The size check keeps a name that is only ".mod" out of the list.
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".mod") == 0) names.push_back(n);
        }
        closedir(d);
    }
    // readdir returns names in no set order, so they are sorted here to match the order the songs
    // are zipped in.
    std::sort(names.begin(), names.end());
    return names;
}

// A MOD's name: its first 20 bytes.
std::string mod_title(const std::vector<uint8_t>& mod) {
    // The min keeps a file shorter than 20 bytes in range, and substr cuts at the first NUL; with
    // no NUL, find gives npos and the whole 20 bytes stay.
    std::string t(mod.begin(), mod.begin() + std::min<size_t>(20, mod.size()));
    return t.substr(0, t.find('\0'));
}

std::string playing_title() {
    modplayer_status_t st;
    modplayer_status(&st);
    // "(nothing)" stands for no song playing, so the tests can compare titles as plain strings.
    return st.playing ? st.title : "(nothing)";
}

int loads() {
    modplayer_status_t st;
    modplayer_status(&st);
    // Tests compare this counter before and after music_play_next to show that no song was loaded.
    return st.loads;
}

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override { amigaModQuit(); }
    void TearDown() override {
        amigaModQuit();
        // Reopens the carried archive so a later test does not inherit a test-built one.
        music_open();
    }
};

TEST_F(MusicTest, CarriedSongsPlayInArchiveOrderAndWrap) {
    std::vector<std::string> files = song_files();
    ASSERT_EQ(files.size(), 5u) << "the build writes five menu songs into gen/songs";
    std::vector<std::string> expected;
    // i % 5 wraps the sixth title back to the first, so i = 5 expects files[0] again.
    for (int i = 0; i < 6; i++) expected.push_back(mod_title(file(song_dir() + "/" + files[size_t(i % 5)])));

    music_open();
    std::vector<std::string> played;
    for (int i = 0; i < 6; i++) {
        music_play_next();
        played.push_back(playing_title());
    }
    EXPECT_EQ(played, expected);
    // Five different tunes, not one five times.
    std::vector<std::string> distinct(played.begin(), played.begin() + 5);
    std::sort(distinct.begin(), distinct.end());
    // After sorting, unique returns end only when no two titles are equal, so five distinct titles
    // are required.
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
}

TEST_F(MusicTest, CarriedArchiveIsDeflated) {
    // The embedded archive's first local header: method at byte 8.
    ASSERT_GT(rova_song_archive_size, 30u);
    EXPECT_EQ(rova_song_archive[0], 'P');
    // Bytes 8 and 9 hold the method, little-endian; ZIP method 8 is deflate.
    EXPECT_EQ(rova_song_archive[8] | rova_song_archive[9] << 8, 8);
}

TEST_F(MusicTest, DamagedMembersAreSkipped) {
    std::vector<std::string> files = song_files();
    ASSERT_GE(files.size(), 3u);
    std::vector<uint8_t> a = file(song_dir() + "/" + files[0]);
    std::vector<uint8_t> b = file(song_dir() + "/" + files[1]);
    std::vector<uint8_t> c = file(song_dir() + "/" + files[2]);

    struct damage_case {
        const char* name;
        void (*damage)(test_support::zip_entry&);
    };
    // Each case damages only the middle member, b, so the list must skip it.
    const damage_case cases[] = {
        {"wrong CRC", [](test_support::zip_entry& e) { e.local.crc ^= 1; e.central.crc ^= 1; }},
        {"unknown method", [](test_support::zip_entry& e) { e.local.method = 99; e.central.method = 99; }},
        {"deflate stream cut short",
         [](test_support::zip_entry& e) {
             e.data.resize(e.data.size() / 2);
             // Both headers get the cut length, so the headers agree and only the deflate stream
             // is short.
             e.local.compressed_size = e.central.compressed_size = uint32_t(e.data.size());
         }},
        {"local header missing", [](test_support::zip_entry& e) { e.local_signature = 0; }},
        {"empty member",
         [](test_support::zip_entry& e) {
             // Replaced by a member with no data, still marked as deflated.
             e = make_entry(e.local.name, {}, 8);
         }},
    };
    for (const damage_case& dc : cases) {
        SCOPED_TRACE(dc.name);
        zip_archive zip;
        zip.entries.push_back(make_entry("a.mod", a, 8));
        zip.entries.push_back(make_entry("b.mod", b, 8));
        zip.entries.push_back(make_entry("c.mod", c, 8));
        dc.damage(zip.entries[1]);
        std::vector<uint8_t> bytes = zip.build();
        ASSERT_EQ(music_open_archive(bytes.data(), int(bytes.size())), 0);
        std::vector<std::string> played;
        for (int i = 0; i < 3; i++) {
            music_play_next();
            played.push_back(playing_title());
        }
        // a, then c, then a again: b is skipped, and the list wraps past the end.
        EXPECT_EQ(played, (std::vector<std::string>{mod_title(a), mod_title(c), mod_title(a)}));
        // Stops playback so the next case starts from silence.
        amigaModQuit();
    }
}

TEST_F(MusicTest, NothingPlaysWhenEverySongIsDamaged) {
    zip_archive zip;
    std::vector<uint8_t> junk(2000, 0x55);
    zip.entries.push_back(make_entry("a.mod", junk, 8));
    zip.entries.push_back(make_entry("b.mod", junk, 8));
    // A zero CRC does not match the junk data, so every member fails its check.
    for (auto& e : zip.entries) e.local.crc = e.central.crc = 0;
    std::vector<uint8_t> bytes = zip.build();
    ASSERT_EQ(music_open_archive(bytes.data(), int(bytes.size())), 0);
    int before = loads();
    music_play_next();
    music_play_next();
    // After two calls the load count is unchanged, so no damaged member was loaded.
    EXPECT_EQ(loads(), before);
    EXPECT_EQ(playing_title(), "(nothing)");
}

TEST_F(MusicTest, NoArchiveMeansSilence) {
    const uint8_t junk[100] = {1, 2, 3};
    // 100 bytes that hold no archive give a negative result.
    EXPECT_LT(music_open_archive(junk, int(sizeof junk)), 0);
    int before = loads();
    music_play_next();
    EXPECT_EQ(loads(), before);
}

TEST_F(MusicTest, StopSilencesAndUnbinds) {
    music_open();
    music_play_next();
    ASSERT_NE(playing_title(), "(nothing)");
    music_stop();
    modplayer_status_t st;
    modplayer_status(&st);
    EXPECT_EQ(st.bound, 0);
    EXPECT_EQ(st.playing, 0);
    // Filled with 1 so that all 1600 zeros show the render wrote silence: 800 frames, two samples
    // each.
    std::vector<int16_t> pcm(1600, 1);
    modplayer_render(pcm.data(), 800, nullptr);
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 0), 1600);
}

}  // namespace
